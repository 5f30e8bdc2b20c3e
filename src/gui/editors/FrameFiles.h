#pragma once
// The files page: a local file browser as drag source ("Quelldateien:")
// and the program's target folders with the files of the selected folder
// ("Zieldateien:"). Every command changes the model at once through the
// core file operations; the widgets only present the target tree.

#include <QTreeWidget>
#include <string>
#include <vector>

#include "edit/TargetTree.h"
#include "EditorIcons.h"
#include "FilesDropTargets.h"
#include "shell/FrameBase.h"

class QAction;
class QFileSystemModel;
class QGroupBox;
class QMenu;
class QMimeData;
class QSplitter;
class QTreeView;
class TFile;
class TFileAdder;

class TFrameFiles : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameFiles(QWidget* parent = nullptr);
  TFrameType GetFrameType() override;
  void LoadData() override;
  // Every command writes at once; only an open label edit is pending.
  void StoreData() override;

  // For tests and the main window.
  TDestTreeWidget* TreeViewDest() const { return treeViewDest_; }
  TDestListWidget* ListViewDest() const { return listViewDest_; }
  QTreeView* TreeViewSource() const { return treeViewSource_; }
  QTreeView* ListViewSource() const { return listViewSource_; }
  QMenu* PopupMenuDestTreeView() const { return popupTree_; }
  QMenu* PopupMenuDestListView() const { return popupList_; }
  QMenu* MenuGroupAdd() const { return menuGroupAdd_; }
  QAction* MenuDirAdd() const { return menuDirAdd_; }
  QAction* MenuDelete() const { return menuDelete_; }
  QAction* MenuRename() const { return menuRename_; }
  QAction* MenuPaste() const { return menuPaste_; }
  QAction* MenuFolderProperties() const { return menuFolderProperties_; }
  QAction* MenuListPaste() const { return menuListPaste_; }
  QAction* MenuListDelete() const { return menuListDelete_; }
  QAction* MenuListProperties() const { return menuListProperties_; }
  const TTargetTree& Tree() const { return tree_; }
  TTargetNode* SelectedNode() const;
  // The tree item of a node (nullptr when it is not shown).
  QTreeWidgetItem* ItemOf(const TTargetNode* node) const;
  void SelectNode(TTargetNode* node);
  // Adds local paths (folders end with a separator) into a node. A long
  // add shows its progress with a cancel button and keeps the event loop
  // running; it returns when the add is over (cancelled: nothing changed).
  void AddPaths(const QStringList& paths, TTargetNode* node);
  // Refreshes the enabling of both menus from the selection and clipboard.
  void UpdateActions();
  // The commands of the menus.
  void MenuDirAddClick();
  void MenuDeleteClick();
  void MenuPasteClick();
  void MenuFolderPropertiesClick();
  void MenuDestListViewDeleteClick();
  void MenuDestListViewPropertiesClick();
  void AddAbstractDirClick(TAbstractDir dir);

 private:
  enum class TAddResult { Done, Cancelled, Failed };
  TAddResult RunAdd(TFileAdder& adder, std::vector<std::string> paths, TTargetNode* node);
  void RenderTree(TTargetNode* select);
  void AddItems(QTreeWidgetItem* parent, TTargetNode* node, const QSet<QString>& expanded);
  void FillList();
  std::vector<TFile*> SelectedFiles() const;
  void TreeDropped(QTreeWidgetItem* item, const QMimeData* data);
  void ListDropped(const QMimeData* data);
  void ItemRenamed(QTreeWidgetItem* item);
  void BuildGroupAddMenu();
  void SourceFolderChanged();
  void SplitterMoved(QSplitter* moved);
  void SpreadSplitters();
  void FitSourceNameColumn();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QStringList LocalPaths(const QMimeData* data) const;
  QString ResolvedLocal(const std::string& local) const;

  TTargetTree tree_;
  bool rendering_ = false;
  bool editing_ = false;
  bool adding_ = false;
  QGroupBox* groupBoxSource_;
  QGroupBox* groupBoxDest_;
  QSplitter* splitterTop_;
  QSplitter* splitterBottom_;
  QFileSystemModel* sourceDirs_;
  QFileSystemModel* sourceFiles_;
  QTreeView* treeViewSource_;
  QTreeView* listViewSource_;
  TDestTreeWidget* treeViewDest_;
  TDestListWidget* listViewDest_;
  QMenu* popupTree_;
  QMenu* popupList_;
  QMenu* menuGroupAdd_;
  QAction* menuDirAdd_;
  QAction* menuDelete_;
  QAction* menuRename_;
  QAction* menuPaste_;
  QAction* menuFolderProperties_;
  QAction* menuListPaste_;
  QAction* menuListDelete_;
  QAction* menuListProperties_;
  std::vector<std::pair<TAbstractDir, QAction*>> groupAddActions_;
};

