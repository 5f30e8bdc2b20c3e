/*
 * Declares the project data settings page as a TFrameBase with its frame type, load and store
 * overrides, a set of pop-up menu commands and read-only accessors that hand out the page's
 * controls. The frame keeps two TStrings lists, for descriptions and support addresses, which
 * EditLocalised receives by reference to the owning pointer. OnProgramNameChanged is the only
 * signal the page declares.
 */
#pragma once
// Page "Projektdaten": name, product code, description, support address,
// version information and base path source of the current program.

#include <memory>

#include "shell/FrameBase.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class TButtonEdit;
class TStrings;

class TFramePrjCommon : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFramePrjCommon(QWidget* parent = nullptr);
  ~TFramePrjCommon() override;

  TFrameType GetFrameType() override;
  void LoadData() override;
  void StoreData() override;

  // Commands of the pop-up menus (public for the shell's tests).
  void CopyProductCode();
  void PasteProductCode();
  void ImportProductCode();
  void NewProductCode();
  void ShowLocalPath();
  void EditDescriptions();
  void EditSupportUrls();

  QLineEdit* EditProjectName() const { return editProjectName_; }
  QLineEdit* EditProductCode() const { return editProductCode_; }
  TButtonEdit* EditDefaultDescription() const { return editDefaultDescription_; }
  TButtonEdit* ComboEditSupportURL() const { return comboEditSupportURL_; }
  QCheckBox* CheckBoxShowVersion() const { return checkBoxShowVersion_; }
  QCheckBox* CheckBoxAutoBuild() const { return checkBoxAutoBuild_; }
  // No range check: part indexes the four-element spinVersion_ array, so only 0 to 3 are valid.
  QSpinBox* SpinVersion(int part) const { return spinVersion_[part]; }
  QComboBox* ComboBoxPathType() const { return comboBoxPathType_; }
  TButtonEdit* ComboEditPathValue() const { return comboEditPathValue_; }
  QAction* ShowLocalPathAction() const { return menShowLocalPath_; }
  // Enables "Lokalen Pfad anzeigen" as the menu does when it opens.
  void UpdatePathMenu();

 signals:
  void OnProgramNameChanged();

 private:
  void BuildControls();
  void ProjectNameChanged();
  void ProductCodeChanged();
  void ShowVersionClicked();
  void ApplyVersionEnabling();
  void PathTypeChanged();
  void UpdateBasePathHint();
  void EditLocalised(std::unique_ptr<TStrings>& list);

  QLineEdit* editProjectName_;
  QLineEdit* editProductCode_;
  QLabel* labelIDdesc_;
  TButtonEdit* editDefaultDescription_;
  TButtonEdit* comboEditSupportURL_;
  QCheckBox* checkBoxLatestNorvexUpdate_;
  QCheckBox* checkBoxShowVersion_;
  QSpinBox* spinVersion_[4];
  QCheckBox* checkBoxAutoBuild_;
  QComboBox* comboBoxPathType_;
  TButtonEdit* comboEditPathValue_;
  QMenu* popupMenuID_;
  QMenu* popupMenuPath_;
  QAction* menShowLocalPath_;
  // Unlike the raw control pointers above, these two lists are owned by the frame through
  // unique_ptr.
  std::unique_ptr<TStrings> descriptions_;
  std::unique_ptr<TStrings> supportUrls_;
};
