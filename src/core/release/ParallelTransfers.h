#pragma once
// Payload files sent over several connections at once. Each worker has
// its own logged-in client; the calling thread stays the only one that
// talks to the user: it hands files out, and while it waits for a free
// connection (or for all of them) it shows the transfers' progress and
// passes a cancel on, which ends every running transfer at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFtpClient;
struct TUploadContext;

class TParallelTransfers {
 public:
  // A client logged in and in the upload's folder; called on a worker's
  // thread, at most `connections` times.
  using TConnect = std::function<std::unique_ptr<TFtpClient>()>;
  // The status text for bytes sent so far of all files handed out.
  using TShowProgress = std::function<void(int64_t done, int64_t total)>;

  TParallelTransfers(int connections, TConnect connect, const TUploadContext& context, TShowProgress progress);
  // Ends running transfers and waits for the workers.
  ~TParallelTransfers();
  TParallelTransfers(const TParallelTransfers&) = delete;
  TParallelTransfers& operator=(const TParallelTransfers&) = delete;

  // Hands a file to the next free connection, waiting while all are busy.
  // Throws the first failure of a file handed out before, or the user's
  // cancel.
  // `arrived` runs on the calling thread once the server has the file
  // (in Store, Finish or the destructor); never for a file that failed or
  // was stopped.
  void Store(const std::string& localFile, const std::string& name, int64_t size, std::function<void()> arrived);
  // Waits until every file handed out has arrived; throws as Store.
  void Finish();

 private:
  struct TJob {
    std::string Local;
    std::string Name;
    int64_t Size = 0;
    std::function<void()> Arrived;
  };
  void Work(size_t slot);
  // Waits while `busy` holds (the lock held), showing progress and
  // watching for a cancel; throws a failure.
  void WaitWhile(std::unique_lock<std::mutex>& lock, const std::function<bool()>& busy);
  void Stop();
  // Runs the arrivals the workers recorded (the lock held on entry and
  // exit, released while they run).
  void ReportArrivals(std::unique_lock<std::mutex>& lock);

  const TUploadContext& ctx_;
  TConnect connect_;
  TShowProgress progress_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TJob> queue_;
  int running_ = 0;   // jobs taken by a worker, not yet done
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::function<void()>> arrived_;  // files done, not yet reported
  int64_t doneBytes_ = 0;   // of finished files
  int64_t totalBytes_ = 0;  // of every file handed out
  std::vector<int64_t> inFlight_;  // per worker: bytes of its running file sent so far
  std::vector<std::thread> threads_;
};
