/*
 * Wraps libbz2's compressor as a write-only stream, and uses it to compress whole streams and
 * files. Tbz2Stream owns the bz_stream, the output buffer and the progress bookkeeping.
 * TCompressStream drives it with BZ_RUN for each Write and with BZ_FINISH in Finish, and each step
 * writes what the library produced straight to the target. Release frees the library state once;
 * after a cancel, an error or Finish, the flags make later calls do nothing. BZip2CompressFile
 * runs BZip2CompressStream into a temporary file beside the target and renames it into place.
 */
#include "BZip2Stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "base/FileUtil.h"

std::string Bz2InternalErrorText(int errcode) {
  return "libbzip2 internal error (errcode = " + std::to_string(errcode) + ").";
}

// --- Tbz2Stream ---------------------------------------------------------------

Tbz2Stream::Tbz2Stream(std::ostream& target, int blockSize100k, TBz2ProgressEvent progress, int64_t expectedSize)
    : target_(target), progress_(std::move(progress)), expected_(std::max<int64_t>(0, expectedSize)) {
  // Report about every percent, but not more often than once per chunk.
  step_ = std::max<int64_t>(expected_ / 100, 16384);
  // step_ is at least 16384: an expected size of 10,000,000 gives a report every 100,000 input
  // bytes, while 500,000 gives one every 16384, not every 5000. active_ is set only after init
  // succeeds, so Release never ends a state that was not made.
  int rc = BZ2_bzCompressInit(&strm_, blockSize100k, 0, 0);
  if (rc == BZ_MEM_ERROR) throw EBZip2Error(kBz2InitMemory);
  if (rc != BZ_OK) throw EBZip2Error(kBz2InitFailed);
  active_ = true;
}

Tbz2Stream::~Tbz2Stream() { Release(); }

// Clearing active_ makes a second call, such as the destructor after Finish or a cancel, end
// nothing.
void Tbz2Stream::Release() {
  if (active_) BZ2_bzCompressEnd(&strm_);
  active_ = false;
}

size_t Tbz2Stream::Read(void*, size_t) { throw EBZip2Error(kBz2InvalidOperation); }

int64_t Tbz2Stream::Seek(int64_t offset, TBz2SeekOrigin origin) {
  if (offset != 0 || origin != TBz2SeekOrigin::Current) throw EBZip2Error(kBz2InvalidOperation);
  return TotalIn();
}

int64_t Tbz2Stream::TotalIn() const {
  // The library counts in two 32-bit halves: hi 1 and lo 5 give 4294967301.
  return static_cast<int64_t>((uint64_t{strm_.total_in_hi32} << 32) | strm_.total_in_lo32);
}

int64_t Tbz2Stream::TotalOut() const {
  return static_cast<int64_t>((uint64_t{strm_.total_out_hi32} << 32) | strm_.total_out_lo32);
}

int Tbz2Stream::Step(int action) {
  // The whole buffer is offered on every step, so nothing the library made earlier is held back
  // here.
  strm_.next_out = out_;
  strm_.avail_out = kOutBufferSize;
  int rc = BZ2_bzCompress(&strm_, action);
  size_t made = kOutBufferSize - strm_.avail_out;
  if (made) target_.write(out_, static_cast<std::streamsize>(made));
  // The target is checked after every step, so a full disk stops compression at the piece that
  // failed.
  if (!target_) throw std::ios_base::failure("Fehler beim Schreiben der komprimierten Daten.");
  return rc;
}

void Tbz2Stream::ReportProgress() {
  if (!progress_ || expected_ <= 0) return;
  int64_t consumed = TotalIn();
  // threshold_ starts at 0, so the first step that consumes input reports at once. The threshold
  // then moves on by one step per report, not up to consumed, so after a large jump the following
  // calls report until it catches up.
  if (consumed <= threshold_) return;
  // A source that grew while we read it still ends at 100 %.
  if (consumed > expected_) expected_ = consumed;
  bool abort = false;
  progress_(static_cast<int>(consumed * 100 / expected_), abort);
  threshold_ += step_;
  // The state is released before the throw, so the destructor has nothing left to end, and
  // aborted_ turns later Write and Finish into no-ops.
  if (abort) {
    Release();
    aborted_ = true;
    throw EBZip2Error(kBz2Aborted);
  }
}

// --- TCompressStream ----------------------------------------------------------

int TCompressStream::BlockSizeForLevel(int level) {
  // Level 2, a negative level or anything else not 0 or 1 gives 9.
  if (level == 0) return 1;
  if (level == 1) return 5;
  return 9;
}

TCompressStream::TCompressStream(std::ostream& target, int level, TBz2ProgressEvent progress, int64_t expectedSize)
    : Tbz2Stream(target, BlockSizeForLevel(level), std::move(progress), expectedSize) {}

TCompressStream::~TCompressStream() = default;

void TCompressStream::Write(const void* buffer, size_t count) {
  if (aborted_ || finished_ || !active_) return;
  const char* p = static_cast<const char*>(buffer);
  // avail_in is 32 bits wide: feed huge buffers in slices.
  while (count > 0) {
    // 1 << 30 is 1,073,741,824 bytes, so a 3 GiB buffer goes in three slices.
    unsigned slice = static_cast<unsigned>(std::min<size_t>(count, 1u << 30));
    strm_.next_in = const_cast<char*>(p);
    strm_.avail_in = slice;
    // BZ_RUN may take only part of the slice per step when the output buffer fills; steps repeat
    // until the library has taken all of it.
    while (strm_.avail_in > 0) {
      int rc = Step(BZ_RUN);
      if (rc != BZ_RUN_OK) {
        Release();
        throw EBZip2Error(kBz2CompressFailed);
      }
      ReportProgress();
    }
    p += slice;
    count -= slice;
  }
}

void TCompressStream::Finish() {
  if (aborted_ || finished_ || !active_) return;
  strm_.next_in = nullptr;
  strm_.avail_in = 0;
  // BZ_FINISH_OK means output is still pending, so the loop asks again; only BZ_STREAM_END ends
  // it, and then the trailer has been written.
  for (;;) {
    int rc = Step(BZ_FINISH);
    if (rc != BZ_FINISH_OK && rc != BZ_STREAM_END) {
      Release();
      throw EBZip2Error(kBz2FinishFailed);
    }
    ReportProgress();
    if (rc == BZ_STREAM_END) break;
  }
  finished_ = true;
  Release();
}

// --- whole files --------------------------------------------------------------

void BZip2CompressStream(std::istream& source, std::ostream& target, int64_t expectedSize,
                         const TBz2ProgressEvent& progress) {
  static constexpr size_t kChunk = 16384;
  TCompressStream bz(target, 9, progress, expectedSize);
  std::vector<char> chunk(kChunk);
  for (;;) {
    // read sets failbit at the end of input, which is expected; only bad() counts as an error.
    source.read(chunk.data(), kChunk);
    std::streamsize n = source.gcount();
    if (n > 0) bz.Write(chunk.data(), static_cast<size_t>(n));
    if (source.bad()) throw EFileError("Lesefehler beim Komprimieren.");
    // A short read, 0 bytes included, means the end of input. If an exception leaves this function
    // first, the destructor releases the stream without finishing it.
    if (static_cast<size_t>(n) < kChunk) break;
  }
  bz.Finish();
}

void BZip2CompressFile(const std::string& sourceFile, const std::string& targetFile,
                       const TBz2ProgressEvent& progress) {
  namespace fs = std::filesystem;
  fs::path src = U8Path(sourceFile), dst = U8Path(targetFile);
  std::ifstream in(src, std::ios::binary);
  if (!in) throw EFileError("Datei kann nicht geöffnet werden: " + sourceFile);
  std::error_code ec;
  // When the size cannot be found, expected is 0 and ReportProgress never reports.
  auto size = fs::file_size(src, ec);
  int64_t expected = ec ? 0 : static_cast<int64_t>(size);

  // The temporary name sits in the target's directory, so the rename stays within one file system
  // and does not copy; the number keeps runs at the same time apart.
  fs::path tmp =
      dst.parent_path() / U8Path("." + PathToU8(dst.filename()) + "." + std::to_string(TempFileNumber()) + ".tmp");
  // Removes the temporary file whenever the function leaves by an exception, a cancel from
  // progress included; keep is set only after the rename.
  struct RemoveOnFailure {
    fs::path path;
    bool keep = false;
    ~RemoveOnFailure() {
      std::error_code ignored;
      if (!keep) fs::remove(path, ignored);
    }
  } guard{tmp};
  {
    // The inner scope closes the file before it is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw EFileError("Datei kann nicht angelegt werden: " + targetFile);
    BZip2CompressStream(in, out, expected, progress);
    out.flush();
    if (!out) throw EFileError("Fehler beim Schreiben der Datei: " + targetFile);
  }
  // The rename replaces an existing target in one step, so readers see either the old file or the
  // whole new one.
  fs::rename(tmp, dst, ec);
  if (ec) throw EFileError("Datei kann nicht ersetzt werden: " + targetFile + " (" + ec.message() + ")");
  guard.keep = true;
}
