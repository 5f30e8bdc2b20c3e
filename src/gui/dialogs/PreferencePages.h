#pragma once
#include <vector>
// The pages of the preferences dialog, each behind the same small
// interface: fill from the settings, write back, report modifications.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TAdminConfiguration;
class TButtonEdit;

class TSettingsPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void Load(const TAdminConfiguration& settings) = 0;
  virtual void Store(TAdminConfiguration& settings) const = 0;

 signals:
  void Modified();
};

// "Allgemein": program groups, output folder, trusted state check.
class TPrefGeneralPage : public TSettingsPage {
  Q_OBJECT
 public:
  explicit TPrefGeneralPage(QWidget* parent = nullptr);
  void Load(const TAdminConfiguration& settings) override;
  void Store(TAdminConfiguration& settings) const override;
  QGroupBox* GroupProgramGroups() const { return groupProgramGroups_; }
  QCheckBox* CbShowProgramGroups() const { return cbShowProgramGroups_; }
  TButtonEdit* DirectoryEditOutput() const { return directoryEditOutput_; }

 signals:
  void ProgramGroupsChanged(bool enabled);

 private:
  QGroupBox* groupProgramGroups_;
  QCheckBox* cbShowProgramGroups_;
  TButtonEdit* directoryEditOutput_;
  QCheckBox* cbCheckTrustState_;
};

// "Vorgabewerte": vendor defaults and the update criterion of new files.
class TPrefDefaultsPage : public TSettingsPage {
  Q_OBJECT
 public:
  explicit TPrefDefaultsPage(QWidget* parent = nullptr);
  void Load(const TAdminConfiguration& settings) override;
  void Store(TAdminConfiguration& settings) const override;
  QComboBox* ComboBoxUpdateCriterion() const { return comboBoxUpdateCriterion_; }
  TButtonEdit* EditHomepage() const { return editHomepage_; }

 private:
  QLineEdit* editCompanyName_;
  TButtonEdit* editHomepage_;
  QComboBox* comboBoxUpdateCriterion_;
};

// "Upload-Server": HTTP administration log-in and FTP access.
class TServerSettings;
class TPrefServerPage : public TSettingsPage {
  Q_OBJECT
 public:
  explicit TPrefServerPage(QWidget* parent = nullptr);
  void Load(const TAdminConfiguration& settings) override;
  void Store(TAdminConfiguration& settings) const override;
  // Enables or disables the FTP user fields by "Anonyme Anmeldung".
  void ApplyAnonymousRule();
  void TestFtp();

  QLineEdit* EditFtpHost() const { return editFtpHost_; }
  QLineEdit* EditFtpPort() const { return editFtpPort_; }
  QLineEdit* EditFtpUsername() const { return editFtpUsername_; }
  QLineEdit* EditFtpPassword() const { return editFtpPassword_; }
  QCheckBox* CbAnonymousFtp() const { return cbAnonymousFtp_; }
  QPushButton* BtnTestFtp() const { return btnTestFtp_; }
  QCheckBox* CheckBoxUseSSL() const { return checkBoxUseSSL_; }
  QLineEdit* EditServerPath() const;
  // Shown while the administration password would travel without TLS.
  QLabel* LabelClearPassword() const { return labelClearPassword_; }
  // S3 object storage ("s3://bucket/prefix" in the host field).
  QLineEdit* EditS3Endpoint() const { return editS3Endpoint_; }
  QComboBox* ComboS3Style() const { return comboS3Style_; }
  QLineEdit* EditS3Region() const { return editS3Region_; }
  QLineEdit* EditS3AccessKeyId() const { return editS3AccessKeyId_; }
  QLineEdit* EditS3SecretKey() const { return editS3SecretKey_; }
  QLineEdit* EditS3CaFile() const { return editS3CaFile_; }
  QSpinBox* SpinUploadConnections() const { return spinUploadConnections_; }

 private:
  void FtpFieldChanged();
  void UpdateClearPasswordHint();

  TButtonEdit* editServerPath_;
  QLineEdit* editAdminUsername_;
  QLineEdit* editAdminPassword_;
  QCheckBox* checkBoxUseSSL_;
  QLabel* labelClearPassword_;
  // FTPS, SFTP and proxy settings, in the order of SecureFields().
  std::vector<QLineEdit*> secureEdits_;
  void StoreSecure(TServerSettings& s) const;
  QLineEdit* editFtpHost_;
  QLineEdit* editFtpPort_;
  QLineEdit* editFtpUsername_;
  QLineEdit* editFtpPassword_;
  QCheckBox* cbAnonymousFtp_;
  QCheckBox* cbPassiveMode_;
  QPushButton* btnTestFtp_;
  QLineEdit* editS3Endpoint_;
  QComboBox* comboS3Style_;
  QLineEdit* editS3Region_;
  QLineEdit* editS3AccessKeyId_;
  QLineEdit* editS3SecretKey_;
  QLineEdit* editS3CaFile_;
  QSpinBox* spinUploadConnections_;
};
