/*
 * A dialog that fills a program's base path from one of five sources, each on its own page of a
 * stacked widget. SetPathMode picks the page and fills that page's lists, and the caller's setters
 * store the values to restore. Activate runs once after the first showing and uses those values to
 * select the matching rows. OK goes through Accept to btnOKClick, which writes pathValue_ (and,
 * for ini files, the three ini fields) from the current page. The dialog closes only when
 * btnOKClick returns without throwing.
 */
#include "ImportBasePath.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/ButtonEdit.h"
#include "shell/HelpWindow.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "RegistryBrowser.h"
#include "system/MsiHelper.h"
#include "system/SysUtils.h"

namespace {

// The order must match the order in which the constructor adds pages, because Page appends and the
// stack index is the position of that call.
enum { pgAppPaths, pgMsi, pgRegistry, pgIni, pgEnv };

// Creates an empty page owned by the stack and appends it, so its index is the number of pages
// added before it.
QWidget* Page(QStackedWidget* stack) {
  auto* page = new QWidget(stack);
  stack->addWidget(page);
  return page;
}

// Converts each string with Q and keeps the order, so row i of a list filled from it matches
// element i of the vector.
QStringList ToQ(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << Q(s);
  return out;
}

}  // namespace

TfrmImportBasePath::TfrmImportBasePath(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmImportBasePath"));
  setProperty(kHelpTopicProperty, QStringLiteral("Dialog-Base_Path_Import.html"));  // F1
  setWindowTitle(tr("Daten von Software-Installation importieren"));
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));

  // App Paths.
  QWidget* appPage = Page(pages_);
  editAppName_ = new QLineEdit(appPage);
  editAppName_->setObjectName(QStringLiteral("EditAppName"));
  auto* appGroup = new QGroupBox(tr("verfügbare Registry-Schlüssel:"), appPage);
  listBoxAppPaths_ = new QListWidget(appGroup);
  listBoxAppPaths_->setObjectName(QStringLiteral("ListBoxAppPaths"));
  (new QVBoxLayout(appGroup))->addWidget(listBoxAppPaths_);
  auto* appLayout = new QVBoxLayout(appPage);
  appLayout->addWidget(new QLabel(tr("Name der Anwendung:"), appPage));
  appLayout->addWidget(editAppName_);
  appLayout->addWidget(appGroup, 1);
  // textEdited fires only for typing, not for setText. So a click on a key that copies its text
  // does not start a new search, and Activate calls AppNameEdited itself.
  connect(editAppName_, &QLineEdit::textEdited, this, &TfrmImportBasePath::AppNameEdited);
  connect(listBoxAppPaths_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { editAppName_->setText(item->text()); });

  // Windows Installer.
  QWidget* msiPage = Page(pages_);
  comboBoxInstalledSoftware_ = new QComboBox(msiPage);
  comboBoxInstalledSoftware_->setObjectName(QStringLiteral("ComboBoxInstalledSoftware"));
  labelMsiError_ = new QLabel(msiPage);
  labelMsiError_->setObjectName(QStringLiteral("LabelMsiError"));
  // The label stays hidden unless SetPathMode fails to list the installed products.
  labelMsiError_->setStyleSheet(QStringLiteral("color: #b00000;"));
  labelMsiError_->hide();
  auto* msiGroup = new QGroupBox(tr("verfügbare Komponenten:"), msiPage);
  listViewComponents_ = new QTreeWidget(msiGroup);
  listViewComponents_->setObjectName(QStringLiteral("ListViewComponents"));
  listViewComponents_->setColumnCount(2);
  // Column 1 holds the component code that Activate matches and btnOKClick writes. Column 0 takes
  // the spare width and column 1 stays 160 pixels wide.
  listViewComponents_->setHeaderLabels({tr("lokaler Pfad:"), tr("Komponenten-GUID:")});
  listViewComponents_->setRootIsDecorated(false);
  listViewComponents_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listViewComponents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewComponents_->header()->setStretchLastSection(false);
  listViewComponents_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  listViewComponents_->setColumnWidth(1, 160);
  (new QVBoxLayout(msiGroup))->addWidget(listViewComponents_);
  auto* msiLayout = new QVBoxLayout(msiPage);
  msiLayout->addWidget(new QLabel(tr("Installiertes Programm:"), msiPage));
  msiLayout->addWidget(comboBoxInstalledSoftware_);
  msiLayout->addWidget(labelMsiError_);
  msiLayout->addWidget(msiGroup, 1);
  // activated fires only on a user's choice, not on setCurrentIndex, so Activate loads the
  // components itself after it preselects a product.
  connect(comboBoxInstalledSoftware_, &QComboBox::activated, this, &TfrmImportBasePath::ProductChosen);

  // Registry key.
  QWidget* regPage = Page(pages_);
  editRegKey_ = new QLineEdit(regPage);
  editRegKey_->setObjectName(QStringLiteral("EditRegKey"));
  auto* splitter = new QSplitter(Qt::Horizontal, regPage);
  // The tree and the value list get the same view, so both look at one registry view.
  auto view = BrowserRegistryView();
  registryTree_ = new TRegistryTreeView(splitter, view);
  registryTree_->SetRightClickSelect(true);
  registryList_ = new TRegistryListView(splitter, view);
  registryList_->setDragEnabled(false);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  auto* regLayout = new QVBoxLayout(regPage);
  regLayout->addWidget(new QLabel(tr("Registry-Schlüssel:"), regPage));
  regLayout->addWidget(editRegKey_);
  regLayout->addWidget(splitter, 1);
  registryTree_->setDragEnabled(false);
  // A key change refills the value list and replaces the edit text with the key. A chosen value
  // then appends its name through RegistryValueChosen.
  connect(registryTree_, &TRegistryTreeView::OnChangeKey, this, &TfrmImportBasePath::RegistryKeyChanged);
  connect(registryList_, &QTreeWidget::itemSelectionChanged, this, &TfrmImportBasePath::RegistryValueChosen);

  // Ini file.
  QWidget* iniPage = Page(pages_);
  filenameEditIni_ = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, iniPage);
  filenameEditIni_->setObjectName(QStringLiteral("FilenameEditIni"));
  auto* sectionGroup = new QGroupBox(tr("Ini-Section:"), iniPage);
  listBoxIniSection_ = new QListWidget(sectionGroup);
  listBoxIniSection_->setObjectName(QStringLiteral("ListBoxIniSection"));
  (new QVBoxLayout(sectionGroup))->addWidget(listBoxIniSection_);
  auto* valueGroup = new QGroupBox(tr("Ini-Wert:"), iniPage);
  listBoxIniValue_ = new QListWidget(valueGroup);
  listBoxIniValue_->setObjectName(QStringLiteral("ListBoxIniValue"));
  (new QVBoxLayout(valueGroup))->addWidget(listBoxIniValue_);
  auto* lists = new QHBoxLayout;
  lists->addWidget(sectionGroup);
  lists->addWidget(valueGroup);
  auto* iniLayout = new QVBoxLayout(iniPage);
  iniLayout->addWidget(new QLabel(tr("Inidatei:"), iniPage));
  iniLayout->addWidget(filenameEditIni_);
  iniLayout->addLayout(lists, 1);
  // textChanged also fires for setText when the text actually changes. A chosen file or
  // SetPathMode therefore reloads the section list; an unchanged text does not.
  connect(filenameEditIni_, &QLineEdit::textChanged, this, &TfrmImportBasePath::IniFileChanged);
  connect(filenameEditIni_, &TButtonEdit::ButtonClick, this,
          [this] { Prompt::Guarded(this, [this] { ChooseIniFile(); }); });
  connect(listBoxIniSection_, &QListWidget::itemClicked, this, &TfrmImportBasePath::IniSectionClicked);

  // Environment.
  QWidget* envPage = Page(pages_);
  listBoxEnv_ = new QListWidget(envPage);
  listBoxEnv_->setObjectName(QStringLiteral("ListBoxEnv"));
  (new QVBoxLayout(envPage))->addWidget(listBoxEnv_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  // OK goes to Accept rather than straight to QDialog::accept, so an exception from btnOKClick
  // leaves the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmImportBasePath::Accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons);
  resize(560, 420);
}

// Clears the current row first, so when no item matches, nothing is current. The first item whose
// text matches exactly, case included, becomes current and is scrolled into view.
void TfrmImportBasePath::SelectText(QListWidget* list, const QString& text) {
  list->setCurrentRow(-1);
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) {
      list->setCurrentRow(i);
      list->scrollToItem(list->item(i));
      return;
    }
}

// Stores the mode, shows its page and refills that page's source lists. Modes without a case leave
// the page as it was.
void TfrmImportBasePath::SetPathMode(TBasePathType mode) {
  pathMode_ = mode;
  switch (mode) {
    case ptRegistryDefault:
      pages_->setCurrentIndex(pgAppPaths);
      listBoxAppPaths_->clear();
      listBoxAppPaths_->addItems(ToQ(AppPathsKeys()));
      break;
    case ptMsiTargetDir: {
      pages_->setCurrentIndex(pgMsi);
      comboBoxInstalledSoftware_->clear();
      // products_ is emptied before the query, so a failure leaves it empty. Combo item i is added
      // from products_[i], which keeps the two indexes aligned for ProductChosen and btnOKClick.
      products_.clear();
      labelMsiError_->hide();
      TWaitCursor wait;
      try {
        products_ = InstalledProducts();
      } catch (const std::exception& e) {
        // One known failure message gets its own translated text; any other exception text is
        // shown as it is.
        labelMsiError_->setText(std::string(e.what()) == kMsiNotLoadedMessage
                                    ? tr("MSI.dll konnte nicht geladen werden.")
                                    : QString::fromUtf8(e.what()));
        labelMsiError_->show();
      }
      for (const TInstalledProduct& p : products_) comboBoxInstalledSoftware_->addItem(Q(p.name));
      // No product starts selected; Activate selects the one named in pathValue_.
      comboBoxInstalledSoftware_->setCurrentIndex(-1);
      break;
    }
    case psUserDefRegistry:
      pages_->setCurrentIndex(pgRegistry);
      editRegKey_->setText(pathValue_);
      break;
    case ptIniFile:
      pages_->setCurrentIndex(pgIni);
      // If the file name differs, setText refills the section list through IniFileChanged before
      // the stored section and entry are selected.
      filenameEditIni_->setText(iniFileName_);
      SelectText(listBoxIniSection_, iniFileSection_);
      SelectText(listBoxIniValue_, iniFileValue_);
      break;
    case ptEnvVariable:
      pages_->setCurrentIndex(pgEnv);
      listBoxEnv_->clear();
      listBoxEnv_->addItems(ToQ(EnvironmentLines()));
      SelectText(listBoxEnv_, pathValue_);
      break;
    default:
      break;
  }
}

// Only the registry page shows the value at once. Every other page picks it up in Activate, which
// runs after the dialog is shown.
void TfrmImportBasePath::SetPathValue(const QString& value) {
  pathValue_ = value;
  if (pathMode_ == psUserDefRegistry) editRegKey_->setText(value);
}

void TfrmImportBasePath::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The zero-delay timer runs Activate from the event loop once the dialog is on screen. If the
  // dialog is shown twice before the timer fires, activated_ makes the second call return.
  if (!activated_) QTimer::singleShot(0, this, [this] { Activate(); });
}

void TfrmImportBasePath::Activate() {
  if (activated_) return;
  activated_ = true;
  switch (pathMode_) {
    case ptRegistryDefault:
      editAppName_->setFocus();
      editAppName_->setText(pathValue_);
      // setText does not emit textEdited, so the search for the matching App Paths row is started
      // here.
      AppNameEdited(pathValue_);
      break;
    case ptMsiTargetDir: {
      comboBoxInstalledSoftware_->setFocus();
      // pathValue_ is split into product code and component code, in the form btnOKClick writes:
      // product code, ';', component code.
      const auto [product, component] = SplitMsiPathValue(S(pathValue_));
      for (size_t i = 0; i < products_.size(); ++i)
        if (products_[i].code == product) {
          comboBoxInstalledSoftware_->setCurrentIndex(static_cast<int>(i));
          // Loads the components of the found product. When no product code matches, the component
          // list stays empty and the search below selects nothing.
          ProductChosen(static_cast<int>(i));
          break;
        }
      for (int r = 0; r < listViewComponents_->topLevelItemCount(); ++r)
        if (S(listViewComponents_->topLevelItem(r)->text(1)) == component) {
          listViewComponents_->setCurrentItem(listViewComponents_->topLevelItem(r));
          break;
        }
      break;
    }
    case psUserDefRegistry: {
      editRegKey_->setFocus();
      const QString value = pathValue_;
      registryTree_->SelectKeyPath(value);
      // The part after the last backslash is taken as the value name: for "Software\X\Path" it is
      // "Path".
      const QString last = value.section(QLatin1Char('\\'), -1);
      for (int r = 0; r < registryList_->topLevelItemCount(); ++r)
        if (TRegistryListView::ValueNameOf(registryList_->topLevelItem(r)) == last) {
          // Making the row current triggers RegistryValueChosen, which rewrites the edit text.
          registryList_->setCurrentItem(registryList_->topLevelItem(r));
          break;
        }
      // Set last so that the stored value is what the edit shows, whatever the tree and list
      // selections above wrote into it.
      editRegKey_->setText(value);
      break;
    }
    case ptIniFile:
      filenameEditIni_->setFocus();
      filenameEditIni_->setText(iniFileName_);
      // Called directly because setText emits nothing when the name is unchanged, and the lists
      // must be filled either way.
      IniFileChanged();
      break;
    case ptEnvVariable:
      listBoxEnv_->setFocus();
      SelectText(listBoxEnv_, pathValue_);
      break;
    default:
      break;
  }
}

// Passes every App Paths key and the typed name to FindAppPathEntry, and makes the row index it
// returns the current row.
void TfrmImportBasePath::AppNameEdited(const QString& text) {
  std::vector<std::string> names;
  for (int i = 0; i < listBoxAppPaths_->count(); ++i) names.push_back(S(listBoxAppPaths_->item(i)->text()));
  const int found = FindAppPathEntry(names, S(text));
  listBoxAppPaths_->setCurrentRow(found);
}

void TfrmImportBasePath::ProductChosen(int index) {
  listViewComponents_->clear();
  // The list is cleared before the index check, so an index of -1 or an out-of-range index leaves
  // no components shown.
  if (index < 0 || index >= static_cast<int>(products_.size())) return;
  TWaitCursor wait;
  for (const TProductComponent& c : ProductComponents(products_[static_cast<size_t>(index)].code))
    new QTreeWidgetItem(listViewComponents_, {Q(c.path), Q(c.code)});
}

void TfrmImportBasePath::RegistryKeyChanged(int root, const QString& path) {
  // The edit shows the key text that RegistryKeyChanged builds from root and path, replacing any
  // value name that was appended before.
  editRegKey_->setText(Q(RegistryKeyText(root, S(path))));
  registryList_->ShowKeyValues(root, path);
}

void TfrmImportBasePath::RegistryValueChosen() {
  QTreeWidgetItem* row = registryList_->currentItem();
  // Only a selected text row counts; any other row leaves the edit text unchanged.
  if (!row || !row->isSelected() || !TRegistryListView::IsTextRow(row)) return;
  editRegKey_->setText(registryTree_->CurrentKeyPath() + TRegistryListView::ValueNameOf(row));
}

void TfrmImportBasePath::IniFileChanged() {
  // An empty result from ResolveIniFile is treated as "no file". Both lists are then disabled and
  // left empty.
  const std::string file = ResolveIniFile(S(filenameEditIni_->text()));
  const bool exists = !file.empty();
  listBoxIniSection_->setEnabled(exists);
  listBoxIniValue_->setEnabled(exists);
  listBoxIniSection_->clear();
  listBoxIniValue_->clear();
  if (!exists) return;
  listBoxIniSection_->addItems(ToQ(IniSections(file)));
  // The stored section is selected again. Entries are loaded only when it exists in the new file,
  // and then the stored entry is selected too.
  SelectText(listBoxIniSection_, iniFileSection_);
  if (listBoxIniSection_->currentItem()) {
    listBoxIniValue_->addItems(ToQ(IniEntries(file, S(listBoxIniSection_->currentItem()->text()))));
    SelectText(listBoxIniValue_, iniFileValue_);
  }
}

// Reloads the entries for the clicked section without selecting any, so the user has to pick the
// entry again.
void TfrmImportBasePath::IniSectionClicked() {
  const std::string file = ResolveIniFile(S(filenameEditIni_->text()));
  listBoxIniValue_->clear();
  listBoxIniValue_->setEnabled(!file.empty());
  if (file.empty() || !listBoxIniSection_->currentItem()) return;
  listBoxIniValue_->addItems(ToQ(IniEntries(file, S(listBoxIniSection_->currentItem()->text()))));
}

void TfrmImportBasePath::ChooseIniFile() {
  const QString windows = Q(WindowsFolder());
  // Starts in the Windows folder with a trailing slash, or with no folder when WindowsFolder
  // returns nothing. The filter lists description and pattern pairs separated by '|'.
  const QString chosen =
      Prompt::OpenFileName(this, QString(), windows.isEmpty() ? QString() : windows + QLatin1Char('/'),
                           tr("Inidateien (*.INI)|*.ini|Alle Dateien (*.*)|*.*"), QStringLiteral("ini"));
  if (chosen.isEmpty()) return;
  // The chosen path is stored in the form IniFileNameForChoice returns. Setting it reloads the
  // section list through textChanged.
  filenameEditIni_->setText(Q(IniFileNameForChoice(S(chosen))));
}

// App Paths and registry modes take the edit text as typed, even when it matches no list row.
// Installer and environment modes keep the old pathValue_ when nothing is selected.
void TfrmImportBasePath::btnOKClick() {
  switch (pathMode_) {
    case ptRegistryDefault:
      pathValue_ = editAppName_->text();
      break;
    case ptMsiTargetDir: {
      const int product = comboBoxInstalledSoftware_->currentIndex();
      QTreeWidgetItem* component = listViewComponents_->currentItem();
      if (product >= 0 && product < static_cast<int>(products_.size()) && component)
        pathValue_ = Q(products_[static_cast<size_t>(product)].code) + QLatin1Char(';') + component->text(1);
      break;
    }
    case psUserDefRegistry:
      pathValue_ = editRegKey_->text();
      break;
    case ptIniFile: {
      QListWidgetItem* section = listBoxIniSection_->currentItem();
      QListWidgetItem* entry = listBoxIniValue_->currentItem();
      // The ini fields change only when a section and an entry are both selected, so a throw here
      // leaves all four values as they were.
      if (!section || !entry || !section->isSelected() || !entry->isSelected())
        throw EShellError(tr("Keine Iniwerte ausgewählt."));
      iniFileName_ = filenameEditIni_->text();
      iniFileSection_ = section->text();
      iniFileValue_ = entry->text();
      pathValue_ = Q(IniPathValue(S(iniFileName_), S(iniFileSection_), S(iniFileValue_)));
      break;
    }
    case ptEnvVariable:
      if (QListWidgetItem* line = listBoxEnv_->currentItem(); line && line->isSelected()) pathValue_ = line->text();
      break;
    default:
      break;
  }
}

// ok becomes true only when btnOKClick returns normally, so a throw keeps the dialog open.
void TfrmImportBasePath::Accept() {
  bool ok = false;
  Prompt::Guarded(this, [&] {
    btnOKClick();
    ok = true;
  });
  if (ok) accept();
}
