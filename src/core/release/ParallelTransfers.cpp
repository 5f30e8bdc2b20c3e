/*
 * Sends files over a pool of worker threads, each with its own client, which connect_ creates on
 * the worker's first job. The calling thread queues files with Store and waits with Finish. Both
 * wait in WaitWhile, which runs the arrival callbacks, rethrows the first worker failure, shows
 * the summed progress and turns a user cancel into stopping_. Shared state is guarded by mutex_,
 * and changed_ wakes both sides.
 */
#include "ParallelTransfers.h"

#include <algorithm>
#include <chrono>

#include "ReleaseUpload.h"
#include "UploadTarget.h"
#include "net/FtpClient.h"

TParallelTransfers::TParallelTransfers(int connections, TConnect connect, const TUploadContext& context,
                                       TShowProgress progress)
    : ctx_(context), connect_(std::move(connect)), progress_(std::move(progress)) {
  // At least one worker, so a zero or negative count still sends files.
  const int n = std::max(connections, 1);
  inFlight_.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { Work(static_cast<size_t>(i)); });
}

TParallelTransfers::~TParallelTransfers() {
  Stop();
  for (std::thread& t : threads_) t.join();
  // Files that arrived before the transfers were ended still count.
  std::unique_lock<std::mutex> lock(mutex_);
  ReportArrivals(lock);
}

void TParallelTransfers::ReportArrivals(std::unique_lock<std::mutex>& lock) {
  while (!arrived_.empty()) {
    std::vector<std::function<void()>> arrived;
    arrived.swap(arrived_);
    // The lock is released while the callbacks run, so workers can go on recording arrivals. The
    // loop then picks up any that came in meanwhile.
    lock.unlock();
    for (const std::function<void()>& f : arrived)
      if (f) f();
    lock.lock();
  }
}

void TParallelTransfers::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

void TParallelTransfers::Work(size_t slot) {
  std::unique_ptr<TFtpClient> ftp;
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    std::exception_ptr failed;
    try {
      if (!ftp) ftp = connect_();
      // Both hooks take mutex_: StopRequested lets a stop end the running transfer, and OnWork
      // records this slot's bytes sent.
      ftp->StopRequested = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
      };
      ftp->OnWork = [this, slot](TFtpWorkMode, int64_t done) {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_[slot] = done;
        changed_.notify_all();  // the waiting thread shows it
      };
      ftp->Store(job.Local, job.Name);
    } catch (...) {
      failed = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    inFlight_[slot] = 0;
    if (failed) {
      // Only the first failure is kept, and none once a stop is already under way, so files ended
      // by a cancel are not reported as errors.
      if (!failure_ && !stopping_) failure_ = failed;
      stopping_ = true;
    } else {
      doneBytes_ += job.Size;
      arrived_.push_back(std::move(job.Arrived));
    }
    changed_.notify_all();
  }
  if (ftp) ftp->Disconnect();
}

void TParallelTransfers::WaitWhile(std::unique_lock<std::mutex>& lock, const std::function<bool()>& busy) {
  for (;;) {
    ReportArrivals(lock);
    if (failure_) std::rethrow_exception(failure_);
    if (!busy()) return;
    // The timeout keeps progress and cancel polling running even when no worker notifies.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
    int64_t done = doneBytes_;
    for (int64_t b : inFlight_) done += b;
    const int64_t total = totalBytes_;
    // The UI calls and CheckCancel run without the lock, so workers are not blocked meanwhile.
    lock.unlock();
    if (progress_) progress_(done, total);
    ctx_.Ui.ProcessEvents();
    const bool cancel = ctx_.Ui.CancelRequested();
    lock.lock();
    if (cancel) {
      stopping_ = true;
      changed_.notify_all();
      lock.unlock();
      ctx_.CheckCancel();
      lock.lock();
    }
  }
}

void TParallelTransfers::Store(const std::string& localFile, const std::string& name, int64_t size,
                               std::function<void()> arrived) {
  std::unique_lock<std::mutex> lock(mutex_);
  // One file waiting per connection keeps every connection busy.
  WaitWhile(lock, [&] { return queue_.size() >= threads_.size(); });
  if (stopping_) ctx_.CheckCancel();
  queue_.push_back({localFile, name, size, std::move(arrived)});
  totalBytes_ += size;
  changed_.notify_all();
}

void TParallelTransfers::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns once the queue is empty and no worker holds a job; a recorded failure is thrown first.
  WaitWhile(lock, [&] { return !queue_.empty() || running_ > 0; });
}
