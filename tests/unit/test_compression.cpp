// bzip2 compressor stream and zlib packing, checked against the standard
// tools (bzip2, python3's zlib).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <bzlib.h>

#include "codec/BZip2Decoder.h"
#include "codec/BZip2Stream.h"
#include "codec/Compression.h"
#include "base/FileUtil.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

// Writes the string's bytes unchanged: the binary mode keeps CR LF and every byte value as given.
void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

using testsupport::Shell;

// Text-like runs mixed with noise: neither trivial nor incompressible.
std::string MixedData(size_t size, unsigned seed = 1) {
  // Each step of the generator adds either one raw byte (when bits 16 and up of the state are
  // divisible by 5) or one of the seven words. The same seed always yields the same string, so
  // streams made from it can be compared byte for byte.
  std::string s;
  s.reserve(size);
  uint32_t x = seed;
  static const char* words[] = {"update ", "vendor ", "program ", "Datei ", "\r\n", "release ", "0123 "};
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 5 == 0)
      s += static_cast<char>(x >> 24);
    else
      s += words[(x >> 20) % 7];
  }
  // The last word can overshoot the requested size, so the string is cut back to exactly size
  // bytes.
  s.resize(size);
  return s;
}

// One progress report: the percent passed to the callback and how many source bytes the stream had
// taken in at that moment.
struct Call {
  int percent;
  int64_t consumed;
};

TEST(BZip2, OutputIsWhatTheBzip2ToolWritesAndReads) {
  TempDir dir;
  std::string data = MixedData(300000);
  WriteBytes(dir / "src.bin", data);
  // A null callback is accepted and means no progress reports.
  BZip2CompressFile(dir / "src.bin", dir / "src.bz2", nullptr);
  std::string ours = ReadFileBytes(dir / "src.bz2");
  // Whole-file compression writes the level 9 header, as the tool's -9 does.
  EXPECT_TRUE(ours.starts_with("BZh9"));
  // Same library, block size and work factor: byte for byte the tool's stream.
  EXPECT_EQ(ours, Shell("bzip2 -9 -c '" + dir / "src.bin" + "'"));
  int rc = -1;
  // The tool must decode our file to the original bytes with exit code 0.
  EXPECT_EQ(Shell("bzip2 -d -c '" + dir / "src.bz2" + "'", &rc), data);
  EXPECT_EQ(rc, 0);
  // No leftovers beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Empty input still has to produce a stream the tool accepts and that carries the header. The
// callback must never run, because there are no fed bytes to report a percent for.
TEST(BZip2, EmptySourceGivesAValidStreamWithoutProgress) {
  TempDir dir;
  WriteBytes(dir / "empty", "");
  int calls = 0;
  BZip2CompressFile(dir / "empty", dir / "empty.bz2", [&](int, bool&) { ++calls; });
  EXPECT_EQ(calls, 0);
  int rc = -1;
  EXPECT_EQ(Shell("bzip2 -d -c '" + dir / "empty.bz2" + "'", &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "empty.bz2").starts_with("BZh9"));
}

TEST(BZip2, SourceIsFedInChunksOf16384AndTheRemainder) {
  // Expected size 49157: the step is 16384 bytes, so every chunk reports
  // once, at the percent of the bytes fed so far.
  std::string data = MixedData(3 * 16384 + 5);
  std::istringstream in(data);
  std::ostringstream out;
  std::vector<int> percents;
  // The expected size passed here is the divisor for every reported percent.
  BZip2CompressStream(in, out, static_cast<int64_t>(data.size()),
                      [&](int pc, bool&) { percents.push_back(pc); });
  // Each percent is fed*100/49157, rounded down: 1638400/49157 = 33, 3276800/49157 = 66 and
  // 4915200/49157 = 99. The final 5 bytes bring the total to the full size, which gives 100.
  EXPECT_EQ(percents, (std::vector<int>{16384 * 100 / 49157, 32768 * 100 / 49157, 49152 * 100 / 49157, 100}));
}

TEST(BZip2, BlockSizeFollowsTheLevel) {
  // The level chooses the block size digit in the header. 0 gives 1, 1 gives 5, 2 and 9 give 9,
  // and -1 falls back to 9.
  for (auto [level, header] : std::vector<std::pair<int, std::string>>{{0, "BZh1"}, {1, "BZh5"}, {2, "BZh9"},
                                                                        {9, "BZh9"}, {-1, "BZh9"}}) {
    std::ostringstream out;
    TCompressStream bz(out, level, nullptr, 0);
    bz.Write("abc", 3);
    // Finish writes the header and the compressed block. Without it the header check would have no
    // bytes to look at.
    bz.Finish();
    EXPECT_TRUE(out.str().starts_with(header)) << level;
  }
}

// Progress is reported at most about once per step: expected/100, but
// never less than 16384 bytes.
TEST(BZip2, ProgressFrequencyFollowsTheExpectedSize) {
  struct Case {
    int64_t expected;
    int64_t step;
  };
  // For 10 MiB the step is 10485760/100 = 104857 bytes, which is at most 102 reports. For 100 KiB
  // one hundredth is only 1024 bytes, so the 16384 floor applies, which is at most 6 + 2 = 8
  // reports.
  for (Case c : {Case{10 * 1024 * 1024, 10 * 1024 * 1024 / 100}, Case{100 * 1024, 16384}}) {
    std::ostringstream out;
    std::vector<Call> calls;
    // The callback needs the stream it belongs to so it can ask for the consumed count. The
    // pointer can only be set once the stream exists, which is just after construction.
    TCompressStream* self = nullptr;
    TCompressStream bz(out, 9, [&](int pc, bool&) { calls.push_back({pc, self->Seek(0, TBz2SeekOrigin::Current)}); },
                       c.expected);
    self = &bz;
    std::string chunk(16384, 'z');
    // The data goes in 16384 bytes at a time, and the last write is clipped to what is left. For
    // 102400 bytes that is six full chunks and one of 4096.
    for (int64_t fed = 0; fed < c.expected; fed += 16384)
      bz.Write(chunk.data(), static_cast<size_t>(std::min<int64_t>(16384, c.expected - fed)));
    bz.Finish();
    ASSERT_FALSE(calls.empty());
    // The allowed count is one report per whole step, plus slack for a partial step and the
    // closing 100.
    EXPECT_LE(static_cast<int64_t>(calls.size()), c.expected / c.step + 2) << c.expected;
    for (size_t i = 1; i < calls.size(); ++i) {
      // The k-th report comes only once more than k-1 steps were consumed.
      EXPECT_GT(calls[i].consumed, static_cast<int64_t>(i) * c.step) << c.expected << " call " << i;
      EXPECT_GE(calls[i].percent, calls[i - 1].percent);
    }
    EXPECT_EQ(calls.back().percent, 100);
  }
}

// 5*16384 + 100 bytes are fed as five full chunks and a remainder, and the report of 100 comes
// with the last chunk. Cancelling there must still throw, and must leave neither a changed target
// nor any other file in the folder.
TEST(BZip2, CancelInTheLastChunkFailsAndKeepsThePreviousTarget) {
  TempDir dir;
  WriteBytes(dir / "src.bin", MixedData(5 * 16384 + 100));
  WriteBytes(dir / "out.bz2", "previous");
  std::vector<int> seen;
  try {
    BZip2CompressFile(dir / "src.bin", dir / "out.bz2", [&](int pc, bool& abort) {
      seen.push_back(pc);
      abort = pc == 100;
    });
    FAIL() << "no error";
  } catch (const EBZip2Error& e) {
    EXPECT_STREQ(e.what(), "The client application abort bz2 process");
  }
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(ReadFileBytes(dir / "out.bz2"), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(BZip2, CancelWhileFinishingRaisesFromFinishAndSilencesTheStream) {
  // One large write is a single compressor step, so the remaining reports
  // come while finishing.
  std::string data = MixedData(200000);
  std::ostringstream out;
  int calls = 0;
  // The callback cancels on its second call only, so the first report made during Write passes.
  TCompressStream bz(out, 9, [&](int, bool& abort) { abort = ++calls == 2; }, static_cast<int64_t>(data.size()));
  bz.Write(data.data(), data.size());
  EXPECT_EQ(calls, 1);
  try {
    bz.Finish();
    FAIL() << "no error";
  } catch (const EBZip2Error& e) {
    EXPECT_STREQ(e.what(), kBz2Aborted);
  }
  // A cancelled stream does not count as finished. The Write and Finish after it must add no
  // output and make no further progress calls.
  EXPECT_FALSE(bz.Finished());
  size_t before = out.str().size();
  bz.Write(data.data(), 100);  // ignored after a cancel
  bz.Finish();
  EXPECT_EQ(out.str().size(), before);
  EXPECT_EQ(calls, 2);
}

TEST(BZip2, OnlyThePositionQueryIsAStreamOperation) {
  std::ostringstream out;
  TCompressStream bz(out, 9, nullptr, 0);
  bz.Write("hello", 5);
  // Seek with offset 0 from Current reports the number of bytes written so far: 5 here.
  EXPECT_EQ(bz.Seek(0, TBz2SeekOrigin::Current), 5);
  char buf[4];
  // Reading, moving by a nonzero offset, and seeking from Begin or End are all refused with the
  // same message.
  for (auto op : std::vector<std::function<void()>>{
           [&] { bz.Read(buf, 4); }, [&] { bz.Seek(1, TBz2SeekOrigin::Current); },
           [&] { bz.Seek(0, TBz2SeekOrigin::Begin); }, [&] { bz.Seek(0, TBz2SeekOrigin::End); }}) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const EBZip2Error& e) {
      EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
  }
  // Internal library codes are turned into a message that quotes the code.
  EXPECT_EQ(Bz2InternalErrorText(1001), "libbzip2 internal error (errcode = 1001).");
}

TEST(BZip2, FileAndTargetErrorsAreRaised) {
  TempDir dir;
  WriteBytes(dir / "src.bin", MixedData(70000));
  // A missing source throws before any target file is created.
  EXPECT_THROW(BZip2CompressFile(dir / "missing", dir / "x.bz2", nullptr), EFileError);
  EXPECT_FALSE(fs::exists(dir / "x.bz2"));
  EXPECT_THROW(BZip2CompressFile(dir / "src.bin", dir / "no/such/folder/x.bz2", nullptr), EFileError);
  // A target that refuses the bytes.
  std::ofstream full("/dev/full", std::ios::binary);
  std::ifstream in(dir / "src.bin", std::ios::binary);
  ASSERT_TRUE(full.is_open());
  EXPECT_THROW(BZip2CompressStream(in, full, 70000, nullptr), std::ios_base::failure);
}

// --- zlib ---------------------------------------------------------------------

TEST(Zlib, StreamsAreReadableByAnotherZlib) {
  TempDir dir;
  std::string data = MixedData(120000, 7);
  WriteBytes(dir / "ours.z", ZCompress(data));
  WriteBytes(dir / "plain", data);
  // The other zlib implementation is Python's zlib module, run once to decompress our stream and
  // once to compress at level 9.
  std::string py = "/usr/bin/python3 -c \"import sys,zlib; ";
  int rc = -1;
  EXPECT_EQ(Shell(py + "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))\" '" + dir / "ours.z" +
                    "'",
                &rc),
            data);
  EXPECT_EQ(rc, 0);
  // And theirs inflates here.
  std::string theirs =
      Shell(py + "sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],'rb').read(), 9))\" '" + dir / "plain" + "'");
  EXPECT_EQ(ZDecompress(theirs), data);
  // Empty input is still one valid stream.
  EXPECT_EQ(ZDecompress(ZCompress("")), "");
}

// Packing piece by piece writes the very bytes of packing the whole, so a
// file saved either way is the same file; pieces of every size, also none.
TEST(Zlib, PiecewisePackingWritesTheSameStream) {
  const std::string data = MixedData(300000, 11);
  // The piece sizes are: 1 MiB, which is more than the whole input and so makes a single write; 64
  // KiB; 4097, which never lines up with buffer sizes; and single bytes.
  for (size_t piece : {size_t{1} << 20, size_t{65536}, size_t{4097}, size_t{1}}) {
    SCOPED_TRACE(piece);
    // The target starts with a prefix, so the deflater must append after existing content and
    // never replace it.
    std::string packed = "keep:";
    TZDeflater z(packed);
    for (size_t at = 0; at < data.size(); at += piece) {
      z.Write(std::string_view(data).substr(at, piece));
      // Byte-by-byte writes stop after about 2000 bytes. The rest, starting one past the byte just
      // written, goes in as one piece to keep the run short.
      if (piece == 1 && at > 2000) {
        z.Write(std::string_view(data).substr(at + 1));
        break;
      }
    }
    // An empty write must leave the stream unchanged.
    z.Write({});
    z.Finish();
    EXPECT_EQ(packed, "keep:" + ZCompress(data));
  }
}

// Inflating piece by piece gives the bytes of inflating the whole, in
// pieces of any size, and fails where the whole would: a cut-off stream,
// damaged data, a stream beyond the bound.
TEST(Zlib, PiecewiseInflatingReadsTheSameBytesAndFailsAlike) {
  const std::string data = MixedData(300000, 5);
  const std::string packed = ZCompress(data);
  for (size_t piece : {size_t{1} << 20, size_t{4097}, size_t{1}}) {
    SCOPED_TRACE(piece);
    TZInflater z(packed);
    std::string out;
    std::string buffer(piece, '\0');
    // A read of 0 bytes marks the end. Each read may return fewer bytes than asked for, so the
    // loop appends only n bytes.
    for (size_t n; (n = z.Read(buffer.data(), piece)) > 0;) out.append(buffer, 0, n);
    EXPECT_EQ(out, data);
    // Once the end has been reached, a further read must keep returning 0 and must not throw.
    EXPECT_EQ(z.Read(buffer.data(), piece), 0u);
  }
  std::string damaged = packed;
  // One byte in the middle of the compressed data is damaged by flipping several of its bits.
  damaged[packed.size() / 2] ^= 0x5A;
  struct Case {
    const char* what;
    std::string source;
    size_t bound;
  };
  const Case cases[] = {
      {"cut off", packed.substr(0, packed.size() / 2), SIZE_MAX},
      {"damaged", damaged, SIZE_MAX},
      {"beyond the bound", packed, data.size() - 1},
      {"no stream", "plain text, no zlib", SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string whole;
    try {
      // The message from inflating the whole source is kept, so the piecewise reader can be
      // checked for the very same text.
      ZInflate(c.source, c.bound);
      ADD_FAILURE() << "the whole inflated";
    } catch (const ECompressionError& e) {
      whole = e.what();
    }
    TZInflater z(c.source, c.bound);
    char buffer[1000];
    try {
      while (z.Read(buffer, sizeof buffer) > 0) {
      }
      ADD_FAILURE() << "the pieces inflated";
    } catch (const ECompressionError& e) {
      EXPECT_EQ(std::string(e.what()), whole);
    }
  }
  // Exactly at the bound is allowed.
  TZInflater z(packed, data.size());
  // The buffer has 10 spare bytes, so a reader that produced more than the bound would show it in
  // the total.
  std::string out(data.size() + 10, '\0');
  size_t total = 0;
  for (size_t n; (n = z.Read(out.data() + total, out.size() - total)) > 0;) total += n;
  EXPECT_EQ(total, data.size());
}

// --- the decoder of our own, against the library's ---------------------------------

std::string LibraryCompress(const std::string& data, int level) {
  // The output buffer is the input size plus 1% plus 700 bytes of headroom. If it were too small,
  // the library would not return BZ_OK and the expectation would fail.
  std::vector<char> out(data.size() + data.size() / 100 + 700);
  unsigned size = static_cast<unsigned>(out.size());
  // The level is passed as the block size in units of 100000 bytes. Verbosity 0 is quiet, and work
  // factor 0 leaves the library's default.
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), level, 0, 0),
            BZ_OK);
  return std::string(out.data(), size);
}

// What the library makes of a stream: nothing when it fails.
std::optional<std::string> LibraryDecode(const std::string& packed) {
  bz_stream bs{};
  if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) return std::nullopt;
  std::string out;
  char buf[65536];
  bs.next_in = const_cast<char*>(packed.data());
  bs.avail_in = static_cast<unsigned>(packed.size());
  int rc;
  do {
    bs.next_out = buf;
    bs.avail_out = sizeof buf;
    rc = BZ2_bzDecompress(&bs);
    out.append(buf, sizeof buf - bs.avail_out);
  } while (rc == BZ_OK && (bs.avail_in > 0 || bs.avail_out == 0));
  BZ2_bzDecompressEnd(&bs);
  // A stream only counts as decoded if it reached its end marker and every input byte was used.
  // Extra bytes after the end therefore fail.
  if (rc != BZ_STREAM_END || bs.avail_in > 0) return std::nullopt;
  return out;
}

struct OwnDecode {
  TBZip2Decoded result;
  std::string out;
};
// The reader callback hands out at most readSize bytes per call, so a small readSize exercises how
// input is split across reads. When failRead is set, the callback returns -1 once half of the
// input has been handed out, to simulate a read error.
OwnDecode Decode(const std::string& packed, size_t readSize = 65536, bool failRead = false) {
  OwnDecode d;
  size_t at = 0;
  d.result = BZip2Decode(
      [&](char* buffer, size_t size) -> std::ptrdiff_t {
        if (failRead && at >= packed.size() / 2) return -1;
        const size_t n = std::min({size, readSize, packed.size() - at});
        std::memcpy(buffer, packed.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      [&](const char* data, size_t size) { d.out.append(data, size); });
  return d;
}

// Every kind of content decodes to what went in, at the block sizes and in
// pieces of any size: runs around the run length code's limits (4 equal
// bytes and a count up to 255), every byte value, several blocks.
TEST(BZip2Decoder, DecodesWhatTheLibraryWrites) {
  std::string runs;
  // Each run uses the letter 'a' + len % 7. The two final runs of 4 both get 'e' and join into one
  // run of 8 equal bytes.
  for (int len : {1, 3, 4, 5, 8, 258, 259, 260, 1000, 4, 4})
    runs += std::string(static_cast<size_t>(len), static_cast<char>('a' + len % 7));
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) >> 3);
  std::string noise(300000, '\0');
  uint32_t x = 7;
  // This is a different generator that uses only the top byte of each step, which makes the input
  // close to incompressible.
  for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  struct Case {
    const char* what;
    std::string data;
    int level;
  } cases[] = {
      {"empty", "", 9},
      {"one byte", "x", 9},
      {"runs", runs, 9},
      {"long run", std::string(2000000, 'z'), 1},
      {"every byte value", bytes, 9},
      {"noise, several blocks", noise, 1},
      {"mixed, several blocks", MixedData(700000, 3), 2},
      {"mixed", MixedData(250000, 4), 9},
  };
  for (const Case& c : cases)
    for (size_t piece : {size_t{65536}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + ", read in pieces of " + std::to_string(piece));
      // The 2000000-byte and 700000-byte cases are skipped for one-byte reads. The 300000-byte
      // noise case is not skipped, because the test is strictly greater than.
      if (piece == 1 && c.data.size() > 300000) continue;
      const OwnDecode d = Decode(LibraryCompress(c.data, c.level), piece);
      EXPECT_EQ(d.result.State, TBZip2Decoded::Ok) << d.result.Error;
      // Comparing with EXPECT_TRUE means a failure reports the mismatch without printing the large
      // strings.
      EXPECT_TRUE(d.out == c.data);
    }
}

// A damaged stream fails where the library's decoder fails, and where both
// succeed (the damage hit nothing that matters) they agree on the bytes.
TEST(BZip2Decoder, DamageIsFoundAsByTheLibrary) {
  const std::string data = MixedData(120000, 9) + std::string(600, 'q');
  const std::string packed = LibraryCompress(data, 1);
  int failed = 0;
  // The step gives about 600 flipped bits across the stream. OR-ing it with 1 makes it odd, so the
  // flips land at changing bit positions within bytes.
  const size_t step = (packed.size() * 8 / 600) | 1;
  // The loop starts at bit 32, which leaves the 4-byte header intact.
  for (size_t bit = 32; bit < packed.size() * 8; bit += step) {
    std::string damaged = packed;
    // Bit 0 within a byte is its most significant bit: bit 35 flips mask 0x10 in byte 4.
    damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
    const OwnDecode d = Decode(damaged);
    // A Randomised result is not compared with the library's and does not count toward the
    // failures.
    if (d.result.State == TBZip2Decoded::Randomised) continue;  // left to the library
    const std::optional<std::string> library = LibraryDecode(damaged);
    SCOPED_TRACE("bit " + std::to_string(bit));
    // Our decoder must report Ok exactly when the library's decoder succeeds.
    ASSERT_EQ(d.result.State == TBZip2Decoded::Ok, library.has_value()) << d.result.Error;
    if (library) {
      EXPECT_TRUE(d.out == *library);
    }
    failed += !library;
  }
  // At least 100 of the roughly 600 flips have to be detected as damage.
  EXPECT_GT(failed, 100);

  struct Case {
    const char* what;
    std::string packed;
    const char* error;
  } cases[] = {
      {"cut in a block", packed.substr(0, packed.size() / 2), "bzip2-Datenstrom ist unvollständig"},
      {"cut before the end marker", packed.substr(0, packed.size() - 8), "bzip2-Datenstrom ist unvollständig"},
      {"bytes after the end", packed + "BZ", "Daten nach dem Ende des bzip2-Datenstroms"},
      {"no bzip2 header", "BZx9" + packed.substr(4), "bzip2: Datenfehler (-5)"},
      {"nothing", "", "bzip2-Datenstrom ist unvollständig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OwnDecode d = Decode(c.packed);
    EXPECT_EQ(d.result.State, TBZip2Decoded::Damaged);
    EXPECT_EQ(d.result.Error, c.error);
  }
  const OwnDecode unreadable = Decode(packed, 4096, true);
  // A -1 from the reader callback is reported as a read error with its own message, separate from
  // the damage messages.
  EXPECT_EQ(unreadable.result.Error, "Lesefehler");
}

// An unchanged document is told from its packed form without packing it
// again; any difference in the text, and a damaged stream, is a mismatch.
TEST(Zlib, MatcherTellsWhetherAStreamHoldsTheText) {
  const std::string data = MixedData(200000, 5);
  const std::string packed = ZCompress(data);
  std::string flipped = data;
  // Flipping the lowest bit of one byte deep inside the text must turn the result into a mismatch.
  flipped[123456] ^= 1;
  struct Case {
    const char* what;
    std::string packed;
    std::string text;
    bool matches;
  } cases[] = {
      {"same text", packed, data, true},
      {"empty text", ZCompress(""), "", true},
      {"one byte differs", packed, flipped, false},
      {"text shorter", packed, data.substr(0, data.size() - 1), false},
      {"text longer", packed, data + "x", false},
      {"stream cut", packed.substr(0, packed.size() - 5), data, false},
      {"bytes after the stream", packed + "zz", data, false},
      {"no stream", "not a zlib stream", data, false},
      {"nothing", "", "", false},
  };
  for (const Case& c : cases)
    for (size_t piece : {size_t{1} << 20, size_t{4097}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      // The matcher receives the text in pieces, and Matches() gives the verdict only after the
      // last piece. An empty text writes nothing at all.
      TZMatcher m(c.packed);
      for (size_t at = 0; at < c.text.size(); at += piece) m.Write(std::string_view(c.text).substr(at, piece));
      EXPECT_EQ(m.Matches(), c.matches);
    }
}

}  // namespace
