// The files page, the file properties dialog and the groups page, bound to
// a real project: drops, menus' enabling, label edits, the guard flag.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include "GuiTestSupport.h"
#include "base/FileUtil.h"
#include "edit/FileOperations.h"
#include "editors/DragSource.h"
#include "editors/FileProperties.h"
#include "editors/FrameFiles.h"
#include "editors/FrameHierarchy.h"
#include "model/BasePath.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "persistence/VendorFile.h"
#include "shell/CurrentSettings.h"
#include "shell/LanguageModules.h"
#include "shell/MainWindow.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

template <class F>
struct Bound : BoundPage<F> {
  Bound() {
    this->page->resize(1000, 700);
    this->page->show();
  }
};

void Write(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QMimeData* UriList(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls);
  return data;
}

// Delivers a drop onto an item of a tree as the window system would.
bool DropOnItem(QTreeWidget* tree, QTreeWidgetItem* item, QMimeData* data) {
  tree->scrollToItem(item);
  QPoint pos = tree->visualItemRect(item).center();
  QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  QApplication::sendEvent(tree->viewport(), &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  return drop.isAccepted();
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  return nullptr;
}

QStringList Targets(const TProgram* p) {
  QStringList t;
  for (int i = 0; i < p->Files()->Count(); ++i) t << Q(p->Files()->Items(i)->Location()->Target());
  return t;
}

// Number, mode, criterion, local file and target of every entry, in order.
QStringList Entries(const TProgram* p) {
  QStringList out;
  for (int i = 0; i < p->Files()->Count(); ++i) {
    const TFile* f = p->Files()->Items(i);
    out << QStringLiteral("%1 %2 %3 %4 %5")
               .arg(f->Number())
               .arg(f->Mode())
               .arg(f->UpdateCriteria())
               .arg(Q(f->Location()->LocalSource()), Q(f->Location()->Target()));
  }
  return out;
}

}  // namespace

class TestEditors : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(src_.isValid());
    Write(src_.filePath("Daten/a.txt"), "a");
    Write(src_.filePath("Daten/.versteckt"), "h");
    Write(src_.filePath("Daten/Bilder/x.png"), "x");
    Write(src_.filePath("tool.dll"), "d");
  }
  void cleanup() {
    QApplication::clipboard()->clear();
    home_.reset();
  }

  void filesPageDropsAndMoves() {
    Bound<TFrameFiles> b;
    b.Bind();
    QTreeWidget* tree = b.page->TreeViewDest();
    QTreeWidgetItem* target = FindItem(tree, QStringLiteral("Zielcomputer"));
    QTreeWidgetItem* app = FindItem(tree, QStringLiteral("< Installationsverzeichnis >"));
    QVERIFY(target && app);
    // Not onto "Zielcomputer"; onto a folder from the file manager.
    std::unique_ptr<QMimeData> refused(UriList({src_.filePath("tool.dll")}));
    QVERIFY(!DropOnItem(tree, target, refused.get()));
    QCOMPARE(b.Program()->Files()->Count(), 0);
    std::unique_ptr<QMimeData> drop(UriList({src_.filePath("Daten"), src_.filePath("tool.dll")}));
    QVERIFY(DropOnItem(tree, app, drop.get()));
    QCOMPARE(Targets(b.Program()), QStringList({"{app}\\Daten\\a.txt", "{app}\\Daten\\Bilder\\x.png", "{app}\\tool.dll"}));
    QVERIFY(b.modifications > 0);
    // Each file has its own id from the start (an upload knows the
    // server's copy by it, also when the project is never released).
    QSet<QString> ids;
    for (int i = 0; i < b.Program()->Files()->Count(); ++i) ids << Q(b.Program()->Files()->Items(i)->UniqueID());
    QCOMPARE(ids.size(), 3);
    QVERIFY(!ids.contains(QString()));
    // The drop folder is selected and listed.
    QCOMPARE(b.page->SelectedNode()->FolderPath(), std::string("{app}\\"));
    QCOMPARE(b.page->ListViewDest()->topLevelItemCount(), 1);
    QCOMPARE(b.page->ListViewDest()->topLevelItem(0)->text(0), src_.filePath("tool.dll"));

    // Move the listed file into the delete root by dragging its row.
    b.page->ListViewDest()->topLevelItem(0)->setSelected(true);
    auto* move = new QMimeData;
    move->setData(TDestListWidget::MoveFormat(),
                  QByteArray::number(reinterpret_cast<quintptr>(b.page->ListViewDest())));
    std::unique_ptr<QMimeData> owned(move);
    QVERIFY(DropOnItem(tree, FindItem(tree, QStringLiteral("Dateien löschen")), move));
    QCOMPARE(b.Program()->Files()->Count(), 3);
    QCOMPARE(Q(b.Program()->Files()->Items(2)->Location()->Target()), QStringLiteral("tool.dll"));
    QCOMPARE(b.Program()->Files()->Items(2)->Mode(), fmDelete);
    QCOMPARE(b.page->SelectedNode()->FolderPath(), std::string("{app}\\"));  // stays selected
    QCOMPARE(b.page->ListViewDest()->topLevelItemCount(), 0);

    // Rename a folder by label edit; a refused name goes back.
    QTreeWidgetItem* daten = FindItem(tree, QStringLiteral("Daten"));
    QVERIFY(daten && (daten->flags() & Qt::ItemIsEditable));
    // Items are rebuilt after every command: look the folder up again.
    QVERIFY(!(FindItem(tree, QStringLiteral("< Installationsverzeichnis >"))->flags() & Qt::ItemIsEditable));
    daten->setText(0, QStringLiteral("Docs"));
    QCOMPARE(Targets(b.Program()).first(), QStringLiteral("{app}\\Docs\\a.txt"));
    QTreeWidgetItem* docs = FindItem(tree, QStringLiteral("Docs"));
    docs->setText(0, QStringLiteral("a\\b"));
    QTRY_VERIFY(FindItem(tree, QStringLiteral("Docs")) != nullptr);
    QCOMPARE(Targets(b.Program()).first(), QStringLiteral("{app}\\Docs\\a.txt"));
  }

  // An add larger than the page takes in one go runs with a progress
  // window (a small one goes in at once). Cancelled (here as soon as its bar first moves, after a first
  // slice of entries went in), the project is as before and not modified;
  // finished, it holds what the core add gives, told to the document once.
  void filesPageLongAddCancelsOrCommitsOnce() {
    QTemporaryDir many;
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < 2000; ++i) Write(many.filePath(QStringLiteral("Viele/d%1/f%2.txt").arg(d).arg(i)), "x");
    const std::string folder = S(many.filePath(QStringLiteral("Viele")));
    auto fill = [this](TUpdateScript& s) {
      InitNewProject(s);
      TFile* f = s.Vendors()->Items(0)->Programs()->Items(0)->Files()->Add();
      f->Location()->SetLocalSource(S(src_.filePath("tool.dll")));
      f->Location()->SetTarget("{app}\\tool.dll");
    };
    TUpdateScript expected;
    fill(expected);
    TProgram* reference = expected.Vendors()->Items(0)->Programs()->Items(0);
    TTargetTree referenceTree;
    referenceTree.Build(reference);
    TFileAdder adder(*reference, referenceTree, CurrentSettings().ProjectInfo()->DefaultUpdateCriterium());
    QCOMPARE(adder.Add({S(src_.filePath("Daten")) + "/"}, referenceTree.DeleteRoot()), 2);
    QCOMPARE(adder.Add({folder + "/"}, referenceTree.AddRoot()->ChildByDir(adApplication)), 6000);

    TProjectDocument document;
    document.Replace(fill, S(home_->File(QStringLiteral("Viele.nvs"))));
    TProgram* program = document.Vendor()->Programs()->Items(0);
    int contentChanges = 0;
    TSubscription watch =
        document.Subscribe([&](TDocumentChange c) { contentChanges += c == TDocumentChange::Content; });
    struct Page {
      TFrameFiles* p = TFrameBase::Create<TFrameFiles>(nullptr);
      ~Page() { TFrameBase::Destroy(p); }
    } page;
    page.p->SetDocument(&document);
    page.p->AssignData(document.Vendor(), program);
    page.p->resize(1000, 700);
    page.p->show();
    QString status;
    connect(page.p, &TFrameBase::OnStatus, page.p, [&](TFrameBase*, const QString& text) { status = text; });
    // A small add goes in at once, also told once.
    page.p->AddPaths({src_.filePath("Daten")}, page.p->Tree().DeleteRoot());
    QCOMPARE(program->Files()->Count(), 3);
    QCOMPARE(contentChanges, 1);
    document.SetSaved(document.FileName());
    contentChanges = 0;

    TTargetNode* app = page.p->Tree().AddRoot()->ChildByDir(adApplication);
    const QStringList before = Entries(program);

    bool clicked = false;
    QTimer::singleShot(0, page.p, [&] {
      auto* progress = page.p->findChild<QProgressDialog*>(QStringLiteral("AddProgress"));
      QVERIFY(progress);
      connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, progress, [&, progress](int value) {
        if (value <= 0 || clicked) return;
        clicked = true;
        progress->findChild<QPushButton*>()->click();
      });
    });
    page.p->AddPaths({Q(folder)}, app);
    QVERIFY(clicked);
    QCOMPARE(Entries(program), before);
    QVERIFY(!FindItem(page.p->TreeViewDest(), QStringLiteral("Viele")));
    QVERIFY(!document.Modified());
    QCOMPARE(contentChanges, 0);
    QCOMPARE(status, QStringLiteral("Hinzufügen abgebrochen; das Projekt ist unverändert."));
    QVERIFY(!page.p->findChild<QProgressDialog*>());
    QVERIFY(page.p->isEnabled());

    page.p->AddPaths({Q(folder)}, page.p->Tree().AddRoot()->ChildByDir(adApplication));
    QCOMPARE(Entries(program), Entries(reference));
    QSet<QString> ids;
    for (int i = 0; i < program->Files()->Count(); ++i) ids << Q(program->Files()->Items(i)->UniqueID());
    QCOMPARE(ids.size(), program->Files()->Count());
    QVERIFY(document.Modified());
    QCOMPARE(contentChanges, 1);
    QVERIFY(FindItem(page.p->TreeViewDest(), QStringLiteral("d2")));
    QCOMPARE(page.p->SelectedNode(), page.p->Tree().AddRoot()->ChildByDir(adApplication));
  }

  void filesPageSourceListRenamesOnlyOnPurpose() {
    Bound<TFrameFiles> b;
    b.Bind();
    b.page->resize(900, 600);
    b.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.page));
    QTreeView* list = b.page->ListViewSource();
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    QVERIFY(model);
    list->setRootIndex(model->setRootPath(src_.path()));
    QTRY_VERIFY(model->index(src_.filePath("tool.dll")).isValid());
    const QModelIndex tool = model->index(src_.filePath("tool.dll"));
    list->setCurrentIndex(tool);
    QTRY_VERIFY(list->visualRect(tool).isValid());
    // A second, slow click on the selected file is no rename: the vendor's
    // own source keeps its name.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(tool).center());
    QTest::qWait(QApplication::doubleClickInterval() * 2);
    QLineEdit* editor = list->findChild<QLineEdit*>();
    QVERIFY(!editor || !editor->isVisible());
    QVERIFY(QFileInfo::exists(src_.filePath("tool.dll")));
    // F2 is the explicit command.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    editor = list->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(QFileInfo::exists(src_.filePath("tool.dll")));
  }

  // The drag picture of every drag source of the two pages: one sheet for
  // one row, a stack for three, counted by rows whatever the columns.
  void dragPictureFollowsTheSelectedRows() {
    QCOMPARE(DragKindFor(0), TDragKind::Single);
    QCOMPARE(DragKindFor(1), TDragKind::Single);
    QCOMPARE(DragKindFor(2), TDragKind::Multiple);
    QVERIFY(DragPixmap(TDragKind::Single).toImage() != DragPixmap(TDragKind::Multiple).toImage());
    // Selects one row, then three (every column of a row), through the
    // select function of the view, and asks for the picture each time.
    auto check = [](QAbstractItemView* view, const std::function<void(int)>& selectRows) {
      for (int rows : {1, 3}) {
        view->clearSelection();
        selectRows(rows);
        QCOMPARE(SelectedRowCount(view), rows);
        QCOMPARE(DragKindOf(view), rows == 1 ? TDragKind::Single : TDragKind::Multiple);
      }
    };
    // The first n leaf rows of a tree widget that may be dragged.
    auto leaves = [](QTreeWidget* tree) {
      return [tree](int n) {
        for (QTreeWidgetItemIterator it(tree); *it && n > 0; ++it)
          if ((*it)->childCount() == 0 && ((*it)->flags() & Qt::ItemIsDragEnabled)) {
            (*it)->setSelected(true);
            --n;
          }
        QCOMPARE(n, 0);
      };
    };

    Write(src_.filePath("b.ini"), "b");
    Write(src_.filePath("c.txt"), "c");
    {
      Bound<TFrameFiles> b;
      b.Bind();
      // The source list: a file model with several columns.
      QTreeView* list = b.page->ListViewSource();
      auto* model = qobject_cast<QFileSystemModel*>(list->model());
      QVERIFY(model && model->columnCount() > 1);
      list->setRootIndex(model->setRootPath(src_.path()));
      QTRY_VERIFY(model->index(src_.filePath("tool.dll")).isValid() && model->index(src_.filePath("c.txt")).isValid());
      const QModelIndexList names{model->index(src_.filePath("b.ini")), model->index(src_.filePath("c.txt")),
                                  model->index(src_.filePath("tool.dll"))};
      check(list, [&](int n) {
        for (int i = 0; i < n; ++i)
          list->selectionModel()->select(names.at(i), QItemSelectionModel::Select | QItemSelectionModel::Rows);
      });
      if (QTest::currentTestFailed()) return;
      // The target files list.
      QTreeWidget* tree = b.page->TreeViewDest();
      std::unique_ptr<QMimeData> drop(
          UriList({src_.filePath("b.ini"), src_.filePath("c.txt"), src_.filePath("tool.dll")}));
      QVERIFY(DropOnItem(tree, FindItem(tree, QStringLiteral("< Installationsverzeichnis >")), drop.get()));
      QCOMPARE(b.page->ListViewDest()->topLevelItemCount(), 3);
      check(b.page->ListViewDest(), leaves(b.page->ListViewDest()));
      if (QTest::currentTestFailed()) return;
    }
    Bound<TFrameHierarchy> g;
    for (const char* t : {"{app}\\a.dll", "{app}\\b.dll", "{app}\\c.ini"}) {
      TFile* f = g.Program()->Files()->Add();
      f->Location()->SetTarget(t);
      f->Location()->SetLocalSource(std::string("/src/") + FileNameOfPath(t));
    }
    g.Bind();
    check(g.page->TreeViewFiles(), leaves(g.page->TreeViewFiles()));
  }

  void filesPageMenusAndPaste() {
    Bound<TFrameFiles> b;
    b.Bind();
    QTreeWidget* tree = b.page->TreeViewDest();
    tree->setCurrentItem(FindItem(tree, QStringLiteral("Zielcomputer")));
    b.page->UpdateActions();
    QVERIFY(b.page->MenuGroupAdd()->isEnabled());
    QVERIFY(!b.page->MenuDirAdd()->isEnabled());
    QVERIFY(!b.page->MenuDelete()->isEnabled());
    QVERIFY(!b.page->MenuPaste()->isEnabled());
    // The installation folder exists already: its entry is disabled; the
    // default entry is the installation folder.
    QMenu* sub = b.page->MenuGroupAdd();
    QCOMPARE(sub->defaultAction()->text(), QStringLiteral("< Installationsverzeichnis >"));
    QVERIFY(!sub->defaultAction()->isEnabled());
    QAction* windows = nullptr;
    for (QAction* a : sub->actions())
      if (a->text() == QStringLiteral("< Windows-Verzeichnis >")) windows = a;
    QVERIFY(windows && windows->isEnabled());
    windows->trigger();
    QCOMPARE(b.page->SelectedNode()->Caption(), std::string("< Windows-Verzeichnis >"));

    // Paste is Ctrl+V on both menus, never Ctrl+C.
    QCOMPARE(b.page->MenuPaste()->shortcut(), QKeySequence(QKeySequence::Paste));
    QCOMPARE(b.page->MenuListPaste()->shortcut(), QKeySequence(QKeySequence::Paste));
    QApplication::clipboard()->setMimeData(UriList({src_.filePath("tool.dll")}));
    b.page->UpdateActions();
    QVERIFY(b.page->MenuPaste()->isEnabled());
    QVERIFY(b.page->MenuDirAdd()->isEnabled());
    QApplication::setActiveWindow(b.page);
    QVERIFY(QTest::qWaitForWindowActive(b.page));
    b.page->ListViewDest()->setFocus();
    QTest::keyClick(b.page->ListViewDest(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(b.Program()->Files()->Count(), 0);
    QTest::keyClick(b.page->ListViewDest(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Targets(b.Program()), QStringList({"{win}\\tool.dll"}));
    QCOMPARE(b.page->ListViewDest()->topLevelItemCount(), 1);

    // New folders get numbered names; the list delete needs a row.
    b.page->MenuDirAddClick();
    b.page->SelectNode(const_cast<TTargetNode*>(b.page->SelectedNode()->Parent()));
    b.page->MenuDirAddClick();
    QVERIFY(FindItem(tree, QStringLiteral("Neuer Ordner (2)")) != nullptr);
    b.page->SelectNode(b.page->Tree().AddRoot()->ChildByDir(adWindows));
    b.page->UpdateActions();
    QVERIFY(!b.page->MenuListDelete()->isEnabled());
    b.page->ListViewDest()->topLevelItem(0)->setSelected(true);
    QVERIFY(b.page->MenuListDelete()->isEnabled());
    b.page->MenuDestListViewDeleteClick();
    QCOMPARE(b.Program()->Files()->Count(), 0);
    // Empty folders are gone after leaving and coming back.
    b.Bind();
    QVERIFY(FindItem(tree, QStringLiteral("Neuer Ordner")) == nullptr);
  }

  void fileProperties() {
    Bound<TFrameFiles> b;
    b.Bind();
    TFile* f1 = b.Program()->Files()->Add();
    TFile* f2 = b.Program()->Files()->Add();
    f1->Location()->SetLocalSource(S(src_.filePath("Daten/a.txt")));
    f2->Location()->SetLocalSource(S(src_.filePath("tool.dll")));
    f2->SetReboot(true);
    PromptScript prompts;
    TFormFileProperties dialog;
    dialog.Load({f1, f2}, "{app}\\");
    QCOMPARE(dialog.CheckBoxForceReboot()->checkState(), Qt::PartiallyChecked);
    QVERIFY(!dialog.FilenameEdit()->isEnabled());
    QVERIFY(!dialog.CheckBoxOleSelfRegister()->isEnabled());  // first file is a text file
    QCOMPARE(dialog.ComboBoxUpdateCriterion()->currentIndex(), 3);
    // One click on a box the files agree on stores it; the mixed box keeps
    // its grey "unchanged" state until it is clicked.
    dialog.CheckBoxForcePrgRestart()->click();
    QCOMPARE(dialog.CheckBoxForcePrgRestart()->checkState(), Qt::Checked);
    dialog.accept();
    QVERIFY(f1->Terminate() && f2->Terminate());
    QVERIFY(!f1->Reboot() && f2->Reboot());
    QCOMPARE(prompts.CountOf(Prompt::Kind::Warning), 0);
    // A clicked mixed box is two-state from then on: it never turns grey
    // again, and two clicks give "off".
    TFormFileProperties mixed;
    mixed.Load({f1, f2}, "{app}\\");
    for (Qt::CheckState expected : {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}) {
      mixed.CheckBoxForceReboot()->click();
      QCOMPARE(mixed.CheckBoxForceReboot()->checkState(), expected);
    }
    mixed.accept();
    QVERIFY(!f1->Reboot() && !f2->Reboot());

    TFormFileProperties single;
    single.Load({f2}, "{app}\\");
    QVERIFY(single.FilenameEdit()->isEnabled());
    single.FilenameEdit()->setText(src_.filePath("weg.dll"));
    single.accept();
    QCOMPARE(prompts.Texts(), QStringList({"Datei konnte nicht gefunden werden!"}));
    QCOMPARE(Q(f2->Location()->Target()), QStringLiteral("{app}\\weg.dll"));

    TFormFolderProperties folder;
    folder.SetProgram(b.Program());
    folder.SetSubPath(QStringLiteral("Help\\De"));
    folder.SetAbstractDir(adApplication);
    QVERIFY(folder.windowTitle().endsWith(QStringLiteral("Installationsverzeichnis")));
    QCOMPARE(folder.LabelThisComputer()->text(), QStringLiteral("--"));  // no base path here
  }

  // More files than the files tree makes leaves for at once: the folders
  // beyond stay closed until opened, and one given to a group while closed
  // gives every file it holds.
  void groupsPageLargeFoldersFillWhenOpened() {
    Bound<TFrameHierarchy> b;
    TProgram* p = b.Program();
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < 2000; ++i) {
        TFile* f = p->Files()->Add();
        f->Location()->SetTarget("{app}\\d" + std::to_string(d) + "\\f" + std::to_string(i) + ".txt");
        f->Location()->SetLocalSource("/src/f" + std::to_string(i) + ".txt");
      }
    b.page->ActionGroupAddExecute();
    THierarchy* group = p->Hierarchies()->Items(p->Hierarchies()->Count() - 1);
    b.Bind();
    QTreeWidget* files = b.page->TreeViewFiles();
    for (const char* open : {"d0", "d1"}) {
      QTreeWidgetItem* folder = FindItem(files, QString::fromLatin1(open));
      QVERIFY(folder->isExpanded());
      QCOMPARE(folder->childCount(), 2000);
    }
    QTreeWidgetItem* closed = FindItem(files, QStringLiteral("d2"));
    QVERIFY(!closed->isExpanded());
    QCOMPARE(closed->childCount(), 0);
    QCOMPARE(closed->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    closed->setExpanded(true);
    QCOMPARE(closed->childCount(), 2000);
    QCOMPARE(closed->child(0)->toolTip(0), QStringLiteral("{app}\\d2\\f0.txt"));

    b.Bind();
    closed = FindItem(files, QStringLiteral("d2"));
    QCOMPARE(closed->childCount(), 0);
    files->clearSelection();
    closed->setSelected(true);
    auto* data = new QMimeData;
    data->setData(THierarchyTreeWidget::MemberFormat(), QByteArray::number(reinterpret_cast<quintptr>(files)));
    std::unique_ptr<QMimeData> owned(data);
    QVERIFY(DropOnItem(b.page->TreeViewHierarchy(), b.page->ItemOfGroup(group->Number()), data));
    for (int i = 0; i < p->Files()->Count(); ++i) QCOMPARE(p->Files()->Items(i)->HasGroup(group->Number()), i >= 4000);
  }

  void groupsPage() {
    Bound<TFrameHierarchy> b;
    TProgram* p = b.Program();
    for (const char* t : {"{app}\\a.dll", "{app}\\sub\\b.dll", "{win}\\c.ini"}) {
      TFile* f = p->Files()->Add();
      f->Location()->SetTarget(t);
      f->Location()->SetLocalSource(std::string("/src/") + FileNameOfPath(t));
    }
    TRegistryIni* r = p->RegistryInis()->Add();
    r->SetKey("HKLM\\Software\\X\\Pfad");
    r->SetUpdateType(rutAdd);
    b.Bind();
    QTreeWidget* groups = b.page->TreeViewHierarchy();
    QCOMPARE(groups->topLevelItemCount(), 1);
    QVERIFY(!b.page->EditGroupName()->isEnabled());  // the program is selected

    // Two groups, the second below the first.
    const int before = p->Hierarchies()->Count();  // a new project brings its groups
    b.page->ActionGroupAddExecute();
    QCOMPARE(p->Hierarchies()->Count(), before + 1);
    THierarchy* first = p->Hierarchies()->Items(before);
    QCOMPARE(first->Parent(), 0);
    QVERIFY(b.page->EditGroupName()->isEnabled());
    QCOMPARE(b.page->EditGroupName()->text(), QStringLiteral("Neue Gruppe"));
    b.page->ActionGroupAddExecute();
    QCOMPARE(p->Hierarchies()->Items(before + 1)->Parent(), first->Number());
    // Details write through; the guard keeps filling from writing back.
    b.modifications = 0;
    groups->setCurrentItem(b.page->ItemOfGroup(first->Number()));
    QCOMPARE(b.modifications, 0);
    QTest::keyClicks(b.page->EditGroupName(), QStringLiteral("X"));
    QCOMPARE(Q(first->Name()), QStringLiteral("Neue GruppeX"));
    QCOMPARE(b.page->ItemOfGroup(first->Number())->text(0), QStringLiteral("Neue GruppeX"));
    b.page->ComboBoxGroupType()->setCurrentIndex(gtHelp);
    QCOMPARE(first->GroupType(), gtHelp);
    // The status line follows a rename in the tree as well.
    QString status;
    connect(b.page, &TFrameBase::OnStatus, this, [&status](TFrameBase*, const QString& text) { status = text; });
    b.page->ItemOfGroup(first->Number())->setText(0, QStringLiteral("Werkzeuge"));
    QCOMPARE(Q(first->Name()), QStringLiteral("Werkzeuge"));
    QCOMPARE(status, QStringLiteral("Ausgwählte Gruppe: Werkzeuge"));

    // Drop the installation folder: every file below it, nested ones too.
    QTreeWidget* files = b.page->TreeViewFiles();
    files->clearSelection();
    FindItem(files, QStringLiteral("< Installationsverzeichnis >"))->setSelected(true);
    auto* data = new QMimeData;
    data->setData(THierarchyTreeWidget::MemberFormat(), QByteArray::number(reinterpret_cast<quintptr>(files)));
    std::unique_ptr<QMimeData> owned(data);
    QVERIFY(!DropOnItem(groups, groups->topLevelItem(0), data));  // not onto the program
    QVERIFY(DropOnItem(groups, b.page->ItemOfGroup(first->Number()), data));
    QVERIFY(p->Files()->Items(0)->HasGroup(first->Number()));
    QVERIFY(p->Files()->Items(1)->HasGroup(first->Number()));
    QVERIFY(p->Files()->Items(2)->HasNoGroup());
    // With "<Nicht zugeordnete>" the assigned files left the files tree.
    QVERIFY(FindItem(files, QStringLiteral("a.dll")) == nullptr);
    QVERIFY(FindItem(files, QStringLiteral("c.ini")) != nullptr);
    b.page->ComboBoxFilter()->setCurrentIndex(1);
    QVERIFY(FindItem(files, QStringLiteral("a.dll")) != nullptr);

    // A registry value by its value node.
    QTreeWidget* reg = b.page->TreeViewRegistry();
    FindItem(reg, QStringLiteral("Pfad"))->setSelected(true);
    auto* regData = new QMimeData;
    regData->setData(THierarchyTreeWidget::MemberFormat(), QByteArray::number(reinterpret_cast<quintptr>(reg)));
    std::unique_ptr<QMimeData> ownedReg(regData);
    QVERIFY(DropOnItem(groups, b.page->ItemOfGroup(first->Number()), regData));
    QVERIFY(r->HasGroup(first->Number()));

    // Deleting asks; No keeps everything, Yes removes group, subgroup and
    // memberships.
    PromptScript prompts;
    groups->clearSelection();
    b.page->ItemOfGroup(first->Number())->setSelected(true);
    groups->setCurrentItem(b.page->ItemOfGroup(first->Number()));
    prompts.Answer(QMessageBox::No);
    b.page->ActionCommonDeleteExecute();
    QCOMPARE(p->Hierarchies()->Count(), before + 2);
    prompts.Answer(QMessageBox::Yes);
    b.page->ActionCommonDeleteExecute();
    QCOMPARE(prompts.Texts(), QStringList({"Auswahl wirklich löschen?", "Auswahl wirklich löschen?"}));
    QCOMPARE(p->Hierarchies()->Count(), before);
    QVERIFY(p->Files()->Items(0)->HasNoGroup());
    QVERIFY(r->HasNoGroup());
  }

  // The example project in the main window, German and English, for looking.
  void mainWindowScreenshots() {
    QString folder = qEnvironmentVariable("NORVEX_SCREENSHOTS");
    if (folder.isEmpty()) QSKIP("NORVEX_SCREENSHOTS not set");
    PromptScript prompts;
    prompts.onDialog = [](QDialog* d) { d->reject(); };
    TVendor vendor;
    vendor.SetName("Profile Vendor");
    WriteFileAtomic(S(home_->File(QStringLiteral("Vendor.xml"))), SaveVendorDocument(vendor, kVendorInfoRoot));
    QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"), home_->File(ProgramBaseName() + ".ENU"));
    // Opened in place (never saved), so that its relative payload paths resolve.
    LanguageModules::Load(kGermanLocale);
    // The pages after this one expect the built-in German texts again.
    struct German {
      ~German() { LanguageModules::Load(kGermanLocale); }
    } restore;
    // The example holds two programs: without program tabs no program is
    // current and the program pages stay empty.
    TAdminConfiguration config;
    config.ProjectInfo()->SetShowSubProjects(true);
    config.SaveToFile(DefaultSettingsFileName());
    TfrmMain window(config, CommandLineOf({QStringLiteral(NORVEX_SOURCE_DIR "/examples/demo/Demo.xml")}));
    window.SplashTimer();
    window.resize(1200, 850);
    window.show();
    QVERIFY(window.CurrentProgram());
    for (int lang : {kGermanLocale, 1033}) {
      if (lang != kGermanLocale) window.SwitchLanguage(lang);
      QString tag = lang == kGermanLocale ? "de" : "en";
      window.OpenPage(1, 0);
      auto* files = qobject_cast<TFrameFiles*>(window.ShownFrame());
      QVERIFY(files);
      TTargetNode* app = files->Tree().AddRoot()->ChildByDir(adApplication);
      files->AddPaths({src_.filePath("Daten")}, app);
      files->SelectNode(app);
      QTest::qWait(400);
      window.grab().save(folder + "/main_files_" + tag + ".png");
      window.OpenPage(1, 2);
      auto* groups = qobject_cast<TFrameHierarchy*>(window.ShownFrame());
      QVERIFY(groups);
      QTreeWidgetItem* program = groups->TreeViewHierarchy()->topLevelItem(0);
      QVERIFY2(program && program->childCount() > 0, "the example's groups are not shown");
      groups->TreeViewHierarchy()->setCurrentItem(program->child(0));
      QTest::qWait(100);
      window.grab().save(folder + "/main_groups_" + tag + ".png");
    }
  }

  // Pictures of the pages for looking, when NORVEX_SCREENSHOTS names a folder.
  void screenshots() {
    QString folder = qEnvironmentVariable("NORVEX_SCREENSHOTS");
    if (folder.isEmpty()) QSKIP("NORVEX_SCREENSHOTS not set");
    Bound<TFrameFiles> files;
    TProgram* p = files.Program();
    p->SetName("Demo");
    files.Bind();
    std::unique_ptr<QMimeData> drop(UriList({src_.filePath("Daten"), src_.filePath("tool.dll")}));
    DropOnItem(files.page->TreeViewDest(), FindItem(files.page->TreeViewDest(), "< Installationsverzeichnis >"), drop.get());
    files.page->SelectNode(files.page->Tree().AddRoot()->ChildByDir(adApplication)->ChildByCaption("Daten"));
    QTest::qWait(300);
    files.page->grab().save(folder + "/files.png");
    TFormFileProperties dialog;
    dialog.Load({p->Files()->Items(0), p->Files()->Items(1)}, "{app}\\");
    dialog.show();
    QTest::qWait(50);
    dialog.grab().save(folder + "/fileprops.png");
    TFormFolderProperties fp;
    fp.SetProgram(p);
    fp.SetSubPath("Help\\De");
    fp.SetAbstractDir(adTemp);
    fp.show();
    QTest::qWait(50);
    fp.grab().save(folder + "/folderprops.png");
    Bound<TFrameHierarchy> groups;
    groups.Program()->Files()->Assign(*p->Files());
    groups.Bind();
    groups.page->ActionGroupAddExecute();
    groups.page->ActionGroupAddExecute();
    QTest::qWait(50);
    groups.page->grab().save(folder + "/groups.png");
  }

 private:
  std::unique_ptr<TempHome> home_;
  QTemporaryDir src_;
};

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
