/*
 * Writes a release's server files and reads them back. CompressServerFile copies a regular source
 * file into the target unchanged, as one zlib stream, or through the block bzip2 coder. It reports
 * percent progress, polls for cancellation and removes the target whenever the result is not ok.
 * TServerContentMeter takes stored bytes in pieces, decodes them by the method, and keeps size and
 * CRC-32 of both the stored and the decoded bytes. MeasureServerFile feeds a meter from a file,
 * trying the faster bzip2 decoder first. ElapsedSecondsText formats a duration with a decimal
 * comma.
 */
#include "ServerFile.h"

#include <optional>

#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "codec/BZip2Blocks.h"
#include "codec/BZip2Decoder.h"
#include "codec/BZip2Stream.h"
#include "base/SystemReason.h"
#include "codec/aCRC32.h"
#include "system/RegularFile.h"

namespace {

// Read buffers are four of these (64 KiB), and it is the smallest progress step.
constexpr size_t kChunk = 16384;
// Size of the meter's decode output buffer and of MeasureServerFile's read buffer.
constexpr size_t kMeterBuffer = 65536;

// Reads errno when called, so it must run right after the failed operation, before anything else
// can change errno.
std::string SystemErrorText() {
  return SystemReason(errno);
}

// Progress in hundredths of the source, at most once per kChunk bytes.
class TPercentSteps {
 public:
  // One step is a hundredth of the source but at least kChunk: for 10,000,000 bytes it is 100,000;
  // for 100,000 bytes it is 16,384, about 16 %.
  TPercentSteps(uint64_t total, const TFileProgress& progress) : total_(total), progress_(progress) {
    step_ = std::max<uint64_t>(total / 100, kChunk);
  }
  void Advance(uint64_t done) {
    // A total of 0 never reports, which keeps the division below from dividing by zero. next_
    // moves on by one step per report however far `done` has gone. For example, with total
    // 1,000,000, step 16,384 and reads of 65,536, each call reports: 6 %, then 13 %. Clamping
    // `done` to the total keeps the value at most 100.
    if (!progress_ || total_ == 0 || done <= next_) return;
    next_ += step_;
    progress_(static_cast<int>(std::min<uint64_t>(done, total_) * 100 / total_));
  }

 private:
  uint64_t total_, step_, next_ = 0;
  // Held by reference, so the progress callback must outlive this object; the copy functions only
  // use it while their caller holds it.
  const TFileProgress& progress_;
};

struct ETransferError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Caught on its own in CompressServerFile so that a cancel sets `cancelled` rather than an error.
struct ECancelled : std::runtime_error {
  ECancelled() : std::runtime_error("cancelled") {}
};

void WriteAll(std::ofstream& out, const char* data, size_t n) {
  out.write(data, static_cast<std::streamsize>(n));
  if (!out) throw ETransferError("Fehler beim Schreiben: " + SystemErrorText());
}

// Only bad() is an error. End of file after a short read returns the bytes that were read, and 0
// means the input is exhausted.
size_t ReadSome(std::istream& in, char* buf, size_t n) {
  in.read(buf, static_cast<std::streamsize>(n));
  if (in.bad()) throw ETransferError("Fehler beim Lesen: " + SystemErrorText());
  return static_cast<size_t>(in.gcount());
}

void CopyPlain(std::istream& in, std::ofstream& out, uint64_t total, const TFileProgress& progress,
               const TCancelQuery& cancelled) {
  std::vector<char> buf(kChunk * 4);
  TPercentSteps steps(total, progress);
  uint64_t done = 0;
  for (;;) {
    size_t n = ReadSome(in, buf.data(), buf.size());
    if (n == 0) break;
    WriteAll(out, buf.data(), n);
    done += n;
    steps.Advance(done);
    if (cancelled && cancelled()) throw ECancelled();
  }
}

// One zlib stream of the whole file at the default level; streamed, so the
// output is the same as the one-call compression without holding the file.
void CompressZlib(std::istream& in, std::ofstream& out, uint64_t total, const TFileProgress& progress,
                  const TCancelQuery& cancelled) {
  // Zero-initialised, so zlib uses its default allocator.
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw ETransferError("zlib: deflateInit failed");
  // Ends the deflate stream on every exit, including a throw from WriteAll or a cancel.
  struct Guard {
    z_stream* z;
    ~Guard() { deflateEnd(z); }
  } guard{&zs};
  std::vector<char> inBuf(kChunk * 4), outBuf(kChunk * 4);
  TPercentSteps steps(total, progress);
  uint64_t done = 0;
  int flush = Z_NO_FLUSH;
  // Each pass feeds one read buffer. A read of 0 switches to Z_FINISH, so even an empty source
  // yields a complete zlib stream with header and trailer.
  do {
    size_t n = ReadSome(in, inBuf.data(), inBuf.size());
    done += n;
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
    zs.avail_in = static_cast<uInt>(n);
    // A fully filled output buffer means deflate may have more to give, so it is called again
    // until some output room is left over.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
      zs.avail_out = static_cast<uInt>(outBuf.size());
      int rc = deflate(&zs, flush);
      // Only Z_STREAM_ERROR is fatal; a buffer error just means there was no progress on this
      // call.
      if (rc == Z_STREAM_ERROR) throw ETransferError(std::string("zlib: ") + (zs.msg ? zs.msg : "stream error"));
      WriteAll(out, outBuf.data(), outBuf.size() - zs.avail_out);
    } while (zs.avail_out == 0);
    steps.Advance(done);
    if (cancelled && cancelled()) throw ECancelled();
  } while (flush != Z_FINISH);
}

}  // namespace

// Failing to open the source or create the target throws EFileError. After that, every failure is
// returned in the result. Only bzip2 fills the measured figures. `seconds` counts from after the
// source is opened, on failure too.
TCompressOutcome CompressServerFile(const std::string& source, const std::string& target,
                                    TCompressionMethod method, const TFileProgress& progress,
                                    const TCancelQuery& cancelled, TWorkQueue* queue) {
  TCompressOutcome result;
  std::error_code ec;
  const auto srcPath = U8Path(source);
  const auto dstPath = U8Path(target);
  // Opened without waiting and only as a regular file: a pipe or a device
  // put in the file's place would block the open or be read for ever.
  TRegularFile file;
  // Cleared so that SystemErrorText reports this open's own failure, not an earlier errno.
  errno = 0;
  if (!file.Open(source)) {
    switch (file.Failure()) {
      case TRegularFile::TFailure::Directory:
        throw EFileError("Datei \"" + source + "\" kann nicht geöffnet werden: ist ein Ordner");
      case TRegularFile::TFailure::NotRegular:
        throw EFileError("Datei \"" + source + "\" kann nicht geöffnet werden: ist keine reguläre Datei");
      default:
        throw EFileError("Datei \"" + source + "\" kann nicht geöffnet werden: " + SystemErrorText());
    }
  }
  const uint64_t total = file.Size();
  // Taken before reading so that the check after writing can see whether the source was changed.
  const auto writtenAt = std::filesystem::last_write_time(srcPath, ec);

  auto start = std::chrono::steady_clock::now();
  bool deleteTarget = false;
  {
    // The block ends the streams before the target may be removed below, so `out` is closed by
    // then.
    TRegularFileBuf sourceBuf(file);
    std::istream in(&sourceBuf);
    errno = 0;
    std::ofstream out(dstPath, std::ios::binary | std::ios::trunc);
    if (!out) throw EFileError("Datei \"" + target + "\" kann nicht angelegt werden: " + SystemErrorText());
    try {
      switch (method) {
        case cmNone:
          CopyPlain(in, out, total, progress, cancelled);
          break;
        case cmDefault:
          CompressZlib(in, out, total, progress, cancelled);
          break;
        case cmBZip2: {
          TBZip2Figures f;
          try {
            // `queue` is handed to the block coder. Its cancel exception is mapped to ECancelled
            // so that one handler covers every method.
            f = BZip2CompressBlocks(in, out, total, progress, cancelled, queue);
          } catch (const EBZip2Cancelled&) {
            throw ECancelled();
          }
          result.measured = true;
          // The CRC-32 values are kept as the int32 bit pattern.
          result.sourceChecksum = static_cast<int32_t>(f.sourceCrc);
          result.sourceSize = f.sourceSize;
          result.sourceStartsWithMZ = f.sourceStartsWithMZ;
          result.targetChecksum = static_cast<int32_t>(f.targetCrc);
          result.targetSize = f.targetSize;
          break;
        }
        default:
          throw ETransferError("Kompressionsverfahren " + EnumName(method) + " wird nicht unterstützt");
      }
      // Flush and close are checked separately, so a failure to write buffered bytes or to close
      // gives an error, not an ok result.
      out.flush();
      if (!out) throw ETransferError("Fehler beim Schreiben: " + SystemErrorText());
      out.close();
      if (out.fail()) throw ETransferError("Fehler beim Schließen: " + SystemErrorText());
      // The figures recorded are those of the bytes read, but a file that
      // was written to meanwhile may be a mix of two states that never
      // existed as a whole: such a file is not published.
      std::error_code after;
      // The bzip2 size read is compared only when measured. For every method, the current size and
      // write time must equal those taken at the open, and a failure to read them (`after` set)
      // also counts as a change.
      if ((result.measured && result.sourceSize != total) || std::filesystem::file_size(srcPath, after) != total ||
          std::filesystem::last_write_time(srcPath, after) != writtenAt || after)
        throw ETransferError("Die Datei \"" + source + "\" wurde während des Komprimierens geändert.");
      // A cancel request that came after the last progress step still
      // counts: the run stops, so this file must not look finished.
      if (cancelled && cancelled()) throw ECancelled();
      result.ok = true;
    } catch (const ECancelled&) {
      result.cancelled = true;
      deleteTarget = true;
    } catch (const std::exception& e) {
      result.error = e.what();
      deleteTarget = true;
    }
    if (result.cancelled || (cancelled && cancelled() && !result.ok)) {
      // The compressor's own abort error means the same.
      result.cancelled = true;
      result.error.clear();
    }
  }
  // A target that is not ok is removed; an error while removing is ignored.
  if (deleteTarget) std::filesystem::remove(dstPath, ec);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// `started` tells the destructor that a zlib or bzip2 stream was initialised and must be ended.
// Both CRCs start at all ones and are finished by an XOR in Finish.
struct TServerContentMeter::TState {
  TCompressionMethod method;
  z_stream zs{};
  bz_stream bs{};
  bool started = false;
  bool ended = false;  // the compressed stream's end was seen
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t storedCrc = 0xFFFFFFFFu;
  std::unique_ptr<char[]> out{new char[kMeterBuffer]};
  ~TState() {
    if (!started) return;
    if (method == cmDefault) inflateEnd(&zs);
    if (method == cmBZip2) BZ2_bzDecompressEnd(&bs);
  }
};

// The constructor does not throw. An init failure or an unsupported method is stored in result_,
// so every Add returns false at once and Finish reports it.
TServerContentMeter::TServerContentMeter(TCompressionMethod method) : state_(std::make_unique<TState>()) {
  state_->method = method;
  try {
    if (method == cmDefault) {
      if (inflateInit(&state_->zs) != Z_OK) throw std::runtime_error("zlib: inflateInit failed");
      state_->started = true;
    } else if (method == cmBZip2) {
      if (BZ2_bzDecompressInit(&state_->bs, 0, 0) != BZ_OK) throw std::runtime_error("bzip2: init failed");
      state_->started = true;
    } else if (method != cmNone) {
      throw std::runtime_error("Kompressionsverfahren " + EnumName(method) + " wird nicht unterstützt");
    }
  } catch (const std::exception& e) {
    result_.error = e.what();
  }
}

TServerContentMeter::~TServerContentMeter() = default;

void TServerContentMeter::Take(const char* p, size_t n) {
  state_->crc = Crc32Update(state_->crc, p, n);
  result_.size += n;
}

// Returns false once an error is recorded. The stored size and CRC count every piece up to and
// including the one that failed; an empty piece is counted and decodes nothing.
bool TServerContentMeter::Add(const char* data, size_t size) {
  if (!result_.error.empty()) return false;
  TState& st = *state_;
  st.storedCrc = Crc32Update(st.storedCrc, data, size);
  result_.storedSize += size;
  if (size == 0) return true;
  char* out = st.out.get();
  try {
    // Bytes after the compressed stream's end are an error; for cmNone `ended` is never set.
    if (st.ended) throw std::runtime_error(st.method == cmDefault ? "Daten nach dem Ende des zlib-Datenstroms"
                                                                    : "Daten nach dem Ende des bzip2-Datenstroms");
    if (st.method == cmNone) {
      Take(data, size);
    } else if (st.method == cmDefault) {
      // zlib's pointer is non-const, but inflate only reads from the input.
      st.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      st.zs.avail_in = static_cast<uInt>(size);
      int rc = Z_OK;
      do {
        st.zs.next_out = reinterpret_cast<Bytef*>(out);
        st.zs.avail_out = static_cast<uInt>(kMeterBuffer);
        rc = inflate(&st.zs, Z_NO_FLUSH);
        // With no input left, a buffer error means waiting for the next piece.
        if (rc == Z_BUF_ERROR) break;  // needs more input
        if (rc != Z_OK && rc != Z_STREAM_END)
          throw std::runtime_error(std::string("zlib: ") + (st.zs.msg ? st.zs.msg : "Datenfehler"));
        Take(out, kMeterBuffer - st.zs.avail_out);
      } while ((st.zs.avail_in > 0 || st.zs.avail_out == 0) && rc != Z_STREAM_END);
      if (rc == Z_STREAM_END) {
        st.ended = true;
        // Trailing bytes in the same piece after the end make the file invalid.
        if (st.zs.avail_in > 0) throw std::runtime_error("Daten nach dem Ende des zlib-Datenstroms");
      }
    } else {
      // Only cmBZip2 gets here; any other method already left an error in the constructor.
      st.bs.next_in = const_cast<char*>(data);
      st.bs.avail_in = static_cast<unsigned>(size);
      int rc = BZ_OK;
      do {
        st.bs.next_out = out;
        st.bs.avail_out = static_cast<unsigned>(kMeterBuffer);
        rc = BZ2_bzDecompress(&st.bs);
        // There is no buffer-error case here: any code other than BZ_OK or BZ_STREAM_END fails,
        // with its number in the text.
        if (rc != BZ_OK && rc != BZ_STREAM_END)
          throw std::runtime_error("bzip2: Datenfehler (" + std::to_string(rc) + ")");
        Take(out, kMeterBuffer - st.bs.avail_out);
      } while ((st.bs.avail_in > 0 || st.bs.avail_out == 0) && rc != BZ_STREAM_END);
      if (rc == BZ_STREAM_END) {
        st.ended = true;
        if (st.bs.avail_in > 0) throw std::runtime_error("Daten nach dem Ende des bzip2-Datenstroms");
      }
    }
  } catch (const std::exception& e) {
    result_.error = e.what();
    return false;
  }
  return true;
}

// Works on a copy, leaving the meter unchanged. An earlier error takes precedence; otherwise a
// compressed stream whose end was never seen is incomplete.
TServerFileContent TServerContentMeter::Finish() {
  TServerFileContent r = result_;
  if (r.error.empty() && state_->method != cmNone && !state_->ended)
    r.error = state_->method == cmDefault ? "zlib-Datenstrom ist unvollständig" : "bzip2-Datenstrom ist unvollständig";
  r.checksum = static_cast<int32_t>(state_->crc ^ 0xFFFFFFFFu);
  r.storedChecksum = static_cast<int32_t>(state_->storedCrc ^ 0xFFFFFFFFu);
  r.ok = r.error.empty();
  return r;
}

namespace {

// A bzip2 file by the faster decoder; nothing for a stream it leaves to
// the library (randomised blocks).
std::optional<TServerFileContent> MeasureBZip2(TRegularFile& file) {
  // The stored CRC and size cover the raw bytes read; the other pair covers the decoded output.
  TServerFileContent r;
  uint32_t storedCrc = 0xFFFFFFFFu;
  uint32_t crc = 0xFFFFFFFFu;
  const TBZip2Decoded d = BZip2Decode(
      [&](char* buffer, size_t size) {
        const std::ptrdiff_t got = file.Read(buffer, size);
        if (got > 0) {
          storedCrc = Crc32Update(storedCrc, buffer, static_cast<size_t>(got));
          r.storedSize += static_cast<uint64_t>(got);
        }
        return got;
      },
      [&](const char* data, size_t size) {
        crc = Crc32Update(crc, data, size);
        r.size += size;
      });
  // For randomised blocks, the caller measures the file again with the library meter.
  if (d.State == TBZip2Decoded::Randomised) return std::nullopt;
  r.ok = d.State == TBZip2Decoded::Ok;
  r.error = d.Error;
  r.checksum = static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
  r.storedChecksum = static_cast<int32_t>(storedCrc ^ 0xFFFFFFFFu);
  return r;
}

}  // namespace

TServerFileContent MeasureServerFile(const std::string& serverFile, TCompressionMethod method) {
  // If the open fails or the stream is randomised, the code falls through. A fresh open reads from
  // the start again and, on failure, gives the error text.
  if (method == cmBZip2) {
    TRegularFile file;
    if (file.Open(serverFile))
      if (std::optional<TServerFileContent> r = MeasureBZip2(file)) return *r;
  }
  TRegularFile file;
  if (!file.Open(serverFile)) {
    TServerFileContent r;
    r.error = file.Failure() == TRegularFile::TFailure::NotRegular ? "ist keine reguläre Datei"
                                                                   : "kann nicht geöffnet werden";
    return r;
  }
  // Read straight from the file, into a buffer nobody clears first: a
  // release of many small files is measured file by file.
  TServerContentMeter meter(method);
  const std::unique_ptr<char[]> buffer(new char[kMeterBuffer]);
  for (;;) {
    const std::ptrdiff_t got = file.Read(buffer.get(), kMeterBuffer);
    // A read error keeps the figures gathered so far but forces not-ok, replacing any earlier
    // error.
    if (got < 0) {
      TServerFileContent r = meter.Finish();
      r.ok = false;
      r.error = "Lesefehler";
      return r;
    }
    // At end of file, Finish marks a compressed stream without its end as incomplete.
    if (got == 0) break;
    // A damaged stream is known; what follows it need not be read.
    if (!meter.Add(buffer.get(), static_cast<size_t>(got))) break;
  }
  return meter.Finish();
}

TMessage ElapsedSecondsText(double seconds) {
  // Three significant digits, and every '.' becomes ','.
  std::string s = FormatSignificant(seconds, 3);
  for (char& c : s)
    if (c == '.') c = ',';
  return Msg(TMessageId::ElapsedSeconds, s);
}
