/*
 * Lets the user put a program's files and registry values into named groups. Two drag-only source
 * trees, one for files and one for registry values, are built from filesTree_ and registryTree_. A
 * group tree shows the program, its groups and their members, and a detail panel edits the current
 * group. A drag carries only the address of the source tree; DropOn reads that tree's current
 * selection and assigns it to the target's group. After every change the widget trees are rebuilt
 * from the model, so the raw pointers stored in items hold only until the next rebuild, and
 * updating_ stops the widgets' signals from writing back while the code fills them.
 */
#include "FrameHierarchy.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DragSource.h"
#include "EditorIcons.h"
#include "EditorTexts.h"
#include "model/NorvexUpdScript.h"
#include "dialogs/LangDlg.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

// Item data: what an item stands for.
enum ItemKind { kRoot = 1, kFolder, kFileLeaf, kRegistryKey, kRegistryEntry, kProgram, kGroup, kFileMember, kRegistryMember };
// Holds an ItemKind. An item without it, or a null item, reads as 0 in KindOf, which matches no
// kind.
constexpr int kKindRole = Qt::UserRole;
// Holds the model object as a quintptr. It is valid only until the next rebuild of that tree.
constexpr int kPtrRole = Qt::UserRole + 1;
// On a folder or root item of the files tree: its file leaves are made
// when it is first expanded.
constexpr int kLeavesPendingRole = Qt::UserRole + 2;
// The files tree makes at most this many file leaves at once; the leaves
// of the folders beyond wait until the folder is opened.
constexpr size_t kEagerLeaves = 5000;

// The const is dropped through the integer cast; PtrOf casts it back to whatever type the caller
// names.
void SetData(QTreeWidgetItem* item, int kind, const void* ptr) {
  item->setData(0, kKindRole, kind);
  item->setData(0, kPtrRole, QVariant::fromValue(reinterpret_cast<quintptr>(ptr)));
}
int KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }
template <class T>
T* PtrOf(const QTreeWidgetItem* item) {
  // Does no type check, so callers test KindOf first. A null item gives nullptr.
  return item ? reinterpret_cast<T*>(item->data(0, kPtrRole).value<quintptr>()) : nullptr;
}

// The group number an item's members carry: 0 for the program.
int32_t NumberOf(const QTreeWidgetItem* item) {
  while (item && (KindOf(item) == kFileMember || KindOf(item) == kRegistryMember)) item = item->parent();
  // Member items are skipped upward, so a file member under group 3 gives 3. The program, a root
  // or a null item gives 0.
  if (KindOf(item) == kGroup) return PtrOf<THierarchy>(item)->Number();
  return 0;
}

// A leaf adds its own file, and a folder adds the files of all its subfolders. Nothing is
// deduplicated, so selecting a folder and one of its leaves adds that file twice.
void CollectFiles(const QTreeWidgetItem* item, std::vector<TFile*>& out) {
  if (KindOf(item) == kFileLeaf) {
    out.push_back(PtrOf<TFile>(item));
    return;
  }
  // Leaves not yet made exist only in the node, so they are taken from TTargetNode::Files()
  // instead of from child items.
  if (item->data(0, kLeavesPendingRole).toBool()) {
    const std::vector<TFile*>& files = PtrOf<TTargetNode>(item)->Files();
    out.insert(out.end(), files.begin(), files.end());
  }
  // Children here are subfolders and, once made, leaves. Pending folders have no leaf items, so no
  // file is counted twice.
  for (int i = 0; i < item->childCount(); ++i) CollectFiles(item->child(i), out);
}

}  // namespace

namespace EditorIcons {

// Uses the desktop theme icon when the theme has one, else the current style's standard pixmap.
static QIcon ThemedOr(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QLatin1String(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

// Types without a case of their own get the folder icon.
QIcon GroupType(TGroupType type) {
  switch (type) {
    case gtApplication: return ThemedOr("application-x-executable", QStyle::SP_ComputerIcon);
    case gtSystem: return ThemedOr("preferences-system", QStyle::SP_DriveHDIcon);
    case gtHelp: return ThemedOr("help-contents", QStyle::SP_DialogHelpButton);
    case gtImage: return ThemedOr("image-x-generic", QStyle::SP_DesktopIcon);
    case gtData: return ThemedOr("x-office-document", QStyle::SP_FileDialogContentsView);
    default: return ThemedOr("folder", QStyle::SP_DirClosedIcon);
  }
}

QIcon Program() { return ThemedOr("package-x-generic", QStyle::SP_ComputerIcon); }
QIcon RegistryValue() { return ThemedOr("text-x-generic", QStyle::SP_FileIcon); }

}  // namespace EditorIcons

// --- drag and drop --------------------------------------------------------------

const char* THierarchyTreeWidget::MemberFormat() { return "application/x-norvex-members"; }

// The only format offered, so only the group tree, which checks for it, accepts these drags.
QStringList TMemberSourceTree::mimeTypes() const { return {QString::fromLatin1(THierarchyTreeWidget::MemberFormat())}; }

// The payload is this tree's own address as decimal text, not the items. DropOn matches it against
// its two source trees and reads that tree's selection. A payload matching neither tree is
// ignored.
QMimeData* TMemberSourceTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
  // The selection travels by the source tree; the data names it.
  Q_UNUSED(items);
  auto* mime = new QMimeData;
  mime->setData(THierarchyTreeWidget::MemberFormat(), QByteArray::number(reinterpret_cast<quintptr>(this)));
  return mime;
}

void TMemberSourceTree::startDrag(Qt::DropActions supported) { StartRowDrag(this, supported); }

// Accepts only the member format at drag entry; dragMoveEvent then picks the drop spots.
void THierarchyTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(MemberFormat()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// The first top-level item is the program node and is refused. Everything else accepts a copy,
// including member items, which stand for their group.
void THierarchyTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Not onto the program node.
  if (item && item != topLevelItem(0) && event->mimeData()->hasFormat(MemberFormat())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// Repeats dragMoveEvent's checks because a drop can arrive at a spot the last move did not test.
// It then hands the target and the payload to DropOn.
void THierarchyTreeWidget::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (!item || item == topLevelItem(0) || !event->mimeData()->hasFormat(MemberFormat())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit Dropped(item, event->mimeData()->data(MemberFormat()));
}

// --- the page -------------------------------------------------------------------

TFrameHierarchy::TFrameHierarchy(QWidget* parent) : TFrameBase(parent) {
  // A vertical splitter holds the tabbed source trees above and the groups box below.
  auto* layout = new QVBoxLayout(BaseClient());
  auto* vertical = new QSplitter(Qt::Vertical, BaseClient());
  layout->addWidget(vertical);

  pageControl_ = new QTabWidget(vertical);
  auto* filesPage = new QWidget;
  auto* filesLayout = new QVBoxLayout(filesPage);
  auto* available = new QGroupBox(tr("Verfügbare Dateien:"), filesPage);
  auto* availableLayout = new QVBoxLayout(available);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(tr("Dateien anzeigen:"), available));
  comboBoxFilter_ = new QComboBox(available);
  comboBoxFilter_->setObjectName(QStringLiteral("ComboBoxFilter"));
  comboBoxFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  filterRow->addWidget(comboBoxFilter_);
  filterRow->addStretch(1);
  availableLayout->addLayout(filterRow);
  treeViewFiles_ = new TMemberSourceTree(available);
  treeViewFiles_->setObjectName(QStringLiteral("TreeViewFiles"));
  availableLayout->addWidget(treeViewFiles_);
  filesLayout->addWidget(available);
  pageControl_->addTab(filesPage, tr("Dateien"));
  // Created without a parent; addTab reparents it into the tab widget.
  treeViewRegistry_ = new TMemberSourceTree;
  treeViewRegistry_->setObjectName(QStringLiteral("TreeViewRegistry"));
  pageControl_->addTab(treeViewRegistry_, tr("Registry"));
  // Both source trees only serve as drag sources: multi-selection, no drops and no editing.
  for (TMemberSourceTree* t : {treeViewFiles_, treeViewRegistry_}) {
    t->setHeaderHidden(true);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setDragEnabled(true);
    t->setDragDropMode(QAbstractItemView::DragOnly);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  // Sorts by caption in ascending order, so folders and leaves show alphabetically whatever order
  // the model has.
  treeViewFiles_->setSortingEnabled(true);
  treeViewFiles_->sortByColumn(0, Qt::AscendingOrder);
  // Makes the leaves of a folder the first time it is opened, if BuildFilesTree deferred them.
  connect(treeViewFiles_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (item->data(0, kLeavesPendingRole).toBool()) AddFileLeaves(item);
  });

  auto* groupsBox = new QGroupBox(tr("Gruppen"), vertical);
  auto* groupsLayout = new QHBoxLayout(groupsBox);
  auto* treeColumn = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  actionGroupAdd_ = new QAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder), tr("&Hinzufügen"), this);
  actionGroupAdd_->setToolTip(tr("Gruppe hinzufügen"));
  actionGroupAdd_->setShortcut(QKeySequence(Qt::Key_Insert));
  actionCommonDelete_ = new QAction(QApplication::style()->standardIcon(QStyle::SP_TrashIcon), tr("&Löschen"), this);
  actionCommonDelete_->setToolTip(tr("Gruppe löschen"));
  actionCommonDelete_->setShortcut(QKeySequence::Delete);
  connect(actionGroupAdd_, &QAction::triggered, this, &TFrameHierarchy::ActionGroupAddExecute);
  connect(actionCommonDelete_, &QAction::triggered, this, &TFrameHierarchy::ActionCommonDeleteExecute);
  for (QAction* a : {actionGroupAdd_, actionCommonDelete_}) {
    auto* b = new QToolButton(groupsBox);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setToolTip(a->toolTip());
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  treeColumn->addLayout(buttons);
  treeViewHierarchy_ = new THierarchyTreeWidget(groupsBox);
  treeViewHierarchy_->setObjectName(QStringLiteral("TreeViewHierarchy"));
  treeViewHierarchy_->setHeaderHidden(true);
  treeViewHierarchy_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  treeViewHierarchy_->setAcceptDrops(true);
  treeViewHierarchy_->setDragDropMode(QAbstractItemView::DropOnly);
  // Inline editing starts by the edit key or a click on a selected item; AddGroupItems makes only
  // group items editable.
  treeViewHierarchy_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  treeViewHierarchy_->setContextMenuPolicy(Qt::CustomContextMenu);
  // With the widget shortcut context, Insert and Delete fire only while the group tree has focus,
  // so pressing Delete in the name or description field does not delete groups.
  for (QAction* a : {actionGroupAdd_, actionCommonDelete_}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    treeViewHierarchy_->addAction(a);
  }
  auto* popup = new QMenu(this);
  popup->addAction(actionGroupAdd_);
  popup->addAction(actionCommonDelete_);
  // pos is in viewport coordinates, so it is mapped from the viewport to screen coordinates.
  connect(treeViewHierarchy_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& pos) {
    popup->popup(treeViewHierarchy_->viewport()->mapToGlobal(pos));
  });
  treeColumn->addWidget(treeViewHierarchy_);
  groupsLayout->addLayout(treeColumn, 1);

  panelGroupDetails_ = new QWidget(groupsBox);
  panelGroupDetails_->setObjectName(QStringLiteral("PanelGroupDetails"));
  auto* form = new QFormLayout(panelGroupDetails_);
  auto* nameRow = new QHBoxLayout;
  editGroupName_ = new QLineEdit(panelGroupDetails_);
  editGroupName_->setObjectName(QStringLiteral("ComboEditGroupname"));
  buttonLangName_ = new QToolButton(panelGroupDetails_);
  buttonLangName_->setText(QStringLiteral("…"));
  buttonLangName_->setToolTip(tr("Klicken Sie hier um lokalisierte Gruppennamen zu erstellen"));
  nameRow->addWidget(editGroupName_, 1);
  nameRow->addWidget(buttonLangName_);
  form->addRow(tr("Gruppenname:"), nameRow);
  auto* descriptionRow = new QHBoxLayout;
  memoGroupDescription_ = new QPlainTextEdit(panelGroupDetails_);
  memoGroupDescription_->setObjectName(QStringLiteral("MemoGroupDescription"));
  memoGroupDescription_->setMaximumHeight(90);
  buttonLangDescription_ = new QToolButton(panelGroupDetails_);
  buttonLangDescription_->setObjectName(QStringLiteral("ButtonLangDescription"));
  buttonLangDescription_->setText(QStringLiteral("…"));
  buttonLangDescription_->setToolTip(tr("Klicken Sie hier um lokalisierte Beschreibungen zu erstellen"));
  descriptionRow->addWidget(memoGroupDescription_, 1);
  descriptionRow->addWidget(buttonLangDescription_, 0, Qt::AlignTop);
  form->addRow(tr("Beschreibung:"), descriptionRow);
  comboBoxGroupType_ = new QComboBox(panelGroupDetails_);
  comboBoxGroupType_->setObjectName(QStringLiteral("ComboBoxGroupType"));
  form->addRow(tr("Gruppen-Typ:"), comboBoxGroupType_);
  groupsLayout->addWidget(panelGroupDetails_, 1);

  // LoadData refills the combo under updating_ and then builds the tree once itself.
  connect(comboBoxFilter_, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) BuildFilesTree();
  });
  // Both signals lead to FillDetails, which reads the current item, so one click may refill the
  // panel twice.
  connect(treeViewHierarchy_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(treeViewHierarchy_, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  // itemChanged also fires on code-made setText and setIcon; ItemEdited filters those out with
  // updating_ and a name comparison.
  connect(treeViewHierarchy_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemEdited(item); });
  connect(treeViewHierarchy_, &THierarchyTreeWidget::Dropped, this, &TFrameHierarchy::DropOn);
  connect(editGroupName_, &QLineEdit::textEdited, this, &TFrameHierarchy::NameChanged);
  connect(memoGroupDescription_, &QPlainTextEdit::textChanged, this, &TFrameHierarchy::DescriptionChanged);
  connect(comboBoxGroupType_, &QComboBox::currentIndexChanged, this, &TFrameHierarchy::GroupTypeChanged);
  connect(buttonLangName_, &QToolButton::clicked, this, [this] { EditLocalised(true); });
  connect(buttonLangDescription_, &QToolButton::clicked, this, [this] { EditLocalised(false); });
}

// Adds the types in enum order from gtOther to gtData, so a combo index equals a TGroupType value.
// FillDetails and GroupTypeChanged depend on that.
TFrameType TFrameHierarchy::GetFrameType() {
  comboBoxGroupType_->clear();
  for (int t = gtOther; t <= gtData; ++t)
    comboBoxGroupType_->addItem(EditorIcons::GroupType(static_cast<TGroupType>(t)),
                                GroupTypeCaption(static_cast<TGroupType>(t)));
  return ftHierarchy;
}

// Every other edit is written at once, so only an open inline rename has to be committed.
void TFrameHierarchy::StoreData() { CommitOpenEdit(treeViewHierarchy_); }


void TFrameHierarchy::DoStatus(const QString& text) { TFrameBase::DoStatus(text); }

// The filter combo is filled under updating_ so its index change does not build the files tree; it
// is then built once. Index 0 means unassigned files only, 1 means all files.
void TFrameHierarchy::LoadData() {
  updating_ = true;
  comboBoxFilter_->clear();
  comboBoxFilter_->addItems({tr("<Nicht zugeordnete>"), tr("<Alle Dateien>")});
  comboBoxFilter_->setCurrentIndex(0);
  updating_ = false;
  BuildFilesTree();
  BuildRegistryTree();
  BuildGroupTree(-1);
  treeViewHierarchy_->setCurrentItem(treeViewHierarchy_->topLevelItem(0));
  // Also runs when setCurrentItem changed nothing and so sent no signal.
  SelectionChanged();
  pageControl_->setCurrentIndex(0);
}

// --- source trees ---------------------------------------------------------------

void TFrameHierarchy::BuildFilesTree() {
  // An empty combo (index -1) also shows unassigned files only.
  bool unassignedOnly = comboBoxFilter_->currentIndex() <= 0;
  filesTree_.Build(Proggi(), true, [unassignedOnly](const TFile& f) { return !unassignedOnly || f.HasNoGroup(); });
  // Painting is paused while thousands of items may be made.
  treeViewFiles_->setUpdatesEnabled(false);
  treeViewFiles_->clear();
  if (Proggi()) {
    size_t leaves = 0;
    // Adds folder items first, then the node's file leaves. leaves counts across the whole build.
    // Example: after 2500 leaves, a folder with 3000 files would reach 5500, above 5000, so it is
    // deferred and the count stays at 2500. A later folder with 1000 files still fits.
    std::function<void(QTreeWidgetItem*, const TTargetNode*)> add = [&](QTreeWidgetItem* parent, const TTargetNode* node) {
      for (const auto& c : node->Children()) {
        auto* item = new QTreeWidgetItem(parent);
        bool abstract = c->Kind() == TTargetNodeKind::AbstractDir;
        item->setText(0, abstract ? AbstractDirCaption(c->Dir()) : Q(c->Caption()));
        item->setIcon(0, abstract ? EditorIcons::AbstractFolder(c->Dir()) : EditorIcons::Folder());
        SetData(item, kFolder, c.get());
        add(item, c.get());
      }
      if (node->Files().empty()) return;
      if (leaves + node->Files().size() > kEagerLeaves) {
        // ShowIndicator gives the folder an expand arrow although it has no leaf items yet.
        parent->setData(0, kLeavesPendingRole, true);
        parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
      }
      leaves += node->Files().size();
      AddFileLeaves(parent);
    };
    // Two roots: the files to add and the files to delete. Both carry kRoot, which DropOn skips,
    // but their folders still count.
    for (TTargetNode* root : {filesTree_.AddRoot(), filesTree_.DeleteRoot()}) {
      auto* item = new QTreeWidgetItem(treeViewFiles_);
      item->setText(0, root == filesTree_.AddRoot() ? tr("Zielcomputer") : tr("Dateien löschen"));
      item->setIcon(0, root == filesTree_.AddRoot() ? EditorIcons::Computer() : EditorIcons::DeleteRoot());
      SetData(item, kRoot, root);
      add(item, root);
    }
    // Everything open but the folders whose leaves wait.
    for (QTreeWidgetItemIterator it(treeViewFiles_); *it; ++it)
      if (!(*it)->data(0, kLeavesPendingRole).toBool() && (*it)->childCount() > 0) (*it)->setExpanded(true);
  }
  treeViewFiles_->setUpdatesEnabled(true);
}

// The pending flag is cleared first, so a later expansion does not add the leaves twice. The
// leaves are added in one batch. Each shows the file name of its local source, with the target as
// tooltip.
void TFrameHierarchy::AddFileLeaves(QTreeWidgetItem* parent) {
  parent->setData(0, kLeavesPendingRole, QVariant());
  const TTargetNode* node = PtrOf<TTargetNode>(parent);
  QList<QTreeWidgetItem*> leaves;
  leaves.reserve(static_cast<int>(node->Files().size()));
  for (TFile* f : node->Files()) {
    auto* leaf = new QTreeWidgetItem;
    leaf->setText(0, Q(FileNameOfPath(f->Location()->LocalSource())));
    leaf->setIcon(0, EditorIcons::LocalFile(Q(f->Location()->LocalSource())));
    leaf->setToolTip(0, Q(f->Location()->Target()));
    SetData(leaf, kFileLeaf, f);
    leaves.append(leaf);
  }
  parent->addChildren(leaves);
}

// Only nodes with an entry become draggable values; the rest are keys, which DropOn ignores.
void TFrameHierarchy::BuildRegistryTree() {
  registryTree_.Build(Proggi());
  treeViewRegistry_->clear();
  if (!Proggi()) return;
  std::function<void(QTreeWidgetItem*, const TRegistryNode*)> add = [&](QTreeWidgetItem* parent, const TRegistryNode* node) {
    for (const auto& c : node->Children()) {
      auto* item = new QTreeWidgetItem(parent);
      item->setText(0, Q(c->Caption()));
      bool entry = c->Entry() != nullptr;
      item->setIcon(0, entry ? EditorIcons::RegistryValue() : EditorIcons::Folder());
      // An entry item points to the TRegistryIni, a key item to its TRegistryNode; PtrOf readers
      // pick the type by kind.
      SetData(item, entry ? kRegistryEntry : kRegistryKey, entry ? static_cast<const void*>(c->Entry()) : c.get());
      add(item, c.get());
    }
  };
  for (TRegistryNode* root : {registryTree_.AddRoot(), registryTree_.DeleteRoot()}) {
    auto* item = new QTreeWidgetItem(treeViewRegistry_);
    item->setText(0, root == registryTree_.AddRoot() ? tr("Zielcomputer") : tr("Einträge löschen"));
    item->setIcon(0, EditorIcons::Computer());
    SetData(item, kRoot, root);
    add(item, root);
  }
  treeViewRegistry_->expandAll();
}

// --- group tree -----------------------------------------------------------------

void TFrameHierarchy::BuildGroupTree(int32_t selectGroup) {
  // Collapsed groups are remembered by number, not by item, because the items are destroyed. After
  // the rebuild everything is expanded and those groups are collapsed again. selectGroup is -1 for
  // no selection, 0 for the program, and above 0 for that group. updating_ hides the selection
  // signals, so callers run FillDetails after this.
  updating_ = true;
  QSet<int32_t> collapsed;
  for (QTreeWidgetItemIterator it(treeViewHierarchy_); *it; ++it)
    if (KindOf(*it) == kGroup && !(*it)->isExpanded()) collapsed.insert(PtrOf<THierarchy>(*it)->Number());
  treeViewHierarchy_->setUpdatesEnabled(false);
  treeViewHierarchy_->clear();
  groupTree_.Build(Proggi());
  // Sorted before rendering, so the items show in the order TGroupTree::Sort gives them.
  groupTree_.Sort();
  if (Proggi()) {
    auto* root = new QTreeWidgetItem(treeViewHierarchy_);
    root->setText(0, Q(Proggi()->Name()));
    root->setIcon(0, EditorIcons::Program());
    SetData(root, kProgram, Proggi());
    AddGroupItems(root, groupTree_.Root());
    treeViewHierarchy_->expandAll();
    for (QTreeWidgetItemIterator it(treeViewHierarchy_); *it; ++it)
      if (KindOf(*it) == kGroup && collapsed.contains(PtrOf<THierarchy>(*it)->Number())) (*it)->setExpanded(false);
  }
  treeViewHierarchy_->setUpdatesEnabled(true);
  if (selectGroup >= 0) {
    QTreeWidgetItem* item = selectGroup == 0 ? treeViewHierarchy_->topLevelItem(0) : ItemOfGroup(selectGroup);
    if (item) treeViewHierarchy_->setCurrentItem(item);
  }
  updating_ = false;
}

// Recurses through groups and their members. Kinds other than group and file are shown as registry
// members.
void TFrameHierarchy::AddGroupItems(QTreeWidgetItem* parent, const TGroupNode* node) {
  for (const auto& c : node->Children()) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, Q(c->Caption()));
    switch (c->Kind()) {
      case TGroupNodeKind::Group:
        item->setIcon(0, EditorIcons::GroupType(c->Group()->GroupType()));
        item->setFlags(item->flags() | Qt::ItemIsEditable);  // only groups can be renamed
        SetData(item, kGroup, c->Group());
        break;
      case TGroupNodeKind::File:
        item->setIcon(0, EditorIcons::LocalFile(Q(c->File()->Location()->LocalSource())));
        item->setToolTip(0, Q(c->File()->Location()->Target()));
        SetData(item, kFileMember, c->File());
        break;
      default:
        item->setIcon(0, EditorIcons::RegistryValue());
        SetData(item, kRegistryMember, c->Registry());
        break;
    }
    AddGroupItems(item, c.get());
  }
}

// Linear search of the whole tree; returns nullptr when no group item has that number.
QTreeWidgetItem* TFrameHierarchy::ItemOfGroup(int32_t number) const {
  for (QTreeWidgetItemIterator it(treeViewHierarchy_); *it; ++it)
    if (KindOf(*it) == kGroup && PtrOf<THierarchy>(*it)->Number() == number) return *it;
  return nullptr;
}

// Uses the current item, not the selection, so with a multi-selection the details follow the
// focused item.
THierarchy* TFrameHierarchy::SelectedGroup() const {
  QTreeWidgetItem* item = treeViewHierarchy_->currentItem();
  return KindOf(item) == kGroup ? PtrOf<THierarchy>(item) : nullptr;
}

void TFrameHierarchy::SelectionChanged() {
  if (updating_) return;
  FillDetails();
}

// Under updating_ the field setters do not write back into the group. Index -1 clears the type
// combo when no group is current. The status text is set after updating_ is reset.
void TFrameHierarchy::FillDetails() {
  updating_ = true;
  THierarchy* g = SelectedGroup();
  bool on = g != nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{editGroupName_, memoGroupDescription_, comboBoxGroupType_,
                                                    buttonLangName_, buttonLangDescription_})
    w->setEnabled(on);
  editGroupName_->setText(on ? Q(g->Name()) : QString());
  memoGroupDescription_->setPlainText(on ? Q(g->Description()) : QString());
  comboBoxGroupType_->setCurrentIndex(on ? static_cast<int>(g->GroupType()) : -1);
  updating_ = false;
  DoStatus(on ? tr("Ausgwählte Gruppe: ") + Q(g->Name()) : QString());
}

// Handles inline renames in the tree. The name comparison also drops itemChanged calls from icon
// changes. The new name is copied into the name field, with updating_ set so NameChanged does not
// run again.
void TFrameHierarchy::ItemEdited(QTreeWidgetItem* item) {
  if (updating_ || KindOf(item) != kGroup) return;
  THierarchy* g = PtrOf<THierarchy>(item);
  if (Q(g->Name()) == item->text(0)) return;
  g->SetName(S(item->text(0)));
  if (g == SelectedGroup()) {
    updating_ = true;
    editGroupName_->setText(item->text(0));
    updating_ = false;
    DoStatus(tr("Ausgwählte Gruppe: ") + item->text(0));
  }
}

// textEdited comes only from typing. The tree item is renamed under updating_ so ItemEdited
// ignores it.
void TFrameHierarchy::NameChanged(const QString& text) {
  THierarchy* g = SelectedGroup();
  if (updating_ || !g) return;
  g->SetName(S(text));
  updating_ = true;
  treeViewHierarchy_->currentItem()->setText(0, text);
  updating_ = false;
  DoStatus(tr("Ausgwählte Gruppe: ") + text);
  Changed();
}

// textChanged fires for code-made text too, so updating_ is tested first.
void TFrameHierarchy::DescriptionChanged() {
  THierarchy* g = SelectedGroup();
  if (updating_ || !g) return;
  QString text = memoGroupDescription_->toPlainText();
  if (text.size() > 255) {
    // At most 255 characters, as the description field allows.
    updating_ = true;
    // Example: pasting 300 characters keeps the first 255. The setPlainText below would fire
    // textChanged again, which updating_ suppresses.
    text.truncate(255);
    memoGroupDescription_->setPlainText(text);
    updating_ = false;
  }
  g->SetDescription(S(text));
  Changed();
}

void TFrameHierarchy::GroupTypeChanged(int index) {
  THierarchy* g = SelectedGroup();
  // Index -1 comes from clearing the combo or from FillDetails with no group, and must not reach
  // the cast.
  if (updating_ || !g || index < 0) return;
  g->SetGroupType(static_cast<TGroupType>(index));
  treeViewHierarchy_->currentItem()->setIcon(0, EditorIcons::GroupType(g->GroupType()));
  Changed();
}

// The dialog works on copies of the program's supported languages and of the chosen list. The list
// is overwritten only when the dialog is accepted, so cancelling leaves it as it was.
void TFrameHierarchy::EditLocalised(bool names) {
  THierarchy* g = SelectedGroup();
  if (!g || !Proggi()) return;
  TStrings* list = names ? g->NamesLocalised() : g->DescriptionsLocalised();
  TfrmLangDlg dialog(this);
  dialog.SupportedLanguages()->Assign(*Proggi()->SupportedLanguages());
  dialog.LangStrings()->Assign(*list);
  if (Prompt::Exec(&dialog) != QDialog::Accepted) return;
  list->Assign(*dialog.LangStrings());
  Changed();
}

// --- commands -------------------------------------------------------------------

void TFrameHierarchy::ActionGroupAddExecute() {
  QTreeWidgetItem* item = treeViewHierarchy_->currentItem();
  int kind = KindOf(item);
  // Only the program or a group may be current; with a member or nothing current, nothing happens.
  if (!Proggi() || (kind != kProgram && kind != kGroup)) return;
  // The new group goes under the current group, or at top level when the program is current
  // (NumberOf gives 0).
  THierarchy* g = AddGroup(*Proggi(), NumberOf(item));
  // BuildGroupTree suppresses the selection signals, so FillDetails is called explicitly before
  // the inline rename starts.
  BuildGroupTree(g->Number());
  FillDetails();
  if (QTreeWidgetItem* added = ItemOfGroup(g->Number())) {
    treeViewHierarchy_->setFocus();
    treeViewHierarchy_->editItem(added);
  }
}

void TFrameHierarchy::ActionCommonDeleteExecute() {
  // Asks for confirmation first, with No as the default button.
  QList<QTreeWidgetItem*> selected = treeViewHierarchy_->selectedItems();
  if (!Proggi() || selected.isEmpty()) return;
  if (Prompt::Ask(this, tr("Auswahl wirklich löschen?"), Prompt::Kind::Confirmation,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // What to do, read before anything changes: deleting a group invalidates
  // the items below it.
  struct Step {
    int kind;
    void* ptr;
    int32_t number;
  };
  std::vector<Step> steps;
  // For a member, NumberOf(parent) is the group the membership is removed from (0 under the
  // program). For groups it is unused.
  for (QTreeWidgetItem* item : selected) steps.push_back({KindOf(item), PtrOf<void>(item), NumberOf(item->parent())});
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    switch (it->kind) {
      case kProgram: DeleteGroup(*Proggi(), 0); break;
      case kGroup: {
        // The group may be gone already with a selected parent.
        int32_t number = -1;
        // The stored pointer is compared, never read, so a group already deleted together with a
        // selected parent is not found. Its number stays -1 and it is skipped.
        for (int i = 0; i < Proggi()->Hierarchies()->Count(); ++i)
          if (Proggi()->Hierarchies()->Items(i) == it->ptr) number = Proggi()->Hierarchies()->Items(i)->Number();
        if (number > 0) DeleteGroup(*Proggi(), number);
        break;
      }
      case kFileMember: RemoveMembership(static_cast<TFile*>(it->ptr), it->number); break;
      case kRegistryMember: RemoveMembership(static_cast<TRegistryIni*>(it->ptr), it->number); break;
      default: break;
    }
  }
  // The files tree is rebuilt too, because removed memberships change which files are unassigned.
  BuildGroupTree(0);
  BuildFilesTree();
  FillDetails();
  Changed();
}

// The source is found by comparing the payload with each source tree's address; any other payload
// returns before anything changes.
void TFrameHierarchy::DropOn(QTreeWidgetItem* target, const QByteArray& sourceId) {
  if (!Proggi() || !target || KindOf(target) == kProgram) return;
  QObject* source = nullptr;
  for (QObject* tree : {static_cast<QObject*>(treeViewFiles_), static_cast<QObject*>(treeViewRegistry_)})
    if (sourceId == QByteArray::number(reinterpret_cast<quintptr>(tree))) source = tree;
  // A member item as target gives the number of the group it is under.
  int32_t number = NumberOf(target);
  if (source == treeViewFiles_) {
    std::vector<TFile*> files;
    for (QTreeWidgetItem* item : treeViewFiles_->selectedItems())
      if (KindOf(item) != kRoot) CollectFiles(item, files);
    AssignFiles(files, number);
  } else if (source == treeViewRegistry_) {
    std::vector<TRegistryIni*> values;
    for (QTreeWidgetItem* item : treeViewRegistry_->selectedItems())
      if (KindOf(item) == kRegistryEntry) values.push_back(PtrOf<TRegistryIni>(item));
    AssignRegistryValues(values, number);
  } else {
    return;
  }
  // The rebuild selects the target group. The files tree is rebuilt because newly assigned files
  // leave the unassigned filter.
  BuildGroupTree(number);
  BuildFilesTree();
  FillDetails();
  Changed();
}
