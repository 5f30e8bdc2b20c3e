/*
 * Declares the preferences dialog. It edits a TAdminConfiguration held by reference and exposes
 * its pages and buttons through accessors.
 */
#pragma once
// "Einstellungen": edits the administration settings. Applying changes
// them in memory; they reach the settings file when the program ends.

#include <QDialog>

class QPushButton;
class QTabWidget;
class TAdminConfiguration;
class TPrefDefaultsPage;
class TPrefGeneralPage;
class TPrefServerPage;
class TSettingsPage;

class TfrmPreferences : public QDialog {
  Q_OBJECT
 public:
  // Only a reference to the settings is kept, so the configuration must outlive the dialog.
  explicit TfrmPreferences(TAdminConfiguration& settings, QWidget* parent = nullptr);

  void Apply();
  QPushButton* BtnApply() const { return btnApply_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QTabWidget* Pages() const { return pages_; }
  TPrefGeneralPage* GeneralPage() const { return general_; }
  TPrefDefaultsPage* DefaultsPage() const { return defaults_; }
  TPrefServerPage* ServerPage() const { return server_; }

 signals:
  // Re-emits the general page's program groups checkbox on each user click.
  void OnProgramGroupsChanged(bool enabled);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void Ok();

  TAdminConfiguration& settings_;
  QTabWidget* pages_;
  TPrefGeneralPage* general_;
  TPrefDefaultsPage* defaults_;
  TPrefServerPage* server_;
  QPushButton* btnHelp_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QPushButton* btnApply_;
};
