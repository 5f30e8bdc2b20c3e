/*
 * Holds two modal dialogs. The file properties dialog copies a TFileProperties summary of the
 * selected entries into its widgets in Load. In accept it reads the widgets back into a copy of
 * that summary and hands it, with the same entries and folder path, to ApplyFileProperties. The
 * folder properties dialog needs its program and sub path set before SetAbstractDir, which builds
 * the folder's location on this computer once. It shows that location as a link shortened to the
 * label's width, and redoes this on every resize.
 */
#include "FileProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "EditorIcons.h"
#include "EditorTexts.h"
#include "model/AbstractDirs.h"
#include "model/NorvexUpdScript.h"
#include "shell/HelpWindow.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

// Maps the model's three states onto Qt's. TriState below is the inverse, so Mixed goes out as
// PartiallyChecked and comes back as Mixed.
Qt::CheckState CheckState(TTriState s) {
  return s == TTriState::Checked ? Qt::Checked : s == TTriState::Mixed ? Qt::PartiallyChecked : Qt::Unchecked;
}

TTriState TriState(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked: return TTriState::Checked;
    case Qt::PartiallyChecked: return TTriState::Mixed;
    default: return TTriState::Unchecked;
  }
}

}  // namespace

// --- file properties ------------------------------------------------------------

TFormFileProperties::TFormFileProperties(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Eigenschaften"));
  setObjectName(QStringLiteral("FormFileProperties"));
  setProperty(kHelpTopicProperty, QStringLiteral("Dialog-File_Properties.html"));  // F1
  auto* layout = new QVBoxLayout(this);

  auto* criterionBox = new QGroupBox(tr("Updatekriterium"), this);
  comboBoxUpdateCriterion_ = new QComboBox(criterionBox);
  comboBoxUpdateCriterion_->setObjectName(QStringLiteral("ComboBoxUpdateCriterion"));
  // The item order matters: Load and accept convert between the combo index and TUpdateCriteria
  // with static_cast, so item 0 must be criterion value 0, and so on.
  comboBoxUpdateCriterion_->addItems(
      {tr("Version"), tr("Datum"), tr("Dateigrösse"), tr("Checksumme"), tr("Datei darf nicht existieren")});
  (new QVBoxLayout(criterionBox))->addWidget(comboBoxUpdateCriterion_);
  layout->addWidget(criterionBox);

  auto* fileBox = new QGroupBox(tr("Dateiname:"), this);
  auto* fileRow = new QHBoxLayout(fileBox);
  filenameEdit_ = new QLineEdit(fileBox);
  filenameEdit_->setObjectName(QStringLiteral("FilenameEdit"));
  filenameEdit_->setMinimumWidth(360);
  browse_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString(), fileBox);
  browse_->setToolTip(tr("Datei auswählen"));
  fileRow->addWidget(filenameEdit_, 1);
  fileRow->addWidget(browse_);
  layout->addWidget(fileBox);
  // The chooser opens at the current text. An empty result, as from cancelling, leaves the edit as
  // it was.
  connect(browse_, &QPushButton::clicked, this, [this] {
    QString name = Prompt::OpenFileName(this, tr("Lokale Datei auswählen"), filenameEdit_->text(),
                                        tr("Alle Dateien (*.*)|*.*"), QString());
    if (!name.isEmpty()) filenameEdit_->setText(name);
  });
  connect(filenameEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Typing a name re-decides from the name alone whether OLE self-registration can be chosen.
    checkBoxOleSelfRegister_->setEnabled(OleRegistrationApplies(S(text)));
  });

  auto* actionBox = new QGroupBox(tr("Update-Aktion:"), this);
  auto* actions = new QVBoxLayout(actionBox);
  checkBoxForcePrgRestart_ = new QCheckBox(tr("Programm neu starten"), actionBox);
  checkBoxForceReboot_ = new QCheckBox(tr("Computer neu starten"), actionBox);
  cbStartup_ = new QCheckBox(tr("Datei nach Download auf Zielsystem starten"), actionBox);
  checkBoxOleSelfRegister_ = new QCheckBox(tr("OLE Selbstregistrierung"), actionBox);
  // The grey "unchanged" state exists only while the selected files
  // differ; a box the user clicks is a plain two-state box from then on.
  for (QCheckBox* b : {checkBoxForcePrgRestart_, checkBoxForceReboot_})
    connect(b, &QCheckBox::clicked, b, [b] { b->setTristate(false); });
  for (QCheckBox* b : {checkBoxForcePrgRestart_, checkBoxForceReboot_, cbStartup_, checkBoxOleSelfRegister_})
    actions->addWidget(b);
  layout->addWidget(actionBox);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TFormFileProperties::Load(const std::vector<TFile*>& files, const std::string& folderPath) {
  // The entry pointers and the folder path are kept for accept, which applies the values to these
  // same entries.
  files_ = files;
  folderPath_ = folderPath;
  values_ = LoadFileProperties(files);
  filenameEdit_->setText(Q(values_.localSource));
  // When the entries do not share one source, the name field and the browse button are disabled,
  // and accept keeps the loaded localSource.
  filenameEdit_->setEnabled(values_.singleSource);
  browse_->setEnabled(values_.singleSource);
  // The box is tristate only while the entries differ; otherwise it is a plain two-state box.
  checkBoxForcePrgRestart_->setTristate(values_.terminate == TTriState::Mixed);
  checkBoxForcePrgRestart_->setCheckState(CheckState(values_.terminate));
  checkBoxForceReboot_->setTristate(values_.reboot == TTriState::Mixed);
  checkBoxForceReboot_->setCheckState(CheckState(values_.reboot));
  // When the entries have no common criterion, the empty optional shows as no selection (index
  // -1). accept reads -1 back as an empty optional.
  comboBoxUpdateCriterion_->setCurrentIndex(values_.criterion ? static_cast<int>(*values_.criterion) : -1);
  // Startup and OLE boxes are never tristate; they are only checked or unchecked.
  cbStartup_->setChecked(values_.startup);
  checkBoxOleSelfRegister_->setChecked(values_.oleRegister);
  // This runs after setText above, whose textChanged handler has already set the box from the
  // name. The loaded value here has the final word.
  checkBoxOleSelfRegister_->setEnabled(values_.oleEnabled);
}

bool TFormFileProperties::Execute(const std::vector<TFile*>& files, const std::string& folderPath) {
  // An empty selection opens no dialog and reports false.
  if (files.empty()) return false;
  Load(files, folderPath);
  return Prompt::Exec(this) == QDialog::Accepted;
}

void TFormFileProperties::accept() {
  // Starts from the loaded values, so fields the dialog does not show pass through to
  // ApplyFileProperties as they were loaded.
  TFileProperties values = values_;
  if (values.singleSource) values.localSource = S(filenameEdit_->text().trimmed());
  values.terminate = TriState(checkBoxForcePrgRestart_);
  values.reboot = TriState(checkBoxForceReboot_);
  int criterion = comboBoxUpdateCriterion_->currentIndex();
  // The combo index is the enum value, following the item order set in the constructor.
  if (criterion >= 0) values.criterion = static_cast<TUpdateCriteria>(criterion);
  else values.criterion.reset();
  values.startup = cbStartup_->isChecked();
  values.oleRegister = checkBoxOleSelfRegister_->isChecked();
  // The new name is taken even when the file is missing; the files list
  // marks it. One warning, however many entries share the name.
  if (!ApplyFileProperties(files_, values, folderPath_))
    Prompt::Warning(this, tr("Datei konnte nicht gefunden werden!"));
  // The dialog closes as accepted whether or not the warning was shown.
  QDialog::accept();
}

bool ExecuteFileProperties(QWidget* parent, const std::vector<TFile*>& files, const std::string& folderPath) {
  // A stack dialog, destroyed when Execute returns.
  TFormFileProperties dialog(parent);
  return dialog.Execute(files, folderPath);
}

// --- folder properties ----------------------------------------------------------

TFormFolderProperties::TFormFolderProperties(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormFolderProperties"));
  auto* layout = new QVBoxLayout(this);
  auto* hereBox = new QGroupBox(tr("Verzeichnis auf diesem Computer:"), this);
  auto* hereRow = new QHBoxLayout(hereBox);
  image1_ = new QLabel(hereBox);
  image1_->setObjectName(QStringLiteral("Image1"));
  hereRow->addWidget(image1_);
  auto* folderBox = new QGroupBox(tr("Verzeichnis"), hereBox);
  auto* folderRow = new QVBoxLayout(folderBox);
  labelThisComputer_ = new QLabel(folderBox);
  labelThisComputer_->setObjectName(QStringLiteral("LabelThisComputer"));
  labelThisComputer_->setMinimumWidth(320);
  labelThisComputer_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  folderRow->addWidget(labelThisComputer_);
  hereRow->addWidget(folderBox, 1);
  layout->addWidget(hereBox);
  connect(labelThisComputer_, &QLabel::linkActivated, this, [this] {
    // The full location, not the shortened text.
    if (!location_.isEmpty()) ShellOpen(S(location_));
  });
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TFormFolderProperties::SetAbstractDir(TAbstractDir dir) {
  dir_ = dir;
  setWindowTitle(tr("Verzeichnis Eigenschaften - %1").arg(AbstractDirName(dir)));
  // The location of adApplication comes from the program's local base path, and is empty without a
  // program. Every other folder uses LocalFolderOf.
  std::string location =
      dir == adApplication ? (program_ ? program_->GetLocalBasePath() : std::string()) : LocalFolderOf(dir);
  QString loc = Q(location);
  // A lone separator is how an unresolved base path comes back.
  if (loc.trimmed() == QLatin1String("\\") || loc.trimmed() == QLatin1String("/")) loc.clear();
  QString sub = subPath_.trimmed();
  // An unknown location stays empty whatever the sub path is, so the label shows "--" rather than
  // a bare sub path.
  if (!loc.isEmpty() && !sub.isEmpty()) {
    while (sub.endsWith(QLatin1Char('\\'))) sub.chop(1);
    // The sub path is a target path ("\"); the location is this computer's.
    QChar sep = loc.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    if (sep == QLatin1Char('/')) sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!loc.endsWith(sep)) loc += sep;
    loc += sub;
  }
  location_ = loc;
  image1_->setPixmap(EditorIcons::AbstractFolder(dir).pixmap(32, 32));
  ShowLocation();
}

void TFormFolderProperties::ShowLocation() {
  if (location_.isEmpty()) {
    labelThisComputer_->setText(QStringLiteral("--"));
    labelThisComputer_->setCursor(Qt::ArrowCursor);
    labelThisComputer_->setToolTip(QString());
    return;
  }
  // The text is elided in the middle to the label's width minus 4, but never narrower than 120
  // pixels. resizeEvent redoes this once the label has its real width.
  QString shown = labelThisComputer_->fontMetrics().elidedText(location_, Qt::ElideMiddle,
                                                                std::max(120, labelThisComputer_->width() - 4));
  // The href is only a marker, since the click handler opens location_. Escaping keeps '<' or '&'
  // in a path from being read as markup.
  labelThisComputer_->setText(QStringLiteral("<a href=\"open\" style=\"color:#0000ff;text-decoration:underline\">%1</a>")
                                  .arg(shown.toHtmlEscaped()));
  labelThisComputer_->setCursor(Qt::PointingHandCursor);
  labelThisComputer_->setToolTip(location_);
}

void TFormFolderProperties::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShowLocation();
}

void ShowFolderProperties(QWidget* parent, TProgram* program, TAbstractDir dir, const QString& subPath) {
  TFormFolderProperties dialog(parent);
  // The order matters: SetAbstractDir reads program_ and subPath_, so both are set first.
  dialog.SetProgram(program);
  dialog.SetSubPath(subPath);
  dialog.SetAbstractDir(dir);
  // The result is ignored; this dialog only shows the location.
  Prompt::Exec(&dialog);
}
