#pragma once
// The worker side of release creation: measuring and compressing the
// payload files of one program on worker threads, handed back in order.
// Used by TReleaseCreate only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerFile.h"
#include "persistence/DateUtil.h"
#include "codec/BZip2Blocks.h"
#include "system/SysUtils.h"

// One payload file: what the worker measures and writes, read by the
// run's thread once `done` is set.
struct TFileJob {
  std::string local, server, pending;
  std::string recordedChecksum, recordedCompressedChecksum;
  bool force = false;

  std::atomic<int> percent{0};
  std::atomic<bool> compressing{false};
  bool done = false;  // guarded by the pipeline's mutex

  TDateTime date = 0;
  int32_t size = 0;
  bool hasVersion = false;
  FileVersionNumbers version;
  std::string checksum;
  std::string serverChecksum;  // k
  bool compress = false;       // n or allFiles
  bool openFailed = false;
  TMessage openError;
  TCompressOutcome outcome;
  int32_t compressedSize = 0;
};

// Runs the jobs on file threads, a bounded distance ahead of the file the
// run is at, and hands them back strictly in order. Only that window of
// jobs exists at a time: the run's thread makes them as it moves on and
// lets go of those it is done with, so a run over many files holds a few
// hundred jobs, not one per file. The block compressions
// of all files share one queue, run by `workers` runner threads: a large
// file is compressed on every runner. The file threads only read, join and
// wait, so a cancel ends them at once; runners still inside a block when
// the pipeline ends finish it unobserved (its file is gone) and are joined
// later, at the latest when the program ends.
class TPipeline {
 public:
  // `count` jobs; `make` fills job i, on the run's thread. The window
  // lives in `jobs` (the front one is job Front()), which the caller
  // keeps beyond the pipeline to clean up after its workers.
  using TMakeJob = std::function<void(size_t i, TFileJob& job)>;
  TPipeline(std::deque<TFileJob>& jobs, size_t count, TMakeJob make, unsigned workers,
            std::shared_ptr<TWorkQueue> queue, std::function<bool()> cancelled);
  ~TPipeline();
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;
  // The run's thread moves on to job i (in order, each once): the jobs
  // before it are let go, those up to the window ahead are made and handed
  // to the workers. Job i stays valid until the next Advance.
  TFileJob& Advance(size_t i);
  // Waits up to `wait` for job i, the one advanced to; true when it is finished.
  bool WaitFor(size_t i, std::chrono::milliseconds wait);

 private:
  void Work();

  std::deque<TFileJob>& jobs_;
  size_t count_;
  TMakeJob make_;
  size_t first_ = 0;  // the number of the job at the front of jobs_
  std::shared_ptr<TWorkQueue> queue_;
  std::function<bool()> cancelled_;
  std::vector<std::thread> threads_;  // file threads
  struct TRunnerState {
    std::atomic<bool> stop{false}, finished{false};
  };
  std::vector<std::pair<std::thread, std::shared_ptr<TRunnerState>>> runners_;
  std::mutex m_;
  std::condition_variable done_;
  size_t next_ = 0, head_ = 0, ahead_ = 16;
  std::atomic<bool> stop_{false};
};
