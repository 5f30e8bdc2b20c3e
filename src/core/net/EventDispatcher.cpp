/*
 * Post appends under the mutex and wakes every waiter. ProcessPending swaps out the whole queue
 * under the lock and runs it unlocked, so events posted meanwhile wait for the next call.
 */
#include "EventDispatcher.h"

void TQueueDispatcher::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

int TQueueDispatcher::ProcessPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(queue_);
  }
  // Events run without the lock so that they may post again.
  for (auto& fn : batch) fn();
  return static_cast<int>(batch.size());
}

int TQueueDispatcher::WaitAndProcess(std::chrono::milliseconds timeout) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate returns at once when something is queued and ignores spurious wakeups.
    cv_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
  }
  return ProcessPending();
}
