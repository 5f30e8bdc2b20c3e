/*
 * Builds the upload page and connects it to a release run, which executes a command and reports
 * back through its interaction object. GetFrameType creates a fresh upload engine on each visit,
 * and ReleaseResources drops it unless a command is still running. Start is the only way into a
 * run, for both upload and project deletion. It does nothing unless there is a document, an engine
 * and no running command. The run's status, log and progress signals fill the labels, the list and
 * the two bars. Idle restores the buttons through RunIdle, and Ended is passed on as RunFinished
 * carrying the outcome's Done flag.
 */
#include "release/FrameUpload.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "release/ReleaseUpload.h"
#include "shell/CurrentSettings.h"
#include "shell/GuiInteraction.h"
#include "shell/Prompt.h"
#include "shell/ReleaseRun.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

// run_ has the frame as its parent, yet the destructor cancels it and deletes it first, so the run
// stops before the widgets it reports into are destroyed.
TFrameUpload::TFrameUpload(QWidget* parent) : TFrameBase(parent), run_(new TReleaseRun(this)) {
  // This is a local variable despite the member-style name; only the connects at the end of the
  // constructor use it.
  TGuiInteraction* ui_ = run_->Ui();
  QWidget* client = BaseClient();
  auto* group = new QGroupBox(tr("Dateien für Server:"), client);
  group->setObjectName(QStringLiteral("GroupBoxStatus"));

  labelUploadMethod_ = new QLabel(group);
  labelUploadMethod_->setObjectName(QStringLiteral("LabelUploadMethod"));
  QFont bold = labelUploadMethod_->font();
  bold.setBold(true);
  labelUploadMethod_->setFont(bold);
  labelDestinationHost_ = new QLabel(group);
  labelDestinationHost_->setObjectName(QStringLiteral("LabelDestinationHost"));
  labelDestinationHost_->setTextFormat(Qt::PlainText);
  labelDestinationHost_->setCursor(Qt::PointingHandCursor);
  QFont link = labelDestinationHost_->font();
  link.setUnderline(true);
  labelDestinationHost_->setFont(link);
  QPalette blue = labelDestinationHost_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 0xCC));
  labelDestinationHost_->setPalette(blue);
  // The label has no click signal; eventFilter turns a left-button release on it into
  // LabelDestinationHostClick.
  labelDestinationHost_->installEventFilter(this);
  labelStatus_ = new QLabel(QStringLiteral("--"), group);
  labelStatus_->setObjectName(QStringLiteral("LabelStatus"));
  labelStatus_->setTextFormat(Qt::PlainText);
  // The Ignored horizontal policy keeps a long status text from widening the page; the text is
  // clipped instead.
  labelStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progressBarUploadFile_ = NewPercentBar(QStringLiteral("ProgressBarUploadFile"), group);
  progressBarUploadTotal_ = NewPercentBar(QStringLiteral("ProgressBarUploadTotal"), group);
  listViewStatus_ = new QListWidget(group);
  listViewStatus_->setObjectName(QStringLiteral("ListViewStatus"));
  listViewStatus_->setMinimumHeight(180);
  listViewStatus_->setUniformItemSizes(true);

  btnUpload_ = new QToolButton(group);
  btnUpload_->setObjectName(QStringLiteral("btnUpload"));
  btnUpload_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // In MenuButtonPopup mode the main part of the button calls btnUploadClick(false), and the arrow
  // opens the menu whose single entry calls btnUploadClick(true).
  btnUpload_->setPopupMode(QToolButton::MenuButtonPopup);
  btnUpload_->setMinimumWidth(160);
  btnUpload_->setMinimumHeight(28);
  btnUpload_->setCursor(Qt::ArrowCursor);
  popupMenuUploadAll_ = new QMenu(btnUpload_);
  popupMenuUploadAll_->setObjectName(QStringLiteral("PopupMenuUploadAll"));
  menUploadAll_ = popupMenuUploadAll_->addAction(tr("Alle Dateien hochladen"));
  menUploadAll_->setObjectName(QStringLiteral("menUploadAll"));
  btnUpload_->setMenu(popupMenuUploadAll_);
  connect(btnUpload_, &QToolButton::clicked, this, [this] { btnUploadClick(false); });
  connect(menUploadAll_, &QAction::triggered, this, [this] { btnUploadClick(true); });
  btnCleanup_ = new QPushButton(tr("Projekt löschen"), group);
  btnCleanup_->setObjectName(QStringLiteral("btnCleanup"));
  btnCleanup_->setMinimumHeight(28);
  connect(btnCleanup_, &QPushButton::clicked, this, [this] { btnCleanupClick(); });

  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(tr("Upload-Methode:"), group), 0, 0);
  grid->addWidget(labelUploadMethod_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Ziel:"), group), 1, 0);
  grid->addWidget(labelDestinationHost_, 1, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Status:"), group), 2, 0);
  grid->addWidget(labelStatus_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Datei:"), group), 3, 0);
  grid->addWidget(progressBarUploadFile_, 3, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Gesamt:"), group), 4, 0);
  grid->addWidget(progressBarUploadTotal_, 4, 1, 1, 2);
  grid->addWidget(listViewStatus_, 5, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCleanup_);
  buttons->addWidget(btnUpload_);
  grid->addLayout(buttons, 6, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);

  auto* layout = new QVBoxLayout(client);
  layout->addWidget(group, 1);

  connect(ui_, &TGuiInteraction::StatusChanged, this, [this](const QString& text) {
    labelStatus_->setText(text);
    // Each status text goes both to the status label and to the base frame's DoStatus.
    DoStatus(text);
  });
  connect(ui_, &TGuiInteraction::LogLine, this, [this](const QString& line) { listViewStatus_->addItem(line); });
  // The newest line stays in view: the list lays new lines out later, so
  // scrolling right after adding one would stop short of it.
  connect(listViewStatus_->verticalScrollBar(), &QScrollBar::rangeChanged, listViewStatus_,
          [this](int, int max) { listViewStatus_->verticalScrollBar()->setValue(max); });
  connect(ui_, &TGuiInteraction::LogCleared, listViewStatus_, &QListWidget::clear);
  connect(ui_, &TGuiInteraction::ProgressChanged, this, [this](int position, int max) {
    // The maximum is raised to at least 1 so the range is never empty. For example, position 5
    // with max 0 gives range 0..1 and value clamp(5, 0, 1) = 1, which shows a full bar.
    progressBarUploadTotal_->setRange(0, std::max(max, 1));
    progressBarUploadTotal_->setValue(std::clamp(position, 0, std::max(max, 1)));
  });
  connect(ui_, &TGuiInteraction::FileProgressChanged, this,
          [this](int percent) { progressBarUploadFile_->setValue(std::clamp(percent, 0, 100)); });
  connect(run_, &TReleaseRun::Idle, this, &TFrameUpload::RunIdle);
  // Only the outcome's Done flag leaves the page; LastResult reads the same flag back from the
  // run.
  connect(run_, &TReleaseRun::Ended, this, [this](const TReleaseOutcome& outcome) { emit RunFinished(outcome.Done); });
}

TFrameUpload::~TFrameUpload() {
  // The run is cancelled quietly before it is deleted, so no report arrives at a half-destroyed
  // frame.
  run_->CancelQuietly();
  delete run_;
}

void TFrameUpload::SetReleaseContext(const TReleaseContext& context) { run_->SetContext(context); }
bool TFrameUpload::RunInProgress() const { return run_->Running(); }
bool TFrameUpload::LastResult() const { return run_->Outcome().Done; }

TFrameType TFrameUpload::GetFrameType() {
  // A new engine on each visit picks up the current settings. Its Save hook goes through the run,
  // not straight to the document.
  engine_ = std::make_unique<TReleaseUpload>(CurrentSettings(), *run_->Ui());
  engine_->Save = [this] { run_->SaveFromRun(); };
  labelStatus_->setText(QStringLiteral("--"));
  listViewStatus_->clear();
  // Each visit starts with status "--", an empty log and idle buttons.
  SetIdle();
  return ftUploadRelease;
}

void TFrameUpload::ReleaseResources() {
  // The engine is kept while a command runs, because the running command reaches engine_ through
  // the captured this pointer.
  if (!run_->Running()) engine_.reset();
}

void TFrameUpload::LoadData() {
  // With no program the URL is empty: the method is then derived from the FTP host name alone, and
  // the link is empty, so a click on it does nothing.
  const std::string url = Proggi() ? Proggi()->UpdateUrl() : std::string();
  labelUploadMethod_->setText(
      MessageText(UploadMethodCaption(UploadMethodOf(url, CurrentSettings().ServerSettings()->FtpHostname()))));
  labelDestinationHost_->setText(Q(url));
}

void TFrameUpload::SetIdle() {
  btnUpload_->setText(tr("Hochladen"));
  btnCleanup_->setEnabled(true);
  menUploadAll_->setEnabled(true);
}

void TFrameUpload::btnUploadClick(bool allFiles) {
  // While a command runs, the same button cancels. RequestCancel only asks the run to stop; the
  // buttons stay in run mode until Idle arrives.
  if (run_->Running()) {
    run_->RequestCancel();
    return;
  }
  Start([this, allFiles] { return engine_->Upload(*Document(), allFiles); });
}

void TFrameUpload::btnCleanupClick() {
  if (run_->Running()) return;
  // DeleteProject returns only a flag, so it is wrapped into an outcome to match Start's command
  // type.
  Start([this] { return TReleaseOutcome{engine_->DeleteProject(*Document())}; });
}

void TFrameUpload::Start(std::function<TReleaseOutcome()> command) {
  // Start returns silently when there is no document, when GetFrameType has not yet created an
  // engine, or when a command is already running.
  if (!Document() || !engine_ || run_->Running()) return;
  run_->Ui()->Reset();
  // While the command runs, the upload button reads "Abbruch", and the cleanup button and the
  // all-files entry are off. SetIdle, called from RunIdle, undoes this.
  btnUpload_->setText(tr("&Abbruch"));
  btnCleanup_->setEnabled(false);
  menUploadAll_->setEnabled(false);
  // RunIdle clears this busy cursor.
  setCursor(Qt::BusyCursor);
  run_->Start(std::move(command));
}

void TFrameUpload::RunIdle(const QString& error) {
  SetIdle();
  unsetCursor();
  // A non-empty error replaces the last status line; an empty one leaves the status as it was.
  if (!error.isEmpty()) labelStatus_->setText(error);
}

void TFrameUpload::CancelQuietly() { run_->CancelQuietly(); }

void TFrameUpload::LabelDestinationHostClick() {
  const QString target = labelDestinationHost_->text();
  if (!target.isEmpty()) ShellOpen(S(target));
}

bool TFrameUpload::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelDestinationHost_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    LabelDestinationHostClick();
    return true;
  }
  return TFrameBase::eventFilter(watched, event);
}
