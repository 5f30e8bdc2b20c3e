// Block-parallel bzip2: the joined stream must be the standard tool's own
// single stream, byte for byte, and decode with bzip2, libbz2 and Python.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "codec/BZip2Blocks.h"
#include "base/FileUtil.h"
#include "codec/aCRC32.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Block capacity of level 9 in run-length coded bytes: a source without
// repeated neighbours codes one byte per byte.
constexpr size_t kCapacity = 899981;

using testsupport::Shell;

uint32_t CrcOf(const std::string& s) { return Crc32Update(0xFFFFFFFFu, s.data(), s.size()) ^ 0xFFFFFFFFu; }

uint32_t Next(uint32_t& x) { return x = x * 1103515245u + 12345u; }

// No two neighbours equal: every byte is one coded byte.
std::string NoRuns(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 3;
  char prev = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(Next(x) >> 24);
    if (c == prev) c = static_cast<char>(c + 1);
    s[i] = prev = c;
  }
  return s;
}

std::string Random(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 11;
  for (char& c : s) c = static_cast<char>(Next(x) >> 24);
  return s;
}

// Runs of every length around the coder's limits (3/4/5, 255/256, long).
std::string Runs() {
  std::string s;
  uint32_t x = 5;
  const size_t lengths[] = {1, 2, 3, 4, 5, 254, 255, 256, 259, 510, 511, 1000, 70000};
  while (s.size() < 3000000)
    for (size_t len : lengths) s.append(len, static_cast<char>(Next(x) >> 28));
  // A long run across block ends and text around it.
  s.append(12000000, '\0');
  s += NoRuns(500000);
  return s;
}

std::string Text(size_t n) {
  static const char* words[] = {"update ", "vendor ", "program ", "Datei ", "\r\n", "release ", "0123 "};
  std::string s;
  uint32_t x = 9;
  while (s.size() < n) s += words[(Next(x) >> 20) % 7];
  s.resize(n);
  return s;
}

// Extra threads that run the queue's tasks, as the release's workers do.
class TWorkers {
 public:
  TWorkers(TWorkQueue& q, int n) : q_(q) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        while (!stop_) {
          uint64_t seen = q_.Generation();
          if (!q_.RunOne()) q_.Idle(seen, std::chrono::milliseconds(50));
        }
      });
  }
  ~TWorkers() {
    stop_ = true;
    q_.Wake();
    for (auto& t : threads_) t.join();
  }

 private:
  TWorkQueue& q_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

using testsupport::TempDir;

std::string LibDecode(const std::string& stream, size_t expected) {
  std::string out(expected + 1, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  int rc = BZ2_bzBuffToBuffDecompress(out.data(), &len, const_cast<char*>(stream.data()),
                                      static_cast<unsigned>(stream.size()), 0, 0);
  if (rc != BZ_OK) return "libbz2 error " + std::to_string(rc);
  out.resize(len);
  return out;
}

TEST(BZip2Blocks, JoinedStreamIsTheToolsStreamAndDecodesEverywhere) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"one block, full", NoRuns(kCapacity)},
      {"just below a block end", NoRuns(kCapacity - 1)},
      {"just above a block end", NoRuns(kCapacity + 1)},
      {"two blocks and a bit", NoRuns(2 * kCapacity + 7)},
      {"runs", Runs()},
      // One run longer than a whole block (cut inside the coded form), then
      // plain bytes in a block that starts with the carried run.
      {"run over a block end", std::string(47000000, 'z') + NoRuns(300000)},
      {"incompressible", Random(2500000)},
      {"text", Text(4000000)},
  };
  TWorkQueue queue;
  TWorkers workers(queue, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir / "src", bz = dir / "src.bz2";
    std::ofstream(src, std::ios::binary) << c.data;
    std::istringstream in(c.data);
    std::ostringstream out;
    std::vector<int> percents;
    TBZip2Figures fig = BZip2CompressBlocks(
        in, out, c.data.size(), [&](int p) { percents.push_back(p); }, nullptr, &queue);
    const std::string ours = out.str();
    std::ofstream(bz, std::ios::binary) << ours;

    // Cut where libbz2 cuts: the same single stream as the tool's.
    EXPECT_TRUE(ours == Shell("bzip2 -9 -c '" + src + "'")) << "differs from bzip2 -9, size " << ours.size();
    int rc = -1;
    Shell("bzip2 -t '" + bz + "'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(LibDecode(ours, c.data.size()) == c.data);
    EXPECT_TRUE(Shell("/usr/bin/python3 -c \"import sys,bz2; sys.stdout.buffer.write(bz2.decompress(open(sys.argv[1],"
                      "'rb').read()))\" '" +
                      bz + "'") == c.data);

    // What the release records, measured on the way.
    EXPECT_EQ(fig.sourceSize, c.data.size());
    EXPECT_EQ(fig.sourceCrc, CrcOf(c.data));
    EXPECT_EQ(fig.targetSize, ours.size());
    EXPECT_EQ(fig.targetCrc, CrcOf(ours));
    if (!c.data.empty()) {
      ASSERT_FALSE(percents.empty());
      EXPECT_EQ(percents.back(), 100);
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
  }
}

TEST(BZip2Blocks, WithoutAQueueTheSameStreamIsMadeOnOneThread) {
  const std::string data = Text(2 * kCapacity);
  std::istringstream a(data), b(data);
  std::ostringstream alone, shared;
  BZip2CompressBlocks(a, alone, data.size(), nullptr, nullptr, nullptr);
  TWorkQueue queue;
  TWorkers workers(queue, 1);
  BZip2CompressBlocks(b, shared, data.size(), nullptr, nullptr, &queue);
  EXPECT_TRUE(alone.str() == shared.str());
  EXPECT_TRUE(LibDecode(alone.str(), data.size()) == data);
}

TEST(BZip2Blocks, CancelEndsBetweenBlocksAndLeavesNoTaskBehind) {
  const std::string data = Random(6 * kCapacity);
  TWorkQueue queue;
  std::istringstream in(data);
  std::ostringstream out;
  int calls = 0;
  // Asked at the first percent of the source; no worker threads, so
  // nothing else runs the queued blocks.
  EXPECT_THROW(BZip2CompressBlocks(
                   in, out, data.size(), [&](int) { ++calls; }, [&] { return calls > 0; }, &queue),
               EBZip2Cancelled);
  EXPECT_EQ(calls, 1);
  // Blocks still queued for the cancelled file do nothing when run.
  while (queue.RunOne()) {
  }
}

// With dedicated runners the file's own thread never runs a queued task:
// it only waits, so a cancel ends the file at once even while every runner
// is inside a long block. Here no runner runs at all; a marker task queued
// first would be run by a thread that helps.
TEST(BZip2Blocks, WithDedicatedRunnersTheFileThreadOnlyWaits) {
  const std::string data = Random(3 * kCapacity);
  TWorkQueue queue;
  queue.SetDedicatedRunners(1);
  bool markerRan = false;
  queue.Push([&] { markerRan = true; });
  std::istringstream in(data);
  std::ostringstream out;
  // Cancelled after the source has been read (a hundred progress steps)
  // and the file has waited for its blocks a while.
  int asks = 0;
  EXPECT_THROW(BZip2CompressBlocks(in, out, data.size(), nullptr, [&] { return ++asks > 150; }, &queue),
               EBZip2Cancelled);
  EXPECT_FALSE(markerRan);
  EXPECT_GE(queue.Waiting(), 4u);  // the marker and the file's blocks
  // The blocks of the cancelled file do nothing when run.
  while (queue.RunOne()) {
  }
  EXPECT_TRUE(markerRan);
  EXPECT_TRUE(out.str().empty());
}

TEST(BZip2Blocks, FailingTargetIsReported) {
  const std::string data = Text(300000);
  std::istringstream in(data);
  std::ofstream full("/dev/full", std::ios::binary);
  ASSERT_TRUE(full.is_open());
  // The failure carries the system's reason, here a full disk.
  try {
    BZip2CompressBlocks(in, full, data.size(), nullptr, nullptr, nullptr);
    ADD_FAILURE() << "a write to /dev/full was not reported";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Fehler beim Schreiben der komprimierten Daten: "
              "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.");
  }
}

}  // namespace
