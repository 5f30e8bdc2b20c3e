#pragma once
// Block-parallel bzip2: a source is cut where libbz2 itself would start a
// new block (block size 9), every piece is compressed by libbz2 on its own
// and the block bit streams are joined into one standard stream (one
// header, the blocks, the combined CRC, one end marker). The result is
// byte for byte the stream a sequential compression writes, so the update
// client sees exactly one ordinary stream.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <stdexcept>
#include <string>

// The tasks of a release shared by its worker threads: block compressions
// of all files in one queue, run oldest first. Without dedicated runners a
// thread that waits for blocks of its own file runs waiting tasks
// meanwhile, so no thread idles while there is compression to do; with
// them it only waits, and so notices a cancel while a block is running.
class TWorkQueue {
 public:
  void Push(std::function<void()> task);
  // Runs the oldest waiting task on the calling thread; false when none waits.
  bool RunOne();
  // Tasks waiting to be run.
  size_t Waiting();
  // Threads that do nothing but run the tasks (0: the waiting callers run them).
  void SetDedicatedRunners(unsigned count) { runners_ = count; }
  unsigned DedicatedRunners() const { return runners_.load(); }
  // A counter that changes with every push, finished task and Wake(): read
  // it, look for work, and pass it to Idle so no wake-up is lost between.
  uint64_t Generation() const { return generation_.load(); }
  void Idle(uint64_t seen, std::chrono::milliseconds longest);
  void Wake();

 private:
  void Bump();
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<unsigned> runners_{0};
};

// What a block compression read and wrote, measured on the way.
struct TBZip2Figures {
  uint64_t sourceSize = 0;
  uint32_t sourceCrc = 0;  // final CRC-32 of the source bytes
  bool sourceStartsWithMZ = false;
  uint64_t targetSize = 0;
  uint32_t targetCrc = 0;  // final CRC-32 of the written stream
};

// percent of the source compressed, 0..100
using TBZip2Progress = std::function<void(int percent)>;

struct EBZip2Cancelled : std::runtime_error {
  EBZip2Cancelled() : std::runtime_error("cancelled") {}
};

// Compresses the source into one stream whose blocks are compressed on the
// queue's threads (on this thread alone without a queue); at most a few
// blocks of this source are in flight at once, each held in its compact
// run-length form. Throws EBZip2Error on a compression failure,
// EBZip2Cancelled when cancelled() says so (asked between blocks, while
// waiting, and by every block before it starts, then on the queue's thread
// that runs it: it must be safe to call from any of them), the target's std::ios_base::failure when it cannot be written
// and EFileError on a read error.
TBZip2Figures BZip2CompressBlocks(std::istream& source, std::ostream& target, uint64_t expectedSize,
                                  const TBZip2Progress& progress, const std::function<bool()>& cancelled,
                                  TWorkQueue* queue);
