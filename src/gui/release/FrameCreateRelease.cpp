/*
 * Builds the server files in a release run and, in the second group, writes the vendor file and
 * shows, checks and requests the trusted state. The constructor lays out both group boxes and
 * connects the run's interaction object, so status, progress and busy changes reach the label, the
 * bars and the cursor. StartRun binds a new TReleaseCreate to the document and hands run_ the
 * work. run_'s Idle restores the controls; its Ended calls the stored done_ callback and emits
 * RunFinished. GetFrameType creates the trust check, LoadData restarts it when it is idle, and
 * ReleaseResources drops it.
 */
#include "release/FrameCreateRelease.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "release/ReleaseCreate.h"
#include "release/VendorReview.h"
#include "dialogs/CompanySettings.h"
#include "dialogs/MailByHand.h"
#include "shell/CurrentSettings.h"
#include "shell/GuiInteraction.h"
#include "shell/Prompt.h"
#include "shell/ReleaseRun.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

// The four pictures of the trusted state, index = state: a grey question
// mark (untested), an amber clock (testing), a red cross (not confirmed),
// a green tick (confirmed).
QPixmap TrustStatePicture(int state) {
  // Draws on a 32×32 transparent pixmap, so the label shows only the shield and its symbol.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  static const QColor colours[] = {QColor(0x9E, 0x9E, 0x9E), QColor(0xF0, 0xA8, 0x00), QColor(0xD3, 0x2F, 0x2F),
                                   QColor(0x2E, 0x9D, 0x3C)};
  // The clamp keeps the index inside the four-entry table, e.g. -1 picks colours[0] and 9 picks
  // colours[3]; the symbol still comes from the switch on the unclamped value.
  const QColor c = colours[std::clamp(state, 0, 3)];
  // A shield.
  QPainterPath shield;
  // The outline is symmetric about x = 16: from the top point (16,2) to the right shoulder (29,7),
  // curving down to the tip (16,30) and back up to the left shoulder (3,7).
  shield.moveTo(16, 2);
  shield.lineTo(29, 7);
  shield.cubicTo(29, 19, 24, 26, 16, 30);
  shield.cubicTo(8, 26, 3, 19, 3, 7);
  shield.closeSubpath();
  p.setPen(QPen(c.darker(140), 1.5));
  p.setBrush(c);
  p.drawPath(shield);
  // Symbols are drawn as white strokes with no fill, so they stand out on the coloured shield.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (state) {
    case tsTesting:
      // Clock face of radius 7 around (16,15); the two hands use a thinner 2 px pen.
      p.drawEllipse(QPointF(16, 15), 7, 7);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(16, 15), QPointF(16, 10));
      p.drawLine(QPointF(16, 15), QPointF(19.5, 17));
      break;
    case tsNotConfirmed:
      p.drawLine(QPointF(11, 10), QPointF(21, 20));
      p.drawLine(QPointF(21, 10), QPointF(11, 20));
      break;
    case tsConfirmed:
      p.drawPolyline(QPolygonF({QPointF(10, 15), QPointF(14.5, 20), QPointF(22, 10)}));
      break;
    // Untested, and any value without its own case, gets a bold 18 px question mark centred inside
    // the shield.
    default: {
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(18);
      p.setFont(f);
      p.drawText(QRectF(3, 3, 26, 24), Qt::AlignCenter, QStringLiteral("?"));
    }
  }
  return pm;
}

}  // namespace

TFrameCreateRelease::TFrameCreateRelease(QWidget* parent)
    : TFrameBase(parent), run_(new TReleaseRun(this)), dispatcher_(new TGuiDispatcher(this)) {
  // Taken from the run, so every run reports through this one object and the connections below are
  // made once.
  TGuiInteraction* ui_ = run_->Ui();
  QWidget* client = BaseClient();

  groupBoxStatus_ = new QGroupBox(tr("Dateien für Server:"), client);
  groupBoxStatus_->setObjectName(QStringLiteral("GroupBoxStatus"));
  labelStatus_ = new QLabel(groupBoxStatus_);
  labelStatus_->setObjectName(QStringLiteral("LabelStatus"));
  labelStatus_->setTextFormat(Qt::PlainText);
  labelStatus_->setMinimumWidth(100);
  // An ignored horizontal size policy keeps a long status text from widening the page; the label
  // is cut off instead.
  labelStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progressBarFile_ = NewPercentBar(QStringLiteral("ProgressBarFile"), groupBoxStatus_);
  progressBarTotal_ = NewPercentBar(QStringLiteral("ProgressBarTotal"), groupBoxStatus_);
  btnCreateCancel_ = new QToolButton(groupBoxStatus_);
  btnCreateCancel_->setObjectName(QStringLiteral("btnCreateCancel"));
  btnCreateCancel_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // In MenuButtonPopup mode the main part emits clicked (start or cancel), and the arrow opens the
  // menu with "Alle Dateien erzeugen".
  btnCreateCancel_->setPopupMode(QToolButton::MenuButtonPopup);
  btnCreateCancel_->setMinimumWidth(200);
  btnCreateCancel_->setMinimumHeight(28);
  popupMenuCreateAll_ = new QMenu(btnCreateCancel_);
  popupMenuCreateAll_->setObjectName(QStringLiteral("PopupMenuCreateAll"));
  alleDateienerzeugen1_ = popupMenuCreateAll_->addAction(tr("Alle Dateien erzeugen"));
  alleDateienerzeugen1_->setObjectName(QStringLiteral("AlleDateienerzeugen1"));
  btnCreateCancel_->setMenu(popupMenuCreateAll_);
  connect(btnCreateCancel_, &QToolButton::clicked, this, [this] { btnCreateCancelClick(); });
  connect(alleDateienerzeugen1_, &QAction::triggered, this, [this] { AlleDateienerzeugen1Click(); });

  auto* statusLayout = new QGridLayout(groupBoxStatus_);
  statusLayout->addWidget(new QLabel(tr("Status:"), groupBoxStatus_), 0, 0);
  statusLayout->addWidget(labelStatus_, 0, 1);
  statusLayout->addWidget(new QLabel(tr("Datei:"), groupBoxStatus_), 1, 0);
  statusLayout->addWidget(progressBarFile_, 1, 1);
  statusLayout->addWidget(new QLabel(tr("Gesamt:"), groupBoxStatus_), 2, 0);
  statusLayout->addWidget(progressBarTotal_, 2, 1);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(btnCreateCancel_);
  statusLayout->addLayout(buttonRow, 3, 0, 1, 2);
  statusLayout->setColumnStretch(1, 1);

  groupBoxClient_ = new QGroupBox(tr("Dateien für Zielcomputer:"), client);
  groupBoxClient_->setObjectName(QStringLiteral("GroupBoxClient"));
  imageTrustedState_ = new QLabel(groupBoxClient_);
  imageTrustedState_->setObjectName(QStringLiteral("ImageTrustedState"));
  imageTrustedState_->setFixedSize(32, 32);
  // The label has no click signal; eventFilter below turns its left clicks and context menu
  // requests into the check question and the popup.
  imageTrustedState_->installEventFilter(this);
  popupMenuTrustState_ = new QMenu(imageTrustedState_);
  popupMenuTrustState_->setObjectName(QStringLiteral("PopupMenuTrustState"));
  vertrauenswrdigkeit1_ = popupMenuTrustState_->addAction(tr("Vertrauenswürdigkeit..."));
  vertrauenswrdigkeit1_->setObjectName(QStringLiteral("Vertrauenswrdigkeit1"));
  jetztprfen1_ = popupMenuTrustState_->addAction(tr("Jetzt prüfen"));
  jetztprfen1_->setObjectName(QStringLiteral("Jetztprfen1"));
  connect(vertrauenswrdigkeit1_, &QAction::triggered, this, [this] { Vertrauenswrdigkeit1Click(); });
  connect(jetztprfen1_, &QAction::triggered, this, [this] { StartTrustCheck(); });
  labelTrustInfo_ = new QLabel(tr("Der Trusted-State versichert dem Anwender vor dem Update, dass die angegebenen "
                                  "Hersteller- und Programminformationen vertrauenswürdig sind."),
                               groupBoxClient_);
  labelTrustInfo_->setObjectName(QStringLiteral("LabelTrustInfo"));
  labelTrustInfo_->setWordWrap(true);
  btnSendTrustInfo_ = new QPushButton(tr("Trusted-State beantragen"), groupBoxClient_);
  btnSendTrustInfo_->setObjectName(QStringLiteral("btnSendTrustInfo"));
  // Both client buttons run their handler inside Prompt::Guarded, so a failure there ends in an
  // error box instead of escaping the slot.
  connect(btnSendTrustInfo_, &QPushButton::clicked, this,
          [this] { Prompt::Guarded(this, [this] { btnSendTrustInfoClick(); }); });
  labelVendorFileInfo_ = new QLabel(
      tr("Die Herstellerdatei wird mit Ihrem Setup ausgeliefert und im NorvexUpdate-Client registriert.\r\n"
         "Sie enthält die für das Update notwendigen Hersteller- und Programminformationen.")
          .remove('\r'),
      groupBoxClient_);
  labelVendorFileInfo_->setObjectName(QStringLiteral("LabelVendorFileInfo"));
  labelVendorFileInfo_->setWordWrap(true);
  btnCreateVendorFile_ = new QPushButton(tr("Herstellerdatei erzeugen"), groupBoxClient_);
  btnCreateVendorFile_->setObjectName(QStringLiteral("btnCreateVendorFile"));
  connect(btnCreateVendorFile_, &QPushButton::clicked, this,
          [this] { Prompt::Guarded(this, [this] { btnCreateVendorFileClick(); }); });
  for (QPushButton* b : {btnSendTrustInfo_, btnCreateVendorFile_}) b->setMinimumWidth(200);

  auto* clientLayout = new QGridLayout(groupBoxClient_);
  clientLayout->addWidget(imageTrustedState_, 0, 0, Qt::AlignTop);
  clientLayout->addWidget(labelTrustInfo_, 0, 1);
  clientLayout->addWidget(btnSendTrustInfo_, 0, 2, Qt::AlignTop);
  clientLayout->addWidget(labelVendorFileInfo_, 1, 1);
  clientLayout->addWidget(btnCreateVendorFile_, 1, 2, Qt::AlignTop);
  clientLayout->setColumnStretch(1, 1);
  clientLayout->setVerticalSpacing(16);

  auto* layout = new QVBoxLayout(client);
  layout->addWidget(groupBoxStatus_);
  layout->addWidget(groupBoxClient_);
  layout->addStretch(1);

  // The run's status also stands in the window's status bar, as the
  // upload page's does; the last one of a finished run is its summary.
  connect(ui_, &TGuiInteraction::StatusChanged, this, [this](const QString& text) {
    labelStatus_->setText(text);
    DoStatus(text);
  });
  connect(ui_, &TGuiInteraction::ProgressChanged, this, [this](int position, int max) {
    // A max of at least 1 keeps the range from being 0..0, which QProgressBar shows as a busy
    // indicator; e.g. position 5 with max 0 gives range 0..1 and value 1.
    progressBarTotal_->setRange(0, std::max(max, 1));
    progressBarTotal_->setValue(std::clamp(position, 0, std::max(max, 1)));
  });
  connect(ui_, &TGuiInteraction::FileProgressChanged, this,
          [this](int percent) { progressBarFile_->setValue(std::clamp(percent, 0, 100)); });
  connect(ui_, &TGuiInteraction::BusyChanged, this, [this](bool busy) {
    // The page shows the hourglass; the button stays an arrow, so that the
    // cancel click plainly remains possible.
    if (busy)
      setCursor(Qt::BusyCursor);
    else
      unsetCursor();
  });
  // The button's own arrow cursor takes precedence over the page's busy cursor, and unsetCursor on
  // the page leaves it in place.
  btnCreateCancel_->setCursor(Qt::ArrowCursor);
  connect(run_, &TReleaseRun::Idle, this, &TFrameCreateRelease::RunIdle);
  connect(run_, &TReleaseRun::Ended, this, [this](const TReleaseOutcome& outcome) {
    // The callback is moved into a local before it is called, so a done_ stored while it runs
    // (e.g. by a run started from it) is not overwritten afterwards.
    if (auto done = std::move(done_)) done(outcome.Done);
    emit RunFinished(outcome.Done);
  });
}

TFrameCreateRelease::~TFrameCreateRelease() {
  // A run still in progress is stopped without questions before the page
  // it reports to goes away.
  run_->CancelQuietly();
  // release_ is null if no run was ever started, hence the check.
  if (release_) release_->RequestCancel();
  // Deleting run_ here, before QObject deletes the children, ends the run while the labels it
  // reports to still exist; a deleted child leaves its parent's list, so it is not deleted twice.
  delete run_;
}

void TFrameCreateRelease::SetReleaseContext(const TReleaseContext& context) { run_->SetContext(context); }
bool TFrameCreateRelease::LastResult() const { return run_->Outcome().Done; }
TGuiInteraction* TFrameCreateRelease::Interaction() const { return run_->Ui(); }

// Each call creates a fresh trust check. Its vendor comes from a lambda, so the check reads the
// document's vendor when it runs. State changes redraw the picture, status text goes to the status
// bar, and errors go to a box.
TFrameType TFrameCreateRelease::GetFrameType() {
  SetIdleCaption();
  labelStatus_->clear();
  trust_ = std::make_unique<TTrustCheck>(CurrentSettings(), *dispatcher_, [this] { return FirstVendor(); });
  trust_->OnStateChanged = [this](TTrustState state) { ShowTrustState(state); };
  trust_->OnStatus = [this](const TMessage& text) { DoStatus(MessageText(text)); };
  trust_->OnError = [this](const TMessage& text) { Prompt::Error(this, MessageText(text)); };
  ShowTrustState(tsUntested);
  return ftCreateRelease;
}

// Without trust_, LoadData and StartTrustCheck do nothing, and TrustState reports tsUntested,
// until GetFrameType runs again.
void TFrameCreateRelease::ReleaseResources() { trust_.reset(); }

void TFrameCreateRelease::LoadData() {
  if (!trust_) return;
  // A check still under way keeps its state; its completion shows it.
  if (!trust_->Running()) {
    // The state is reset and the request button re-enabled; a new check starts on its own only
    // when the project asks for it and a vendor exists.
    trust_->Reset();
    btnSendTrustInfo_->setEnabled(true);
    if (CurrentSettings().ProjectInfo()->CheckTrustState() && FirstVendor()) StartTrustCheck();
  }
}

TVendor* TFrameCreateRelease::FirstVendor() const { return Document() ? Document()->Vendor() : nullptr; }

TTrustState TFrameCreateRelease::TrustState() const { return trust_ ? trust_->State() : tsUntested; }

void TFrameCreateRelease::SetIdleCaption() { btnCreateCancel_->setText(tr("&Serverdateien erzeugen")); }

// --- The run -------------------------------------------------------------------------

bool TFrameCreateRelease::RunInProgress() const { return run_->Running(); }

// The same click starts a run or, while one is running, cancels it; StartRun decides.
void TFrameCreateRelease::btnCreateCancelClick() {
  StartRun(false, false, nullptr);
}

void TFrameCreateRelease::AlleDateienerzeugen1Click() { StartRun(true, false, nullptr); }

// Every early exit answers done(false), so a caller always gets one answer; a busy page refuses
// without cancelling the running release.
void TFrameCreateRelease::CreateReleaseFromFile(const std::string& projectFile, std::function<void(bool)> done) {
  if (run_->Running()) {
    if (done) done(false);
    return;
  }
  if (!QFileInfo::exists(Q(projectFile))) {
    Prompt::Error(this, MessageText(Msg(TMessageId::ProjectNotFound)));
    if (done) done(false);
    return;
  }
  StartRun(false, true, std::move(done));
}

// Cancels both the run and the release without questions; an idle page is left alone.
void TFrameCreateRelease::CancelQuietly() {
  if (!run_->Running()) return;
  run_->CancelQuietly();
  release_->RequestCancel();
}

// The three callers differ only in arguments: the button passes (false, false) →
// CreateOrCancel(false), the menu passes (true, false) → CreateAllOrCancel, and the file import
// passes (false, true) → CreateOrCancel(true).
void TFrameCreateRelease::StartRun(bool allFiles, bool noUploadQuestion, std::function<void(bool)> done) {
  if (run_->Running()) {
    // The button only cancels while a run is in progress.
    run_->RequestCancel();
    release_->RequestCancel();
    SetIdleCaption();
    if (done) done(false);
    return;
  }
  TProjectDocument* document = Document();
  if (!document) {
    if (done) done(false);
    return;
  }
  // Edits still held by other pages belong to this release.
  TGuiInteraction* ui = run_->Ui();
  // The interaction is reset before the new release binds to it, so no status or answer of the
  // last run carries over.
  ui->Reset();
  // Each run gets a new TReleaseCreate; the previous one is destroyed here.
  release_ = std::make_unique<TReleaseCreate>(*document, *ui);
  TReleaseCreate& r = *release_;
  r.DestinationDirectory = CurrentSettings().ProjectInfo()->DestinationDirectory();
  // Nobody is left to answer a save dialog of a closing window; its close
  // question asks about the changes.
  if (run_->Context().Save) r.Save = [this] { run_->SaveFromRun(); };
  r.ReviewVendor = [this, ui](TVendor& profile) {
    TVendorReviewAnswer answer = TVendorReviewAnswer::Cancelled;
    // In quiet mode no dialog is shown and the review counts as cancelled.
    if (ui->Quiet()) return answer;
    // The dialog edits a copy of the profile; only Accepted writes it back and answers Confirmed,
    // so any other outcome leaves profile unchanged and returns Cancelled.
    RunOnThreadOf(this, [&] {
      TfrmCompanySettings dialog(CurrentSettings(), this);
      dialog.Vendor()->Assign(profile);
      dialog.setWindowTitle(tr("Herstellerinformationen überprüfen"));
      if (Prompt::Exec(&dialog) == QDialog::Accepted) {
        profile.Assign(*dialog.Vendor());
        answer = TVendorReviewAnswer::Confirmed;
      }
    });
    return answer;
  };

  // done_ is stored only after every early exit, so a refused start never leaves a callback for
  // Ended.
  done_ = std::move(done);
  btnCreateCancel_->setText(tr("&Abbruch"));
  // While a run is in progress the button only cancels; its popup offers
  // no second run.
  alleDateienerzeugen1_->setEnabled(false);
  // The client group is disabled during a run, so the vendor file and trust actions cannot start
  // alongside it; RunIdle enables it again.
  groupBoxClient_->setEnabled(false);
  run_->Start([this, allFiles, noUploadQuestion] {
    return allFiles ? release_->CreateAllOrCancel() : release_->CreateOrCancel(noUploadQuestion);
  });
}

// Restores the idle controls; a non-empty error replaces the last status text in the label, but
// not in the status bar.
void TFrameCreateRelease::RunIdle(const QString& error) {
  SetIdleCaption();
  alleDateienerzeugen1_->setEnabled(true);
  groupBoxClient_->setEnabled(true);
  unsetCursor();
  if (!error.isEmpty()) labelStatus_->setText(error);
}

// --- Vendor file and trusted state -----------------------------------------------------

void TFrameCreateRelease::ShowTrustState(TTrustState state) {
  // The cursor is cleared first, so only the testing state keeps the busy cursor.
  imageTrustedState_->unsetCursor();
  imageTrustedState_->setPixmap(TrustStatePicture(state));
  imageTrustedState_->setToolTip(MessageText(TrustStateHint(state)));
  if (state == tsTesting) imageTrustedState_->setCursor(Qt::BusyCursor);
  // The request button is changed only for the two final states; untested and testing leave it as
  // it was.
  if (state == tsNotConfirmed || state == tsConfirmed) btnSendTrustInfo_->setEnabled(TrustRequestEnabled(state));
}

void TFrameCreateRelease::StartTrustCheck() {
  if (trust_) trust_->Start();
}

void TFrameCreateRelease::ImageTrustedStateClick() {
  // Yes is the default button, so Enter starts the check.
  if (Prompt::Ask(this, tr("Möchten Sie den Status der Vertrauenswürdigkeit jetzt überprüfen?"),
                  Prompt::Kind::Confirmation, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::Yes) == QMessageBox::Yes)
    StartTrustCheck();
}

void TFrameCreateRelease::Vertrauenswrdigkeit1Click() {
  TVendor* vendor = FirstVendor();
  if (!vendor) return;
  // Any exception from building the URL or opening the page is swallowed.
  try {
    ShellOpen(TrustPageUrl(CurrentSettings(), *vendor));
  } catch (const std::exception&) {
    // The browser is a convenience; nothing depends on it.
  }
}

// On the picture, a left button release asks about checking and a context menu request opens the
// popup at the cursor; both are consumed, and every other event passes on.
bool TFrameCreateRelease::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imageTrustedState_) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      ImageTrustedStateClick();
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      popupMenuTrustState_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return TFrameBase::eventFilter(watched, event);
}

void TFrameCreateRelease::btnSendTrustInfoClick() {
  // A profile that cannot be read or a vendor file that cannot be written
  // ends here with its error box (Guarded).
  const TTrustRequestMail mail = PrepareTrustRequest(CurrentSettings(), Proggi(), VendorProfileFileName());
  // When the mail cannot be sent, the same recipient, subject, body and attachment are shown for
  // sending by hand.
  if (SendTrustRequest(mail)) return;
  TfrmMailByHand dialog({Q(mail.To), Q(mail.Subject), Q(mail.Body), Q(mail.Attachment)}, this);
  Prompt::Exec(&dialog);
}

void TFrameCreateRelease::btnCreateVendorFileClick() {
  TVendor* vendor = FirstVendor();
  if (!vendor) return;
  // For an unconfirmed vendor, Yes sends the trust request instead of writing the file, Cancel or
  // closing the box does nothing, and only Ignore goes on to write the file.
  if (!vendor->Trusted()) {
    const auto answer = Prompt::Ask(
        this,
        tr("Vertrauenswürdigkeit der Herstellerinformationen für %1 wurden nicht bestätigt.\r\nDies führt zu einer "
           "Warnmeldung beim Endbenutzer. Möchten Sie die Vertrauenswürdigkeit\r\nIhrer Herstellerdaten jetzt "
           "beantragen?")
            .arg(Q(vendor->Name())),
        Prompt::Kind::Warning, QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::Ignore, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
      btnSendTrustInfoClick();
      return;
    }
    if (answer != QMessageBox::Ignore) return;
  }
  // The dialog's program list is replaced by a single copy of Proggi() (a default program if there
  // is none), and the vendor is marked trusted before the vendor file is written.
  TfrmCompanySettings dialog(CurrentSettings(), this);
  dialog.Vendor()->Programs()->Clear();
  TProgram* copy = dialog.Vendor()->Programs()->Add();
  if (Proggi()) copy->Assign(*Proggi());
  dialog.Vendor()->SetTrusted(true);
  dialog.CreateVendorFile();
}
