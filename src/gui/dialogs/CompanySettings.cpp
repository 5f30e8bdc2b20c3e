/*
 * Edits the vendor profile in a dialog and either saves it back or writes it out as a vendor file.
 * The constructor loads the profile into the owned TVendor and builds the widgets. The first show
 * copies the vendor's fields into the edits. Every text or localised-list change then goes through
 * SomethingChanged, which enables Apply and the vendor-file button. Apply copies the edits and the
 * logo back into the vendor, saves the profile and emits OnVendorInfoChanged. OK applies only when
 * Apply is enabled. The loading_ flag keeps the field filling on first show from counting as a
 * user change.
 */
#include "CompanySettings.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ButtonEdit.h"
#include "FormProgress.h"
#include "shell/HelpWindow.h"
#include "LangDlg.h"
#include "shell/LanguageModules.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "model/NorvexUpdClasses.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "persistence/VendorFile.h"
#include "release/VendorReview.h"
#include "system/Languages.h"
#include "system/SysUtils.h"

namespace {

// The logo label has this fixed size, and LoadLogo draws every picture onto a canvas of this size.
constexpr int kLogoWidth = 120;
constexpr int kLogoHeight = 60;

// Blank, whitespace-only and "0" all count as no ID after trimming, so " 0 " gives true. FormShow
// shows such an ID as empty, and Apply replaces it with a fresh GUID.
bool NoId(const QString& id) { return id.trimmed().isEmpty() || id.trimmed() == QStringLiteral("0"); }

// Decodes the stored logo bytes as BMP. An empty bitmap, or bytes that do not decode, give a null
// image, and ShowLogo then clears the label.
QImage ImageFromBitmap(const TBitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage::fromData(reinterpret_cast<const uchar*>(bitmap.Data().data()), static_cast<int>(bitmap.Data().size()),
                          "BMP");
}

// The inverse of ImageFromBitmap: encodes the image as BMP in memory. A null image gives an empty
// string, so Apply stores an empty logo when none was chosen.
std::string BitmapFromImage(const QImage& image) {
  if (image.isNull()) return std::string();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// The profile is loaded for the current language module's ID. The edits stay empty until the first
// show, when FormShow fills them.
TfrmCompanySettings::TfrmCompanySettings(TAdminConfiguration& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), vendor_(std::make_unique<TVendor>()) {
  setObjectName(QStringLiteral("frmCompanySettings"));
  setProperty(kHelpTopicProperty, QStringLiteral("Dialog-Vendor_Settings.html"));  // F1
  setWindowTitle(tr("Herstellerinformationen"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // This runs before BuildControls, because the language buttons connected there capture pointers
  // to this vendor's localised lists.
  LoadVendorProfile(*vendor_, VendorProfileFileName(), LanguageModules::LanguageId());
  BuildControls();
}

TfrmCompanySettings::~TfrmCompanySettings() = default;

void TfrmCompanySettings::BuildControls() {
  // --- general vendor data with the logo on the right -------------------
  auto* groupGeneral = new QGroupBox(tr("Allgemeine Herstellerdaten:"), this);
  groupGeneral->setObjectName(QStringLiteral("GroupBoxGeneral"));
  editCompanyName_ = new QLineEdit(groupGeneral);
  editCompanyName_->setObjectName(QStringLiteral("EditCompanyName"));
  editUniqueID_ = new QLineEdit(groupGeneral);
  editUniqueID_->setObjectName(QStringLiteral("EditUniqueID"));
  // The ID cannot be typed. It changes only through the pop-up menu's paste and renew commands, or
  // through FormShow. The button-coloured base marks it as fixed.
  editUniqueID_->setReadOnly(true);
  editUniqueID_->setBackgroundRole(QPalette::Button);
  QPalette face = editUniqueID_->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  editUniqueID_->setPalette(face);
  // The standard edit menu is replaced by popupMenuID_, which is opened at the click position.
  editUniqueID_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* panelIDdesc = new QFrame(groupGeneral);
  panelIDdesc->setAutoFillBackground(true);
  QPalette grey = panelIDdesc->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  grey.setColor(QPalette::WindowText, Qt::white);
  panelIDdesc->setPalette(grey);
  auto* labelIDdesc = new QLabel(tr("Geben Sie eine String-GUID ein, die den Hersteller eindeutig identifiziert. Es "
                                    "ist nicht empfehlenswert diese nach der Distribution zu verändern."),
                                 panelIDdesc);
  labelIDdesc->setObjectName(QStringLiteral("LabelIDdesc"));
  labelIDdesc->setWordWrap(true);
  labelIDdesc->setPalette(grey);
  (new QVBoxLayout(panelIDdesc))->addWidget(labelIDdesc);
  panelIDdesc->layout()->setContentsMargins(6, 4, 6, 4);

  const QString otherLanguages = tr("Diesen Text in weiteren Sprachen bearbeiten");
  editDescription_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupGeneral);
  editDescription_->setObjectName(QStringLiteral("EditDescription"));
  editDescription_->SetButtonHint(otherLanguages);
  editHomepage_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupGeneral);
  editHomepage_->setObjectName(QStringLiteral("EditHomepage"));
  editHomepage_->SetButtonHint(otherLanguages);

  auto* groupLogo = new QGroupBox(tr("Firmen-Logo:"), groupGeneral);
  groupLogo->setObjectName(QStringLiteral("GroupBoxLogo"));
  imageLogo_ = new QLabel(groupLogo);
  imageLogo_->setObjectName(QStringLiteral("ImageLogo"));
  imageLogo_->setFixedSize(kLogoWidth, kLogoHeight);
  imageLogo_->setFrameShape(QFrame::Box);
  imageLogo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imageLogo_->installEventFilter(this);
  btnSelectLogo_ = new QPushButton(tr("&Logo auswählen"), groupLogo);
  btnSelectLogo_->setObjectName(QStringLiteral("btnSelectLogo"));
  auto* logoLayout = new QVBoxLayout(groupLogo);
  logoLayout->addWidget(imageLogo_, 0, Qt::AlignHCenter);
  logoLayout->addStretch(1);
  logoLayout->addWidget(btnSelectLogo_);

  auto* generalForm = new QFormLayout;
  generalForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  generalForm->addRow(tr("Firmenname:"), editCompanyName_);
  generalForm->addRow(tr("Hersteller-ID:"), editUniqueID_);
  generalForm->addRow(QString(), panelIDdesc);
  generalForm->addRow(tr("Beschreibung:"), editDescription_);
  generalForm->addRow(tr("Homepage:"), editHomepage_);
  auto* generalLayout = new QHBoxLayout(groupGeneral);
  generalLayout->addLayout(generalForm, 1);
  generalLayout->addSpacing(8);
  generalLayout->addWidget(groupLogo);

  // --- support data ------------------------------------------------------
  auto* groupSupport = new QGroupBox(tr("Supportdaten:"), this);
  groupSupport->setObjectName(QStringLiteral("GroupBoxSupport"));
  editSupportUrl_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupSupport);
  editSupportUrl_->setObjectName(QStringLiteral("EditSupportUrl"));
  editSupportUrl_->SetButtonHint(otherLanguages);
  editSupportEmail_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupSupport);
  editSupportEmail_->setObjectName(QStringLiteral("EditSupportEmail"));
  editSupportEmail_->SetButtonHint(otherLanguages);
  editContactPerson_ = new TButtonEdit(TButtonEdit::Glyph::Languages, groupSupport);
  editContactPerson_->setObjectName(QStringLiteral("EditContactPerson"));
  editContactPerson_->SetButtonHint(otherLanguages);
  auto* supportForm = new QFormLayout(groupSupport);
  supportForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  supportForm->addRow(tr("Support-Url:"), editSupportUrl_);
  supportForm->addRow(tr("Support-eMail:"), editSupportEmail_);
  supportForm->addRow(tr("Ansprechpartner:"), editContactPerson_);

  // --- buttons -----------------------------------------------------------
  btnHelp_ = new QPushButton(tr("&Hilfe"), this);
  btnHelp_->setObjectName(QStringLiteral("btnHelp"));
  btnCreateVendorFile_ = new QPushButton(tr("&Herstellerdatei erzeugen"), this);
  btnCreateVendorFile_->setObjectName(QStringLiteral("btnCreateVendorFile"));
  // The button is hidden here. SomethingChanged still keeps its enabled state current.
  btnCreateVendorFile_->setVisible(false);
  btnClose_ = new QPushButton(tr("&OK"), this);
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  // Enter triggers OK, which applies pending changes before closing.
  btnClose_->setDefault(true);
  btnCancel_ = new QPushButton(tr("&Abbrechen"), this);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  btnApply_ = new QPushButton(tr("Ü&bernehmen"), this);
  btnApply_->setObjectName(QStringLiteral("btnApply"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp_);
  buttons->addWidget(btnCreateVendorFile_);
  buttons->addStretch(1);
  buttons->addWidget(btnClose_);
  buttons->addWidget(btnCancel_);
  buttons->addWidget(btnApply_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupGeneral);
  layout->addWidget(groupSupport);
  layout->addStretch(1);
  layout->addLayout(buttons);
  resize(640, 440);

  // --- the vendor ID's pop-up menu ---------------------------------------
  popupMenuID_ = new QMenu(this);
  popupMenuID_->setObjectName(QStringLiteral("PopupMenuID"));
  QAction* copy = popupMenuID_->addAction(tr("Kopieren"));
  copy->setObjectName(QStringLiteral("menCopyToClipboard"));
  menPaste_ = popupMenuID_->addAction(tr("Einfügen aus Zwischenablage"));
  menPaste_->setObjectName(QStringLiteral("EinfgenausZwischenablage1"));
  QAction* renew = popupMenuID_->addAction(tr("Neu erzeugen"));
  renew->setObjectName(QStringLiteral("NeuErzeugen1"));
  connect(copy, &QAction::triggered, this, &TfrmCompanySettings::CopyId);
  // Paste and renew run guarded because they can throw: NewId throws when an ID exists, and
  // PasteId rethrows what paste throws.
  connect(menPaste_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { PasteId(); }); });
  connect(renew, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewId(); }); });
  // Paste is enabled only when the clipboard holds text, and this is checked each time the menu
  // opens.
  connect(popupMenuID_, &QMenu::aboutToShow, this,
          [this] { menPaste_->setEnabled(!QApplication::clipboard()->text().isEmpty()); });
  connect(editUniqueID_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenuID_->exec(editUniqueID_->mapToGlobal(pos)); });

  // --- changes -----------------------------------------------------------
  for (QLineEdit* e : std::initializer_list<QLineEdit*>{editCompanyName_, editUniqueID_, editDescription_,
                                                         editHomepage_, editSupportUrl_, editSupportEmail_,
                                                         editContactPerson_})
    connect(e, &QLineEdit::textChanged, this, &TfrmCompanySettings::SomethingChanged);
  // All seven edits above, the read-only ID included, report textChanged to SomethingChanged. Each
  // language button opens EditLocalised on the matching vendor list. That list is edited in place
  // in vendor_ and reaches the profile file only through Apply.
  const std::pair<TButtonEdit*, TStrings*> localised[] = {
      {editDescription_, vendor_->Descriptions()},
      {editHomepage_, vendor_->HomepagesLocalised()},
      {editSupportUrl_, vendor_->SupportUrlsLocalised()},
      {editSupportEmail_, vendor_->SupportEmailsLocalised()},
      {editContactPerson_, vendor_->SupportNamesLocalised()},
  };
  for (const auto& [edit, list] : localised) {
    // A copy of the pointer is captured by value for the lambda below.
    TStrings* target = list;
    connect(edit, &TButtonEdit::ButtonClick, this,
            [this, target] { Prompt::Guarded(this, [this, target] { EditLocalised(target); }); });
  }
  connect(btnSelectLogo_, &QPushButton::clicked, this, [this] { Prompt::Guarded(this, [this] { SelectLogo(); }); });
  connect(btnHelp_, &QPushButton::clicked, this,
          [this] { THelpWindow::ShowTopic(this, QStringLiteral("Dialog-Vendor_Settings.html")); });
  connect(btnCreateVendorFile_, &QPushButton::clicked, this,
          [this] { Prompt::Guarded(this, [this] { CreateVendorFile(); }); });
  connect(btnClose_, &QPushButton::clicked, this, [this] { Prompt::Guarded(this, [this] { Ok(); }); });
  // Cancel skips Apply, so edits not yet applied are not written to the profile file.
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApply_, &QPushButton::clicked, this, [this] { Prompt::Guarded(this, [this] { Apply(); }); });
}

// FormShow runs only on the first show, so showing the dialog again does not overwrite the user's
// edits.
void TfrmCompanySettings::showEvent(QShowEvent* event) {
  if (!shown_) FormShow();
  shown_ = true;
  QDialog::showEvent(event);
}

void TfrmCompanySettings::FormShow() {
  // With loading_ set, SomethingChanged leaves Apply alone while the fields are filled, but it
  // still updates the vendor-file button.
  loading_ = true;
  editCompanyName_->setText(Q(vendor_->Name()));
  // An ID that NoId rejects is shown as empty, so the check after loading gives it a new GUID.
  editUniqueID_->setText(NoId(Q(vendor_->UniqueId())) ? QString() : Q(vendor_->UniqueId()));
  editHomepage_->setText(Q(vendor_->Homepage()));
  logo_ = ImageFromBitmap(*vendor_->Logo());
  ShowLogo();
  editSupportUrl_->setText(Q(vendor_->SupportUrl()));
  editSupportEmail_->setText(Q(vendor_->SupportEmail()));
  editContactPerson_->setText(Q(vendor_->SupportName()));
  editDescription_->setText(Q(vendor_->DefaultDescription()));
  // Filling the fields does not count as a change.
  btnApply_->setEnabled(false);
  // loading_ is cleared before the empty-ID check that follows. The new GUID's setText therefore
  // enables Apply, but only when the company name is filled too.
  loading_ = false;
  // A profile without an ID gets one at once and is offered for saving.
  if (editUniqueID_->text().trimmed().isEmpty()) editUniqueID_->setText(Q(NewGuidString()));
}

void TfrmCompanySettings::SomethingChanged() {
  // Both the company name and the ID must be non-blank. Example: name "X" with an empty ID
  // disables both buttons. The vendor-file button also needs at least one program.
  const bool complete = !editCompanyName_->text().trimmed().isEmpty() && !editUniqueID_->text().trimmed().isEmpty();
  if (!loading_) btnApply_->setEnabled(complete);
  btnCreateVendorFile_->setEnabled(complete && vendor_->Programs()->Count() >= 1);
}

void TfrmCompanySettings::Apply() {
  // Apply does nothing while FormShow is filling the fields.
  if (loading_) return;
  vendor_->SetName(S(editCompanyName_->text()));
  // An ID that NoId rejects is never stored; a fresh GUID is stored instead.
  vendor_->SetUniqueId(NoId(editUniqueID_->text()) ? NewGuidString() : S(editUniqueID_->text()));
  vendor_->SetDefaultDescription(S(editDescription_->text()));
  vendor_->SetHomepage(S(editHomepage_->text()));
  // The logo is re-encoded to BMP on each Apply, and an empty image clears the stored logo.
  vendor_->Logo()->SetData(BitmapFromImage(logo_));
  vendor_->SetSupportUrl(S(editSupportUrl_->text()));
  vendor_->SetSupportEmail(S(editSupportEmail_->text()));
  vendor_->SetSupportName(S(editContactPerson_->text()));
  // If saving throws, the signal is not emitted and Apply stays enabled, so the user can try
  // again.
  SaveVendorInfo(*vendor_, VendorProfileFileName());
  emit OnVendorInfoChanged();
  btnApply_->setEnabled(false);
}

void TfrmCompanySettings::Ok() {
  // OK applies only pending changes. If Apply throws, accept is not reached and the dialog stays
  // open.
  if (btnApply_->isEnabled()) Apply();
  accept();
}

// ---------------------------------------------------------------------------
// Vendor ID

void TfrmCompanySettings::CopyId() {
  // Copies the selected part of the ID, or the whole ID when nothing is selected.
  const QString selected = editUniqueID_->selectedText();
  QApplication::clipboard()->setText(selected.isEmpty() ? editUniqueID_->text() : selected);
}

void TfrmCompanySettings::PasteId() {
  // An empty clipboard changes nothing.
  if (QApplication::clipboard()->text().isEmpty()) return;
  // Overwriting an existing ID needs an explicit Yes. Cancel is the default answer.
  if (!editUniqueID_->text().isEmpty() &&
      Prompt::Ask(this,
                  tr("Die eindeutige Hersteller ID wurde bereits erzeugt!\r\nMöchten Sie die ID wirklich "
                     "überschreiben?"),
                  Prompt::Kind::Warning, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  // A read-only QLineEdit ignores paste, so read-only is lifted around the call. It is restored on
  // every path, including when paste throws.
  editUniqueID_->setReadOnly(false);
  try {
    editUniqueID_->paste();
  } catch (...) {
    editUniqueID_->setReadOnly(true);
    throw;
  }
  editUniqueID_->setReadOnly(true);
}

void TfrmCompanySettings::NewId() {
  // A new ID is made only when the field is empty. Otherwise the error is thrown to the guarded
  // caller.
  if (!editUniqueID_->text().isEmpty()) throw EShellError(tr("Die eindeutige Hersteller ID wurde bereits erzeugt!"));
  editUniqueID_->setText(Q(NewGuidString()));
}

// ---------------------------------------------------------------------------
// Localised texts and logo

void TfrmCompanySettings::EditLocalised(TStrings* list) {
  // Every installed system locale is added as a supported language, and the dialog starts with a
  // copy of the list.
  TfrmLangDlg dialog(this);
  // Every locale of the system is offered, one row per locale.
  for (uint32_t lcid : InstalledLocales()) dialog.SupportedLanguages()->Add(static_cast<int32_t>(lcid));
  dialog.LangStrings()->Assign(*list);
  // On cancel the vendor's list stays unchanged.
  if (Prompt::Exec(&dialog) != QDialog::Accepted) return;
  list->Assign(*dialog.LangStrings());
  // Changes to the list fire no textChanged, so Apply is enabled here explicitly.
  SomethingChanged();
}

void TfrmCompanySettings::SelectLogo() {
  const QString file = Prompt::OpenFileName(
      this, tr("Logo auswählen"), QString(),
      tr("Bilder (*.bmp;*.gif;*.jpg;*.jpeg;*.png)|*.bmp;*.gif;*.jpg;*.jpeg;*.png|Alle Dateien (*.*)|*.*"),
      QStringLiteral("bmp"));
  // An empty name means the user cancelled the file dialog.
  if (file.isEmpty()) return;
  // Only a picture that loads counts as a change. LoadLogo's error for an unreadable file passes
  // up to the guarded caller.
  if (LoadLogo(file)) SomethingChanged();
}

bool TfrmCompanySettings::LoadLogo(const QString& fileName) {
  // The file must exist as a file and be readable, or an error naming the file is thrown.
  if (!QFileInfo(fileName).isFile() || !QFileInfo(fileName).isReadable())
    throw EShellError(tr("Die Datei %1 kann nicht gelesen werden.").arg(fileName));
  QImageReader reader(fileName);
  // The format is taken from the file's content, so a wrong extension still loads.
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  // A file that is no picture keeps the current logo.
  if (picture.isNull()) return false;
  // The picture is drawn at the top left of a white 120 by 60 canvas. A 200 by 100 picture keeps
  // only its top-left 120 by 60. A 50 by 30 picture leaves white to its right and below.
  QImage canvas(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    p.drawImage(0, 0, picture);  // unscaled: larger pictures are cut
  }
  // The logo is kept as an 8-bit indexed image, and Apply then stores it as BMP.
  const QImage indexed = canvas.convertToFormat(QImage::Format_Indexed8);
  if (indexed.isNull()) return false;
  logo_ = indexed;
  ShowLogo();
  return true;
}

void TfrmCompanySettings::ShowLogo() {
  imageLogo_->setPixmap(logo_.isNull() ? QPixmap() : QPixmap::fromImage(logo_));
}

bool TfrmCompanySettings::eventFilter(QObject* watched, QEvent* event) {
  // Double-clicking the logo acts like the select-logo button. The event is consumed so the label
  // does not also handle it.
  if (watched == imageLogo_ && event->type() == QEvent::MouseButtonDblClick) {
    Prompt::Guarded(this, [this] { SelectLogo(); });
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Vendor file

std::string TfrmCompanySettings::WriteVendorData(bool vendorFileForm) {
  // false gives the plain document under kVendorRoot; true gives the vendor-file text.
  if (!vendorFileForm) return SaveVendorDocument(*vendor_, kVendorRoot);
  return VendorFileText(*vendor_);
}

// Compares through the free function of the same name, with the other vendor first.
bool TfrmCompanySettings::SameVendorData(const TVendor& other) const { return ::SameVendorData(other, *vendor_); }

QString TfrmCompanySettings::CreateVendorFile() {
  QString proposal = Q(settings_.LastVendorFile());
  // The last vendor file is proposed while its folder still exists. Otherwise a MergeModule folder
  // under the program directory is created if needed and used with Vendor.vnd.
  if (proposal.isEmpty() || !QFileInfo(proposal).absoluteDir().exists()) {
    const QString folder = QDir(ProgramDir()).absoluteFilePath(QStringLiteral("MergeModule"));
    QDir().mkpath(folder);
    proposal = QDir(folder).absoluteFilePath(QStringLiteral("Vendor.vnd"));
  }
  // A proposal that names a folder only, such as one ending in a separator, gets Vendor.vnd
  // appended.
  if (QFileInfo(proposal).fileName().isEmpty()) proposal = QDir(proposal).absoluteFilePath(QStringLiteral("Vendor.vnd"));
  const QString file = Prompt::SaveFileName(this, tr("Hersteller-Datei speichern"), proposal,
                                            tr("Hersteller-Datei (*.vnd)|*.vnd|Alle Dateien (*.*)|*.*"),
                                            QStringLiteral("dat"));
  if (file.isEmpty()) return QString();
  // Lets the closed file dialog disappear before the work starts.
  QCoreApplication::processEvents();
  // The vendor file carries the programs without their file lists.
  for (int i = 0; i < vendor_->Programs()->Count(); ++i) vendor_->Programs()->Items(i)->Files()->Clear();

  // The file lists cleared just above are cleared in vendor_ itself, not in a copy.
  TWaitCursor wait;
  TFormProgress progress(tr("Hersteller-Datei wird erzeugt, bitte warten..."),
                         tr("Bitte warten Sie, bis die Hersteller-Datei erzeugt wurde."), this);
  progress.show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The writer's position and maximum go straight to the progress window, which repaints between
  // steps.
  WriteVendorFile(*vendor_, S(file), kDefaultVendorFileKey,
                  [&progress](int position, int max) { progress.Progress(position, max); });
  emit OnVendorInfoChanged();
  // The remembered name is updated only when it differs, ignoring case. A failure to save the
  // settings is swallowed because the vendor file itself is already written.
  if (file.compare(Q(settings_.LastVendorFile()), Qt::CaseInsensitive) != 0) {
    settings_.SetLastVendorFile(S(file));
    try {
      settings_.SaveToFile(DefaultSettingsFileName());
    } catch (...) {
      // The vendor file is written; the remembered name can wait until exit.
    }
  }
  return file;
}
