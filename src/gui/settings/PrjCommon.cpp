/*
 * Edits the project's general settings: name, product code, localised description and support URL,
 * version numbers, and the source and value of the application's base path on the target machine.
 * GetFrameType must run before LoadData. It fills the path-source combo and creates the two string
 * lists that LoadData fills with the program's localised texts and StoreData copies back. Edits
 * call Changed at once, and StoreData copies every field into the program. The product-code and
 * path menus and the field buttons open dialogs, and their handlers run inside Prompt::Guarded.
 */
#include "PrjCommon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/ButtonEdit.h"
#include "dialogs/ImportBasePath.h"
#include "dialogs/LangDlg.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "model/NorvexUpdScript.h"
#include "system/MsiHelper.h"
#include "system/SysUtils.h"

namespace {

// Pairs a combo caption with the base path type that the combo stores as that item's data.
struct PathSource {
  const char* text;
  TBasePathType type;
};
// The sources offered, in this order; ptExeName is not offered.
const PathSource kPathSources[] = {
    {QT_TRANSLATE_NOOP("TFramePrjCommon", "Registry [HKLM\\..\\AppPath]"), ptRegistryDefault},
    {QT_TRANSLATE_NOOP("TFramePrjCommon", "Microsoft Installer"), ptMsiTargetDir},
    {QT_TRANSLATE_NOOP("TFramePrjCommon", "Benutzerdefinierter Schlüssel"), psUserDefRegistry},
    {QT_TRANSLATE_NOOP("TFramePrjCommon", "Inidatei Eintrag"), ptIniFile},
    {QT_TRANSLATE_NOOP("TFramePrjCommon", "Umgebungsvariable"), ptEnvVariable},
};

// A local base path without its trailing separator.
QString WithoutTrailingDelimiter(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // Every trailing backslash or slash is stripped, e.g. "C:\App\\" becomes "C:\App"; an empty path
  // stays empty.
  return Q(path);
}

}  // namespace

TFramePrjCommon::TFramePrjCommon(QWidget* parent) : TFrameBase(parent) { BuildControls(); }

TFramePrjCommon::~TFramePrjCommon() = default;

void TFramePrjCommon::BuildControls() {
  QWidget* client = BaseClient();

  // --- common data -------------------------------------------------------
  auto* groupCommon = new QGroupBox(client);
  groupCommon->setObjectName(QStringLiteral("GroupBoxCommon"));
  editProjectName_ = new QLineEdit(groupCommon);
  editProjectName_->setObjectName(QStringLiteral("EditProjectName"));
  QFont bold = editProjectName_->font();
  bold.setBold(true);
  editProjectName_->setFont(bold);

  editProductCode_ = new QLineEdit(groupCommon);
  editProductCode_->setObjectName(QStringLiteral("EditProductCode"));
  // The field is read-only, so the code changes only through its menu: copy, paste, MSI import or
  // a newly generated id.
  editProductCode_->setReadOnly(true);
  // A custom context menu replaces the line edit's own menu; the lambda below opens popupMenuID_
  // at the click position.
  editProductCode_->setContextMenuPolicy(Qt::CustomContextMenu);
  popupMenuID_ = new QMenu(this);
  popupMenuID_->setObjectName(QStringLiteral("PopupMenuID"));
  QAction* copy = popupMenuID_->addAction(tr("&Kopieren"));
  copy->setObjectName(QStringLiteral("menCopyToClipboard"));
  QAction* paste = popupMenuID_->addAction(tr("&Einfügen aus Zwischenablage"));
  paste->setObjectName(QStringLiteral("EinfgenausZwischenablage1"));
  popupMenuID_->addSeparator();
  QAction* import = popupMenuID_->addAction(tr("&MSI-Produktcode importieren"));
  import->setObjectName(QStringLiteral("men_ImportProductCode"));
  QAction* renew = popupMenuID_->addAction(tr("&Neu erzeugen"));
  renew->setObjectName(QStringLiteral("NeuErzeugen1"));
  connect(copy, &QAction::triggered, this, &TFramePrjCommon::CopyProductCode);
  connect(paste, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { PasteProductCode(); }); });
  connect(import, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { ImportProductCode(); }); });
  connect(renew, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewProductCode(); }); });
  connect(editProductCode_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenuID_->exec(editProductCode_->mapToGlobal(pos)); });

  auto* panelIDdesc = new QFrame(groupCommon);
  panelIDdesc->setObjectName(QStringLiteral("PanelIDdesc"));
  // Without autofill the grey window colour would not paint the panel's background.
  panelIDdesc->setAutoFillBackground(true);
  QPalette grey = panelIDdesc->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  grey.setColor(QPalette::WindowText, Qt::white);
  panelIDdesc->setPalette(grey);
  labelIDdesc_ = new QLabel(tr("Geben Sie eine String-GUID ein, die das Produkt eindeutig identifiziert. Es ist "
                               "nicht empfehlenswert diese nach der Distribution zu verändern."),
                            panelIDdesc);
  labelIDdesc_->setObjectName(QStringLiteral("LabelIDdesc"));
  labelIDdesc_->setWordWrap(true);
  labelIDdesc_->setPalette(grey);
  auto* descLayout = new QVBoxLayout(panelIDdesc);
  descLayout->setContentsMargins(6, 4, 6, 4);
  descLayout->addWidget(labelIDdesc_);

  // The button of this field opens the localisation dialog through EditDescriptions; the
  // support-URL field does the same through EditSupportUrls.
  editDefaultDescription_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupCommon);
  editDefaultDescription_->setObjectName(QStringLiteral("EditDefaultDescription"));
  editDefaultDescription_->SetButtonHint(tr("Diesen Text in weiteren Sprachen bearbeiten"));
  comboEditSupportURL_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupCommon);
  comboEditSupportURL_->setObjectName(QStringLiteral("ComboEditSupportURL"));
  comboEditSupportURL_->SetButtonHint(tr("Diesen Text in weiteren Sprachen bearbeiten"));
  checkBoxLatestNorvexUpdate_ =
      new QCheckBox(tr("Programm benötigt immer die aktuellste Version des NorvexUpdate Clients"), groupCommon);
  checkBoxLatestNorvexUpdate_->setObjectName(QStringLiteral("CheckBoxLatestNorvexUpdate"));

  auto* commonForm = new QFormLayout(groupCommon);
  commonForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  commonForm->addRow(tr("Projektname:"), editProjectName_);
  commonForm->addRow(tr("Produktcode:"), editProductCode_);
  // The hint panel sits in the field column, under the product code it describes.
  commonForm->addRow(QString(), panelIDdesc);
  commonForm->addRow(tr("Beschreibung:"), editDefaultDescription_);
  commonForm->addRow(tr("Support-URL:"), comboEditSupportURL_);
  // Across both columns: with the label column beside it, the long
  // caption would make the page wider than a small window.
  commonForm->addRow(checkBoxLatestNorvexUpdate_);

  // --- version information ---------------------------------------------
  auto* groupVersion = new QGroupBox(tr("Versionsinfo:"), client);
  groupVersion->setObjectName(QStringLiteral("GroupBoxVersion"));
  checkBoxShowVersion_ = new QCheckBox(tr("Versionsinfo bei Update anzeigen"), groupVersion);
  checkBoxShowVersion_->setObjectName(QStringLiteral("CheckBoxShowVersion"));
  // The names follow the index order major, minor, release, build, which LoadData and StoreData
  // also use for spinVersion_.
  static const char* const kSpinNames[] = {"RxSpinEditVersionMajor", "RxSpinEditVersionMinor",
                                           "RxSpinEditVersionRelease", "RxSpinEditVersionBuild"};
  auto* spins = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    spinVersion_[i] = new QSpinBox(groupVersion);
    spinVersion_[i]->setObjectName(QString::fromLatin1(kSpinNames[i]));
    spinVersion_[i]->setRange(0, 100000);
    spinVersion_[i]->setMinimumWidth(80);
    spins->addWidget(spinVersion_[i]);
    // Every value change marks the page changed, including values set by LoadData.
    connect(spinVersion_[i], &QSpinBox::valueChanged, this, &TFrameBase::Changed);
  }
  spins->addStretch(1);
  checkBoxAutoBuild_ = new QCheckBox(tr("Buildnummer automatisch erhöhen"), groupVersion);
  checkBoxAutoBuild_->setObjectName(QStringLiteral("CheckBoxAutoBuild"));
  auto* versionForm = new QFormLayout(groupVersion);
  versionForm->addRow(checkBoxShowVersion_);
  versionForm->addRow(tr("Versionsnummer:"), spins);
  versionForm->addRow(QString(), checkBoxAutoBuild_);

  // --- base path ---------------------------------------------------------
  auto* groupPath = new QGroupBox(tr("Basispfad der Anwendung auf dem Zielrechner:"), client);
  groupPath->setObjectName(QStringLiteral("GroupBoxBasePath"));
  comboBoxPathType_ = new QComboBox(groupPath);
  comboBoxPathType_->setObjectName(QStringLiteral("ComboBoxPathType"));
  comboEditPathValue_ = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, groupPath);
  comboEditPathValue_->setObjectName(QStringLiteral("ComboEditPathValue"));
  comboEditPathValue_->setContextMenuPolicy(Qt::CustomContextMenu);
  popupMenuPath_ = new QMenu(this);
  popupMenuPath_->setObjectName(QStringLiteral("PopupMenuPath"));
  menShowLocalPath_ = popupMenuPath_->addAction(tr("Lokalen Pfad anzeigen"));
  menShowLocalPath_->setObjectName(QStringLiteral("men_ShowLocalPath"));
  connect(menShowLocalPath_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { ShowLocalPath(); }); });
  // The menu's entry is enabled afresh each time just before it opens, from the current source and
  // value.
  connect(popupMenuPath_, &QMenu::aboutToShow, this, &TFramePrjCommon::UpdatePathMenu);
  connect(comboEditPathValue_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenuPath_->exec(comboEditPathValue_->mapToGlobal(pos)); });
  auto* pathForm = new QFormLayout(groupPath);
  pathForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  pathForm->addRow(tr("Quelle für Pfad:"), comboBoxPathType_);
  pathForm->addRow(tr("Wert:"), comboEditPathValue_);

  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(8, 0, 8, 8);
  layout->addWidget(groupCommon);
  layout->addWidget(groupVersion);
  layout->addWidget(groupPath);
  layout->addStretch(1);

  // Every editing control stores at once.
  connect(editProjectName_, &QLineEdit::textChanged, this, &TFramePrjCommon::ProjectNameChanged);
  connect(editProductCode_, &QLineEdit::textChanged, this, &TFramePrjCommon::ProductCodeChanged);
  connect(editDefaultDescription_, &QLineEdit::textChanged, this, &TFrameBase::Changed);
  connect(comboEditSupportURL_, &QLineEdit::textChanged, this, &TFrameBase::Changed);
  // clicked fires only on user action, so setChecked in LoadData does not mark the page changed.
  connect(checkBoxLatestNorvexUpdate_, &QCheckBox::clicked, this, &TFrameBase::Changed);
  connect(checkBoxShowVersion_, &QCheckBox::clicked, this, &TFramePrjCommon::ShowVersionClicked);
  connect(checkBoxAutoBuild_, &QCheckBox::clicked, this, &TFrameBase::Changed);
  // currentIndexChanged also fires on programmatic changes; PathTypeChanged filters them with
  // Loading().
  connect(comboBoxPathType_, &QComboBox::currentIndexChanged, this, &TFramePrjCommon::PathTypeChanged);
  connect(comboEditPathValue_, &QLineEdit::textChanged, this, &TFrameBase::Changed);
  connect(editDefaultDescription_, &TButtonEdit::ButtonClick, this,
          [this] { Prompt::Guarded(this, [this] { EditDescriptions(); }); });
  // The base path import: with no source selected the button does nothing.
  connect(comboEditPathValue_, &TButtonEdit::ButtonClick, this, [this] {
    Prompt::Guarded(this, [this] {
      if (comboBoxPathType_->currentIndex() < 0) return;
      TfrmImportBasePath dialog(this);
      // The dialog opens in the mode of the selected source, holding the field's current value.
      dialog.SetPathMode(static_cast<TBasePathType>(comboBoxPathType_->currentData().toInt()));
      dialog.SetPathValue(comboEditPathValue_->text());
      if (TProgram* p = Proggi()) {
        dialog.SetIniFileName(Q(p->IniFileParams()->IniFileName()));
        dialog.SetIniFileSection(Q(p->IniFileParams()->IniFileSection()));
        dialog.SetIniFileValue(Q(p->IniFileParams()->IniFileValue()));
      }
      if (Prompt::Exec(&dialog) != QDialog::Accepted) return;
      comboEditPathValue_->setText(dialog.PathValue());
      if (TProgram* p = Proggi()) {
        // On accept the INI parameters go straight into the program, not through StoreData. They
        // are written only if a program exists.
        p->IniFileParams()->SetIniFileName(S(dialog.IniFileName()));
        p->IniFileParams()->SetIniFileSection(S(dialog.IniFileSection()));
        p->IniFileParams()->SetIniFileValue(S(dialog.IniFileValue()));
      }
      // The hint still shows the program's stored local path, not the path of the value just
      // picked.
      UpdateBasePathHint();
    });
  });
  connect(comboEditSupportURL_, &TButtonEdit::ButtonClick, this,
          [this] { Prompt::Guarded(this, [this] { EditSupportUrls(); }); });
}

TFrameType TFramePrjCommon::GetFrameType() {
  // The blocker keeps refilling the combo from running PathTypeChanged, which would clear the path
  // value.
  const QSignalBlocker block(comboBoxPathType_);
  comboBoxPathType_->clear();
  // QT_TRANSLATE_NOOP only marks the captions. tr here translates them in the same context,
  // "TFramePrjCommon".
  for (const PathSource& source : kPathSources) comboBoxPathType_->addItem(tr(source.text), static_cast<int>(source.type));
  // Fresh lists are made on each visit. LoadData, StoreData and EditLocalised dereference them, so
  // this must run first.
  descriptions_ = std::make_unique<TStrings>();
  supportUrls_ = std::make_unique<TStrings>();
  return ftProjectSettings;
}

void TFramePrjCommon::LoadData() {
  TProgram* p = Proggi();
  // Without a program nothing is loaded, and the fields keep their earlier content.
  if (!p) return;
  editProjectName_->setText(Q(p->Name()));
  editProductCode_->setText(Q(p->UniqueId()));
  editDefaultDescription_->setText(Q(p->DefaultDescription()));
  comboEditSupportURL_->setText(Q(p->SupportUrl()));
  descriptions_->Assign(*p->Descriptions());
  supportUrls_->Assign(*p->SupportUrlsLocalised());
  comboEditPathValue_->setText(Q(p->BasePath()));
  // The index is set to -1 first, so the combo shows no source while the rest loads.
  comboBoxPathType_->setCurrentIndex(-1);
  checkBoxShowVersion_->setChecked(p->VersionSupport());
  spinVersion_[0]->setValue(p->Version()->Major());
  spinVersion_[1]->setValue(p->Version()->Minor());
  spinVersion_[2]->setValue(p->Version()->Release());
  spinVersion_[3]->setValue(p->Version()->Build());
  checkBoxLatestNorvexUpdate_->setChecked(p->NeedLatestNorvexUpdate());
  // The spins and the auto-build box are enabled from the loaded show-version state.
  ApplyVersionEnabling();
  checkBoxAutoBuild_->setChecked(p->AutoIncBuild());
  // A type that is not offered, such as ptExeName, gives -1. The combo then stays empty, and
  // StoreData leaves that type and path untouched.
  comboBoxPathType_->setCurrentIndex(comboBoxPathType_->findData(static_cast<int>(p->BasePathType())));
  UpdateBasePathHint();
}

void TFramePrjCommon::StoreData() {
  TProgram* p = Proggi();
  if (!p) return;
  p->SetName(S(editProjectName_->text()));
  // An empty field gets a fresh id in the model; the field stays empty.
  const std::string code = S(editProductCode_->text());
  p->SetUniqueId(code.empty() ? NewGuidString() : code);
  p->SetDefaultDescription(S(editDefaultDescription_->text()));
  p->Descriptions()->Assign(*descriptions_);
  p->SupportUrlsLocalised()->Assign(*supportUrls_);
  // The operation-system value is reset to a default-constructed one on every store.
  p->Version()->SetOperationSystem(TOperationSystemTypes());
  p->SetSupportUrl(S(comboEditSupportURL_->text()));
  // With no source selected, both the path type and the path keep their model values.
  if (comboBoxPathType_->currentIndex() >= 0) {
    p->SetBasePathType(static_cast<TBasePathType>(comboBoxPathType_->currentData().toInt()));
    p->SetBasePath(S(comboEditPathValue_->text()));
  }
  p->SetVersionSupport(checkBoxShowVersion_->isChecked());
  // The version is stored even when the show-version box is off and the spins are disabled.
  p->Version()->SetMajor(spinVersion_[0]->value());
  p->Version()->SetMinor(spinVersion_[1]->value());
  p->Version()->SetRelease(spinVersion_[2]->value());
  p->Version()->SetBuild(spinVersion_[3]->value());
  p->SetAutoIncBuild(checkBoxAutoBuild_->isChecked());
  p->SetNeedLatestNorvexUpdate(checkBoxLatestNorvexUpdate_->isChecked());
}

void TFramePrjCommon::ProjectNameChanged() {
  Changed();
  emit OnProgramNameChanged();
}

void TFramePrjCommon::ProductCodeChanged() {
  try {
    // The installer helper looks up the installed product's name; an empty result means the code
    // is not registered on this computer.
    const std::string name = NameFromProductCode(S(editProductCode_->text()));
    editProductCode_->setToolTip(name.empty() ? tr("Produktcode auf diesem Computer nicht registriert")
                                              : tr("Produktcode für ") + Q(name));
  } catch (...) {
    // Without the installer helper the hint stays as it was.
  }
  Changed();
}

void TFramePrjCommon::CopyProductCode() {
  // The selected part is copied, or the whole code when nothing is selected.
  const QString selected = editProductCode_->selectedText();
  QApplication::clipboard()->setText(selected.isEmpty() ? editProductCode_->text() : selected);
}

void TFramePrjCommon::PasteProductCode() {
  // paste works only on a writable field. Read-only mode is restored on both paths, and the
  // exception is rethrown to the guarding handler.
  editProductCode_->setReadOnly(false);
  try {
    editProductCode_->paste();
  } catch (...) {
    editProductCode_->setReadOnly(true);
    throw;
  }
  editProductCode_->setReadOnly(true);
}

void TFramePrjCommon::ImportProductCode() {
  // Failures are thrown as EShellError; the menu runs this inside Prompt::Guarded.
  if (!MsiHelperAvailable()) throw EShellError(tr("NorvexMSI.dll nicht gefunden."));
  const QString package = Prompt::OpenFileName(
      this, tr("MSI Datei auswählen"), QString(),
      tr("Microsoft Installer Datei (*.MSI)|*.msi|Alle Dateien (*.*)|*.*"), QStringLiteral("msi"));
  if (package.isEmpty()) return;
  const QString code = Q(ProductCodeFromPackage(S(package))).trimmed();
  if (code.isEmpty()) throw EShellError(tr("Produktcode konnte nicht extrahiert werden."));
  if (Prompt::Ask(this, tr("Möchten Sie den Produktcode %1 importieren?").arg(code), Prompt::Kind::Confirmation,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
    editProductCode_->setText(code);
}

void TFramePrjCommon::NewProductCode() {
  if (Prompt::Ask(this, tr("Neuen Produktcode erzeugen?"), Prompt::Kind::Confirmation,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
    editProductCode_->setText(Q(NewGuidString()));
}

// The dialog edits its own copy of the list, and the page's list is replaced only on accept. It
// offers the program's supported languages when a program exists.
void TFramePrjCommon::EditLocalised(std::unique_ptr<TStrings>& list) {
  TfrmLangDlg dialog(this);
  if (Proggi()) dialog.SupportedLanguages()->Assign(*Proggi()->SupportedLanguages());
  dialog.LangStrings()->Assign(*list);
  if (Prompt::Exec(&dialog) != QDialog::Accepted) return;
  list->Assign(*dialog.LangStrings());
  Changed();
}

void TFramePrjCommon::EditDescriptions() { EditLocalised(descriptions_); }
void TFramePrjCommon::EditSupportUrls() { EditLocalised(supportUrls_); }

void TFramePrjCommon::ShowVersionClicked() {
  ApplyVersionEnabling();
  Changed();
}

void TFramePrjCommon::ApplyVersionEnabling() {
  const bool on = checkBoxShowVersion_->isChecked();
  // The four spins and the auto-build box follow the show-version box.
  for (QSpinBox* spin : spinVersion_) spin->setEnabled(on);
  checkBoxAutoBuild_->setEnabled(on);
}

void TFramePrjCommon::PathTypeChanged() {
  // A source chosen by the user clears the value and its hint, since the old value belongs to
  // another source. Changes made during loading keep the loaded value.
  if (Loading()) return;
  comboEditPathValue_->clear();
  comboEditPathValue_->setToolTip(QString());
  Changed();
}

void TFramePrjCommon::UpdateBasePathHint() {
  if (!Proggi()) {
    comboEditPathValue_->setToolTip(tr("Programm nicht zugewiesen"));
    return;
  }
  comboEditPathValue_->setToolTip(
      tr("Programmpfad auf diesem Computer:\r\n%1").remove('\r').arg(WithoutTrailingDelimiter(Proggi()->GetLocalBasePath())));
}

void TFramePrjCommon::UpdatePathMenu() {
  // The entry is enabled only with a selected source and a value that is not blank.
  menShowLocalPath_->setEnabled(comboBoxPathType_->currentIndex() >= 0 &&
                                !comboEditPathValue_->text().trimmed().isEmpty());
}

void TFramePrjCommon::ShowLocalPath() {
  if (comboBoxPathType_->currentIndex() < 0) return;
  // A throwaway program works out the local path from the unsaved field values without touching
  // the project's own program.
  TProgram probe;
  probe.SetBasePathType(static_cast<TBasePathType>(comboBoxPathType_->currentData().toInt()));
  probe.SetBasePath(S(comboEditPathValue_->text()));
  Prompt::Information(this, tr("Lokaler Pfad auf diesem Computer:") + QLatin1Char('\n') + Q(probe.GetLocalBasePath()));
}
