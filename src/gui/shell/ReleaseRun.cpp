/*
 * Runs one release command for a page on a TWorkerRun and reports its end on the page's thread.
 * Start marks the run, tells the main window through OnRunning(true) and hands the command to the
 * worker, catching exceptions into error_. On the worker's Finished, Idle and Ended are emitted,
 * any error is shown, and the page named by the outcome is opened. Quiet mode, set by
 * CancelQuietly or destruction, suppresses error boxes, saving and page switches.
 */
#include "ReleaseRun.h"

#include <QWidget>

#include "GuiInteraction.h"
#include "Prompt.h"

// Nothing maps to ftBase, which Finished treats as staying on the current page.
TFrameType PageOfNext(TReleaseNext next) {
  switch (next) {
    case TReleaseNext::Upload:
      return ftUploadRelease;
    case TReleaseNext::SelectGroups:
      return ftHierarchy;
    case TReleaseNext::SelectDialogs:
      return ftDialogs;
    case TReleaseNext::Recreate:
      return ftCreateRelease;
    case TReleaseNext::Nothing:
      break;
  }
  return ftBase;
}

TReleaseRun::TReleaseRun(QWidget* page)
    : QObject(page), page_(page), ui_(new TGuiInteraction(page)), worker_(std::make_unique<TWorkerRun>()) {
  connect(worker_.get(), &TWorkerRun::Finished, this, &TReleaseRun::Finished);
}

TReleaseRun::~TReleaseRun() {
  // The worker is asked to stop quietly before it is destroyed, so no message or save is triggered
  // during teardown.
  ui_->SetQuiet();
  ui_->RequestCancel();
  worker_.reset();
}

bool TReleaseRun::Start(std::function<TReleaseOutcome()> command) {
  // A second command while one runs is refused, not queued.
  if (running_) return false;
  running_ = true;
  outcome_ = {};
  error_ = {};
  if (context_.OnRunning) context_.OnRunning(true);
  worker_->Start([this, command = std::move(command)] {
    try {
      outcome_ = command();
    } catch (const std::exception& e) {
      error_ = MessageOf(e);
    }
  });
  return true;
}

void TReleaseRun::RequestCancel() { ui_->RequestCancel(); }

void TReleaseRun::CancelQuietly() {
  if (!running_) return;
  ui_->SetQuiet();
  ui_->RequestCancel();
}

void TReleaseRun::SaveFromRun() {
  if (ui_->Quiet() || !context_.Save) return;
  RunOnThreadOf(page_, context_.Save);
}

void TReleaseRun::Finished() {
  running_ = false;
  const bool quiet = ui_->Quiet();
  // The error text is built before OnRunning(false) and Ended, so the box and Idle report this
  // run's error.
  const QString error = error_.Empty() ? QString() : MessageText(error_);
  emit Idle(error);
  if (!error.isEmpty() && !quiet) Prompt::Error(page_, error);
  if (context_.OnRunning) context_.OnRunning(false);
  // A copy, so that a handler starting another run (Start clears outcome_) cannot change what is
  // emitted and which page opens.
  const TReleaseOutcome outcome = outcome_;
  emit Ended(outcome);
  // Page switches wait for the end of the run: until then the run owns the model.
  const TFrameType next = PageOfNext(outcome.Next);
  if (!quiet && next != ftBase && context_.ShowPage) context_.ShowPage(next);
}
