#pragma once
// "Herstellerinformationen": edits the vendor profile ("Vendor.xml" next
// to the program) and writes the vendor file the vendor ships.

#include <QDialog>
#include <QImage>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TAdminConfiguration;
class TButtonEdit;
class TStrings;
class TVendor;

class TfrmCompanySettings : public QDialog {
  Q_OBJECT
 public:
  // The vendor starts with the vendor defaults and the stored profile.
  explicit TfrmCompanySettings(TAdminConfiguration& settings, QWidget* parent = nullptr);
  ~TfrmCompanySettings() override;

  TVendor* Vendor() const { return vendor_.get(); }
  // Asks for the file and writes the vendor file; returns the file
  // written, empty when the user cancelled.
  QString CreateVendorFile();
  // The dialog's vendor as the plain document (root "Vendor") or in the
  // vendor file form.
  std::string WriteVendorData(bool vendorFileForm);
  bool SameVendorData(const TVendor& other) const;

  void Apply();
  // Loads a picture file as the logo (top-left 120 by 60 pixels); false
  // when the file is no picture (the logo then stays as it was).
  bool LoadLogo(const QString& fileName);
  const QImage& LogoImage() const { return logo_; }

  // The vendor ID's pop-up commands.
  void CopyId();
  void PasteId();
  void NewId();

  QLineEdit* EditCompanyName() const { return editCompanyName_; }
  QLineEdit* EditUniqueID() const { return editUniqueID_; }
  TButtonEdit* EditDescription() const { return editDescription_; }
  TButtonEdit* EditHomepage() const { return editHomepage_; }
  TButtonEdit* EditSupportUrl() const { return editSupportUrl_; }
  TButtonEdit* EditSupportEmail() const { return editSupportEmail_; }
  TButtonEdit* EditContactPerson() const { return editContactPerson_; }
  QPushButton* BtnApply() const { return btnApply_; }
  QPushButton* BtnClose() const { return btnClose_; }
  QPushButton* BtnCreateVendorFile() const { return btnCreateVendorFile_; }

 signals:
  void OnVendorInfoChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FormShow();
  void SomethingChanged();
  void SelectLogo();
  void EditLocalised(TStrings* list);
  void ShowLogo();
  void Ok();

  TAdminConfiguration& settings_;
  std::unique_ptr<TVendor> vendor_;
  QImage logo_;
  bool loading_ = false;
  bool shown_ = false;

  QLineEdit* editCompanyName_;
  QLineEdit* editUniqueID_;
  TButtonEdit* editDescription_;
  TButtonEdit* editHomepage_;
  QLabel* imageLogo_;
  QPushButton* btnSelectLogo_;
  TButtonEdit* editSupportUrl_;
  TButtonEdit* editSupportEmail_;
  TButtonEdit* editContactPerson_;
  QMenu* popupMenuID_;
  QAction* menPaste_;
  QPushButton* btnHelp_;
  QPushButton* btnCreateVendorFile_;
  QPushButton* btnClose_;
  QPushButton* btnCancel_;
  QPushButton* btnApply_;
};
