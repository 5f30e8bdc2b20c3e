#pragma once
// One server file of a release: the compressed (or copied) form of a
// payload or dialog text file. Writing one file is self-contained (no
// model, no user interface), so several can run on worker threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Messages.h"
#include "model/NorvexUpdTypes.h"

class TWorkQueue;

// percent of the source read so far, 0..100
using TFileProgress = std::function<void(int percent)>;
// Asked at every progress step; true aborts the transfer.
using TCancelQuery = std::function<bool()>;

struct TCompressOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string error;  // the transfer's error text when it failed
  double seconds = 0;  // elapsed time of the transfer
  // Measured while the file was written (so neither file is read again):
  // the source's CRC-32, size and whether it starts like a PE image, and
  // the target's CRC-32 and size. Set for cmBZip2 only.
  bool measured = false;
  int32_t sourceChecksum = 0;
  uint64_t sourceSize = 0;
  bool sourceStartsWithMZ = false;
  int32_t targetChecksum = 0;
  uint64_t targetSize = 0;
};

// Writes `target` from `source`: cmNone copies the bytes, cmDefault writes
// one zlib stream at the default level, cmBZip2 one bzip2 stream with
// block size 9, its blocks compressed on the queue's threads when a queue
// is given. Throws EFileError when the source cannot be opened for
// reading or the target cannot be created. A failed or cancelled transfer
// returns ok == false and leaves no target behind.
TCompressOutcome CompressServerFile(const std::string& source, const std::string& target,
                                    TCompressionMethod method, const TFileProgress& progress,
                                    const TCancelQuery& cancelled, TWorkQueue* queue = nullptr);

// What a server file decodes to, measured while streaming (nothing is held
// in memory).
struct TServerFileContent {
  bool ok = false;
  std::string error;
  uint64_t size = 0;     // decoded bytes
  int32_t checksum = 0;  // CRC-32 of the decoded bytes
  // The server file itself, read on the way (complete when ok).
  uint64_t storedSize = 0;
  int32_t storedChecksum = 0;
};
TServerFileContent MeasureServerFile(const std::string& serverFile, TCompressionMethod method);

// The same, for bytes that arrive in pieces (a download): Add each piece
// in order, then Finish. Add returns false once the stream is known to be
// damaged (the rest need not be read).
class TServerContentMeter {
 public:
  explicit TServerContentMeter(TCompressionMethod method);
  ~TServerContentMeter();
  TServerContentMeter(const TServerContentMeter&) = delete;
  TServerContentMeter& operator=(const TServerContentMeter&) = delete;
  bool Add(const char* data, size_t size);
  TServerFileContent Finish();

 private:
  void Take(const char* p, size_t n);
  struct TState;
  std::unique_ptr<TState> state_;
  TServerFileContent result_;
};

// "Komprimiere "-style elapsed-time text: "%2.3g Sekunden" with a decimal
// comma, as the German user interface shows numbers.
TMessage ElapsedSecondsText(double seconds);
