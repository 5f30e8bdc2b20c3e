#pragma once
// "Lokalisierung": edits one text per language. The caller fills
// SupportedLanguages (language or locale ids) and LangStrings ("id=text"
// lines), shows the dialog and on OK takes LangStrings back.

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TIntegerList;
class TStrings;

class TfrmLangDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLangDlg(QWidget* parent = nullptr);
  ~TfrmLangDlg() override;
  TIntegerList* SupportedLanguages() const { return supported_.get(); }
  TStrings* LangStrings() const { return langStrings_.get(); }
  QTreeWidget* ListViewLang() const { return listViewLang_; }
  QLineEdit* EditText() const { return editText_; }
  // Takes the texts of the rows back into LangStrings and closes with OK.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillRows();
  void SelectionChanged();
  void TextEdited(const QString& text);

  std::unique_ptr<TIntegerList> supported_;
  std::unique_ptr<TStrings> langStrings_;
  QTreeWidget* listViewLang_;
  QLabel* labelText_;
  QLineEdit* editText_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
  bool filled_ = false;
};
