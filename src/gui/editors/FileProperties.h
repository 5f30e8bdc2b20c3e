#pragma once
// The file properties dialog (settings of one or more file entries) and
// the folder properties dialog (where a target folder lies on this
// computer). The rules of both live in the core file operations.

#include <QDialog>
#include <vector>

#include "edit/FileOperations.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFile;
class TProgram;

class TFormFileProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TFormFileProperties(QWidget* parent = nullptr);
  // Loads the entries, shows the dialog and applies on OK.
  bool Execute(const std::vector<TFile*>& files, const std::string& folderPath);
  void Load(const std::vector<TFile*>& files, const std::string& folderPath);
  QComboBox* ComboBoxUpdateCriterion() const { return comboBoxUpdateCriterion_; }
  QLineEdit* FilenameEdit() const { return filenameEdit_; }
  QPushButton* BrowseButton() const { return browse_; }
  QCheckBox* CheckBoxForcePrgRestart() const { return checkBoxForcePrgRestart_; }
  QCheckBox* CheckBoxForceReboot() const { return checkBoxForceReboot_; }
  QCheckBox* CbStartup() const { return cbStartup_; }
  QCheckBox* CheckBoxOleSelfRegister() const { return checkBoxOleSelfRegister_; }
  void accept() override;  // ButtonOkClick

 private:
  std::vector<TFile*> files_;
  std::string folderPath_;
  TFileProperties values_;
  QComboBox* comboBoxUpdateCriterion_;
  QLineEdit* filenameEdit_;
  QPushButton* browse_;
  QCheckBox* checkBoxForcePrgRestart_;
  QCheckBox* checkBoxForceReboot_;
  QCheckBox* cbStartup_;
  QCheckBox* checkBoxOleSelfRegister_;
};

class TFormFolderProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TFormFolderProperties(QWidget* parent = nullptr);
  void SetProgram(TProgram* program) { program_ = program; }
  void SetSubPath(const QString& subPath) { subPath_ = subPath; }
  // Refreshes the whole dialog; set the program and sub path first.
  void SetAbstractDir(TAbstractDir dir);
  TAbstractDir AbstractDir() const { return dir_; }
  // The full location ("" when unknown) and the shown text.
  const QString& Location() const { return location_; }
  QLabel* LabelThisComputer() const { return labelThisComputer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowLocation();
  TProgram* program_ = nullptr;
  QString subPath_;
  TAbstractDir dir_ = adControls;
  QString location_;
  QLabel* image1_;
  QLabel* labelThisComputer_;
};

bool ExecuteFileProperties(QWidget* parent, const std::vector<TFile*>& files, const std::string& folderPath);
void ShowFolderProperties(QWidget* parent, TProgram* program, TAbstractDir dir, const QString& subPath);
