// bzip2 compressor stream and zlib packing, checked against the standard
// tools (bzip2, python3's zlib).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "codec/BZip2Stream.h"
#include "codec/Compression.h"
#include "base/FileUtil.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

using testsupport::Shell;

// Text-like runs mixed with noise: neither trivial nor incompressible.
std::string MixedData(size_t size, unsigned seed = 1) {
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
  s.resize(size);
  return s;
}

struct Call {
  int percent;
  int64_t consumed;
};

TEST(BZip2, OutputIsWhatTheBzip2ToolWritesAndReads) {
  TempDir dir;
  std::string data = MixedData(300000);
  WriteBytes(dir / "src.bin", data);
  BZip2CompressFile(dir / "src.bin", dir / "src.bz2", nullptr);
  std::string ours = ReadFileBytes(dir / "src.bz2");
  EXPECT_TRUE(ours.starts_with("BZh9"));
  // Same library, block size and work factor: byte for byte the tool's stream.
  EXPECT_EQ(ours, Shell("bzip2 -9 -c '" + dir / "src.bin" + "'"));
  int rc = -1;
  EXPECT_EQ(Shell("bzip2 -d -c '" + dir / "src.bz2" + "'", &rc), data);
  EXPECT_EQ(rc, 0);
  // No leftovers beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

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
  BZip2CompressStream(in, out, static_cast<int64_t>(data.size()),
                      [&](int pc, bool&) { percents.push_back(pc); });
  EXPECT_EQ(percents, (std::vector<int>{16384 * 100 / 49157, 32768 * 100 / 49157, 49152 * 100 / 49157, 100}));
}

TEST(BZip2, BlockSizeFollowsTheLevel) {
  for (auto [level, header] : std::vector<std::pair<int, std::string>>{{0, "BZh1"}, {1, "BZh5"}, {2, "BZh9"},
                                                                        {9, "BZh9"}, {-1, "BZh9"}}) {
    std::ostringstream out;
    TCompressStream bz(out, level, nullptr, 0);
    bz.Write("abc", 3);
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
  for (Case c : {Case{10 * 1024 * 1024, 10 * 1024 * 1024 / 100}, Case{100 * 1024, 16384}}) {
    std::ostringstream out;
    std::vector<Call> calls;
    TCompressStream* self = nullptr;
    TCompressStream bz(out, 9, [&](int pc, bool&) { calls.push_back({pc, self->Seek(0, TBz2SeekOrigin::Current)}); },
                       c.expected);
    self = &bz;
    std::string chunk(16384, 'z');
    for (int64_t fed = 0; fed < c.expected; fed += 16384)
      bz.Write(chunk.data(), static_cast<size_t>(std::min<int64_t>(16384, c.expected - fed)));
    bz.Finish();
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(static_cast<int64_t>(calls.size()), c.expected / c.step + 2) << c.expected;
    for (size_t i = 1; i < calls.size(); ++i) {
      // The k-th report comes only once more than k-1 steps were consumed.
      EXPECT_GT(calls[i].consumed, static_cast<int64_t>(i) * c.step) << c.expected << " call " << i;
      EXPECT_GE(calls[i].percent, calls[i - 1].percent);
    }
    EXPECT_EQ(calls.back().percent, 100);
  }
}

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
  TCompressStream bz(out, 9, [&](int, bool& abort) { abort = ++calls == 2; }, static_cast<int64_t>(data.size()));
  bz.Write(data.data(), data.size());
  EXPECT_EQ(calls, 1);
  try {
    bz.Finish();
    FAIL() << "no error";
  } catch (const EBZip2Error& e) {
    EXPECT_STREQ(e.what(), kBz2Aborted);
  }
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
  EXPECT_EQ(bz.Seek(0, TBz2SeekOrigin::Current), 5);
  char buf[4];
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
  EXPECT_EQ(Bz2InternalErrorText(1001), "libbzip2 internal error (errcode = 1001).");
}

TEST(BZip2, FileAndTargetErrorsAreRaised) {
  TempDir dir;
  WriteBytes(dir / "src.bin", MixedData(70000));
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
  for (size_t piece : {size_t{1} << 20, size_t{65536}, size_t{4097}, size_t{1}}) {
    SCOPED_TRACE(piece);
    std::string packed = "keep:";
    TZDeflater z(packed);
    for (size_t at = 0; at < data.size(); at += piece) {
      z.Write(std::string_view(data).substr(at, piece));
      if (piece == 1 && at > 2000) {
        z.Write(std::string_view(data).substr(at + 1));
        break;
      }
    }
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
    for (size_t n; (n = z.Read(buffer.data(), piece)) > 0;) out.append(buffer, 0, n);
    EXPECT_EQ(out, data);
    EXPECT_EQ(z.Read(buffer.data(), piece), 0u);
  }
  std::string damaged = packed;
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
  std::string out(data.size() + 10, '\0');
  size_t total = 0;
  for (size_t n; (n = z.Read(out.data() + total, out.size() - total)) > 0;) total += n;
  EXPECT_EQ(total, data.size());
}

}  // namespace
