#pragma once
// Who may have a password checked, and when.
//
// A password check is a deliberately expensive hash, so a flood of wrong
// logins is fought before it: an address that is locked out after too many
// failures, or that has a check waiting or running already, is refused at
// once; at most `checks` hashes run together, one of them kept for
// addresses without recent failures, and the waiting ones take turns by
// rank: an address that logged in before first, then the ones with fewer
// recent failures. So a login from elsewhere waits for no more than the
// checks already running.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

class TLoginGate {
 public:
  using Clock = std::chrono::steady_clock;
  struct Settings {
    // Failures of one address within `window` after which it is locked out
    // for `window`.
    int failures = 5;
    std::chrono::seconds window{60};
    int checks = 1;          // hashes at once
    size_t maxWaiting = 64;  // checks waiting for a turn
    std::chrono::seconds maxWait{10};
    // How long a successful login gives its address the first rank.
    std::chrono::hours remember{24 * 7};
  };
  enum class Verdict { Go, LockedOut, Busy };

  explicit TLoginGate(const Settings& settings) : settings_(settings) {}

  // Go when the check may run now (wait for a turn included); every Go is
  // followed by End.
  Verdict Begin(const std::string& address);
  void End(const std::string& address, bool ok);

 private:
  struct Record {
    std::deque<Clock::time_point> failures;
    bool pending = false;  // a check waiting or running
    Clock::time_point lockedUntil{};
    std::optional<Clock::time_point> lastSuccess;
    bool suspect = false;  // its running check has a rank with failures
  };
  void Forget(Record& r, Clock::time_point now) const;
  size_t Rank(const Record& r, Clock::time_point now) const;

  Settings settings_;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::map<std::string, Record> records_;
  // (rank, arrival): the first one is the next to run; the
  // last one gives way when the line is full and a better one comes.
  using Ticket = std::pair<size_t, uint64_t>;
  std::set<Ticket> waiting_, displaced_;
  uint64_t arrivals_ = 0;
  int running_ = 0, runningSuspect_ = 0;
};
