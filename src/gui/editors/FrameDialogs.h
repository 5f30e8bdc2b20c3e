#pragma once
// The dialogs page: What's new, EULA and final notes, one panel each with
// an on/off box and a table of one row per language. Edits stay in the
// tables until the page is applied (StoreData, also before every save).

#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "CustomTreeView.h"
#include "edit/DialogRows.h"
#include "shell/FrameBase.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QVBoxLayout;

enum TTreeMode { tmWhatsNew, tmEula, tmFinalNotes };

// Column kinds: what a column shows, whatever its position.
enum TDialogColumn { dcLanguage = 0, dcFile = 1, dcTitle = 2, dcDescription = 3 };

class TDialogsTreeView : public TCustomTreeView {
  Q_OBJECT
 public:
  explicit TDialogsTreeView(QWidget* parent = nullptr);
  TTreeMode TreeMode() const { return treeMode_; }
  void SetTreeMode(TTreeMode mode) { treeMode_ = mode; }
  TProgram* Proggi() const { return program_; }
  void SetProggi(TProgram* program) { program_ = program; }
  bool PopupEdit() const { return popupEdit_; }
  void SetPopupEdit(bool on) { popupEdit_ = on; }

  // Fills the rows from the program (FillDialogRows) and clears Modified.
  void Fill();
  std::vector<TDialogRow>& Rows() { return rows_; }
  // The row behind a model index.
  TDialogRow* RowAt(const QModelIndex& index);
  // Writes a row's texts into its cells.
  void UpdateCells(int modelRow);
  // Clears the file of the focused row ("&Löschen").
  void ClearFocusedFile();
  // Starts editing the focused cell.
  void EditFocused();
  // The file dialog of the file column for a row.
  bool ChooseFile(const QModelIndex& index);
  bool Editing() const { return state() == EditingState; }
  void EndEdit();

 signals:
  void ContextMenuRequested(const QPoint& globalPos);

 protected:
  void CreateColumns() override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TTreeMode treeMode_ = tmWhatsNew;
  TProgram* program_ = nullptr;
  bool popupEdit_ = false;
  std::vector<TDialogRow> rows_;
};

// The editors of the dialogs table: text editor for title and description,
// button editor for the file.
class TDialogsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TDialogsDelegate(TDialogsTreeView* tree);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  TDialogsTreeView* tree_;
};

class TFrameDialogDetails : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameDialogDetails(QWidget* parent = nullptr);
  TDialogType DialogType() const { return dialogType_; }
  void SetDialogType(TDialogType type) { dialogType_ = type; }
  TProgram* Proggi() const { return program_; }
  void SetProggi(TProgram* program) { program_ = program; }
  // Builds or keeps the table and sets captions and the box.
  bool DoInitialize();
  // Writes the box and (when modified) the table into the program the
  // table was built for; a text file that is missing is reported, and the
  // stored dialog of its row stays.
  bool DoApply();
  // The project was replaced: the table and its program are dropped.
  void ForgetProgram();
  // Relative text files are taken from the project file's folder.
  void SetProjectFileSource(std::function<QString()> source) { projectFileName_ = std::move(source); }

  TDialogsTreeView* Tree() const { return tree_; }
  QCheckBox* CheckBoxAktiv() const { return checkBoxAktiv_; }
  QGroupBox* GroupBox() const { return groupBox_; }
  QLabel* LabelDescription() const { return labelDescription_; }
  QMenu* PopupMenuContext() const { return popupMenuContext_; }
  void SetLoading(bool loading) { loading_ = loading; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The table's least height: its header and rows.
  void FitTableRows();

 private:
  void CheckBoxAktivClick();
  void ApplyCheckBox();
  void TreeModified();
  void FireProgramModified();

  TDialogType dialogType_ = dtWhatsNew;
  TProgram* program_ = nullptr;
  // The program the table and the box were filled from.
  TProgram* boundProgram_ = nullptr;
  std::string uniqueId_;
  std::function<QString()> projectFileName_;
  QGroupBox* groupBox_;
  QCheckBox* checkBoxAktiv_;
  QLabel* labelDescription_;
  QVBoxLayout* treeLayout_;
  TDialogsTreeView* tree_ = nullptr;
  QMenu* popupMenuContext_;
  bool loading_ = false;
  bool checkPending_ = false;
};

class TFrameDialogs2 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameDialogs2(QWidget* parent = nullptr);
  TFrameType GetFrameType() override { return ftDialogs; }
  void LoadData() override;
  void StoreData() override;
  void ProjectReplaced() override;

  TFrameDialogDetails* FrameWhatsNew() const { return panels_[0]; }
  TFrameDialogDetails* FrameEula() const { return panels_[1]; }
  TFrameDialogDetails* FrameFinalNotes() const { return panels_[2]; }

 signals:
  void OnSelectLanguages();

 private:
  TFrameDialogDetails* panels_[3];
};
