/*
 * Connects the core's interaction interface to the Qt user interface thread. Calls from the worker
 * hand over their data in three ways. Status and progress values are written under mutex_ with
 * dirty flags and delivered by one queued Flush, so only the newest values are emitted. Each log
 * line is its own queued call, which keeps every line in order. Questions and messages block the
 * worker through RunOnThreadOf until the box is closed. TWorkerRun runs the work on a std::thread,
 * then through a queued call joins it and emits Finished on the owner's thread.
 */
#include "GuiInteraction.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

#include "Prompt.h"

// --- Dispatcher -----------------------------------------------------------------

void TGuiDispatcher::Post(std::function<void()> fn) {
  // Queued even when called on the owner's thread, so fn runs later from the event loop and never
  // inside the caller.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
  // A blocking queued call onto the caller's own thread would wait on itself, so fn runs directly
  // there.
  if (QThread::currentThread() == context->thread()) {
    fn();
    return;
  }
  // The caller waits until the lambda has run on the other thread, so capturing fn and error by
  // reference stays valid. An exception cannot cross the queued call, so it travels back in error
  // and is rethrown here.
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      context,
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

// --- Texts ------------------------------------------------------------------------

QString MessageText(const TMessage& message) {
  if (message.Empty()) return QString();
  // A text from outside the catalog has nothing to translate.
  if (message.Id == TMessageId::Text)
    return message.Args.empty() ? QString() : QString::fromStdString(message.Args.front());
  const QString format = QCoreApplication::translate("Messages", GermanFormat(message.Id), MessageName(message.Id));
  std::vector<std::string> args = message.Args;
  // Each non-empty nested message replaces the argument at its index with its own translated text,
  // recursively. Nested entries beyond the argument count are ignored. For Args {"a","b"} and
  // Nested {empty, m}, "b" becomes the text of m.
  for (size_t i = 0; i < message.Nested.size() && i < args.size(); ++i)
    if (!message.Nested[i].Empty()) args[i] = MessageText(message.Nested[i]).toStdString();
  return QString::fromStdString(FillMessage(format.toStdString(), args));
}

// --- Interaction -------------------------------------------------------------------

namespace {

QMessageBox::StandardButton ToQt(TButton b) {
  switch (b) {
    case TButton::Yes: return QMessageBox::Yes;
    case TButton::No: return QMessageBox::No;
    case TButton::Cancel: return QMessageBox::Cancel;
    case TButton::Ignore: return QMessageBox::Ignore;
    case TButton::Ok: return QMessageBox::Ok;
    case TButton::Retry: return QMessageBox::Retry;
    case TButton::Abort: return QMessageBox::Abort;
  }
  return QMessageBox::NoButton;
}

Prompt::Kind ToKind(TMessageKind k) {
  switch (k) {
    case TMessageKind::Information: return Prompt::Kind::Information;
    case TMessageKind::Warning: return Prompt::Kind::Warning;
    case TMessageKind::Error: return Prompt::Kind::Error;
    case TMessageKind::Confirmation: return Prompt::Kind::Confirmation;
  }
  return Prompt::Kind::Information;
}

}  // namespace

TGuiInteraction::TGuiInteraction(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TGuiInteraction::OnOwnThread() const { return QThread::currentThread() == thread(); }

void TGuiInteraction::Reset() {
  cancel_ = false;
  quiet_ = false;
}

TButton TGuiInteraction::Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
                             TButton defaultButton) {
  auto offered = [&](TButton b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  // In quiet mode no box is shown. The answer is the first offered of Cancel, No, Abort and Ok, in
  // that order, or else defaultButton; with buttons {Yes, No} it is No.
  if (quiet_) {
    for (TButton b : {TButton::Cancel, TButton::No, TButton::Abort, TButton::Ok})
      if (offered(b)) return b;
    return defaultButton;
  }
  TButton answer = defaultButton;
  RunOnThreadOf(this, [&] {
    // The newest status first, so the box does not hide a stale line.
    Flush();
    QMessageBox::StandardButtons qtButtons;
    for (TButton b : buttons) qtButtons |= ToQt(b);
    const QMessageBox::StandardButton chosen =
        Prompt::Ask(owner_, MessageText(question), ToKind(kind), qtButtons, ToQt(defaultButton));
    // The chosen Qt button is mapped back by searching the offered list. If no escape button is
    // offered either, defaultButton stays the answer.
    bool known = false;
    for (TButton b : buttons)
      if (ToQt(b) == chosen) {
        answer = b;
        known = true;
      }
    // A box closed without a button counts as its escape answer.
    if (!known)
      for (TButton b : {TButton::Cancel, TButton::No, TButton::Abort})
        if (offered(b)) {
          answer = b;
          break;
        }
  });
  return answer;
}

void TGuiInteraction::Message(TMessageKind kind, const TMessage& message) {
  // In quiet mode the message is dropped without a box; otherwise the worker waits until the box
  // is dismissed.
  if (quiet_) return;
  RunOnThreadOf(this, [&] {
    Flush();
    Prompt::Ask(owner_, MessageText(message), ToKind(kind), QMessageBox::Ok, QMessageBox::Ok);
  });
}

void TGuiInteraction::ShowError(const TMessage& message) { Message(TMessageKind::Error, message); }
void TGuiInteraction::ShowWarning(const TMessage& message) { Message(TMessageKind::Warning, message); }
void TGuiInteraction::ShowInformation(const TMessage& message) { Message(TMessageKind::Information, message); }

void TGuiInteraction::Schedule() {
  // Called with the mutex held: one queued flush at a time, however often
  // the worker reports.
  if (flushPending_) return;
  flushPending_ = true;
  // Flush clears flushPending_ under the mutex, so a report arriving after that point schedules a
  // new flush.
  QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

// Copies and clears the pending values under the lock, then emits outside it, so connected slots
// run without mutex_ held.
void TGuiInteraction::Flush() {
  QString status;
  int position = 0, max = 0, percent = 0;
  bool statusDirty, progressDirty, fileDirty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flushPending_ = false;
    statusDirty = statusDirty_;
    progressDirty = progressDirty_;
    fileDirty = fileDirty_;
    statusDirty_ = progressDirty_ = fileDirty_ = false;
    status = status_;
    position = position_;
    max = max_;
    percent = percent_;
  }
  if (statusDirty) emit StatusChanged(status);
  if (progressDirty) emit ProgressChanged(position, max);
  if (fileDirty) emit FileProgressChanged(percent);
}

void TGuiInteraction::Status(const TMessage& message) {
  // The text is translated before the lock is taken, so the mutex is held only for the assignment.
  const QString translated = MessageText(message);
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = translated;
  statusDirty_ = true;
  Schedule();
}

// Repeated calls before a flush overwrite position_ and max_; only the last pair reaches
// ProgressChanged.
void TGuiInteraction::Progress(int position, int max) {
  std::lock_guard<std::mutex> lock(mutex_);
  position_ = position;
  max_ = max;
  progressDirty_ = true;
  Schedule();
}

void TGuiInteraction::FileProgress(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  percent_ = percent;
  fileDirty_ = true;
  Schedule();
}

void TGuiInteraction::Log(const TMessage& line) {
  const QString translated = MessageText(line);
  // Every line counts, in order: queued one by one.
  QMetaObject::invokeMethod(
      this,
      [this, translated] {
        // Flushing first delivers pending status and progress ahead of this line.
        Flush();
        emit LogLine(translated);
      },
      Qt::QueuedConnection);
}

void TGuiInteraction::ClearLog() {
  // Queued like log lines, so a clear from the same thread arrives after the lines logged before
  // it.
  QMetaObject::invokeMethod(this, [this] { emit LogCleared(); }, Qt::QueuedConnection);
}

void TGuiInteraction::SetBusy(bool busy) {
  QMetaObject::invokeMethod(this, [this, busy] { emit BusyChanged(busy); }, Qt::QueuedConnection);
}

void TGuiInteraction::ProcessEvents() {
  // On a worker thread the user interface runs by itself; a pipeline run
  // on the user interface thread (tests, small steps) lets it breathe.
  if (OnOwnThread()) {
    Flush();
    QCoreApplication::processEvents();
  }
}

// --- Worker ---------------------------------------------------------------------------

TWorkerRun::~TWorkerRun() {
  // Joins a thread that the queued Finished step has not yet joined.
  if (thread_.joinable()) thread_.join();
}

// running_ is set on the calling thread and cleared only in the queued step, so a second Start
// before Finished returns false. A thread left joinable by an earlier run is joined first.
bool TWorkerRun::Start(std::function<void()> work) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this, work = std::move(work)] {
    work();
    // Finished after everything the work queued before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Posting this step is the worker's last statement, so the join waits at most for the
          // thread to end.
          if (thread_.joinable()) thread_.join();
          running_ = false;
          emit Finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}
