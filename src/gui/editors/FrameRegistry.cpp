/*
 * The registry page of the editor: a browser of keys and values as drag source above, and below a
 * target tree with an "add" root and a "delete" root beside the value list of the selected key.
 * Tree items keep a pointer to their TRegTargetNode, and items_ maps each node back to its item.
 * While the code itself builds or relabels items, building_ keeps those changes from being taken
 * as user renames. Drops, menu commands and label edits change the program's registry entries
 * through the core registry operations and then refresh the tree and the list. GetFrameType also
 * creates the browser views and the root key menu, and ReleaseResources deletes the browser views
 * again.
 */
#include "FrameRegistry.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "dialogs/RegistryBrowser.h"
#include "shell/HelpWindow.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "system/Registry.h"

namespace {

// Both roles are Qt::UserRole, but they live on different widgets: node pointers on target tree
// items, entry pointers on value list rows.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole;

// Integers and booleans have their own icons; strings and any other type get the text icon.
QIcon DataTypeIcon(TRegistryDataType type) {
  switch (type) {
    case rdtInteger: return RegistryIcons::Number();
    case rdtBoolean: return RegistryIcons::Boolean();
    default: return RegistryIcons::Text();
  }
}

// As with the icons, any type other than integer or boolean is shown as a string.
QString DataTypeText(TRegistryDataType type) {
  switch (type) {
    case rdtInteger: return QCoreApplication::translate("TFrameRegistry", "Integer");
    case rdtBoolean: return QCoreApplication::translate("TFrameRegistry", "Boolean");
    default: return QCoreApplication::translate("TFrameRegistry", "String");
  }
}

// Holds the document's change notifications while a command adds or
// changes many entries: the listeners hear of it once, at the end.
class TChangeBatch {
 public:
  // With a null document no batch is opened, so each change notifies its listeners as it happens.
  explicit TChangeBatch(TProjectDocument* document) {
    if (document) batch_.emplace(*document);
  }

 private:
  // Built in place only when there is a document; destroying the TChangeBatch ends the batch.
  std::optional<TProjectDocument::TBatch> batch_;
};

}  // namespace

// --- TFormRegistryProperties ----------------------------------------------

TFormRegistryProperties::TFormRegistryProperties(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormRegistryProperties"));
  setProperty(kHelpTopicProperty, QStringLiteral("Dialog-Registry_Value.html"));  // F1
  setWindowTitle(tr("Eigenschaften"));
  auto* groupPath = new QGroupBox(tr("Pfad"), this);
  labelPath_ = new QLabel(groupPath);
  labelPath_->setObjectName(QStringLiteral("LabelPath"));
  labelPath_->setWordWrap(true);
  labelPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  (new QVBoxLayout(groupPath))->addWidget(labelPath_);
  auto* groupKey = new QGroupBox(tr("Schlüssel"), this);
  editKey_ = new QLineEdit(groupKey);
  editKey_->setObjectName(QStringLiteral("EditKey"));
  (new QVBoxLayout(groupKey))->addWidget(editKey_);
  auto* groupValue = new QGroupBox(tr("Wert"), this);
  editValue_ = new QLineEdit(groupValue);
  editValue_->setObjectName(QStringLiteral("EditValue"));
  (new QVBoxLayout(groupValue))->addWidget(editValue_);
  auto* groupType = new QGroupBox(tr("Typ"), this);
  groupType->setObjectName(QStringLiteral("RadioGroupDataType"));
  auto* typeLayout = new QHBoxLayout(groupType);
  // The button index is used directly as the TRegistryDataType in SetData and DataType, so this
  // order is the data type order.
  const char* names[] = {QT_TR_NOOP("String"), QT_TR_NOOP("Integer"), QT_TR_NOOP("Boolean")};
  for (int i = 0; i < 3; ++i) {
    types_[i] = new QRadioButton(tr(names[i]), groupType);
    typeLayout->addWidget(types_[i]);
  }
  auto* buttons = new QDialogButtonBox(this);
  // Kept so that UpdateOk can disable OK while the name is blank.
  btnOk_ = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  btnOk_->setDefault(true);
  buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupPath);
  layout->addWidget(groupKey);
  layout->addWidget(groupValue);
  layout->addWidget(groupType);
  layout->addWidget(buttons);
  resize(380, sizeHint().height());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(editKey_, &QLineEdit::textChanged, this, &TFormRegistryProperties::UpdateOk);
}

void TFormRegistryProperties::SetData(const QString& path, const QString& name, const QString& value,
                                      TRegistryDataType type) {
  labelPath_->setText(path);
  editKey_->setText(name);
  editValue_->setText(value);
  // A type outside 0..2 checks the nearest button, so a value of 5 checks Boolean. The buttons
  // share one parent and are exclusive, so checking one clears the others.
  types_[std::clamp(static_cast<int>(type), 0, 2)]->setChecked(true);
  // setText emits textChanged only when the text differs, so an unchanged name would leave OK in
  // its old state without this call.
  UpdateOk();
  editKey_->setFocus();
}

// A name of only spaces counts as blank, so "  " keeps OK disabled.
void TFormRegistryProperties::UpdateOk() { btnOk_->setEnabled(!editKey_->text().trimmed().isEmpty()); }
QString TFormRegistryProperties::ValueName() const { return editKey_->text(); }
QString TFormRegistryProperties::ValueText() const { return editValue_->text(); }
// Returns the index of the checked button; with none checked it falls back to rdtString.
TRegistryDataType TFormRegistryProperties::DataType() const {
  for (int i = 0; i < 3; ++i)
    if (types_[i]->isChecked()) return static_cast<TRegistryDataType>(i);
  return rdtString;
}

// --- TRegistryDestTree ------------------------------------------------------

TRegistryDestTree::TRegistryDestTree(QWidget* parent) : QTreeWidget(parent) {
  setAcceptDrops(true);
  setDragDropMode(DropOnly);
  setDropIndicatorShown(true);
}

// Needs one of the two registry formats and an item under pos that has a parent, so drops onto
// empty space or onto the two top-level roots are refused.
bool TRegistryDestTree::Accepts(const QMimeData* mime, const QPoint& pos) const {
  if (!mime || !(mime->hasFormat(QString::fromLatin1(kRegistryKeyMime)) ||
                 mime->hasFormat(QString::fromLatin1(kRegistryValuesMime))))
    return false;
  QTreeWidgetItem* item = itemAt(pos);
  return item && item->parent();  // not onto a root
}

// Only the format is checked here; the position is checked on every move, and accepting the enter
// is what lets move events arrive.
void TRegistryDestTree::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && (event->mimeData()->hasFormat(QString::fromLatin1(kRegistryKeyMime)) ||
                            event->mimeData()->hasFormat(QString::fromLatin1(kRegistryValuesMime))))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TRegistryDestTree::dragMoveEvent(QDragMoveEvent* event) {
  if (Accepts(event->mimeData(), event->position().toPoint())) event->acceptProposedAction();
  else event->ignore();
}

void TRegistryDestTree::dropEvent(QDropEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!Accepts(event->mimeData(), pos)) {
    event->ignore();
    return;
  }
  // A copy, so the drag source keeps its key or values.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // itemAt(pos) is not null here because Accepts has just found an item there.
  emit RegistryDropped(itemAt(pos), event->mimeData());
}

void TRegistryDestTree::mousePressEvent(QMouseEvent* event) {
  // Left and right button select the node under the pointer.
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
  QTreeWidget::mousePressEvent(event);
}

// --- TFrameRegistry -----------------------------------------------------------

TFrameRegistry::TFrameRegistry(QWidget* parent) : TFrameBase(parent) {
  // The source group box; its two panels get the browser views only in GetFrameType.
  auto* groupSource = new QGroupBox(tr("Quellschlüssel und Werte:"), BaseClient());
  groupSource->setObjectName(QStringLiteral("GroupBoxSource"));
  splitterTop_ = new QSplitter(Qt::Horizontal, groupSource);
  panelRegistryTree_ = new QWidget(splitterTop_);
  panelRegistryTree_->setObjectName(QStringLiteral("PanelRegistryTree"));
  panelRegistryList_ = new QWidget(splitterTop_);
  panelRegistryList_->setObjectName(QStringLiteral("PanelRegistryList"));
  // No margins, so the browser views added later fill their panels.
  for (QWidget* panel : {panelRegistryTree_, panelRegistryList_}) {
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
  }
  (new QVBoxLayout(groupSource))->addWidget(splitterTop_);

  auto* groupDest = new QGroupBox(tr("Zielschlüssel und Werte:"), BaseClient());
  groupDest->setObjectName(QStringLiteral("GroupBoxRegDest"));
  splitterBottom_ = new QSplitter(Qt::Horizontal, groupDest);
  treeViewDest_ = new TRegistryDestTree(splitterBottom_);
  treeViewDest_->setObjectName(QStringLiteral("TreeViewDest"));
  treeViewDest_->setHeaderHidden(true);
  // Key labels are edited only by clicking an already selected item or by the edit key;
  // ItemRenamed takes the result.
  treeViewDest_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  treeViewDest_->setContextMenuPolicy(Qt::CustomContextMenu);
  listViewDest_ = new QTreeWidget(splitterBottom_);
  listViewDest_->setObjectName(QStringLiteral("ListViewDest"));
  listViewDest_->setColumnCount(3);
  listViewDest_->setHeaderLabels({tr("Name:"), tr("Wert"), tr("Type")});
  listViewDest_->setRootIsDecorated(false);
  listViewDest_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listViewDest_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listViewDest_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewDest_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Names and types as wide as they are, the values the rest.
  listViewDest_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Without a stretching last column, the Type column keeps its content width while the Value
  // column takes the rest.
  listViewDest_->header()->setStretchLastSection(false);
  listViewDest_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  listViewDest_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  (new QVBoxLayout(groupDest))->addWidget(splitterBottom_);

  auto* layout = new QVBoxLayout(BaseClient());
  layout->setContentsMargins(8, 0, 8, 8);
  layout->addWidget(groupSource, 1);
  layout->addWidget(groupDest, 1);

  // The browser tree and the target tree stay equally wide.
  connect(splitterTop_, &QSplitter::splitterMoved, this, [this] { splitterBottom_->setSizes(splitterTop_->sizes()); });
  // The same in the other direction, so moving either splitter sets both.
  connect(splitterBottom_, &QSplitter::splitterMoved, this,
          [this] { splitterTop_->setSizes(splitterBottom_->sizes()); });

  // Target tree menu.
  popupTree_ = new QMenu(this);
  popupTree_->setObjectName(QStringLiteral("PopupMenuDestTreeView"));
  menuRootKeyAdd_ = popupTree_->addMenu(tr("Root key hinzufügen"));
  menuRootKeyAdd_->setObjectName(QStringLiteral("MenuRootKeyAdd"));
  menuKeyAdd_ = popupTree_->addAction(tr("Key hinzufügen"), this, &TFrameRegistry::MenuKeyAddClick);
  menuKeyAdd_->setObjectName(QStringLiteral("MenuKeyAdd"));
  menuKeyAdd_->setShortcut(QKeySequence(Qt::Key_Insert));
  menuDelete_ = popupTree_->addAction(tr("&Löschen"), this, &TFrameRegistry::MenuDeleteClick);
  menuDelete_->setObjectName(QStringLiteral("MenuDelete"));
  menuDelete_->setShortcut(QKeySequence(Qt::Key_Delete));
  for (QAction* a : {menuKeyAdd_, menuDelete_}) {
    // Widget shortcuts fire only while the target tree has focus, so Delete in the value list
    // reaches the list's own delete action instead.
    a->setShortcutContext(Qt::WidgetShortcut);
    treeViewDest_->addAction(a);
  }
  connect(treeViewDest_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Enabled states are computed just before the menu opens; shortcuts bypass this, so each
    // handler checks its own preconditions again.
    UpdateTreeMenu();
    popupTree_->exec(treeViewDest_->viewport()->mapToGlobal(pos));
  });

  // Values list menu.
  popupList_ = new QMenu(this);
  popupList_->setObjectName(QStringLiteral("PopupMenuDestListView"));
  menuListAdd_ = popupList_->addAction(tr("Eintrag hinzufügen"), this, &TFrameRegistry::MenuDestListViewAddClick);
  menuListAdd_->setObjectName(QStringLiteral("MenuDestListViewAdd"));
  menuListDelete_ = popupList_->addAction(tr("Löschen"), this, &TFrameRegistry::MenuDestListViewDeleteClick);
  menuListDelete_->setObjectName(QStringLiteral("MenuDestListViewDelete"));
  menuListDelete_->setShortcut(QKeySequence(Qt::Key_Delete));
  menuListDelete_->setShortcutContext(Qt::WidgetShortcut);
  listViewDest_->addAction(menuListDelete_);
  menuListProperties_ =
      popupList_->addAction(tr("Eigenschaften"), this, &TFrameRegistry::MenuDestListViewPropertiesClick);
  menuListProperties_->setObjectName(QStringLiteral("MenuDestListViewProperties"));
  // Shown as the default entry; a double-click on a row runs the same command.
  popupList_->setDefaultAction(menuListProperties_);
  connect(listViewDest_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateListMenu();
    popupList_->exec(listViewDest_->viewport()->mapToGlobal(pos));
  });
  connect(listViewDest_, &QTreeWidget::itemDoubleClicked, this,
          [this] { Prompt::Guarded(this, [this] { MenuDestListViewPropertiesClick(); }); });

  connect(treeViewDest_, &QTreeWidget::currentItemChanged, this, [this] { ShowKey(); });
  // itemChanged also fires when the code sets texts, icons or flags; ItemRenamed ignores those
  // through building_.
  connect(treeViewDest_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ItemRenamed(item); });
  connect(treeViewDest_, &TRegistryDestTree::RegistryDropped, this,
          [this](QTreeWidgetItem* target, const QMimeData* mime) {
            Prompt::Guarded(this, [&] { ImportDrop(target, mime); });
          });
}

TFrameRegistry::~TFrameRegistry() = default;

// Besides returning the frame type, this fills the root key submenu and creates the two browser
// views, which ReleaseResources deletes.
TFrameType TFrameRegistry::GetFrameType() {
  // "Root key hinzufügen": the seven names sorted, as "< name >".
  std::vector<int> order(kRegRootCount);
  for (int i = 0; i < kRegRootCount; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(),
            [](int a, int b) { return std::string(RootKeyName(a)) < std::string(RootKeyName(b)); });
  for (int index : order) {
    QAction* a = menuRootKeyAdd_->addAction(RegistryIcons::Folder(),
                                            QStringLiteral("< %1 >").arg(QString::fromLatin1(RootKeyName(index))));
    a->setData(index);
    connect(a, &QAction::triggered, this, [this, index] { AddRootKey(index); });
  }
  // Both browser views use the same view, so the list can show the values of the key picked in the
  // tree.
  auto view = BrowserRegistryView();
  browserTree_ = new TRegistryTreeView(panelRegistryTree_, view);
  browserTree_->SetRightClickSelect(true);
  panelRegistryTree_->layout()->addWidget(browserTree_);
  browserList_ = new TRegistryListView(panelRegistryList_, view);
  panelRegistryList_->layout()->addWidget(browserList_);
  connect(browserTree_, &TRegistryTreeView::OnChangeKey, this, &TFrameRegistry::BrowserKeyChanged);
  return ftRegistry;
}

// Pointers are set to null so that BrowserKeyChanged and ImportDrop see the views are gone and
// return early.
void TFrameRegistry::ReleaseResources() {
  delete browserTree_;
  browserTree_ = nullptr;
  delete browserList_;
  browserList_ = nullptr;
}

TFormRegistryProperties* TFrameRegistry::PropertiesDialog() {
  // Created on first use as a child of the frame and reused for every add and edit.
  if (!properties_) properties_ = new TFormRegistryProperties(this);
  return properties_;
}

void TFrameRegistry::BrowserKeyChanged(int root, const QString& path) {
  if (!browserList_) return;
  browserList_->ShowKeyValues(root, path);
  // The status line drops a single trailing backslash, so a path ending in "\" is shown without
  // it.
  DoStatus(browserTree_->CurrentKeyPath().chopped(browserTree_->CurrentKeyPath().endsWith(QLatin1Char('\\')) ? 1 : 0));
}

TRegTargetNode* TFrameRegistry::NodeOf(const QTreeWidgetItem* item) const {
  // The pointer is stored as a quintptr; an item without node data yields 0 and so a null node.
  return item ? reinterpret_cast<TRegTargetNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

TRegTargetNode* TFrameRegistry::SelectedNode() const { return NodeOf(treeViewDest_->currentItem()); }

// Null for a node without an item.
QTreeWidgetItem* TFrameRegistry::ItemOf(const TRegTargetNode* node) const { return items_.value(node, nullptr); }

bool TFrameRegistry::Editing() const { return treeViewDest_->Editing(); }

// Adds the item for node and, recursively, for all its children, registering each in items_. Roots
// are labelled by update type: rutAdd gets the target computer caption, any other the delete
// caption. Only Key nodes can be edited.
QTreeWidgetItem* TFrameRegistry::AddItem(QTreeWidgetItem* parent, TRegTargetNode* node) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeViewDest_);
  if (node->IsRoot())
    item->setText(0, node->updateType == rutAdd ? tr("Zielcomputer") : tr("Einträge löschen"));
  else
    item->setText(0, Q(node->caption));
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  item->setIcon(0, node->IsRoot() ? RegistryIcons::Computer() : RegistryIcons::Folder());
  // Every item takes drops at the item level, but TRegistryDestTree::Accepts still refuses the
  // top-level roots.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  if (node->kind == TRegNodeKind::Key) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  items_.insert(node, item);
  for (auto& child : node->children) AddItem(item, child.get());
  return item;
}

// building_ covers the rebuild so that the itemChanged signals from new items never reach
// ItemRenamed. The add root is added first, so it is top-level item 0.
void TFrameRegistry::BuildTree() {
  building_ = true;
  treeViewDest_->setUpdatesEnabled(false);
  treeViewDest_->clear();
  items_.clear();
  AddItem(nullptr, tree_.AddRoot())->setExpanded(true);
  AddItem(nullptr, tree_.DeleteRoot())->setExpanded(true);
  treeViewDest_->setUpdatesEnabled(true);
  building_ = false;
}

// Removes the item and all its descendants from items_ before they are deleted, so ItemOf never
// returns a deleted item.
void TFrameRegistry::ForgetItems(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) ForgetItems(item->child(i));
  items_.remove(NodeOf(item));
}

void TFrameRegistry::LoadData() {
  // Without a program the tree is rebuilt from an empty entry set.
  TRegistryInis empty;
  tree_.Rebuild(Proggi() ? *Proggi()->RegistryInis() : empty);
  BuildTree();
  // Selects the add root; ShowKey is called explicitly because currentItemChanged does not fire
  // when the current item stays the same.
  treeViewDest_->setCurrentItem(treeViewDest_->topLevelItem(0));
  ShowKey();
}

// Columns: value name, value text, data type name; the icon goes with the name.
void TFrameRegistry::SetRow(QTreeWidgetItem* row, const TRegistryIni& entry) {
  row->setText(0, Q(RegistryValueName(entry.Key())));
  row->setText(1, Q(entry.Value()));
  row->setText(2, DataTypeText(entry.DataType()));
  row->setIcon(0, DataTypeIcon(entry.DataType()));
}

// Rebuilds the value list of the selected node; each row keeps a pointer to its TRegistryIni. The
// list is cleared first, so with no node or no program it stays empty.
void TFrameRegistry::ShowKey() {
  listViewDest_->clear();
  TRegTargetNode* node = SelectedNode();
  if (!node || !Proggi()) return;
  QList<QTreeWidgetItem*> rows;
  for (TRegistryIni* entry : EntriesOfKey(*Proggi()->RegistryInis(), node->updateType, node->Path())) {
    auto* row = new QTreeWidgetItem;
    SetRow(row, *entry);
    row->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    rows.append(row);
  }
  listViewDest_->addTopLevelItems(rows);
}

void TFrameRegistry::UpdateTreeMenu() {
  TRegTargetNode* node = SelectedNode();
  // Root keys can be added only under a root, and each entry is disabled when the root already has
  // a child of that name. Delete is always enabled; MenuDeleteClick checks the selection itself.
  menuRootKeyAdd_->setEnabled(node && node->IsRoot());
  for (QAction* a : menuRootKeyAdd_->actions())
    a->setEnabled(node && node->IsRoot() && !node->FindChild(RootKeyName(a->data().toInt())));
  menuKeyAdd_->setEnabled(node && !node->IsRoot());
  menuDelete_->setEnabled(true);
}

void TFrameRegistry::UpdateListMenu() {
  TRegTargetNode* node = SelectedNode();
  // Delete needs at least one row, Properties exactly one.
  const int selected = static_cast<int>(listViewDest_->selectedItems().size());
  menuListAdd_->setEnabled(node && !node->IsRoot());
  menuListDelete_->setEnabled(selected > 0);
  menuListProperties_->setEnabled(selected == 1);
}

// Repeats the menu's checks: only under a root, and only once per root key name.
void TFrameRegistry::AddRootKey(int rootKeyIndex) {
  TRegTargetNode* root = SelectedNode();
  if (!root || !root->IsRoot() || root->FindChild(RootKeyName(rootKeyIndex))) return;
  TRegTargetNode* node = tree_.AddRootKey(root, rootKeyIndex);
  building_ = true;
  QTreeWidgetItem* item = AddItem(ItemOf(root), node);
  building_ = false;
  // The selected root always has an item, since it was selected through one.
  ItemOf(root)->setExpanded(true);
  treeViewDest_->setCurrentItem(item);
}

// No new key while a label editor is open. The new key gets a generated name and its label editor
// opens at once; the name typed there goes through ItemRenamed.
void TFrameRegistry::MenuKeyAddClick() {
  TRegTargetNode* parent = SelectedNode();
  if (Editing() || !parent || parent->IsRoot()) return;
  TRegTargetNode* node = tree_.AddKey(parent, TRegTargetTree::NewKeyName(parent));
  building_ = true;
  QTreeWidgetItem* item = AddItem(ItemOf(parent), node);
  building_ = false;
  ItemOf(parent)->setExpanded(true);
  treeViewDest_->setCurrentItem(item);
  treeViewDest_->setFocus();
  treeViewDest_->editItem(item, 0);
}

void TFrameRegistry::MenuDeleteClick() {
  TRegTargetNode* node = SelectedNode();
  if (Editing() || !node || !Proggi()) return;
  QTreeWidgetItem* item = ItemOf(node);
  // A key's node is freed by the removal; a root's stays.
  const bool root = node->IsRoot();
  {
    // The batch ends at the closing brace, before the items are changed.
    TChangeBatch batch(Document());
    RemoveRegistryKey(tree_, node, *Proggi()->RegistryInis());
  }
  // The node may be freed by the removal, so it is not used again below.
  node = nullptr;
  building_ = true;
  if (root) {
    // A root's item stays; only its child items are taken, forgotten and deleted.
    for (QTreeWidgetItem* child : item->takeChildren()) {
      ForgetItems(child);
      delete child;
    }
  } else {
    ForgetItems(item);
    delete item;  // the node is gone already
  }
  building_ = false;
  // The list is refreshed because the selected node or its entries may be gone.
  ShowKey();
}

// Ignored while building, for non-Key nodes and when the text is unchanged. Afterwards the label
// is set back from the node, so renaming "A" to "B" shows "B" if accepted and "A" if refused.
void TFrameRegistry::ItemRenamed(QTreeWidgetItem* item) {
  if (building_ || !item) return;
  TRegTargetNode* node = NodeOf(item);
  if (!node || node->kind != TRegNodeKind::Key) return;
  const std::string newName = S(item->text(0));
  if (newName == node->caption) return;
  bool ok = false;
  if (Proggi()) {
    TChangeBatch batch(Document());
    ok = RenameRegistryKey(tree_, node, newName, *Proggi()->RegistryInis());
  }
  building_ = true;
  item->setText(0, Q(node->caption));  // the old caption when refused
  building_ = false;
  if (ok) ShowKey();
}

// Imports into a key of the target tree, never into a root. When both formats are present, the
// value rows win over the key.
void TFrameRegistry::ImportDrop(QTreeWidgetItem* target, const QMimeData* mime) {
  TRegTargetNode* node = NodeOf(target);
  if (!Proggi() || !node || node->IsRoot() || !mime || !browserTree_) return;
  std::vector<TRegImportSource> sources;
  // A key dragged from the tree brings the whole key; rows dragged from the
  // value list bring exactly those values.
  if (mime->hasFormat(QString::fromLatin1(kRegistryValuesMime))) {
    // One source per non-empty line, each flagged as a single value.
    for (const QString& line : QString::fromUtf8(mime->data(QString::fromLatin1(kRegistryValuesMime)))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      sources.push_back({S(line), true});
  } else if (mime->hasFormat(QString::fromLatin1(kRegistryKeyMime))) {
    const QString key = QString::fromUtf8(mime->data(QString::fromLatin1(kRegistryKeyMime)));
    // A blank key path adds no source, and with no sources nothing is imported.
    if (!key.trimmed().isEmpty()) sources.push_back({S(key), false});
  }
  if (sources.empty()) return;
  // Type and path are saved because BuildTree recreates every item; the node is then found again
  // by these instead of being reused.
  const std::string targetPath = node->Path();
  const TRegistryUpdateType type = node->updateType;
  {
    TWaitCursor wait;
    TChangeBatch batch(Document());
    ImportRegistrySources(*browserTree_->View(), sources, tree_, node, *Proggi()->RegistryInis());
  }
  BuildTree();
  if (TRegTargetNode* again = tree_.Find(type, targetPath)) {
    QTreeWidgetItem* item = ItemOf(again);
    // Every ancestor is expanded so that the target key is visible.
    for (QTreeWidgetItem* p = item; p; p = p->parent()) p->setExpanded(true);
    treeViewDest_->setCurrentItem(item);
  }
  ShowKey();
}

// The dialog starts with an empty name and String type, so OK stays disabled until a name is
// typed. The new entry is appended as one row instead of rebuilding the list.
void TFrameRegistry::MenuDestListViewAddClick() {
  TRegTargetNode* node = SelectedNode();
  if (!Proggi() || !node || node->IsRoot()) return;
  TFormRegistryProperties* dialog = PropertiesDialog();
  dialog->SetData(Q(node->Path()), QString(), QString(), rdtString);
  if (Prompt::Exec(dialog) != QDialog::Accepted) return;
  TRegistryIni* entry = AddRegistryValue(*Proggi()->RegistryInis(), *node, S(dialog->ValueName()),
                                         S(dialog->ValueText()), dialog->DataType());
  auto* row = new QTreeWidgetItem(listViewDest_);
  SetRow(row, *entry);
  row->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

// Edits the single selected row; the dialog is filled with the name shown in that row and the
// entry's value and type.
void TFrameRegistry::MenuDestListViewPropertiesClick() {
  TRegTargetNode* node = SelectedNode();
  const QList<QTreeWidgetItem*> selected = listViewDest_->selectedItems();
  if (!Proggi() || !node || selected.size() != 1) return;
  QTreeWidgetItem* row = selected.first();
  auto* entry = reinterpret_cast<TRegistryIni*>(row->data(0, kEntryRole).value<quintptr>());
  if (!entry) return;
  TFormRegistryProperties* dialog = PropertiesDialog();
  dialog->SetData(Q(node->Path()), row->text(0), Q(entry->Value()), entry->DataType());
  if (Prompt::Exec(dialog) != QDialog::Accepted) return;
  EditRegistryValue(*entry, *node, S(dialog->ValueName()), S(dialog->ValueText()), dialog->DataType());
  SetRow(row, *entry);
}

// Values are deleted by the names shown in the selected rows, then the list is rebuilt from the
// remaining entries.
void TFrameRegistry::MenuDestListViewDeleteClick() {
  TRegTargetNode* node = SelectedNode();
  const QList<QTreeWidgetItem*> selected = listViewDest_->selectedItems();
  if (!Proggi() || !node || selected.isEmpty()) return;
  std::vector<std::string> names;
  for (QTreeWidgetItem* row : selected) names.push_back(S(row->text(0)));
  DeleteRegistryValues(*Proggi()->RegistryInis(), *node, names);
  ShowKey();
}
