#pragma once
// The groups page: the program's files and registry values as drag sources
// above, the group tree with the details of the selected group below.
// Memberships and groups change through the core group operations.

#include <QTreeWidget>

#include "edit/GroupTree.h"
#include "edit/TargetTree.h"
#include "shell/FrameBase.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QMimeData;

// The group tree: takes drops from the files and registry trees of the page.
class THierarchyTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
  static const char* MemberFormat();
 signals:
  void Dropped(QTreeWidgetItem* target, const QByteArray& sourceId);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// The two source trees: drags carry only a marker; the selection is read
// from the source tree when the drop arrives.
class TMemberSourceTree : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  void startDrag(Qt::DropActions supported) override;
};

class TFrameHierarchy : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameHierarchy(QWidget* parent = nullptr);
  TFrameType GetFrameType() override;
  void LoadData() override;
  // Every command writes at once; only an open label edit is pending.
  void StoreData() override;
  void DoStatus(const QString& text) override;

  QTreeWidget* TreeViewFiles() const { return treeViewFiles_; }
  QTreeWidget* TreeViewRegistry() const { return treeViewRegistry_; }
  THierarchyTreeWidget* TreeViewHierarchy() const { return treeViewHierarchy_; }
  QComboBox* ComboBoxFilter() const { return comboBoxFilter_; }
  QLineEdit* EditGroupName() const { return editGroupName_; }
  QPlainTextEdit* MemoGroupDescription() const { return memoGroupDescription_; }
  QComboBox* ComboBoxGroupType() const { return comboBoxGroupType_; }
  QToolButton* ButtonLangName() const { return buttonLangName_; }
  QToolButton* ButtonLangDescription() const { return buttonLangDescription_; }
  QTabWidget* PageControl() const { return pageControl_; }
  QAction* ActionGroupAdd() const { return actionGroupAdd_; }
  QAction* ActionCommonDelete() const { return actionCommonDelete_; }
  // True while the trees are built and the details filled.
  bool Updating() const { return updating_; }

  void ActionGroupAddExecute();
  void ActionCommonDeleteExecute();
  // Assigns the selection of the source tree named by sourceId (the drag
  // data) to the group of a target item.
  void DropOn(QTreeWidgetItem* target, const QByteArray& sourceId);
  QTreeWidgetItem* ItemOfGroup(int32_t number) const;

 private:
  void BuildFilesTree();
  void AddFileLeaves(QTreeWidgetItem* parent);
  void BuildRegistryTree();
  void BuildGroupTree(int32_t selectGroup);
  void AddGroupItems(QTreeWidgetItem* parent, const TGroupNode* node);
  void SelectionChanged();
  void FillDetails();
  void ItemEdited(QTreeWidgetItem* item);
  void NameChanged(const QString& text);
  void DescriptionChanged();
  void GroupTypeChanged(int index);
  void EditLocalised(bool names);
  THierarchy* SelectedGroup() const;

  bool updating_ = false;
  TTargetTree filesTree_;
  TRegistryTree registryTree_;
  TGroupTree groupTree_;
  QTabWidget* pageControl_;
  QComboBox* comboBoxFilter_;
  TMemberSourceTree* treeViewFiles_;
  TMemberSourceTree* treeViewRegistry_;
  THierarchyTreeWidget* treeViewHierarchy_;
  QWidget* panelGroupDetails_;
  QLineEdit* editGroupName_;
  QToolButton* buttonLangName_;
  QPlainTextEdit* memoGroupDescription_;
  QToolButton* buttonLangDescription_;
  QComboBox* comboBoxGroupType_;
  QAction* actionGroupAdd_;
  QAction* actionCommonDelete_;
};

namespace EditorIcons {
QIcon GroupType(TGroupType type);
QIcon Program();
QIcon RegistryValue();
}  // namespace EditorIcons
