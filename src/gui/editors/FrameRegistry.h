#pragma once
// The registry values page: a browser of the local registry above the
// program's target keys and their values. Every command writes to the
// model at once (RegistryEntries does the work).

#include <QDialog>
#include <QHash>
#include <QTreeWidget>
#include <memory>

#include "edit/RegistryEntries.h"
#include "shell/FrameBase.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class TRegistryListView;
class TRegistryTreeView;

// "Eigenschaften": key path, value name, value and data type.
class TFormRegistryProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TFormRegistryProperties(QWidget* parent = nullptr);
  void SetData(const QString& path, const QString& name, const QString& value, TRegistryDataType type);
  QString ValueName() const;
  QString ValueText() const;
  TRegistryDataType DataType() const;
  QLineEdit* EditKey() const { return editKey_; }
  QLineEdit* EditValue() const { return editValue_; }
  QPushButton* ButtonOk() const { return btnOk_; }

 private:
  void UpdateOk();
  QLabel* labelPath_;
  QLineEdit* editKey_;
  QLineEdit* editValue_;
  QRadioButton* types_[3];
  QPushButton* btnOk_;
};

// The target tree; accepts drops from the browser on nodes that are not roots.
class TRegistryDestTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TRegistryDestTree(QWidget* parent = nullptr);
  bool Editing() const { return state() == EditingState; }

 signals:
  void RegistryDropped(QTreeWidgetItem* target, const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool Accepts(const QMimeData* data, const QPoint& pos) const;
};

class TFrameRegistry : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameRegistry(QWidget* parent = nullptr);
  ~TFrameRegistry() override;
  TFrameType GetFrameType() override;
  void ReleaseResources() override;
  void LoadData() override;
  void StoreData() override {}

  TRegistryTreeView* BrowserTree() const { return browserTree_; }
  TRegistryListView* BrowserList() const { return browserList_; }
  TRegistryDestTree* TreeViewDest() const { return treeViewDest_; }
  QTreeWidget* ListViewDest() const { return listViewDest_; }
  QMenu* PopupMenuDestTreeView() const { return popupTree_; }
  QMenu* PopupMenuDestListView() const { return popupList_; }
  QMenu* MenuRootKeyAdd() const { return menuRootKeyAdd_; }
  TFormRegistryProperties* PropertiesDialog();
  const TRegTargetTree& TargetTree() const { return tree_; }
  // The item of a target node (tests, selection).
  QTreeWidgetItem* ItemOf(const TRegTargetNode* node) const;

  // Commands (also reached through the menus).
  void AddRootKey(int rootKeyIndex);
  void MenuKeyAddClick();
  void MenuDeleteClick();
  void MenuDestListViewAddClick();
  void MenuDestListViewDeleteClick();
  void MenuDestListViewPropertiesClick();
  // Imports what the browser's drag data names under the target item.
  void ImportDrop(QTreeWidgetItem* target, const QMimeData* data);

 private:
  TRegTargetNode* NodeOf(const QTreeWidgetItem* item) const;
  TRegTargetNode* SelectedNode() const;
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, TRegTargetNode* node);
  void BuildTree();
  void ForgetItems(QTreeWidgetItem* item);
  void ShowKey();  // TreeViewDestChange
  void SetRow(QTreeWidgetItem* row, const TRegistryIni& entry);
  void BrowserKeyChanged(int root, const QString& path);
  void ItemRenamed(QTreeWidgetItem* item);
  void UpdateTreeMenu();
  void UpdateListMenu();
  bool Editing() const;

  QSplitter* splitterTop_;
  QSplitter* splitterBottom_;
  TRegistryTreeView* browserTree_ = nullptr;
  TRegistryListView* browserList_ = nullptr;
  QWidget* panelRegistryTree_;
  QWidget* panelRegistryList_;
  TRegistryDestTree* treeViewDest_;
  QTreeWidget* listViewDest_;
  QMenu* popupTree_;
  QMenu* menuRootKeyAdd_;
  QAction* menuKeyAdd_;
  QAction* menuDelete_;
  QMenu* popupList_;
  QAction* menuListAdd_;
  QAction* menuListDelete_;
  QAction* menuListProperties_;
  TFormRegistryProperties* properties_ = nullptr;
  TRegTargetTree tree_;
  QHash<const TRegTargetNode*, QTreeWidgetItem*> items_;
  bool building_ = false;
};
