#pragma once
// The user interface side of the long pipeline operations (release
// creation, upload, deletion, trust check). The operations run on a worker
// thread; everything they tell the user reaches the user interface thread
// through queued calls: status and progress without waiting (the newest
// value wins), log lines in order, questions and messages as message boxes
// while the worker waits for the answer.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/EventDispatcher.h"
#include "release/Interaction.h"

class QWidget;

// Posts into the event loop of the thread that owns it (the user interface
// thread); callable from any thread.
class TGuiDispatcher : public QObject, public TEventDispatcher {
  Q_OBJECT
 public:
  explicit TGuiDispatcher(QObject* parent = nullptr) : QObject(parent) {}
  void Post(std::function<void()> fn) override;
};

// Runs fn on the thread of `context` and waits for it; at once when called
// on that thread. An exception of fn is raised again in the caller.
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);

// A message of the core in the interface language: the language module
// translates the catalog's German text (context "Messages", the id's name
// as disambiguation); the arguments are filled in afterwards. Without a
// translation the German text stands.
QString MessageText(const TMessage& message);

class TGuiInteraction : public QObject, public TInteraction {
  Q_OBJECT
 public:
  // Message boxes are owned by `owner`; the object lives on its thread.
  explicit TGuiInteraction(QWidget* owner);

  TButton Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
              TButton defaultButton) override;
  void ShowError(const TMessage& message) override;
  void ShowWarning(const TMessage& message) override;
  void ShowInformation(const TMessage& message) override;
  void Status(const TMessage& message) override;
  void Log(const TMessage& line) override;
  void ClearLog() override;
  void Progress(int position, int max) override;
  void FileProgress(int percent) override;
  void SetBusy(bool busy) override;
  void ProcessEvents() override;
  bool CancelRequested() override { return cancel_; }

  void RequestCancel() { cancel_ = true; }
  // A new run: no cancel request, messages shown.
  void Reset();
  // From now on questions get their least-changing answer (Cancel, No)
  // and messages are dropped: the window is closing and nobody should
  // have to click through the end of a cancelled run.
  void SetQuiet() { quiet_ = true; }
  bool Quiet() const { return quiet_; }

 signals:
  void StatusChanged(const QString& text);
  void LogLine(const QString& line);
  void LogCleared();
  void ProgressChanged(int position, int max);
  void FileProgressChanged(int percent);
  void BusyChanged(bool busy);

 private:
  bool OnOwnThread() const;
  void Message(TMessageKind kind, const TMessage& message);
  // Delivers the newest status and progress values (on the owner's thread).
  void Flush();
  void Schedule();

  QWidget* owner_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> quiet_{false};
  std::mutex mutex_;
  bool flushPending_ = false;
  bool statusDirty_ = false, progressDirty_ = false, fileDirty_ = false;
  QString status_;
  int position_ = 0, max_ = 0, percent_ = 0;
};

// One pipeline operation on its own thread. Finished() is emitted on the
// owner's thread once the work function has returned.
class TWorkerRun : public QObject {
  Q_OBJECT
 public:
  explicit TWorkerRun(QObject* parent = nullptr) : QObject(parent) {}
  // Waits for a work function still running (its owner must have asked it
  // to stop and answer nothing first).
  ~TWorkerRun() override;
  // False when a run is in progress.
  bool Start(std::function<void()> work);
  bool Running() const { return running_; }

 signals:
  void Finished();

 private:
  std::thread thread_;
  bool running_ = false;
};
