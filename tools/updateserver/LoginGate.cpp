/*
 * Decides when a password check may run for a client address, with all state under one mutex.
 * Begin refuses an address that is locked out or already has a check pending. Otherwise it gives
 * the address a (rank, arrival) ticket in an ordered waiting set and sleeps on the condition
 * variable until its ticket is first, a check slot is free and, for a suspect rank, a suspect slot
 * is free. End frees the slot, records success or failure, may lock the address out, and wakes the
 * waiters. Every Go needs a matching End for the same address.
 */
#include "LoginGate.h"

#include <algorithm>
#include <iterator>

namespace {
// Ranks from here on have recent failures.
constexpr size_t kFirstSuspectRank = 2;
}  // namespace

// Failures are appended in time order by End, so the stale ones are always at the front.
void TLoginGate::Forget(Record& r, Clock::time_point now) const {
  while (!r.failures.empty() && now - r.failures.front() > settings_.window) r.failures.pop_front();
}

size_t TLoginGate::Rank(const Record& r, Clock::time_point now) const {
  // Rank 0 means a success within `remember`; otherwise the rank is 1 plus the recent failures.
  // One failure gives rank 2, which counts as suspect.
  if (r.lastSuccess && now - *r.lastSuccess < settings_.remember) return 0;
  return 1 + r.failures.size();
}

TLoginGate::Verdict TLoginGate::Begin(const std::string& address) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto now = Clock::now();
  // The sweep runs only above 10000 records. It drops records with nothing pending, no lock, no
  // failures and no remembered success.
  if (records_.size() > 10000) {
    for (auto it = records_.begin(); it != records_.end();) {
      Forget(it->second, now);
      const Record& r = it->second;
      bool idle = !r.pending && r.lockedUntil < now && r.failures.empty() &&
                  !(r.lastSuccess && now - *r.lastSuccess < settings_.remember);
      it = idle ? records_.erase(it) : std::next(it);
    }
  }
  Record& r = records_[address];  // stays put: pending records are never erased
  if (now < r.lockedUntil) return Verdict::LockedOut;
  if (r.pending) return Verdict::Busy;
  Forget(r, now);
  const Ticket ticket{Rank(r, now), arrivals_++};
  // With the line full, a newcomer evicts the worst waiter only if it sorts before it. The evicted
  // waiter finds its ticket in displaced_ and answers Busy.
  if (waiting_.size() >= settings_.maxWaiting) {
    auto last = std::prev(waiting_.end());
    if (!(ticket < *last)) return Verdict::Busy;
    displaced_.insert(*last);
    waiting_.erase(last);
    turn_.notify_all();
  }
  r.pending = true;
  waiting_.insert(ticket);
  const bool suspect = ticket.first >= kFirstSuspectRank;
  // With checks=1 this is max(1,0)=1, so a suspect may use the only slot. With checks=3 suspects
  // get at most 2 slots.
  const int suspectSlots = std::max(1, settings_.checks - 1);
  bool turn = turn_.wait_for(lock, settings_.maxWait, [&] {
    return displaced_.count(ticket) ||
           (running_ < settings_.checks && *waiting_.begin() == ticket && (!suspect || runningSuspect_ < suspectSlots));
  });
  // A displaced ticket already left waiting_. Otherwise the ticket is removed whether its turn
  // came or the wait timed out.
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
  runningSuspect_ += suspect;
  r.suspect = suspect;
  turn_.notify_all();  // a free slot may be the next one's turn
  return Verdict::Go;
}

void TLoginGate::End(const std::string& address, bool ok) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record& r = records_[address];
  --running_;
  runningSuspect_ -= r.suspect;
  r.pending = false;
  auto now = Clock::now();
  if (ok) {
    r.failures.clear();
    r.lastSuccess = now;
  } else {
    Forget(r, now);
    r.failures.push_back(now);
    // With failures=5, the fifth failure within `window` locks the address for `window` and starts
    // a fresh count.
    if (static_cast<int>(r.failures.size()) >= settings_.failures) {
      r.lockedUntil = now + settings_.window;
      r.failures.clear();
    }
  }
  turn_.notify_all();
}
