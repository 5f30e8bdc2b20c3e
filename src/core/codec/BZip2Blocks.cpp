#include "BZip2Blocks.h"

#include <bzlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "BZip2Stream.h"
#include "base/SystemReason.h"
#include "base/FileUtil.h"
#include "aCRC32.h"

// --- TWorkQueue ------------------------------------------------------------------

void TWorkQueue::Bump() {
  {
    // Under the lock, so a thread between reading the counter and waiting
    // cannot miss the change.
    std::lock_guard<std::mutex> lock(m_);
    ++generation_;
  }
  cv_.notify_all();
}

void TWorkQueue::Push(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_);
    tasks_.push_back(std::move(task));
    ++generation_;
  }
  cv_.notify_all();
}

bool TWorkQueue::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();  // tasks keep their own errors
  Bump();
  return true;
}

size_t TWorkQueue::Waiting() {
  std::lock_guard<std::mutex> lock(m_);
  return tasks_.size();
}

void TWorkQueue::Idle(uint64_t seen, std::chrono::milliseconds longest) {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait_for(lock, longest, [&] { return generation_.load() != seen; });
}

void TWorkQueue::Wake() { Bump(); }

namespace {

// libbz2's level-9 block capacity in run-length coded bytes.
constexpr size_t kBlockCapacity = 100000 * 9 - 19;
constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr uint64_t kEndMagic = 0x177245385090ull;

// A block on its way to a worker: its source bytes as they are, or, when
// long runs make those much larger than the block (a file of zeros holds
// up to 51 times the capacity), in libbz2's run-length coded form, so a
// block never holds more than a few times the capacity in memory.
struct TPiece {
  std::string bytes;
  bool coded = false;
};

// Source bytes a block holds before it changes to the coded form.
constexpr size_t kRawLimit = 4 * kBlockCapacity;

// libbz2's initial run-length stage: runs of 4..255 equal bytes become
// four bytes and a count. The block is cut at the first byte after which
// it holds kBlockCapacity coded bytes or more; the run that byte opened
// belongs to the next block, exactly as libbz2 carries it over.
class TSplitter {
 public:
  // Takes source bytes into `block` until it is full; returns how many it
  // took. A block in source form only counts the coded bytes.
  size_t Feed(const unsigned char* data, size_t count, TPiece& block) {
    if (block.coded) return FeedCoded(data, count, block.bytes);
    if (block.bytes.empty()) Begin(block);
    const size_t took = Count(data, count);
    block.bytes.append(reinterpret_cast<const char*>(data), took);
    if (cut_) {
      // The byte after the cut opens the next block's first run.
      NoRun();
    } else if (block.bytes.size() > kRawLimit) {
      // Long runs: code what the block holds and go on in coded form,
      // with the open run (which the coding leaves in the state) carried.
      std::string raw;
      raw.swap(block.bytes);
      NoRun();
      block.bytes.reserve(kBlockCapacity + 8);
      FeedCoded(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), block.bytes);
      block.coded = true;
    }
    return took;
  }
  // The end of the source: the open run goes into the last block.
  void Finish(TPiece& block) {
    if (block.coded) {
      if (ch_ < 256) Commit(block.bytes);
    } else if (block.bytes.empty()) {
      Begin(block);
    }
    NoRun();
  }
  bool Full(const TPiece& block) const { return block.coded ? block.bytes.size() >= kBlockCapacity : cut_; }

 private:
  // No open run, nothing counted yet.
  void NoRun() {
    ch_ = 256;
    len_ = 0;
    coded_ = 0;
  }
  // A new block in source form starts with the run a coded block's cut
  // left open (its bytes were taken, but belong here).
  void Begin(TPiece& block) {
    cut_ = false;
    coded_ = 0;
    if (ch_ < 256) block.bytes.assign(static_cast<size_t>(len_), static_cast<char>(ch_));
  }
  // Source form: the bytes before the cut (the byte that opens the next
  // block's first run is not taken).
  size_t Count(const unsigned char* data, size_t count) {
    int ch = ch_, len = len_;
    size_t coded = coded_;
    for (size_t i = 0; i < count; ++i) {
      const int c = data[i];
      if (c == ch && len < 255) {
        ++len;
        continue;
      }
      if (ch < 256) coded += len < 4 ? static_cast<size_t>(len) : 5;
      if (coded >= kBlockCapacity) {
        cut_ = true;
        return i;
      }
      ch = c;
      len = 1;
    }
    ch_ = ch;
    len_ = len;
    coded_ = coded;
    return count;
  }
  size_t FeedCoded(const unsigned char* data, size_t count, std::string& block) {
    for (size_t i = 0; i < count; ++i) {
      const int c = data[i];
      if (c != ch_ && len_ == 1) {
        block.push_back(static_cast<char>(ch_));
        ch_ = c;
      } else if (c != ch_ || len_ == 255) {
        if (ch_ < 256) Commit(block);
        ch_ = c;
        len_ = 1;
        if (block.size() >= kBlockCapacity) return i + 1;
        continue;
      } else {
        ++len_;
        continue;
      }
      if (block.size() >= kBlockCapacity) return i + 1;
    }
    return count;
  }
  void Commit(std::string& block) const {
    const char b = static_cast<char>(ch_);
    if (len_ < 4) {
      block.append(static_cast<size_t>(len_), b);
    } else {
      block.append(4, b);
      block.push_back(static_cast<char>(len_ - 4));
    }
  }
  int ch_ = 256;
  int len_ = 0;
  size_t coded_ = 0;  // coded bytes of the block in source form
  bool cut_ = false;  // that block is complete
};

// Turns a run-length coded block back into its source bytes, piece by piece.
class TRunDecoder {
 public:
  explicit TRunDecoder(const std::string& coded) : coded_(coded) {}
  // Fills up to `room` bytes; 0 at the end.
  size_t Next(char* out, size_t room) {
    size_t n = 0;
    while (n < room) {
      if (pending_ > 0) {
        size_t k = std::min<size_t>(pending_, room - n);
        std::fill(out + n, out + n + k, static_cast<char>(last_));
        n += k;
        pending_ -= k;
        continue;
      }
      if (pos_ >= coded_.size()) break;
      const int b = static_cast<unsigned char>(coded_[pos_++]);
      if (same_ == 4) {
        pending_ = static_cast<size_t>(b);
        same_ = 0;
        continue;
      }
      out[n++] = static_cast<char>(b);
      if (b == last_) {
        ++same_;
      } else {
        last_ = b;
        same_ = 1;
      }
    }
    return n;
  }

 private:
  const std::string& coded_;
  size_t pos_ = 0, pending_ = 0;
  int last_ = -1, same_ = 0;
};

uint64_t GetBits(const std::string& s, uint64_t pos, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i, ++pos)
    v = (v << 1) | ((static_cast<unsigned char>(s[pos >> 3]) >> (7 - (pos & 7))) & 1u);
  return v;
}

struct TBlock {
  // The block's own stream; the block's bits start at bytes[offset] (the
  // block magic), first bit at the top.
  std::string bytes;
  size_t offset = 0;
  uint64_t bits = 0;
  uint32_t crc = 0;
};

// libbz2 allocates the same three large work areas (about 7.6 MB) for
// every block; each thread keeps them for its next block instead of
// having fresh pages mapped and faulted in every time.
struct TAreaCache {
  static constexpr size_t kHeader = 16;  // holds the size, keeps alignment
  std::vector<void*> free;
  ~TAreaCache() {
    for (void* p : free) std::free(p);
  }
};
thread_local TAreaCache tAreas;

void* AreaAlloc(void*, int items, int size) {
  const size_t n = static_cast<size_t>(items) * static_cast<size_t>(size);
  for (size_t i = 0; i < tAreas.free.size(); ++i) {
    void* p = tAreas.free[i];
    if (*static_cast<size_t*>(p) == n) {
      tAreas.free.erase(tAreas.free.begin() + static_cast<std::ptrdiff_t>(i));
      return static_cast<char*>(p) + TAreaCache::kHeader;
    }
  }
  void* p = std::malloc(n + TAreaCache::kHeader);
  if (!p) return nullptr;
  *static_cast<size_t*>(p) = n;
  return static_cast<char*>(p) + TAreaCache::kHeader;
}

void AreaFree(void*, void* area) {
  if (!area) return;
  void* p = static_cast<char*>(area) - TAreaCache::kHeader;
  if (tAreas.free.size() < 4)
    tAreas.free.push_back(p);
  else
    std::free(p);
}

// Source buffers of blocks, handed back once a block is compressed and
// used again for the next: a fresh megabyte from the allocator is mapped
// and faulted in page by page every time. Never destroyed, since runner
// threads may still hand back a buffer while the program ends.
class TBufferPool {
 public:
  std::string Take() {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!free_.empty()) {
        std::string s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    std::string s;
    s.reserve(kBlockCapacity + 8);
    return s;
  }
  // A buffer of an unusual size is freed instead.
  void Give(std::string s) {
    if (s.capacity() < kBlockCapacity || s.capacity() > kRawLimit + kRawLimit / 2) return;
    s.clear();
    std::lock_guard<std::mutex> lock(m_);
    if (free_.size() < 16) free_.push_back(std::move(s));
  }

 private:
  std::mutex m_;
  std::vector<std::string> free_;
};

TBufferPool& Buffers() {
  static auto* pool = new TBufferPool;
  return *pool;
}

// Compresses one block as a stream of its own and cuts the block out:
// after the 4-byte header, up to the end marker.
TBlock CompressBlock(const TPiece& piece) {
  bz_stream bs{};
  bs.bzalloc = AreaAlloc;
  bs.bzfree = AreaFree;
  int rc = BZ2_bzCompressInit(&bs, 9, 0, 0);
  if (rc == BZ_MEM_ERROR) throw EBZip2Error(kBz2InitMemory);
  if (rc != BZ_OK) throw EBZip2Error(kBz2InitFailed);
  struct End {
    bz_stream* s;
    ~End() { BZ2_bzCompressEnd(s); }
  } end{&bs};

  // The output goes into this thread's buffer, used again for every block
  // (fresh megabytes would be mapped and faulted in each time); the block
  // keeps a copy of what it wrote, about a quarter of its source.
  thread_local std::string stream;
  const size_t expect = std::min(piece.bytes.size(), kBlockCapacity + 8);
  if (stream.size() < expect + expect / 50 + 1024) stream.resize(expect + expect / 50 + 1024);
  size_t used = 0;
  auto step = [&](int action) {
    if (stream.size() - used < 4096) stream.resize(stream.size() * 3 / 2);
    bs.next_out = stream.data() + used;
    bs.avail_out = static_cast<unsigned>(stream.size() - used);
    int r = BZ2_bzCompress(&bs, action);
    used = stream.size() - bs.avail_out;
    return r;
  };
  auto feed = [&](const char* data, size_t n) {
    bs.next_in = const_cast<char*>(data);
    bs.avail_in = static_cast<unsigned>(n);
    while (bs.avail_in > 0)
      if (step(BZ_RUN) != BZ_RUN_OK) throw EBZip2Error(kBz2CompressFailed);
  };
  if (piece.coded) {
    TRunDecoder source(piece.bytes);
    thread_local std::vector<char> buf(1 << 16);
    while (size_t n = source.Next(buf.data(), buf.size())) feed(buf.data(), n);
  } else {
    feed(piece.bytes.data(), piece.bytes.size());
  }
  for (;;) {
    rc = step(BZ_FINISH);
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_FINISH_OK) throw EBZip2Error(kBz2FinishFailed);
  }
  TBlock b;
  b.bytes.assign(stream.data(), used);

  // One block: its CRC is also the stream's, which ends with the end
  // marker, that CRC and 0..7 zero bits of padding.
  const uint64_t total = uint64_t{used} * 8;
  if (used < 4 + 10 + 10 || GetBits(b.bytes, 32, 48) != kBlockMagic) throw EBZip2Error(Bz2InternalErrorText(1));
  b.crc = static_cast<uint32_t>(GetBits(b.bytes, 80, 32));
  uint64_t found = 0;
  int matches = 0;
  for (int pad = 0; pad < 8; ++pad) {
    const uint64_t endOfCrc = total - static_cast<uint64_t>(pad);
    if (pad > 0 && GetBits(b.bytes, endOfCrc, pad) != 0) continue;
    if (GetBits(b.bytes, endOfCrc - 32, 32) != b.crc || GetBits(b.bytes, endOfCrc - 80, 48) != kEndMagic) continue;
    found = endOfCrc - 80;
    ++matches;
  }
  if (matches != 1) throw EBZip2Error(Bz2InternalErrorText(2));
  b.bits = found - 32;
  b.offset = 4;
  return b;
}

// Writes the stream: header, blocks at any bit position, combined CRC and
// end marker; whole bytes go to the target as they are made.
class TJoiner {
 public:
  explicit TJoiner(std::ostream& target) : target_(target) { out_ = "BZh9"; }

  void Append(const TBlock& block) {
    const size_t whole = static_cast<size_t>(block.bits / 8);
    const int rest = static_cast<int>(block.bits % 8);
    const char* bits = block.bytes.data() + block.offset;
    const auto* p = reinterpret_cast<const unsigned char*>(bits);
    if (held_ == 0) {
      out_.append(bits, whole);
    } else {
      const int s = held_;
      const unsigned keep = (1u << s) - 1;
      size_t at = out_.size();
      out_.resize(at + whole);
      for (size_t i = 0; i < whole; ++i) {
        out_[at + i] = static_cast<char>((acc_ << (8 - s)) | (p[i] >> s));
        acc_ = p[i] & keep;
      }
    }
    if (rest) Put(p[whole] >> (8 - rest), rest);
    combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ block.crc;
    if (out_.size() >= (1u << 16)) Flush();
  }

  void Finish() {
    Put(kEndMagic >> 24, 24);
    Put(kEndMagic & 0xFFFFFF, 24);
    Put(combined_, 32);
    if (held_) Put(0, 8 - held_);
    Flush();
    target_.flush();
    if (!target_) throw EFileError("Fehler beim Schreiben der komprimierten Daten: " + SystemReason(errno));
  }

  uint64_t Size() const { return size_; }
  uint32_t Crc() const { return crc_ ^ 0xFFFFFFFFu; }

 private:
  void Put(uint64_t value, int bits) {
    acc_ = (acc_ << bits) | (value & ((uint64_t{1} << bits) - 1));
    held_ += bits;
    while (held_ >= 8) {
      held_ -= 8;
      out_.push_back(static_cast<char>(acc_ >> held_));
    }
    acc_ &= (uint64_t{1} << held_) - 1;
  }
  void Flush() {
    if (out_.empty()) return;
    target_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    if (!target_) throw EFileError("Fehler beim Schreiben der komprimierten Daten: " + SystemReason(errno));
    crc_ = Crc32Update(crc_, out_.data(), out_.size());
    size_ += out_.size();
    out_.clear();
  }

  std::ostream& target_;
  std::string out_;
  uint64_t acc_ = 0;
  int held_ = 0;  // bits in acc_ not yet in out_
  uint32_t combined_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
  uint64_t size_ = 0;
};

// One block on its way: filled by a task, taken by the file's own thread.
// Whether the blocks of one file are still wanted. Queued blocks ask it
// before they start, so a cancel skips every block not yet begun at once,
// not only once the file's own thread has noticed it: that thread may be
// busy with another block for a while.
struct TFileState {
  std::mutex m;
  bool ended = false;                                // the file's call has returned
  const std::function<bool()>* cancelled = nullptr;  // the caller's, valid until ended
  bool Wanted() {
    std::lock_guard<std::mutex> lock(m);
    return !ended && !(cancelled && *cancelled && (*cancelled)());
  }
  void End() {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
    cancelled = nullptr;
  }
};

struct TSlot {
  TPiece piece;
  TBlock block;
  std::exception_ptr error;
  std::atomic<bool> done{false};
  std::shared_ptr<TFileState> file;
};

}  // namespace

TBZip2Figures BZip2CompressBlocks(std::istream& source, std::ostream& target, uint64_t expectedSize,
                                  const TBZip2Progress& progress, const std::function<bool()>& cancelled,
                                  TWorkQueue* queue) {
  // Enough blocks ahead that this file's blocks keep every worker busy,
  // few enough that memory stays a few blocks per worker.
  const size_t ahead = queue ? 8 : 1;
  const size_t backlog = queue ? std::max<size_t>(4, 2 * size_t{queue->DedicatedRunners()}) : 0;
  TBZip2Figures fig;
  uint32_t sourceCrc = 0xFFFFFFFFu;
  auto fileState = std::make_shared<TFileState>();
  fileState->cancelled = &cancelled;
  // Tasks still queued for this file skip their work once it has ended.
  struct Abandon {
    std::shared_ptr<TFileState> state;
    ~Abandon() { state->End(); }
  } abandonOnExit{fileState};

  TJoiner joiner(target);
  TSplitter splitter;
  std::deque<std::shared_ptr<TSlot>> inFlight;
  std::vector<unsigned char> buf(1 << 18);
  size_t pos = 0, len = 0;
  bool eof = false, sourceDone = false;
  TPiece building;  // the block being read
  // Progress follows the source taken into blocks, as libbz2's own input
  // count does, in steps of a percent (at least 16384 bytes); cancel is
  // asked at every step.
  const uint64_t step = std::max<uint64_t>(expectedSize / 100, 16384);
  uint64_t fed = 0, nextStep = step;
  int shown = -1;
  auto report = [&] {
    if (progress && expectedSize > 0) {
      int percent = static_cast<int>(std::min<uint64_t>(fed, expectedSize) * 100 / expectedSize);
      if (percent != shown) progress(shown = percent);
    }
    if (cancelled && cancelled()) throw EBZip2Cancelled();
  };

  auto submit = [&] {
    auto slot = std::make_shared<TSlot>();
    slot->piece = std::move(building);
    building = TPiece();
    slot->file = fileState;
    inFlight.push_back(slot);
    auto task = [slot] {
      if (slot->file->Wanted()) {
        try {
          slot->block = CompressBlock(slot->piece);
        } catch (...) {
          slot->error = std::current_exception();
        }
      } else {
        // Never joined as an empty block: the file ends as cancelled.
        slot->error = std::make_exception_ptr(EBZip2Cancelled());
      }
      Buffers().Give(std::move(slot->piece.bytes));
      slot->done = true;
    };
    if (queue)
      queue->Push(std::move(task));
    else
      task();
  };

  // Reads on until one more block is complete (or the source ends).
  auto readBlock = [&] {
    if (building.bytes.empty() && building.bytes.capacity() < kBlockCapacity) building.bytes = Buffers().Take();
    for (;;) {
      if (pos == len) {
        if (eof) {
          if (fed > 0) report();
          splitter.Finish(building);
          if (!building.bytes.empty()) submit();
          sourceDone = true;
          return;
        }
        source.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
        if (source.bad()) throw EFileError("Lesefehler beim Komprimieren.");
        len = static_cast<size_t>(source.gcount());
        pos = 0;
        if (len == 0) {
          eof = true;
          continue;
        }
        if (fig.sourceSize == 0) fig.sourceStartsWithMZ = len >= 2 && buf[0] == 'M' && buf[1] == 'Z';
        sourceCrc = Crc32Update(sourceCrc, buf.data(), len);
        fig.sourceSize += len;
      }
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(len - pos, nextStep - fed));
      const size_t took = splitter.Feed(buf.data() + pos, piece, building);
      pos += took;
      fed += took;
      if (fed >= nextStep) {
        nextStep += step;
        report();
      }
      if (splitter.Full(building)) {
        submit();
        return;
      }
    }
  };

  for (;;) {
    if (cancelled && cancelled()) throw EBZip2Cancelled();
    // Finished blocks out first, so their places are refilled before this
    // thread takes a block itself: the other workers must not run dry.
    while (!inFlight.empty() && inFlight.front()->done) {
      std::shared_ptr<TSlot> slot = inFlight.front();
      inFlight.pop_front();
      if (slot->error) std::rethrow_exception(slot->error);
      joiner.Append(slot->block);
    }
    // Blocks wait in the queue only as long as the runners lack work:
    // several large files at once must not each hold `ahead` blocks.
    while (!sourceDone && inFlight.size() < ahead &&
           (inFlight.size() < 2 || !queue || queue->Waiting() < backlog))
      readBlock();
    if (inFlight.empty()) {
      if (sourceDone) break;
      continue;
    }
    if (!queue) continue;
    const bool helps = queue->DedicatedRunners() == 0;
    if (!inFlight.front()->done && !(helps && queue->RunOne())) {
      const uint64_t seen = queue->Generation();
      if (!inFlight.front()->done && !(helps && queue->RunOne())) queue->Idle(seen, std::chrono::milliseconds(20));
    }
  }
  joiner.Finish();
  fig.sourceCrc = sourceCrc ^ 0xFFFFFFFFu;
  fig.targetSize = joiner.Size();
  fig.targetCrc = joiner.Crc();
  return fig;
}
