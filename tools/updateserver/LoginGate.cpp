#include "LoginGate.h"

#include <iterator>

void TLoginGate::Forget(Record& r, Clock::time_point now) const {
  while (!r.failures.empty() && now - r.failures.front() > settings_.window) r.failures.pop_front();
}

TLoginGate::Verdict TLoginGate::Begin(const std::string& address) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto now = Clock::now();
  if (records_.size() > 10000) {
    for (auto it = records_.begin(); it != records_.end();) {
      Forget(it->second, now);
      bool idle = !it->second.pending && it->second.lockedUntil < now && it->second.failures.empty();
      it = idle ? records_.erase(it) : std::next(it);
    }
  }
  Record& r = records_[address];  // stays put: pending records are never erased
  if (now < r.lockedUntil) return Verdict::LockedOut;
  if (r.pending) return Verdict::Busy;
  Forget(r, now);
  const Ticket ticket{r.failures.size(), arrivals_++};
  if (waiting_.size() >= settings_.maxWaiting) {
    auto last = std::prev(waiting_.end());
    if (!(ticket < *last)) return Verdict::Busy;
    displaced_.insert(*last);
    waiting_.erase(last);
    turn_.notify_all();
  }
  r.pending = true;
  waiting_.insert(ticket);
  bool turn = turn_.wait_for(lock, settings_.maxWait, [&] {
    return displaced_.count(ticket) || (running_ < settings_.checks && *waiting_.begin() == ticket);
  });
  if (displaced_.erase(ticket))
    turn = false;
  else
    waiting_.erase(ticket);
  if (!turn) {
    r.pending = false;
    turn_.notify_all();  // the first in line may have changed
    return Verdict::Busy;
  }
  ++running_;
  turn_.notify_all();  // a free slot may be the next one's turn
  return Verdict::Go;
}

void TLoginGate::End(const std::string& address, bool ok) {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  Record& r = records_[address];
  r.pending = false;
  auto now = Clock::now();
  if (ok) {
    r.failures.clear();
  } else {
    Forget(r, now);
    r.failures.push_back(now);
    if (static_cast<int>(r.failures.size()) >= settings_.failures) {
      r.lockedUntil = now + settings_.window;
      r.failures.clear();
    }
  }
  turn_.notify_all();
}
