// The registry page, the dialogs page with its table control, and the base
// path import dialog, bound to a real project and a .reg fixture.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QtTest>

#include "GuiTestSupport.h"
#include "persistence/VendorFile.h"
#include "editors/CustomTreeView.h"
#include "editors/FrameDialogs.h"
#include "editors/FrameRegistry.h"
#include "dialogs/RegistryBrowser.h"
#include "model/BasePath.h"
#include "model/NorvexUpdScript.h"
#include "shell/ButtonEdit.h"
#include "dialogs/ImportBasePath.h"
#include "shell/LanguageModules.h"
#include "settings/PrjCommon.h"
#include "shell/ShellUtil.h"
#include "system/MsiHelper.h"

namespace {

// Folder of the test data files, fixed when the tests are built. init points the registry browser
// at two .reg files inside it.
const QString kFixtures = QStringLiteral(NORVEX_TEST_DATA);

// Gives every page the same fixed size before use. The item rectangles used as drop positions and
// the column widths checked later depend on the widget's size.
template <class F>
struct Bound : BoundPage<F> {
  Bound() { this->page->resize(900, 640); }
};

// Searches only the direct children of parent, comparing the column 0 text, and returns the first
// match or null. Some callers nest it without checking, so a missing node there dereferences null.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  return nullptr;
}

// Covers top-level items only, in display order; nested items are not included.
QStringList ColumnTexts(const QTreeWidget* list, int column) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
  return out;
}

// Overload for the dialogs table. It reads the model's rows and cells, so hidden or moved header
// sections do not change the result.
QStringList ColumnTexts(const TCustomTreeView* tree, int column) {
  QStringList out;
  for (int r = 0; r < tree->Model()->rowCount(); ++r) out << tree->Model()->item(r, column)->text();
  return out;
}

// Replays a drag in Qt's order: enter, then move, then drop, all sent synchronously to the
// viewport. The drop is sent only if the move event was accepted, so accepted == false means the
// target refused that position and nothing was dropped.
void SendDrop(QWidget* viewport, const QPoint& pos, QMimeData* data, bool& accepted) {
  QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  accepted = move.isAccepted();
  if (!accepted) return;
  QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
}

// Saves a PNG only when NORVEX_SCREENSHOT_DIR is set, creating the folder first. Without the
// variable it does nothing, so tests that call it run unchanged.
void Shot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace

class TestContentPages : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a fresh program folder and a registry built from two .reg files joined by ';'.
  // cleanup unsets the variable before dropping the folder, so the next test starts from the same
  // state.
  void init() {
    home_ = std::make_unique<TempHome>();
    qputenv("NORVEX_REGISTRY", (kFixtures + QStringLiteral("/model/registry_import.reg;") + kFixtures +
                                QStringLiteral("/system/regedit5.reg"))
                                   .toUtf8());
  }
  void cleanup() {
    qunsetenv("NORVEX_REGISTRY");
    home_.reset();
  }

  void registryBrowserAndKeyDrop();
  void registryValueDropAndCommands();
  void registryWithoutRegistry();
  void dialogsRowsEditsAndApply();
  void dialogsColumnChooserAndNoLanguageQuestion();
  void importDialogPages();
  void importFromProjectSettings();
  void screenshots();

 private:
  std::unique_ptr<TempHome> home_;
};

void TestContentPages::registryBrowserAndKeyDrop() {
  Bound<TFrameRegistry> b;
  b.Bind();
  QCOMPARE(b.modifications, 0);
  TRegistryTreeView* browser = b.page->BrowserTree();
  // The browser's top node lists five root keys.
  QCOMPARE(browser->topLevelItem(0)->childCount(), 5);
  // A path with different letter case and a missing last key selects the deepest key that exists.
  // That key is shown in its stored spelling and ends with a backslash.
  browser->SelectKeyPath(QStringLiteral("hkey_current_user\\Software\\FIRMA\\Fehlt"));
  QCOMPARE(browser->CurrentKeyPath(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma\\"));
  QCOMPARE(ColumnTexts(b.page->BrowserList(), 0),
           (QStringList{"(Standard)", "Blob", "Expand", "Minus", "Pfad", "Version"}));
  // The browser list shows an integer value as hex followed by its decimal value in parentheses.
  QCOMPARE(b.page->BrowserList()->topLevelItem(5)->text(2), QStringLiteral("0x0000001A (26)"));

  // Add HKEY_LOCAL_MACHINE under "Zielcomputer" through the submenu; its entry is disabled afterwards.
  QTreeWidget* dest = b.page->TreeViewDest();
  QTreeWidgetItem* root = dest->topLevelItem(0);
  dest->setCurrentItem(root);
  QList<QAction*> rootKeys = b.page->MenuRootKeyAdd()->actions();
  QCOMPARE(rootKeys.size(), 7);
  QCOMPARE(rootKeys[0]->text(), QStringLiteral("< HKEY_CLASSES_ROOT >"));
  QCOMPARE(rootKeys[1]->text(), QStringLiteral("< HKEY_CURRENT_CONFIG >"));
  rootKeys[4]->trigger();  // HKEY_LOCAL_MACHINE
  QTreeWidgetItem* hklm = ChildNamed(root, QStringLiteral("HKEY_LOCAL_MACHINE"));
  QVERIFY(hklm);
  QCOMPARE(b.modifications, 0);  // adding nodes changes no entry

  // A real drop of the browser key: not onto a root, but onto the root key node.
  std::unique_ptr<QMimeData> data(browser->mimeData(browser->selectedItems()));
  QVERIFY(data);
  // Starts as true, so the first SendDrop has to clear it to pass the check.
  bool accepted = true;
  dest->expandAll();
  // Dropping onto the top node is refused during the move, so no drop event follows and the model
  // is left unchanged.
  SendDrop(dest->viewport(), dest->visualItemRect(root).center(), data.get(), accepted);
  QVERIFY(!accepted);
  SendDrop(dest->viewport(), dest->visualItemRect(hklm).center(), data.get(), accepted);
  QVERIFY(accepted);
  TRegistryInis& inis = *b.Program()->RegistryInis();
  // Dropping the browser key Software\Firma onto HKEY_LOCAL_MACHINE stores it as
  // HKEY_LOCAL_MACHINE\Firma. Only the dropped key's own name and everything below it are kept,
  // not its parents, and the nine entries include values in nested subkeys.
  QCOMPARE(inis.Count(), 9);
  QVERIFY(inis.ContainsKey("HKEY_LOCAL_MACHINE\\Firma\\Produkt\\Tief\\Tiefer\\Ebene", rutAdd));
  QVERIFY(b.modifications > 0);
  // The target is selected again and its new key shows.
  hklm = ChildNamed(dest->topLevelItem(0), QStringLiteral("HKEY_LOCAL_MACHINE"));
  QCOMPARE(dest->currentItem(), hklm);
  QTreeWidgetItem* firma = ChildNamed(hklm, QStringLiteral("Firma"));
  QVERIFY(firma);
  dest->setCurrentItem(firma);
  // The browser showed six rows for this key; the destination list shows five, without (Standard).
  QCOMPARE(ColumnTexts(b.page->ListViewDest(), 0), (QStringList{"Blob", "Expand", "Minus", "Pfad", "Version"}));
  // In the destination list the same integer appears in decimal with its type name, unlike the
  // browser's hex form.
  QCOMPARE(b.page->ListViewDest()->topLevelItem(4)->text(1), QStringLiteral("26"));
  QCOMPARE(b.page->ListViewDest()->topLevelItem(4)->text(2), QStringLiteral("Integer"));

  // The same drop again adds nothing.
  b.page->ImportDrop(hklm, data.get());
  // Calling ImportDrop again with the same data leaves the count at nine, because entries already
  // present are not added twice.
  QCOMPARE(inis.Count(), 9);

  // Renaming: a sibling's name is refused, another name rewrites the keys.
  firma = ChildNamed(ChildNamed(dest->topLevelItem(0), QStringLiteral("HKEY_LOCAL_MACHINE")), QStringLiteral("Firma"));
  dest->setCurrentItem(firma);
  b.page->MenuKeyAddClick();  // "Neuer Schlüssel" below Firma, label editor open
  QTreeWidgetItem* added = dest->currentItem();
  QCOMPARE(added->text(0), QStringLiteral("Neuer Schlüssel"));
  // Escape closes the inline label editor, so the rename below goes through setText on the item
  // rather than through the editor.
  if (auto* label = dest->viewport()->findChild<QLineEdit*>()) QTest::keyClick(label, Qt::Key_Escape);
  added->setText(0, QStringLiteral("produkt"));  // as the label editor would
  // "produkt" differs only in letter case from the existing sibling Produkt, and the name is
  // reverted.
  QCOMPARE(added->text(0), QStringLiteral("Neuer Schlüssel"));
  firma->setText(0, QStringLiteral("Vendor"));
  // Renaming Firma rewrites the stored keys below it, as shown here for one value.
  QVERIFY(inis.ContainsKey("HKEY_LOCAL_MACHINE\\Vendor\\Version", rutAdd));
  QVERIFY(!inis.ContainsKey("HKEY_LOCAL_MACHINE\\Firma\\Version", rutAdd));

  // Deleting the key removes its entries; rebinding shows the model's state.
  dest->setCurrentItem(firma);
  b.page->MenuDeleteClick();
  // All nine entries lay below Firma, so deleting it empties the list.
  QCOMPARE(inis.Count(), 0);
  b.Bind();
  // Rebinding rebuilds the tree from the model alone. The HKEY_LOCAL_MACHINE node added through
  // the menu held no entries and is gone.
  QCOMPARE(dest->topLevelItem(0)->childCount(), 0);
}

void TestContentPages::registryValueDropAndCommands() {
  PromptScript prompts;
  Bound<TFrameRegistry> b;
  b.Bind();
  QTreeWidget* dest = b.page->TreeViewDest();
  dest->setCurrentItem(dest->topLevelItem(1));  // "Einträge löschen"
  // Adds HKEY_CURRENT_USER below the current node, which becomes the current item.
  b.page->AddRootKey(1);
  QTreeWidgetItem* hkcu = dest->currentItem();
  QCOMPARE(hkcu->text(0), QStringLiteral("HKEY_CURRENT_USER"));

  // Two rows of the browser list: exactly those values, directly under the target.
  b.page->BrowserTree()->SelectKeyPath(QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma"));
  TRegistryListView* list = b.page->BrowserList();
  list->topLevelItem(0)->setSelected(true);  // (Standard)
  list->topLevelItem(5)->setSelected(true);  // Version
  std::unique_ptr<QMimeData> data(list->mimeData(list->selectedItems()));
  b.page->ImportDrop(hkcu, data.get());
  TRegistryInis& inis = *b.Program()->RegistryInis();
  QCOMPARE(inis.Count(), 2);
  // The default value is stored under the key path ending in a backslash. Because the target lies
  // below "Einträge löschen", each value gets rutDelete.
  QCOMPARE(inis.Items(0)->Key(), std::string("HKEY_CURRENT_USER\\"));
  QCOMPARE(inis.Items(1)->Key(), std::string("HKEY_CURRENT_USER\\Version"));
  QCOMPARE(inis.Items(1)->UpdateType(), rutDelete);

  // "Eintrag hinzufügen": OK only with a non-blank name.
  dest->setCurrentItem(ChildNamed(dest->topLevelItem(1), QStringLiteral("HKEY_CURRENT_USER")));
  bool okWithBlank = true;
  // The properties dialog runs modally through the dialog hook, so these edits happen before
  // MenuDestListViewAddClick returns. okWithBlank records the OK button's state while the name is
  // only spaces.
  prompts.onDialog = [&](QDialog* dialog) {
    auto* form = qobject_cast<TFormRegistryProperties*>(dialog);
    form->EditKey()->setText(QStringLiteral("   "));
    okWithBlank = form->ButtonOk()->isEnabled();
    form->EditKey()->setText(QStringLiteral("Pfad"));
    form->EditValue()->setText(QStringLiteral("7"));
    form->findChildren<QRadioButton*>()[1]->setChecked(true);  // Integer
    form->ButtonOk()->click();
  };
  b.page->MenuDestListViewAddClick();
  QVERIFY(!okWithBlank);
  QCOMPARE(inis.Count(), 3);
  QCOMPARE(inis.Items(2)->Key(), std::string("HKEY_CURRENT_USER\\Pfad"));
  QCOMPARE(inis.Items(2)->DataType(), rdtInteger);
  QCOMPARE(ColumnTexts(b.page->ListViewDest(), 0), (QStringList{"Version", "Pfad"}));

  // "Löschen" of the selected rows.
  b.page->ListViewDest()->topLevelItem(0)->setSelected(true);
  b.page->MenuDestListViewDeleteClick();
  // Only the selected row is deleted from the list and from the model.
  QCOMPARE(ColumnTexts(b.page->ListViewDest(), 0), QStringList{"Pfad"});
  QCOMPARE(inis.Count(), 2);
}

void TestContentPages::registryWithoutRegistry() {
  // Setting this after init overrides the fixture files for this test only; cleanup unsets it.
  qputenv("NORVEX_REGISTRY", "/nonexistent/hive.reg");
  PromptScript prompts;
  Bound<TFrameRegistry> b;
  b.Bind();
  QTreeWidgetItem* computer = b.page->BrowserTree()->topLevelItem(0);
  // The five root keys still appear, expand to nothing, and raise no prompt.
  QCOMPARE(computer->childCount(), 5);
  computer->child(2)->setExpanded(true);
  QCOMPARE(computer->child(2)->childCount(), 0);
  QVERIFY(prompts.asked.empty());  // never an error box
}

void TestContentPages::dialogsRowsEditsAndApply() {
  PromptScript prompts;
  QTemporaryDir dir;
  const QString lizenz = dir.filePath(QStringLiteral("lizenz.rtf"));
  {
    QFile f(lizenz);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written with a single LF; the applied dialog later holds CR LF, so applying converts the
    // line ends.
    f.write("{\\rtf1 Lizenz}\n");
  }
  Bound<TFrameDialogs2> b;
  TProgram* p = b.Program();
  p->SupportedLanguages()->Clear();
  p->SupportedLanguages()->Add(1031);
  p->SupportedLanguages()->Add(9);
  // An older dialog of another type. It must survive each apply and ends up after the new EULA.
  TDialog* old = p->Dialogs()->Add();
  old->SetDialogType(dtFinalNotes);
  old->SetTitle("Schluss");
  old->Languages()->Add(9);
  b.Bind();
  QCOMPARE(b.modifications, 0);  // binding marks nothing

  TDialogsTreeView* eula = b.page->FrameEula()->Tree();
  QCOMPARE(ColumnTexts(eula, 0), (QStringList{"<Vorgabewert>", "Deutsch", "Englisch"}));
  QCOMPARE(b.page->FrameEula()->GroupBox()->title(), QStringLiteral("       EULA"));

  // The table can be edited while its dialog is switched on.
  if (!b.page->FrameEula()->CheckBoxAktiv()->isChecked()) b.page->FrameEula()->CheckBoxAktiv()->click();
  QVERIFY(eula->isEnabled());

  // A title through the text editor: Enter ends and keeps it.
  const QModelIndex title = eula->Model()->index(1, 2);
  eula->setCurrentIndex(title);
  eula->edit(title);
  auto* editor = eula->findChild<TVTStringEditor*>();
  QVERIFY(editor);
  editor->setText(QStringLiteral("Lizenz"));
  QTest::keyClick(editor, Qt::Key_Return);
  // QTRY_COMPARE keeps the event loop running until the committed title shows up in the rows or
  // the wait times out.
  QTRY_COMPARE(eula->Rows()[1].title, std::string("Lizenz"));
  QVERIFY(eula->Modified());
  QVERIFY(b.modifications > 0);

  // The file through the button editor and the file dialog; its filter is preselected by extension.
  const QModelIndex file = eula->Model()->index(1, 1);
  eula->setCurrentIndex(file);
  eula->edit(file);
  auto* button = eula->findChild<TVTButtonEditor*>();
  QVERIFY(button);
  // The scripted OK carries the path as its text, which answers the file dialog with the fixture
  // file.
  prompts.Answer(QMessageBox::Ok, lizenz);
  button->Button()->click();
  QCOMPARE(eula->Model()->item(1, 1)->text(), lizenz);
  QCOMPARE(button->Text(), lizenz);
  QCOMPARE(prompts.asked.back().filterIndex, 3);  // the row had no file
  // Delete in the open button editor clears the file of another row.
  eula->setCurrentIndex(eula->Model()->index(2, 1));
  eula->edit(eula->Model()->index(2, 1));
  // The most recently opened button editor is the last one found. Delete there empties row 2's
  // file.
  QTest::keyClick(eula->findChildren<TVTButtonEditor*>().last(), Qt::Key_Delete);
  QVERIFY(eula->Rows()[2].sourceFile.empty());

  // Leaving and re-entering the page keeps the edit; the save applies it.
  b.Bind();
  // Rebinding keeps the same table while it has unapplied edits. Changed() writes the rows into
  // the model and clears Modified.
  QCOMPARE(b.page->FrameEula()->Tree(), eula);
  QVERIFY(eula->Modified());
  b.page->Changed();  // what the main window does before saving
  QVERIFY(!eula->Modified());
  QCOMPARE(p->Dialogs()->Count(), 2);
  const TDialog* d = p->Dialogs()->Items(0);
  QCOMPARE(d->DialogType(), dtEULA);
  QCOMPARE(d->DialogTextKind(), tkRtf);
  QCOMPARE(d->Title(), std::string("Lizenz"));
  // Applying reads the file's contents into the dialog as inline RTF. Only the German row had a
  // file, so one language is recorded.
  QCOMPARE(d->InlineText(), std::string("{\\rtf1 Lizenz}\r\n"));
  QCOMPARE(d->Languages()->Values(), std::vector<int32_t>{7});
  // The older dialog follows at index 1 with number 2.
  QCOMPARE(p->Dialogs()->Items(1)->Number(), 2);
  QVERIFY(p->ActiveDialogTypes().Has(dtEULA));

  // "&Löschen" of the context menu clears the file; the next apply removes the dialog.
  eula->setCurrentIndex(eula->Model()->index(1, 2));
  // Action 1 of the context menu clears the current row's file. The next Changed() drops the EULA
  // because none of its rows has a file, leaving only the older dialog.
  b.page->FrameEula()->PopupMenuContext()->actions()[1]->trigger();
  QCOMPARE(eula->Model()->item(1, 1)->text(), QString());
  b.page->Changed();
  QCOMPARE(p->Dialogs()->Count(), 1);
  QCOMPARE(p->Dialogs()->Items(0)->Title(), std::string("Schluss"));

  // A new supported language rebuilds the tables.
  QPointer<TDialogsTreeView> previous(eula);
  // Changing the language list makes Bind build a new table, which deletes the old one and nulls
  // the QPointer. The new table has four rows: the default row plus three languages.
  p->SupportedLanguages()->Add(12);
  b.Bind();
  QVERIFY(previous.isNull());
  QCOMPARE(b.page->FrameEula()->Tree()->ItemCount(), 4);
}

void TestContentPages::dialogsColumnChooserAndNoLanguageQuestion() {
  PromptScript prompts;
  Bound<TFrameDialogs2> b;
  b.Program()->SupportedLanguages()->Clear();
  int opened = -1;
  // Encodes the signal's group and item as group * 10 + item, so the initial -1 means the signal
  // never arrived.
  QObject::connect(b.page, &TFrameBase::OnOpenPage, [&](int group, int item) { opened = group * 10 + item; });
  b.page->show();
  prompts.Answer(QMessageBox::Yes);
  b.Bind();
  // Binding with no supported languages raises a question. The scripted Yes makes the page emit
  // OnOpenPage with group 0 and item 0, possibly after Bind has returned.
  QTRY_COMPARE(opened, 0);
  QVERIFY(prompts.Texts().first().startsWith(QStringLiteral("Bevor Sie Dialoge anlegen können")));
  // Even without languages the table keeps its default row.
  QCOMPARE(b.page->FrameWhatsNew()->Tree()->ItemCount(), 1);

  // The column chooser: one item per column, then the restore entry with its question.
  TDialogsTreeView* tree = b.page->FrameWhatsNew()->Tree();
  std::unique_ptr<QMenu> menu(tree->BuildColumnMenu());
  QList<QAction*> actions = menu->actions();
  // Actions 0 to 3 stand for the four columns, and action 5 is the restore entry.
  QCOMPARE(actions.size(), 6);
  QCOMPARE(actions[1]->text(), QStringLiteral("Datei"));
  QCOMPARE(actions[5]->text(), QStringLiteral("&Spalten wiederherstellen"));
  actions[1]->trigger();
  QVERIFY(tree->header()->isSectionHidden(1));
  QVERIFY(!tree->header()->isSectionHidden(2));
  tree->header()->moveSection(3, 0);
  // Answering No to the restore question leaves the hidden column alone. Yes shows every column
  // again and puts the moved section back in its original place.
  prompts.Answer(QMessageBox::No);
  actions[5]->trigger();
  QVERIFY(tree->header()->isSectionHidden(1));
  prompts.Answer(QMessageBox::Yes);
  actions[5]->trigger();
  QVERIFY(!tree->header()->isSectionHidden(1));
  QCOMPARE(tree->header()->logicalIndex(0), 0);
  QCOMPARE(prompts.Texts().last(), QStringLiteral("Spalteneinstellungen wiederherstellen?"));
  // Widths are spread over the client width.
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += tree->columnWidth(i);
  // The four column widths add up to the viewport width minus 20 pixels.
  QCOMPARE(sum, tree->viewport()->width() - 20);
}

void TestContentPages::importDialogPages() {
  PromptScript prompts;
  {  // A stored free key comes back unchanged.
    TfrmImportBasePath dialog;
    dialog.SetPathMode(psUserDefRegistry);
    const QString stored = QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma\\Pfad");
    dialog.SetPathValue(stored);
    dialog.Activate();
    QCOMPARE(dialog.RegistryTree()->CurrentKeyPath(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma\\"));
    QCOMPARE(dialog.EditRegKey()->text(), stored);
    dialog.btnOKClick();
    QCOMPARE(dialog.PathValue(), stored);
    // Choosing a key, then a text value.
    dialog.RegistryTree()->SelectKeyPath(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Firma"));
    QCOMPARE(dialog.EditRegKey()->text(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Firma\\"));
  }
  {  // App Paths: typing selects the last name that starts with it.
    TfrmImportBasePath dialog;
    dialog.SetPathMode(ptRegistryDefault);
    QCOMPARE(dialog.Pages()->currentIndex(), 0);
    // Typing "no" moves the list selection to a matching name, but OK returns the typed text, not
    // the selected entry.
    QTest::keyClicks(dialog.EditAppName(), QStringLiteral("no"));
    QCOMPARE(dialog.ListBoxAppPaths()->currentItem()->text(), QStringLiteral("NorvexUpdate.exe"));
    dialog.btnOKClick();
    QCOMPARE(dialog.PathValue(), QStringLiteral("no"));
  }
  {  // Ini page without a selection.
    TfrmImportBasePath dialog;
    dialog.SetPathMode(ptIniFile);
    dialog.SetPathValue(QStringLiteral("alt"));
    dialog.Activate();
    QVERIFY(!dialog.ListBoxIniSection()->isEnabled());
    // With no ini section available, OK throws EShellError and the earlier value "alt" stays in
    // place.
    try {
      dialog.btnOKClick();
      QFAIL("no error");
    } catch (const EShellError& e) {
      QCOMPARE(e.Message(), QStringLiteral("Keine Iniwerte ausgewählt."));
    }
    QCOMPARE(dialog.PathValue(), QStringLiteral("alt"));
  }
  {  // Installer page without and with the helper library.
    // Unloading before each load makes the next lookup read NORVEX_MSI_LIBRARY again.
    UnloadMsiHelper();
    qputenv("NORVEX_MSI_LIBRARY", "/nonexistent/libNorvexMsi.so");
    TfrmImportBasePath dialog;
    dialog.SetPathMode(ptMsiTargetDir);
    // A library that fails to load gives this error label and an empty product list instead of an
    // exception.
    QCOMPARE(dialog.LabelMsiError()->text(), QStringLiteral("MSI.dll konnte nicht geladen werden."));
    QCOMPARE(dialog.ComboBoxInstalledSoftware()->count(), 0);
    UnloadMsiHelper();
    const QString fake = QStringLiteral(NORVEX_BIN_DIR "/../tests/fakemsi/libNorvexMsi.so");
    QVERIFY2(QFileInfo::exists(fake), "the stand-in installer library is built with the tests");
    qputenv("NORVEX_MSI_LIBRARY", fake.toUtf8());
    dialog.SetPathValue(QStringLiteral("{6F1A2B3C-0000-4000-8000-000000000001};{C0000000-0000-4000-8000-00000000000B}"));
    // The value is set before the second SetPathMode, which loads the library and fills the
    // products. Activate then selects the product and component the stored value names.
    dialog.SetPathMode(ptMsiTargetDir);
    QCOMPARE(dialog.ComboBoxInstalledSoftware()->itemText(0), QStringLiteral("Anderes Produkt"));
    dialog.Activate();
    QCOMPARE(dialog.ComboBoxInstalledSoftware()->currentText(), QStringLiteral("Norvex Testprodukt"));
    QCOMPARE(ColumnTexts(dialog.ListViewComponents(), 0),
             (QStringList{"/opt/testprodukt/app.exe", "/opt/testprodukt/hilfe/"}));
    QCOMPARE(dialog.ListViewComponents()->currentItem()->text(0), QStringLiteral("/opt/testprodukt/hilfe/"));
    // Choosing the first component changes only the second part of the value; the product part
    // stays the same.
    dialog.ListViewComponents()->setCurrentItem(dialog.ListViewComponents()->topLevelItem(0));
    dialog.btnOKClick();
    QCOMPARE(dialog.PathValue(),
             QStringLiteral("{6F1A2B3C-0000-4000-8000-000000000001};{C0000000-0000-4000-8000-00000000000A}"));
    qunsetenv("NORVEX_MSI_LIBRARY");
    UnloadMsiHelper();
  }
  {  // Environment.
    // The variable goes into this process's environment, so the environment page lists it as
    // NAME=VALUE and can select the stored entry.
    qputenv("NVX_EDITOR_TEST", "1");
    TfrmImportBasePath dialog;
    dialog.SetPathValue(QStringLiteral("NVX_EDITOR_TEST=1"));
    dialog.SetPathMode(ptEnvVariable);
    dialog.Activate();
    QCOMPARE(dialog.ListBoxEnv()->currentItem()->text(), QStringLiteral("NVX_EDITOR_TEST=1"));
    dialog.btnOKClick();
    QCOMPARE(dialog.PathValue(), QStringLiteral("NVX_EDITOR_TEST=1"));
  }
}

void TestContentPages::importFromProjectSettings() {
  PromptScript prompts;
  Bound<TFramePrjCommon> b;
  b.Program()->SetBasePathType(ptIniFile);
  b.Bind();
  // Clicking the path button opens the import dialog modally through the dialog hook, and this
  // callback fills it and accepts. The page then copies the path value and the ini section back
  // into the program and raises the modification count.
  prompts.onDialog = [](QDialog* dialog) {
    auto* import = qobject_cast<TfrmImportBasePath*>(dialog);
    QVERIFY(import);
    // The dialog opens in the base path type the program had when bound.
    QCOMPARE(import->PathMode(), ptIniFile);
    import->SetIniFileName(QStringLiteral("{win}\\app.ini"));
    import->SetIniFileSection(QStringLiteral("Norvex"));
    import->SetIniFileValue(QStringLiteral("Dir"));
    import->SetPathValue(QStringLiteral("Inidatei: {win}\\app.ini; Section: Norvex; Name: Dir"));
    import->accept();
  };
  emit b.page->ComboEditPathValue()->ButtonClick();
  QCOMPARE(prompts.dialogs, QStringList{"frmImportBasePath"});
  QCOMPARE(b.Program()->BasePath(), std::string("Inidatei: {win}\\app.ini; Section: Norvex; Name: Dir"));
  QCOMPARE(b.Program()->IniFileParams()->IniFileSection(), std::string("Norvex"));
  QVERIFY(b.modifications > 0);
}

void TestContentPages::screenshots() {
  if (qEnvironmentVariable("NORVEX_SCREENSHOT_DIR").isEmpty()) QSKIP("NORVEX_SCREENSHOT_DIR not set");
  PromptScript prompts;
  // Copies the English language module into the temporary home so that loading 1033 finds it.
  QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"), home_->File(ProgramBaseName() + QStringLiteral(".ENU")));
  for (int lang : {1031, 1033}) {
    LanguageModules::Load(lang);
    const QString suffix = lang == 1031 ? QStringLiteral("_de") : QStringLiteral("_en");
    {
      Bound<TFrameRegistry> b;
      b.Bind();
      b.page->show();
      b.page->BrowserTree()->SelectKeyPath(QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma"));
      QTreeWidget* dest = b.page->TreeViewDest();
      dest->setCurrentItem(dest->topLevelItem(0));
      // Adds a root key under the current node and drops the browser's selected key onto it.
      b.page->AddRootKey(2);
      std::unique_ptr<QMimeData> data(b.page->BrowserTree()->mimeData(b.page->BrowserTree()->selectedItems()));
      b.page->ImportDrop(dest->currentItem(), data.get());
      dest->setCurrentItem(ChildNamed(dest->currentItem(), QStringLiteral("Firma")));
      // The short wait lets pending layout and paint events run before grab.
      QTest::qWait(50);
      Shot(b.page, QStringLiteral("registry") + suffix);
    }
    {
      Bound<TFrameDialogs2> b;
      b.Program()->SupportedLanguages()->Clear();
      b.Program()->SupportedLanguages()->Add(7);
      b.Program()->SupportedLanguages()->Add(9);
      TDialogTypes active;
      active.Include(dtWhatsNew);
      active.Include(dtEULA);
      b.Program()->SetActiveDialogTypes(active);
      b.Bind();
      b.page->show();
      TDialogsTreeView* tree = b.page->FrameWhatsNew()->Tree();
      // Writing into Rows does not refresh the view; UpdateCells(1) redraws row 1.
      tree->Rows()[1].title = "Neuerungen";
      tree->UpdateCells(1);
      tree->setCurrentIndex(tree->Model()->index(1, 1));
      tree->edit(tree->Model()->index(1, 1));
      QTest::qWait(50);
      Shot(b.page, QStringLiteral("dialogs") + suffix);
    }
    qputenv("NVX_EDITOR_TEST", "1");
    // One screenshot per base path type, named by the type's numeric value.
    const TBasePathType modes[] = {ptRegistryDefault, ptMsiTargetDir, psUserDefRegistry, ptIniFile, ptEnvVariable};
    for (TBasePathType mode : modes) {
      TfrmImportBasePath dialog;
      dialog.SetPathMode(mode);
      if (mode == psUserDefRegistry) dialog.SetPathValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Firma\\Pfad"));
      dialog.show();
      dialog.Activate();
      QTest::qWait(50);
      Shot(&dialog, QStringLiteral("import%1").arg(static_cast<int>(mode)) + suffix);
    }
  }
  // Ends with language 1031 loaded, whichever language the loop finished with.
  LanguageModules::Load(1031);
}

// QTEST_MAIN creates the application object these widget tests need and runs each private slot as
// a test, with init before and cleanup after each one.
QTEST_MAIN(TestContentPages)
#include "tst_content_pages.moc"
