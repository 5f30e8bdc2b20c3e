#pragma once
// "Daten von Software-Installation importieren": fills the base path of a
// program from one source (App Paths, installed products, a registry key,
// an ini file entry or an environment variable). The caller sets PathMode
// first, then the values, shows the dialog and reads the values back on OK.

#include <QDialog>
#include <vector>

#include "edit/BasePathImport.h"
#include "model/NorvexUpdTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTreeWidget;
class TButtonEdit;
class TRegistryListView;
class TRegistryTreeView;

class TfrmImportBasePath : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImportBasePath(QWidget* parent = nullptr);

  TBasePathType PathMode() const { return pathMode_; }
  void SetPathMode(TBasePathType mode);
  QString PathValue() const { return pathValue_; }
  void SetPathValue(const QString& value);
  QString IniFileName() const { return iniFileName_; }
  void SetIniFileName(const QString& value) { iniFileName_ = value; }
  QString IniFileSection() const { return iniFileSection_; }
  void SetIniFileSection(const QString& value) { iniFileSection_ = value; }
  QString IniFileValue() const { return iniFileValue_; }
  void SetIniFileValue(const QString& value) { iniFileValue_ = value; }

  // The OK action without closing; throws EShellError when the ini page has
  // no section and entry selected.
  void btnOKClick();

  QStackedWidget* Pages() const { return pages_; }
  QLineEdit* EditAppName() const { return editAppName_; }
  QListWidget* ListBoxAppPaths() const { return listBoxAppPaths_; }
  QComboBox* ComboBoxInstalledSoftware() const { return comboBoxInstalledSoftware_; }
  QTreeWidget* ListViewComponents() const { return listViewComponents_; }
  QLabel* LabelMsiError() const { return labelMsiError_; }
  QLineEdit* EditRegKey() const { return editRegKey_; }
  TRegistryTreeView* RegistryTree() const { return registryTree_; }
  TRegistryListView* RegistryList() const { return registryList_; }
  TButtonEdit* FilenameEditIni() const { return filenameEditIni_; }
  QListWidget* ListBoxIniSection() const { return listBoxIniSection_; }
  QListWidget* ListBoxIniValue() const { return listBoxIniValue_; }
  QListWidget* ListBoxEnv() const { return listBoxEnv_; }
  // Runs the first activation now (tests; otherwise on the first showing).
  void Activate();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AppNameEdited(const QString& text);
  void ProductChosen(int index);
  void RegistryKeyChanged(int root, const QString& path);
  void RegistryValueChosen();
  void IniFileChanged();
  void IniSectionClicked();
  void ChooseIniFile();
  void SelectText(QListWidget* list, const QString& text);
  void Accept();

  TBasePathType pathMode_ = ptExeName;
  QString pathValue_, iniFileName_, iniFileSection_, iniFileValue_;
  bool activated_ = false;
  std::vector<TInstalledProduct> products_;

  QStackedWidget* pages_;
  QLineEdit* editAppName_;
  QListWidget* listBoxAppPaths_;
  QComboBox* comboBoxInstalledSoftware_;
  QTreeWidget* listViewComponents_;
  QLabel* labelMsiError_;
  QLineEdit* editRegKey_;
  TRegistryTreeView* registryTree_;
  TRegistryListView* registryList_;
  TButtonEdit* filenameEditIni_;
  QListWidget* listBoxIniSection_;
  QListWidget* listBoxIniValue_;
  QListWidget* listBoxEnv_;
};
