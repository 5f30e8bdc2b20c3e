#include "ReleasePipeline.h"

#include <algorithm>

#include "base/FileUtil.h"
#include "codec/aCRC32.h"
#include "system/RegularFile.h"

namespace {

// One read through a file gives what FileCrc32 and FileSizeOf would, and
// whether it starts like a PE image: a release looks at thousands of files,
// and the separate opens and looks of each would cost more than the reading.
struct TFileMeasure {
  bool found = false;  // a regular file that could be read
  int32_t checksum = 0;
  int32_t size = 0;  // low 32 bits, as FileSizeOf
  bool startsWithMZ = false;
};

TFileMeasure MeasureFile(const std::string& path) {
  TFileMeasure m;
  // A pipe in a file's place must not block the worker (and with it the
  // end of a cancelled run): only a regular file is read.
  TRegularFile in;
  if (!in.Open(path)) return m;
  thread_local std::vector<char> buf(256 * 1024);
  uint32_t state = 0xFFFFFFFFu;
  uint64_t total = 0;
  for (;;) {
    const std::ptrdiff_t n = in.Read(buf.data(), buf.size());
    if (n < 0) return TFileMeasure();
    if (n == 0) break;
    if (total == 0) m.startsWithMZ = n >= 2 && buf[0] == 'M' && buf[1] == 'Z';
    state = Crc32Update(state, buf.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
  m.found = true;
  m.checksum = static_cast<int32_t>(state ^ 0xFFFFFFFFu);
  m.size = static_cast<int32_t>(static_cast<uint32_t>(total & 0xFFFFFFFFu));
  return m;
}

// Each file is read once: a file that is compressed anyway (no server file
// yet, a server file that is not the recorded one, or all files wanted) is
// measured while it is compressed; otherwise the measuring decides.
void RunJob(TFileJob& j, TWorkQueue& queue, const std::function<bool()>& cancelled) {
  bool needed = true;
  TFileMeasure server = MeasureFile(j.server);
  if (server.found) {
    j.serverChecksum = ChecksumText(server.checksum);
    needed = j.serverChecksum != j.recordedCompressedChecksum;
  }
  j.date = FileDate(j.local);
  TFileMeasure local;
  if (!needed && !j.force) {
    local = MeasureFile(j.local);
    if ((local.found ? ChecksumText(local.checksum) : "0") != j.recordedChecksum) needed = true;
  }
  j.compress = needed || j.force;
  if (j.compress) {
    j.compressing = true;
    try {
      j.outcome = CompressServerFile(
          j.local, j.pending, cmBZip2, [&j](int p) { j.percent = p; }, cancelled, &queue);
    } catch (const std::exception& e) {
      j.openFailed = true;
      j.openError = MessageOf(e);
      return;
    }
    if (!j.outcome.ok) return;
    local.found = true;
    local.checksum = j.outcome.sourceChecksum;
    local.size = static_cast<int32_t>(static_cast<uint32_t>(j.outcome.sourceSize & 0xFFFFFFFFu));
    local.startsWithMZ = j.outcome.sourceStartsWithMZ;
    server.found = true;
    server.checksum = j.outcome.targetChecksum;
    server.size = static_cast<int32_t>(static_cast<uint32_t>(j.outcome.targetSize & 0xFFFFFFFFu));
  }
  j.size = local.size;
  // Only a PE image has a version resource.
  j.hasVersion = local.startsWithMZ && GetFileVersionNumbers(j.local, j.version);
  j.checksum = local.found ? ChecksumText(local.checksum) : "0";
  j.compressedSize = server.size;
  if (j.compress || j.serverChecksum.empty()) j.serverChecksum = ChecksumText(server.checksum);
}

}  // namespace

// Runner threads of ended pipelines, joined once they have left their last
// block (checked whenever more arrive) and at the latest at program end.
class TRetiredRunners {
 public:
  using TRunner = std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>;
  void Add(std::thread thread, std::shared_ptr<std::atomic<bool>> finished) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto it = runners_.begin(); it != runners_.end();) {
      if (it->second->load()) {
        it->first.join();
        it = runners_.erase(it);
      } else {
        ++it;
      }
    }
    runners_.emplace_back(std::move(thread), std::move(finished));
  }
  ~TRetiredRunners() {
    for (TRunner& r : runners_) r.first.join();
  }

 private:
  std::mutex m_;
  std::vector<TRunner> runners_;
};

TRetiredRunners& RetiredRunners() {
  static TRetiredRunners retired;
  return retired;
}

TPipeline::TPipeline(std::deque<TFileJob>& jobs, size_t count, TMakeJob make, unsigned workers,
                     std::shared_ptr<TWorkQueue> queue, std::function<bool()> cancelled)
    : jobs_(jobs), count_(count), make_(std::move(make)), queue_(std::move(queue)), cancelled_(std::move(cancelled)) {
  jobs_.clear();
  workers = std::max(1u, workers);
  RetiredRunners();  // constructed before any runner, so destroyed after them
  queue_->SetDedicatedRunners(workers);
  // Far enough ahead that the workers rarely wait for the run's thread;
  // a cancelled run wastes at most the files finished in that window.
  ahead_ = std::max<size_t>(workers * 32, 64);
  for (unsigned i = 0; i < workers; ++i) {
    auto state = std::make_shared<TRunnerState>();
    std::thread t([q = queue_, state] {
      for (;;) {
        const uint64_t seen = q->Generation();
        if (state->stop) break;
        if (!q->RunOne()) q->Idle(seen, std::chrono::milliseconds(100));
      }
      state->finished = true;
    });
    runners_.emplace_back(std::move(t), std::move(state));
  }
  // Two file threads per runner: while one waits for its blocks or reads
  // a small file, the other has the next file's blocks queued.
  for (unsigned i = 0; i < 2 * workers; ++i) threads_.emplace_back([this] { Work(); });
}

TPipeline::~TPipeline() {
  stop_ = true;
  queue_->Wake();
  for (std::thread& t : threads_) t.join();
  // Every file has ended: blocks still queued skip their work. Runners that
  // are inside a block finish it on their own; nobody waits for them.
  while (queue_->RunOne()) {
  }
  for (auto& [thread, state] : runners_) state->stop = true;
  queue_->Wake();
  for (auto& [thread, state] : runners_) {
    auto finished = std::shared_ptr<std::atomic<bool>>(state, &state->finished);
    RetiredRunners().Add(std::move(thread), std::move(finished));
  }
  queue_->SetDedicatedRunners(0);
}

TFileJob& TPipeline::Advance(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  // Every job before i has been waited for: no worker holds it any more.
  while (first_ < i && !jobs_.empty()) {
    jobs_.pop_front();
    ++first_;
  }
  // Workers hold references to the jobs they run, which appending keeps.
  const size_t end = std::min(count_, i + ahead_ + 1);
  while (first_ + jobs_.size() < end) {
    jobs_.emplace_back();
    try {
      make_(first_ + jobs_.size() - 1, jobs_.back());
    } catch (...) {
      jobs_.pop_back();
      throw;
    }
  }
  head_ = i;
  queue_->Wake();
  return jobs_.at(i - first_);
}

bool TPipeline::WaitFor(size_t i, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(m_);
  TFileJob& job = jobs_.at(i - first_);
  return done_.wait_for(lock, wait, [&] { return job.done; });
}

void TPipeline::Work() {
  for (;;) {
    const uint64_t seen = queue_->Generation();
    if (stop_) return;
    TFileJob* job = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (next_ < first_ + jobs_.size() && next_ < head_ + ahead_) job = &jobs_[next_++ - first_];
    }
    if (!job) {
      queue_->Idle(seen, std::chrono::milliseconds(100));
      continue;
    }
    RunJob(*job, *queue_, [this] { return stop_.load() || cancelled_(); });
    {
      std::lock_guard<std::mutex> lock(m_);
      job->done = true;
    }
    done_.notify_all();
  }
}
