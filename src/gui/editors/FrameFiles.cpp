/*
 * Runs the files page: a browser of the local file system at the top, and at the bottom the
 * program's target folder tree beside a list of the files in the chosen folder. LoadData builds
 * tree_ from the program, and RenderTree mirrors it into tree items that each carry a node
 * pointer; FillList then lists the files of the current node. Drops, pastes and menu commands
 * change the program through the model functions and render the tree again, which keeps expanded
 * folders by key and uses rendering_ to ignore its own signals. Adding files reads the disk on a
 * worker thread and changes the program only on this thread: at once for small adds, otherwise in
 * timed slices under a cancellable progress window, with everything taken back on cancel or
 * failure.
 */
#include "FrameFiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <optional>

#include "DragSource.h"
#include "EditorTexts.h"
#include "FileProperties.h"
#include "model/AbstractDirs.h"
#include "edit/FileOperations.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "shell/CurrentSettings.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"

namespace {

// Items of the destination tree store a TTargetNode pointer under Qt::UserRole; a missing item
// gives null.
TTargetNode* NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TTargetNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Rows of the destination list store a TFile pointer under the same role, so use this only on list
// rows.
TFile* FileOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TFile*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Mode number plus the case-folded folder path. Unlike node pointers, it stays the same for the
// same folder across a rebuild, which is how RenderTree restores expansion.
QString NodeKey(const TTargetNode* n) { return QString::number(n->Mode()) + Q(FoldCase(n->FolderPath())); }

}  // namespace

// --- the page -------------------------------------------------------------------

TFrameFiles::TFrameFiles(QWidget* parent) : TFrameBase(parent) {
  auto* layout = new QVBoxLayout(BaseClient());
  auto* vertical = new QSplitter(Qt::Vertical, BaseClient());
  layout->addWidget(vertical);

  groupBoxSource_ = new QGroupBox(tr("Quelldateien:"), vertical);
  groupBoxSource_->setObjectName(QStringLiteral("GroupBoxSource"));
  splitterTop_ = new QSplitter(Qt::Horizontal, groupBoxSource_);
  (new QVBoxLayout(groupBoxSource_))->addWidget(splitterTop_);
  // Folders and drives only, with an empty root path, so the tree starts at the file system's top
  // level.
  sourceDirs_ = new QFileSystemModel(this);
  sourceDirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  sourceDirs_->setRootPath(QString());
  sourceFiles_ = new QFileSystemModel(this);
  sourceFiles_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Drives);
  sourceFiles_->setReadOnly(false);  // local files can be renamed in place
  treeViewSource_ = new TDragTreeView(splitterTop_);
  treeViewSource_->setObjectName(QStringLiteral("TreeViewSource"));
  treeViewSource_->setModel(sourceDirs_);
  // Only the name column stays visible; size, type and date are hidden in the folder tree.
  for (int c = 1; c < sourceDirs_->columnCount(); ++c) treeViewSource_->hideColumn(c);
  treeViewSource_->setHeaderHidden(true);
  treeViewSource_->setDragEnabled(true);
  treeViewSource_->setDragDropMode(QAbstractItemView::DragOnly);
  listViewSource_ = new TDragTreeView(splitterTop_);
  listViewSource_->setObjectName(QStringLiteral("ListViewSource"));
  listViewSource_->setModel(sourceFiles_);
  listViewSource_->setRootIsDecorated(false);
  listViewSource_->setSortingEnabled(true);
  listViewSource_->header()->setStretchLastSection(false);
  listViewSource_->sortByColumn(0, Qt::AscendingOrder);
  listViewSource_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listViewSource_->setDragEnabled(true);
  listViewSource_->setDragDropMode(QAbstractItemView::DragOnly);
  // The vendor's own files: renamed only on purpose (F2), never by a slow
  // second click.
  listViewSource_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  // Picking a folder in the source tree re-roots the file list on it (SourceFolderChanged).
  connect(treeViewSource_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { SourceFolderChanged(); });
  // The size, type and date columns as wide as what they show once a
  // folder is read; the name column takes the rest.
  connect(sourceFiles_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
    // directoryLoaded also fires for folders read for other reasons; only the folder the list
    // currently shows resizes its columns.
    if (loaded != sourceFiles_->rootPath()) return;
    for (int c = 1; c < sourceFiles_->columnCount(); ++c) listViewSource_->resizeColumnToContents(c);
    FitSourceNameColumn();
  });
  // Start in the home folder; the folder model fills in the background, so
  // the tree is moved there once its parent has been read.
  QString home = QDir::homePath();
  // setRootPath returns the index of the new root, which becomes the list's root in one step.
  listViewSource_->setRootIndex(sourceFiles_->setRootPath(home));
  // This may still be an invalid index, because the folder model has not read home's parents yet;
  // the handler below tries again.
  treeViewSource_->setCurrentIndex(sourceDirs_->index(home));
  connect(sourceDirs_, &QFileSystemModel::directoryLoaded, this, [this, home](const QString& loaded) {
    // Each loaded ancestor of home (a string-prefix test) brings home's index closer to existing;
    // once the tree's current index is home, further loads are ignored.
    if (!home.startsWith(loaded) || treeViewSource_->currentIndex() == sourceDirs_->index(home)) return;
    treeViewSource_->setCurrentIndex(sourceDirs_->index(home));
    treeViewSource_->scrollTo(sourceDirs_->index(home));
  });

  groupBoxDest_ = new QGroupBox(tr("Zieldateien:"), vertical);
  groupBoxDest_->setObjectName(QStringLiteral("GroupBoxDest"));
  splitterBottom_ = new QSplitter(Qt::Horizontal, groupBoxDest_);
  (new QVBoxLayout(groupBoxDest_))->addWidget(splitterBottom_);
  treeViewDest_ = new TDestTreeWidget(splitterBottom_);
  treeViewDest_->setObjectName(QStringLiteral("TreeViewDest"));
  treeViewDest_->setHeaderHidden(true);
  treeViewDest_->setAcceptDrops(true);
  treeViewDest_->setDropIndicatorShown(true);
  treeViewDest_->setDragDropMode(QAbstractItemView::DropOnly);
  // Folder captions are edited with F2 or with a click on the item that is already selected.
  treeViewDest_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  treeViewDest_->setContextMenuPolicy(Qt::CustomContextMenu);
  listViewDest_ = new TDestListWidget(splitterBottom_);
  listViewDest_->setObjectName(QStringLiteral("ListViewDest"));
  listViewDest_->setHeaderLabels({tr("Lokale Datei")});
  listViewDest_->setRootIsDecorated(false);
  listViewDest_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listViewDest_->setDragEnabled(true);
  listViewDest_->setAcceptDrops(true);
  // Rows can be dragged out to other folders of the tree, and local files can be dropped in.
  listViewDest_->setDragDropMode(QAbstractItemView::DragDrop);
  listViewDest_->setDefaultDropAction(Qt::CopyAction);
  listViewDest_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewDest_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A changing width goes to trees and lists alike, a third to the trees.
  for (QSplitter* s : {splitterTop_, splitterBottom_}) {
    s->setStretchFactor(0, 1);
    s->setStretchFactor(1, 2);
  }
  // Moving either splitter moves the other to the same place (SplitterMoved), so trees and lists
  // line up.
  connect(splitterTop_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(splitterTop_); });
  connect(splitterBottom_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(splitterBottom_); });

  // Tree menu. Shortcuts work while the tree has the focus and obey the
  // same enabling as the menu entries.
  popupTree_ = new QMenu(this);
  menuGroupAdd_ = popupTree_->addMenu(tr("Verzeichnis hinzufügen"));
  // Insert, Delete and F2 are bound to these actions; they only fire while they are enabled, which
  // UpdateActions keeps current.
  menuDirAdd_ = popupTree_->addAction(tr("Unterverzeichnis hinzufügen"), this, &TFrameFiles::MenuDirAddClick);
  menuDirAdd_->setShortcut(QKeySequence(Qt::Key_Insert));
  menuDelete_ = popupTree_->addAction(tr("Verzeichnis entfernen"), this, &TFrameFiles::MenuDeleteClick);
  menuDelete_->setShortcut(QKeySequence::Delete);
  menuRename_ = popupTree_->addAction(tr("&Umbenennen"), this, [this] {
    if (QTreeWidgetItem* item = treeViewDest_->currentItem()) treeViewDest_->editItem(item);
  });
  menuRename_->setShortcut(QKeySequence(Qt::Key_F2));
  popupTree_->addSeparator();
  menuPaste_ = popupTree_->addAction(tr("&Einfügen"), this, &TFrameFiles::MenuPasteClick);
  menuPaste_->setShortcut(QKeySequence::Paste);
  popupTree_->addSeparator();
  menuFolderProperties_ = popupTree_->addAction(tr("Ei&genschaften"), this, &TFrameFiles::MenuFolderPropertiesClick);
  // Widget-scope shortcuts added to the tree act only while the tree has the focus; Properties has
  // no shortcut and is left out.
  for (QAction* a : {menuDirAdd_, menuDelete_, menuRename_, menuPaste_}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    treeViewDest_->addAction(a);
  }
  BuildGroupAddMenu();

  // List menu. Paste is Ctrl+V here as well: Ctrl+C pasting would surprise
  // everyone who copies a file name with it.
  popupList_ = new QMenu(this);
  menuListPaste_ = popupList_->addAction(tr("&Einfügen"), this, &TFrameFiles::MenuPasteClick);
  menuListPaste_->setShortcut(QKeySequence::Paste);
  menuListDelete_ = popupList_->addAction(tr("Löschen"), this, &TFrameFiles::MenuDestListViewDeleteClick);
  menuListDelete_->setShortcut(QKeySequence::Delete);
  popupList_->addSeparator();
  menuListProperties_ = popupList_->addAction(tr("Eigenschaften"), this, &TFrameFiles::MenuDestListViewPropertiesClick);
  popupList_->setDefaultAction(menuListProperties_);
  // Same scoping for the list, so Delete in the list removes rows and Delete in the tree removes a
  // folder.
  for (QAction* a : {menuListPaste_, menuListDelete_}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    listViewDest_->addAction(a);
  }

  // The enabling is recomputed just before each menu opens, so it matches the current node,
  // selection and clipboard.
  connect(treeViewDest_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateActions();
    popupTree_->popup(treeViewDest_->viewport()->mapToGlobal(pos));
  });
  connect(listViewDest_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateActions();
    popupList_->popup(listViewDest_->viewport()->mapToGlobal(pos));
  });
  connect(treeViewDest_, &QTreeWidget::currentItemChanged, this, [this] {
    // During RenderTree the current item changes several times; rendering_ skips refilling the
    // list for each change, and RenderTree fills it once at the end.
    if (!rendering_) FillList();
    UpdateActions();
  });
  connect(treeViewDest_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemRenamed(item); });
  connect(treeViewDest_, &TDestTreeWidget::Dropped, this, &TFrameFiles::TreeDropped);
  connect(listViewDest_, &TDestListWidget::Dropped, this, &TFrameFiles::ListDropped);
  connect(listViewDest_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(listViewDest_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!listViewDest_->selectedItems().isEmpty()) MenuDestListViewPropertiesClick();
  });
  // Paste entries follow whether the clipboard holds local files.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
}

TFrameType TFrameFiles::GetFrameType() { return ftFiles; }

// Commits a folder rename still open in the tree before the page's data is stored.
void TFrameFiles::StoreData() { CommitOpenEdit(treeViewDest_); }


void TFrameFiles::BuildGroupAddMenu() {
  // Installation folder first (the default, bold); then system folders,
  // user folders, and the virtual folders last.
  const std::vector<std::vector<TAbstractDir>> sections = {
      {adApplication},
      {adSystem, adTemp, adWindows},
      {adAppData, adCommonAppData, adStartUp, adCommonStartUp, adDesktop, adCommonDesktopDirectory, adMyPictures,
       adPersonal, adMyMusic, adFavorites, adCommonFavorites, adPrograms, adCommonProgram, adSendTo, adStartMenu,
       adCommonStartMenu, adTemplates, adHistory, adRecent},
      {adPrinters, adFonts, adControls},
  };
  // A separator goes between sections, never before the first.
  for (size_t s = 0; s < sections.size(); ++s) {
    if (s) menuGroupAdd_->addSeparator();
    for (TAbstractDir dir : sections[s]) {
      QAction* a = menuGroupAdd_->addAction(EditorIcons::AbstractFolder(dir),
                                            AbstractDirCaption(dir),
                                            this, [this, dir] { AddAbstractDirClick(dir); });
      // Each action is kept with its folder code so UpdateActions can disable the folders a root
      // already has.
      groupAddActions_.emplace_back(dir, a);
    }
  }
  // groupAddActions_ is never empty here, because every section list above has at least one entry.
  menuGroupAdd_->setDefaultAction(groupAddActions_.front().second);
}

void TFrameFiles::LoadData() {
  // Rebuilds the node tree from the current program and selects the install root ("Zielcomputer").
  tree_.Build(Proggi());
  RenderTree(tree_.AddRoot());
  SpreadSplitters();
  UpdateActions();
}

void TFrameFiles::showEvent(QShowEvent* event) {
  TFrameBase::showEvent(event);
  // Once the page has its size: the first visit binds it before that.
  QTimer::singleShot(0, this, [this] { SpreadSplitters(); });
}

// Example: boxes 900 wide clamp the tree width to between 300 and 450; trees needing 200 get 300,
// trees needing 520 get 450. std::clamp needs total / 3 ≤ total / 2, which the positive-width
// check ensures.
void TFrameFiles::SpreadSplitters() {
  // Both trees a third of their boxes, more where their captions need it
  // (at most half); the lists the rest.
  const int total = splitterBottom_->width();
  if (total <= 0 || !isVisible()) return;
  int wanted = 0;
  for (QAbstractItemView* tree : {static_cast<QAbstractItemView*>(treeViewSource_),
                                  static_cast<QAbstractItemView*>(treeViewDest_)})
    wanted = std::max(wanted, tree->sizeHintForColumn(0) + 2 * tree->frameWidth() +
                                  tree->verticalScrollBar()->sizeHint().width());
  const int treeWidth = std::clamp(wanted, total / 3, total / 2);
  for (QSplitter* s : {splitterTop_, splitterBottom_}) {
    // Blocks splitterMoved so that setting the sizes does not start SplitterMoved's mirroring.
    QSignalBlocker block(s);
    s->setSizes({treeWidth, total - treeWidth - s->handleWidth()});
  }
  FitSourceNameColumn();
}

void TFrameFiles::FitSourceNameColumn() {
  // The name column fills what the other columns leave, but never less
  // than its names need.
  QHeaderView* header = listViewSource_->header();
  int others = 0;
  for (int c = 1; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) others += header->sectionSize(c);
  const int room = listViewSource_->viewport()->width() - others;
  const QAbstractItemView* list = listViewSource_;
  // Example: a viewport 600 wide with 250 taken by the other columns gives 350; if the names need
  // 420, the column gets 420 and the list scrolls sideways.
  listViewSource_->setColumnWidth(0, std::max(room, list->sizeHintForColumn(0)));
}

void TFrameFiles::resizeEvent(QResizeEvent* event) {
  TFrameBase::resizeEvent(event);
  FitSourceNameColumn();
}

void TFrameFiles::SplitterMoved(QSplitter* moved) {
  QSplitter* other = moved == splitterTop_ ? splitterBottom_ : splitterTop_;
  QList<int> sizes = moved->sizes();
  QList<int> otherSizes = other->sizes();
  if (sizes.size() != 2 || otherSizes.size() != 2) return;
  // The other splitter keeps its own total and takes the moved splitter's first size. Example:
  // total 800, moved to 250, gives {250, 550}. max(0, …) keeps the rest from going negative.
  int total = otherSizes[0] + otherSizes[1];
  // Without the blocker, the other splitter's signal would call this again in the opposite
  // direction.
  QSignalBlocker block(other);
  other->setSizes({sizes[0], std::max(0, total - sizes[0])});
  FitSourceNameColumn();
}

void TFrameFiles::SourceFolderChanged() {
  QString path = sourceDirs_->filePath(treeViewSource_->currentIndex());
  listViewSource_->setRootIndex(sourceFiles_->setRootPath(path));
}

// --- tree rendering -------------------------------------------------------------

void TFrameFiles::RenderTree(TTargetNode* select) {
  // Expansion is kept by NodeKey, not by pointer, because Build or a model change may have
  // replaced the nodes. Root items carry no key and are expanded anyway.
  QSet<QString> expanded;
  for (QTreeWidgetItemIterator it(treeViewDest_); *it; ++it)
    if ((*it)->isExpanded()) expanded.insert((*it)->data(0, Qt::UserRole + 1).toString());  // nodes may be gone
  // Set before clear(): clearing and filling change the current item and fire itemChanged, and
  // both handlers must ignore that.
  rendering_ = true;
  treeViewDest_->setUpdatesEnabled(false);
  treeViewDest_->clear();
  // Two top-level items, always in this order: index 0 is the install root, index 1 the delete
  // root.
  for (TTargetNode* root : {tree_.AddRoot(), tree_.DeleteRoot()}) {
    auto* item = new QTreeWidgetItem(treeViewDest_);
    item->setText(0, root == tree_.AddRoot() ? tr("Zielcomputer") : tr("Dateien löschen"));
    item->setIcon(0, root == tree_.AddRoot() ? EditorIcons::Computer() : EditorIcons::DeleteRoot());
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(root)));
    AddItems(item, root, expanded);
    item->setExpanded(true);
  }
  treeViewDest_->setUpdatesEnabled(true);
  rendering_ = false;
  QTreeWidgetItem* item = ItemOf(select);
  // If the wanted node is not in the tree, or none was given, the install root is selected.
  treeViewDest_->setCurrentItem(item ? item : treeViewDest_->topLevelItem(0));
  FillList();
}

void TFrameFiles::AddItems(QTreeWidgetItem* parent, TTargetNode* node, const QSet<QString>& expanded) {
  for (const auto& c : node->Children()) {
    auto* item = new QTreeWidgetItem(parent);
    if (c->Kind() == TTargetNodeKind::AbstractDir) {
      item->setText(0, AbstractDirCaption(c->Dir()));
      item->setIcon(0, EditorIcons::AbstractFolder(c->Dir()));
    } else {
      item->setText(0, Q(c->Caption()));
      item->setIcon(0, EditorIcons::Folder());
      // AbstractDir nodes keep their fixed caption; only plain folders get the editable flag that
      // F2 and ItemRenamed rely on.
      item->setFlags(item->flags() | Qt::ItemIsEditable);  // only subfolders can be renamed
    }
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c.get())));
    item->setData(0, Qt::UserRole + 1, NodeKey(c.get()));
    AddItems(item, c.get(), expanded);
    // Expansion is set after the children are added, so the item has children to show.
    if (expanded.contains(NodeKey(c.get()))) item->setExpanded(true);
  }
}

// Linear search over every item; returns null for a null node or one not currently rendered.
QTreeWidgetItem* TFrameFiles::ItemOf(const TTargetNode* node) const {
  if (!node) return nullptr;
  for (QTreeWidgetItemIterator it(treeViewDest_); *it; ++it)
    if (NodeOf(*it) == node) return *it;
  return nullptr;
}

TTargetNode* TFrameFiles::SelectedNode() const { return NodeOf(treeViewDest_->currentItem()); }

void TFrameFiles::SelectNode(TTargetNode* node) {
  if (QTreeWidgetItem* item = ItemOf(node)) treeViewDest_->setCurrentItem(item);
}

QString TFrameFiles::ResolvedLocal(const std::string& local) const {
  // A relative local file is taken from the project's folder, as the
  // release creation does.
  return Q(ResolveProjectPath(local, S(ProjectFileName())));
}

void TFrameFiles::FillList() {
  listViewDest_->clear();
  TTargetNode* node = SelectedNode();
  TProgram* program = Proggi();
  // The total counts every file of the program, whichever folder is shown.
  int total = program ? program->Files()->Count() : 0;
  QString path = node ? Q(FoldCase(node->FolderPath())) : QString();
  const QString status = tr("Pfad: %1 (%2 Dateien im Ordner von %3 Dateien)");
  // With no node or no program the status still shows the path (empty without a node) and "0 of
  // total".
  if (!node || !program) {
    DoStatus(status.arg(path).arg(0).arg(total));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  listViewDest_->setUpdatesEnabled(false);
  std::vector<TFile*> files = FilesOfFolder(*program, node->Mode(), node->FolderPath());
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<int>(files.size()));
  for (TFile* f : files) {
    auto* row = new QTreeWidgetItem;
    QString local = Q(f->Location()->LocalSource());
    row->setText(0, local);
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(f)));
    // Rows are not editable; file properties are changed through the dialog only.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    // Existence is checked on the resolved path, so relative sources count as present when they
    // are found next to the project file.
    if (QFileInfo::exists(ResolvedLocal(f->Location()->LocalSource()))) {
      row->setIcon(0, EditorIcons::LocalFile(local));
    } else {
      row->setIcon(0, EditorIcons::Missing());
      row->setToolTip(0, tr("Die lokale Datei existiert nicht."));
    }
    rows.append(row);
  }
  listViewDest_->addTopLevelItems(rows);
  listViewDest_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  DoStatus(status.arg(path).arg(rows.size()).arg(total));
}

// Returned in list order, not in the order the rows were selected.
std::vector<TFile*> TFrameFiles::SelectedFiles() const {
  std::vector<TFile*> files;
  for (int i = 0; i < listViewDest_->topLevelItemCount(); ++i)
    if (listViewDest_->topLevelItem(i)->isSelected()) files.push_back(FileOf(listViewDest_->topLevelItem(i)));
  return files;
}

// --- enabling -------------------------------------------------------------------

void TFrameFiles::UpdateActions() {
  TTargetNode* node = SelectedNode();
  // IsRoot covers both the install root and the delete root.
  bool root = node && node->IsRoot();
  bool clipboardFiles = HasLocalFiles(QApplication::clipboard()->mimeData());
  bool rows = !listViewDest_->selectedItems().isEmpty();
  menuGroupAdd_->setEnabled(root);
  menuDirAdd_->setEnabled(node && !root);
  menuDelete_->setEnabled(node && !root);
  menuRename_->setEnabled(node && node->Kind() == TTargetNodeKind::Folder);
  menuPaste_->setEnabled(clipboardFiles && node && !root);
  menuFolderProperties_->setEnabled(node && !root);
  // Pasting into the list goes into its folder: not into "Zielcomputer".
  menuListPaste_->setEnabled(clipboardFiles && node && node != tree_.AddRoot());
  menuListDelete_->setEnabled(rows);
  menuListProperties_->setEnabled(rows);
  // Disables each folder code the root already has as a child; with root false, the && stops
  // before node is dereferenced.
  for (auto& [dir, action] : groupAddActions_) action->setEnabled(root && !node->ChildByDir(dir));
}

// --- commands -------------------------------------------------------------------

QStringList TFrameFiles::LocalPaths(const QMimeData* mime) const {
  QStringList paths;
  if (!mime) return paths;
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  return paths;
}

namespace {

// What an add may do before it shows its progress window: read the paths
// and put in this many units (see TFileAdder) at once. A drop of a few
// files is over before the window could be seen.
constexpr auto kQuickScan = std::chrono::milliseconds(40);
// Example: 300 scan steps on a program of 4000 files make 4300 units and run at once; on 4800
// files they make 5100 and go through the sliced path.
constexpr size_t kQuickUnits = 5000;
// A long add: the progress window appears after this long; the model is
// changed in slices of this long, with the event loop in between.
constexpr int kProgressDelayMs = 400;
constexpr int kSliceMs = 25;
constexpr size_t kUnitsPerCheck = 256;

// Swallows the user's input to every window but the progress window while
// an add runs and that window is not shown yet: nothing may change the
// program under the add.
class TInputBlocker : public QObject {
 public:
  // Filters events for the whole application from construction to destruction, so the owner must
  // destroy it before input is needed again.
  explicit TInputBlocker(QWidget* allowed) : allowed_(allowed) { qApp->installEventFilter(this); }
  ~TInputBlocker() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::ShortcutOverride:
      case QEvent::DragEnter:
      case QEvent::Drop: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Returns true, meaning swallowed, unless the progress window is visible and the target is
        // that window or a widget inside it. Before the window is shown, every listed input event
        // is swallowed.
        return !(widget && allowed_->isVisible() && (widget == allowed_ || allowed_->isAncestorOf(widget)));
      }
      default:
        return false;
    }
  }

 private:
  QWidget* allowed_;
};

// Frees what a large add worked with a slice at a time from the event
// loop: at once it would stop the window for a while, and on another
// thread it would hold up this one's allocations just as long.
void FreeInSlices(QObject* context, TFileAdder::TWorkMemory memory) {
  // Shared, so the memory lives as long as the timer's lambda does, after this function returns.
  auto held = std::make_shared<TFileAdder::TWorkMemory>(std::move(memory));
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, held] {
    QElapsedTimer slice;
    slice.start();
    // Half a slice per tick (12 ms), taking up to 256 entries from each container per pass, until
    // every container is empty.
    while (slice.elapsed() < kSliceMs / 2) {
      for (auto& keys : held->keys)
        for (int i = 0; i < 256 && !keys.empty(); ++i) keys.erase(keys.begin());
      for (TFileAddScan& scan : held->scans)
        for (int i = 0; i < 256 && !scan.steps.empty(); ++i) scan.steps.pop_back();
      for (int i = 0; i < 256 && !held->removed.empty(); ++i) held->removed.pop_back();
      auto empty = [](const auto& c) { return c.empty(); };
      auto steps = [](const TFileAddScan& scan) { return scan.steps.empty(); };
      if (std::all_of(held->keys.begin(), held->keys.end(), empty) &&
          std::all_of(held->scans.begin(), held->scans.end(), steps) && held->removed.empty()) {
        // The timer deletes itself once the memory is emptied; the shared pointer then drops with
        // the lambda.
        timer->stop();
        timer->deleteLater();
        return;
      }
    }
  });
  timer->start(0);
}

}  // namespace

void TFrameFiles::AddPaths(const QStringList& paths, TTargetNode* node) {
  TProgram* program = Proggi();
  // adding_ refuses a second add that the nested event loop in RunAdd would otherwise let in.
  // Files never go into the install root itself, only into its folders.
  if (adding_ || !program || !node || node == tree_.AddRoot() || paths.isEmpty()) return;
  std::vector<std::string> list;
  for (const QString& p : paths) list.push_back(S(p));
  TFileAdder adder(*program, tree_, CurrentSettings().ProjectInfo()->DefaultUpdateCriterium());
  adding_ = true;
  // RunAdd runs an event loop in which the page may be destroyed; if it is, nothing of this page
  // is touched afterwards.
  QPointer<TFrameFiles> alive(this);
  const TAddResult result = RunAdd(adder, std::move(list), node);
  if (!alive) return;
  adding_ = false;
  FreeInSlices(this, adder.ReleaseWorkMemory());
  // Rendered for cancelled adds too, because TakeBack may have removed folders the add created.
  RenderTree(node);
  if (result == TAddResult::Cancelled) {
    DoStatus(tr("Hinzufügen abgebrochen; das Projekt ist unverändert."));
    return;
  }
  // RunAdd has already shown the error for a failed add.
  if (result == TAddResult::Failed) return;
  if (!adder.Rejected().empty()) {
    QStringList names;
    for (const std::string& r : adder.Rejected()) names << Q(r);
    Prompt::Warning(this, tr("Diese Dateien wurden nicht aufgenommen, weil ihr Name Zeichen enthält, die die "
                             "Projektdatei nicht speichern kann:\n%1")
                              .arg(names.join(QLatin1Char('\n'))));
  }
}

TFrameFiles::TAddResult TFrameFiles::RunAdd(TFileAdder& adder, std::vector<std::string> paths, TTargetNode* node) {
  // The file system is read on a worker thread; the model is changed here
  // only, in slices.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto found = std::make_shared<std::atomic<size_t>>(0);
  // The lambda holds its own copies of both shared pointers, so the flag and the counter outlive
  // this function if the thread runs longer.
  std::future<TFileAddScan> scanning = std::async(std::launch::async, [paths = std::move(paths), cancel, found] {
    return ScanFileAdd(MarkFolders(paths), false, cancel.get(), found.get());
  });
  // A future of std::async waits for its thread when it goes; the flag
  // makes that short on every way out.
  struct TStop {
    std::atomic<bool>& flag;
    // Declared after the future, so it is destroyed first: the flag is set before the future's
    // destructor waits for the thread.
    ~TStop() { flag = true; }
  } stop{*cancel};

  // The model does not tell the document about each entry (a listener
  // per change made a large add crawl), only once at the end.
  std::optional<TProjectDocument::TQuiet> quiet;
  // TQuiet silences the document for as long as it exists; told ends it before the single
  // MarkModified, and on a cancelled or failed add it simply goes out of scope without marking.
  if (Document()) quiet.emplace(*Document());
  auto told = [&] {
    quiet.reset();
    if (Document() && adder.Added() > 0) Document()->MarkModified();
  };

  const QString failedText = tr("Die Dateien konnten nicht gelesen werden:\n%1");
  // Quick path: the scan finished within 40 ms. get() rethrows an exception from the worker, which
  // is caught below.
  if (scanning.wait_for(kQuickScan) == std::future_status::ready) {
    try {
      TFileAddScan scan = scanning.get();
      const size_t units = scan.steps.size() + static_cast<size_t>(Proggi()->Files()->Count());
      if (units <= kQuickUnits) {
        TWaitCursor wait;
        adder.Start(std::move(scan), node);
        adder.Continue(SIZE_MAX);
        told();
        return TAddResult::Done;
      }
      // Too large to do at once: started here, then continued in slices by the loop below.
      adder.Start(std::move(scan), node);
    } catch (const std::exception& e) {
      Prompt::Error(this, failedText.arg(QString::fromLocal8Bit(e.what())));
      return TAddResult::Failed;
    }
  }

  // A long add: a progress window with a cancel button.
  QProgressDialog progress(this);
  progress.setObjectName(QStringLiteral("AddProgress"));
  progress.setWindowTitle(tr("Dateien hinzufügen"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setCancelButtonText(tr("Abbrechen"));
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // QProgressDialog never shows itself; the single-shot timer shows it after 400 ms. The timer's
  // context is the dialog, so the timer goes when the dialog does.
  progress.setMinimumDuration(INT_MAX);  // shown by the timer below
  progress.setMinimumWidth(420);
  // A range of 0..0 draws a busy bar while the worker is still scanning and the total is unknown.
  progress.setRange(0, 0);
  const QLocale locale;
  progress.setLabelText(tr("Dateien werden gesucht: %1").arg(locale.toString(qulonglong(found->load()))));
  auto blocker = std::make_unique<TInputBlocker>(&progress);

  QEventLoop loop;
  QString failure;
  TAddResult result = TAddResult::Done;
  // After the quick path's get() the future is no longer valid, so started is true; a scan still
  // running leaves it false.
  bool started = scanning.valid() == false;  // the quick path started it already
  QTimer::singleShot(kProgressDelayMs, &progress, [&progress] { progress.show(); });
  auto cancelled = [&] {
    // Cancel and reject can both fire for one press; only the first one counts, and a failure
    // already recorded is kept.
    if (result != TAddResult::Done) return;
    result = TAddResult::Cancelled;
    *cancel = true;
    loop.quit();
  };
  connect(&progress, &QProgressDialog::canceled, &loop, cancelled);
  connect(&progress, &QDialog::rejected, &loop, cancelled);  // Escape
  QTimer work;
  work.setInterval(0);
  connect(&work, &QTimer::timeout, &loop, [&] {
    if (result != TAddResult::Done) return;
    if (!started) {
      // The scan is polled every 20 ms with only the found count refreshed; once it is ready, the
      // ticks go back to interval 0.
      if (scanning.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        progress.setLabelText(tr("Dateien werden gesucht: %1").arg(locale.toString(qulonglong(found->load()))));
        work.setInterval(20);  // the worker reads; nothing to do here
        return;
      }
      try {
        adder.Start(scanning.get(), node);
      } catch (const std::exception& e) {
        result = TAddResult::Failed;
        failure = failedText.arg(QString::fromLocal8Bit(e.what()));
        loop.quit();
        return;
      }
      started = true;
      work.setInterval(0);
    }
    QElapsedTimer slice;
    slice.start();
    bool finished = false;
    while (!finished && slice.elapsed() < kSliceMs) finished = adder.Continue(kUnitsPerCheck);
    // Sixteenths for the bar: its int range then holds any add.
    const int total = static_cast<int>(adder.UnitsTotal() / 16 + 1);
    progress.setLabelText(tr("%1 Dateien werden aufgenommen …").arg(locale.toString(qulonglong(found->load()))));
    if (progress.maximum() != total) progress.setRange(0, total);
    progress.setValue(static_cast<int>(adder.UnitsDone() / 16));
    if (finished) loop.quit();
  });
  work.start();
  loop.exec();
  work.stop();
  // Input is let through again before any prompt below, so the error box can be used.
  blocker.reset();
  progress.hide();
  if (result != TAddResult::Done) {
    // Nothing of a cancelled or failed add stays: the program, its numbers
    // and the folder tree are as before, and the project is not modified.
    adder.TakeBack();
    if (!failure.isEmpty()) Prompt::Error(this, failure);
    return result;
  }
  told();
  return TAddResult::Done;
}

void TFrameFiles::TreeDropped(QTreeWidgetItem* item, const QMimeData* mime) {
  TTargetNode* node = NodeOf(item);
  if (!Proggi() || !node || node == tree_.AddRoot()) return;
  if (mime->hasFormat(TDestListWidget::MoveFormat())) {
    // The move format carries the address of the list that started the drag; drops from another
    // page's list are ignored.
    if (mime->data(TDestListWidget::MoveFormat()) != QByteArray::number(reinterpret_cast<quintptr>(listViewDest_)))
      return;  // rows of another page
    TTargetNode* before = SelectedNode();
    QString beforeKey = before ? NodeKey(before) : QString();
    // Moves the list's selected files, not anything read from the mime data, into the target
    // folder.
    MoveFiles(*Proggi(), tree_, SelectedFiles(), node, CurrentSettings().ProjectInfo()->DefaultUpdateCriterium());
    // The folder shown before the move stays selected.
    RenderTree(before);
    return;
  }
  AddPaths(LocalPaths(mime), node);
}

void TFrameFiles::ListDropped(const QMimeData* mime) {
  TTargetNode* node = SelectedNode();
  // A drop into the list goes to the folder it shows; drops while a root is shown are refused.
  if (!node || node->IsRoot()) return;
  AddPaths(LocalPaths(mime), node);
}

void TFrameFiles::MenuPasteClick() {
  TTargetNode* node = SelectedNode();
  if (!node || node == tree_.AddRoot()) return;
  AddPaths(LocalPaths(QApplication::clipboard()->mimeData()), node);
}

void TFrameFiles::MenuDirAddClick() {
  TTargetNode* node = SelectedNode();
  // Subfolders go only under non-root nodes, and not while a name is being edited.
  if (editing_ || !node || node->IsRoot() || !Proggi()) return;
  TTargetNode* folder = tree_.AddNewFolder(node);
  Proggi()->Files()->ItemChanged();
  RenderTree(folder);
  // The new folder is selected and its caption opened for editing right away.
  if (QTreeWidgetItem* item = ItemOf(folder)) {
    treeViewDest_->setFocus();
    treeViewDest_->editItem(item);
  }
}

void TFrameFiles::AddAbstractDirClick(TAbstractDir dir) {
  TTargetNode* node = SelectedNode();
  // Folder codes such as adApplication can only be added directly under a root.
  if (!node || !node->IsRoot() || !Proggi()) return;
  TTargetNode* added = tree_.AddAbstractDir(node, dir);
  Proggi()->Files()->ItemChanged();
  RenderTree(added);
}

void TFrameFiles::MenuDeleteClick() {
  TTargetNode* node = SelectedNode();
  if (!node || node->IsRoot() || !Proggi()) return;
  QString caption = treeViewDest_->currentItem()->text(0);
  if (Prompt::Ask(this, tr("Ordner '%1' wirklich entfernen?").arg(caption), Prompt::Kind::Confirmation,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  TTargetNode* parent = node->Parent();
  RemoveFolder(*Proggi(), tree_, node);
  // The parent is read before the removal, since the removed node may no longer be valid
  // afterwards; it becomes the selection.
  RenderTree(parent);
}

void TFrameFiles::MenuDestListViewDeleteClick() {
  if (!Proggi() || !SelectedNode()) return;
  std::vector<TFile*> files = SelectedFiles();
  if (files.empty()) return;
  // Removes the selected rows without asking, then lists the folder again.
  RemoveFiles(*Proggi(), files);
  FillList();
}

void TFrameFiles::MenuDestListViewPropertiesClick() {
  TTargetNode* node = SelectedNode();
  std::vector<TFile*> files = SelectedFiles();
  if (!node || files.empty()) return;
  // Returns false when nothing was changed, and then the list stays as it is.
  if (!ExecuteFileProperties(this, files, node->FolderPath())) return;
  FillList();
}

void TFrameFiles::MenuFolderPropertiesClick() {
  TTargetNode* node = SelectedNode();
  if (!node || node->IsRoot()) return;
  TAbstractDir dir;
  if (!node->AbstractDirOf(dir)) return;  // a folder under "Dateien löschen" without a code
  ShowFolderProperties(this, Proggi(), dir, Q(node->SubPath()));
}

void TFrameFiles::ItemRenamed(QTreeWidgetItem* item) {
  // itemChanged fires for every data change, including those RenderTree makes; only a user's edit
  // of a plain folder reaches RenameFolder.
  if (rendering_) return;
  TTargetNode* node = NodeOf(item);
  if (!node || node->Kind() != TTargetNodeKind::Folder || !Proggi()) return;
  QString text = item->text(0);
  // An unchanged caption, for example an edit closed without changes, does nothing.
  if (S(text) == node->Caption()) return;
  bool ok = RenameFolder(*Proggi(), tree_, node, S(text));
  // A refused name goes back to the old caption; either way the tree shows
  // the model again.
  QTimer::singleShot(0, this, [this, node, ok] {
    if (!ok) RenderTree(node);
    else FillList();
  });
}
