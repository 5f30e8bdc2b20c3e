#pragma once
// Hands work from a worker thread to the thread that owns an object (the
// user-interface thread). The GUI posts into its event loop; the unattended
// mode and the tests run a TQueueDispatcher.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TEventDispatcher {
 public:
  virtual ~TEventDispatcher() = default;
  // Queues fn to run on the owner's thread; callable from any thread.
  virtual void Post(std::function<void()> fn) = 0;
};

// A plain queue drained by the owner's thread.
class TQueueDispatcher : public TEventDispatcher {
 public:
  void Post(std::function<void()> fn) override;
  // Runs everything queued so far; returns how many ran.
  int ProcessPending();
  // Waits up to timeout for at least one event, then runs what is queued.
  // Returns how many ran.
  int WaitAndProcess(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};
