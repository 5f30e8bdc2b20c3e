#pragma once
// The life of one release command on a release page, the same for
// creation, upload and deletion: it starts on a worker thread (the window
// keeps the model still meanwhile), a click on the running command cancels
// it, the page goes idle again at its end, an error is shown in the page's
// status and as a message, and what the user chose during the run (upload,
// assign groups, give dialog defaults, create anew) opens its page once the
// model is free again. A closing window ends it without any question.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/Messages.h"
#include "ReleaseActions.h"
#include "release/ReleaseOutcome.h"

class QWidget;
class TGuiInteraction;
class TWorkerRun;

class TReleaseRun : public QObject {
  Q_OBJECT
 public:
  explicit TReleaseRun(QWidget* page);
  // A run still in progress is stopped quietly and waited for.
  ~TReleaseRun() override;

  void SetContext(const TReleaseContext& context) { context_ = context; }
  const TReleaseContext& Context() const { return context_; }
  TGuiInteraction* Ui() const { return ui_; }
  bool Running() const { return running_; }
  // The outcome of the last finished command.
  const TReleaseOutcome& Outcome() const { return outcome_; }

  // Runs command on the worker thread; false when one is running.
  bool Start(std::function<TReleaseOutcome()> command);
  // The click on the running command.
  void RequestCancel();
  // The window is closing: no more questions or messages.
  void CancelQuietly();
  // The document's save for a run: the window's command on the user
  // interface thread; nothing once quiet (the close question asks about
  // the changes).
  void SaveFromRun();

 signals:
  // The run has ended and the page may show its idle state; error is the
  // run's error in the interface language (empty when none).
  void Idle(const QString& error);
  // After Idle and the window's end-of-run report; the page switch the
  // outcome asks for follows.
  void Ended(const TReleaseOutcome& outcome);

 private:
  void Finished();

  QWidget* page_;
  TReleaseContext context_;
  TGuiInteraction* ui_;
  std::unique_ptr<TWorkerRun> worker_;
  bool running_ = false;
  TReleaseOutcome outcome_;
  TMessage error_;
};

// The page that shows what a run's outcome asks for next; ftBase for none.
TFrameType PageOfNext(TReleaseNext next);
