#pragma once
// Page "Server Einstellungen": the three update addresses of the current
// program and how its update client logs in to an FTP server, with an FTP
// connection test.

#include "shell/FrameBase.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TButtonEdit;

class TFrameServerSettings : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameServerSettings(QWidget* parent = nullptr);

  TFrameType GetFrameType() override { return ftServerSettings; }
  void LoadData() override;
  void StoreData() override;

  TButtonEdit* EditServerUrl(int n) const { return editServerUrl_[n]; }
  QRadioButton* RbLogonAnonymus() const { return rbLogonAnonymus_; }
  QRadioButton* RbPrgUsername() const { return rbPrgUsername_; }
  QRadioButton* RbFixedAccount() const { return rbFixedAccount_; }
  QLineEdit* EditUsername() const { return editUsername_; }
  QLineEdit* EditPassword() const { return editPassword_; }
  QCheckBox* CbPassiveMode() const { return cbPassiveMode_; }
  QPushButton* BtnTest() const { return btnTest_; }
  // Where the certificate, host key, key file and proxy of an FTP address
  // are set (shown for FTP addresses).
  QLabel* LabelSecureSettings() const { return labelSecureSettings_; }

  // The enabling rules by the first address, then Changed.
  void EditServerUrlChange();
  void EditServerUrlButtonClick(int n);
  // Tests the FTP log-in, or for "s3://" the object storage with the
  // program settings, at the given address.
  void TestConnection(const QString& address);

 private:
  void rbLogonAnonymusClick();
  void rbPrgUsernameClick();
  void rbFixedAccountClick();
  void SetUserFields(bool on);
  void SetFtpAreaOff();

  TButtonEdit* editServerUrl_[3];
  QGroupBox* groupBoxFtp_;
  QRadioButton* rbLogonAnonymus_;
  QRadioButton* rbPrgUsername_;
  QRadioButton* rbFixedAccount_;
  QLabel* labelFtpUser_;
  QLabel* labelFtpPass_;
  QLineEdit* editUsername_;
  QLineEdit* editPassword_;
  QCheckBox* cbPassiveMode_;
  QPushButton* btnTest_;
  QLabel* labelSecureSettings_;
};
