#pragma once
// Streaming bzip2 compression of release payloads. The output is exactly
// libbz2's stream (header with the block size, blocks, trailer with the
// combined CRC): nothing of our own before or after it.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

class EBZip2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The messages the release creation shows (and the update client's
// administrators know); kept word for word.
inline constexpr const char* kBz2InitMemory = "The bz2 engine have not enough memory to initialize !";
inline constexpr const char* kBz2InitFailed = "The bz2 engine reports a fatal error during initialization process !";
inline constexpr const char* kBz2CompressFailed = "The bz2 engine reports a fatal error during compression process.";
inline constexpr const char* kBz2FinishFailed = "The bz2 engine reports a fatal error during terminaison process.";
inline constexpr const char* kBz2Aborted = "The client application abort bz2 process";
inline constexpr const char* kBz2InvalidOperation = "Invalid stream operation";
// "libbzip2 internal error (errcode = N)."
std::string Bz2InternalErrorText(int errcode);

// percent: 0..100; set abort to true to cancel the compression.
using TBz2ProgressEvent = std::function<void(int percent, bool& abort)>;

enum class TBz2SeekOrigin { Begin, Current, End };

// Write-only stream over libbz2's compressor. Output goes to the target
// in pieces of at most 16384 bytes; a target that cannot be written
// raises its own error (std::ios_base::failure).
class Tbz2Stream {
 public:
  static constexpr size_t kOutBufferSize = 16384;

  Tbz2Stream(std::ostream& target, int blockSize100k, TBz2ProgressEvent progress, int64_t expectedSize);
  virtual ~Tbz2Stream();
  Tbz2Stream(const Tbz2Stream&) = delete;
  Tbz2Stream& operator=(const Tbz2Stream&) = delete;

  // Always raises "Invalid stream operation".
  size_t Read(void* buffer, size_t count);
  virtual void Write(const void* buffer, size_t count) = 0;
  // Only the position query (offset 0 from Current) is allowed: the
  // number of input bytes consumed so far.
  int64_t Seek(int64_t offset, TBz2SeekOrigin origin);

  int64_t TotalIn() const;
  int64_t TotalOut() const;

 protected:
  // Runs one compressor step with the given action, writes what it made
  // and reports progress. Returns libbz2's result code.
  int Step(int action);
  void Release();
  void ReportProgress();

  bz_stream strm_{};
  bool active_ = false;   // the library state is initialised
  bool aborted_ = false;  // the callback cancelled: later writes do nothing

 private:
  std::ostream& target_;
  TBz2ProgressEvent progress_;
  int64_t expected_;
  int64_t step_;
  int64_t threshold_ = 0;
  char out_[kOutBufferSize];
};

class TCompressStream : public Tbz2Stream {
 public:
  // level 0 gives block size 1 (100k), 1 gives 5, anything else 9.
  static int BlockSizeForLevel(int level);

  TCompressStream(std::ostream& target, int level, TBz2ProgressEvent progress, int64_t expectedSize);
  // Releases the library state. A stream that was not finished leaves an
  // incomplete target: finishing can fail and a destructor cannot report
  // that, so callers call Finish().
  ~TCompressStream() override;

  void Write(const void* buffer, size_t count) override;
  // Runs the compressor in finish mode until the end of the stream and
  // releases the state. Further calls do nothing.
  void Finish();
  bool Finished() const { return finished_; }

 private:
  bool finished_ = false;
};

// Compresses sourceFile into targetFile with block size 9, feeding the
// compressor 16384-byte chunks and the remainder last. The target is
// written beside itself and renamed into place only when complete: on any
// error (including a cancel from progress) the previous target is left
// as it was and no partial file remains.
void BZip2CompressFile(const std::string& sourceFile, const std::string& targetFile,
                       const TBz2ProgressEvent& progress);
// The same over streams; expectedSize drives the progress percentages.
void BZip2CompressStream(std::istream& source, std::ostream& target, int64_t expectedSize,
                         const TBz2ProgressEvent& progress);
