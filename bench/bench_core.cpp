// Throughput of the core's file work against its plain baselines, side by
// side in one run:
//   1. FileCrc32 vs a plain read of the same file (target: >= 90 %),
//   2. BZip2CompressFile vs the bzip2 -9 command (target: <= 1.05x),
//   3. loading and saving a project of many files vs inflating/deflating
//      its document alone (target: each < 3x).
//
// Usage: bench_core [CRC_MIB [BZIP2_MIB [PROJECT_FILES]]]
//   defaults 1024 100 10000; e.g. "bench_core 16 4 500" runs in seconds;
//   0 skips a part.
// Environment: NVX_BENCH_DIR (default: the temp folder) holds the files.
#include <fcntl.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "codec/BZip2Stream.h"
#include "codec/Compression.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "codec/aCRC32.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs f once and returns the elapsed wall time in seconds, taken from the steady clock so that
// changes to the system clock do not distort it.
double Seconds(const std::function<void()>& f) {
  auto t = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Best of n runs: the machine is shared, the minimum is the least disturbed.
double Best(int n, const std::function<void()>& f) {
  // Starts so high that the first run always replaces it; with n <= 0 nothing runs and 1e30 is
  // returned.
  double best = 1e30;
  for (int i = 0; i < n; ++i) best = std::min(best, Seconds(f));
  return best;
}

// Drops the file's pages from the page cache (only this file's).
void DropCache(const std::string& file) {
  // If the file cannot be opened, nothing is dropped and the following "cold" run reads from
  // cache. fdatasync writes dirty pages out first, because POSIX_FADV_DONTNEED only drops clean
  // ones.
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Baseline for FileCrc32: reads the whole file in blocks of the same 65520 bytes that main prints
// for FileCrc32, and returns the byte count.
uint64_t PlainRead(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buf(65520);
  uint64_t total = 0, sum = 0;
  // A short last block sets failbit, but gcount still reports its bytes, so they are counted; the
  // loop then ends on the failed stream. An empty file breaks at once with 0.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    sum += static_cast<unsigned char>(buf[0]);  // keep the read observable
  }
  // sum & 0 is always zero, so the result equals total while still depending on every block's
  // first byte.
  return total + (sum & 0);
}

// Text-like runs mixed with noise, about 3:1 with bzip2.
void WriteMixedFile(const std::string& file, uint64_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  static const char* words[] = {"update ", "vendor ", "program ", "Datei ", "\r\n", "release ",
                                "0123 ",   "Norvex ", "server ",  "file ",  "<Item>", "</Item>\r\n"};
  std::string block;
  // The fixed seed makes every run write the same bytes, so timings and the comparison with the
  // tool's output repeat exactly.
  uint32_t x = 12345;
  uint64_t written = 0;
  while (written < size) {
    block.clear();
    // Builds about 1 MiB per block but can overshoot by one word, e.g. to 1048580 bytes; x carries
    // on between blocks, so the blocks differ.
    while (block.size() < (1 << 20)) {
      x = x * 1103515245u + 12345u;
      // In about one step out of four, one raw byte from the top 8 bits is appended as noise;
      // otherwise one of the 12 words is chosen by bits 19 and up.
      if ((x >> 16) % 4 == 0)
        block += static_cast<char>(x >> 24);
      else
        block += words[(x >> 19) % 12];
    }
    // Only the last write is cut short, so the file ends at exactly size bytes.
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - written));
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += n;
  }
}

// Writes an incompressible file, 1 MiB per block (131072 words of 8 bytes), from a 64-bit xorshift
// generator.
void WriteRandomFile(const std::string& file, uint64_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = 88172645463325252ull;
  uint64_t written = 0;
  while (written < size) {
    for (auto& w : block) {
      // A xorshift state of zero would stay zero forever; the nonzero seed keeps it from ever
      // reaching zero.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // For the CRC part, size is crcMiB << 20, a whole number of blocks, so no block is cut.
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() * 8, size - written));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

// Adds one vendor and one program with `files` entries. Every field is derived from i, so each run
// saves the same document.
void MakeProject(TUpdateScript& s, int files) {
  TVendor* v = s.Vendors()->Add();
  v->SetName("Beispiel Software GmbH");
  v->SetUniqueId("{6F1C2A8E-0B7D-4C55-9E21-3A4B5C6D7E8F}");
  TProgram* p = v->Programs()->Add();
  p->SetName("Beispiel Studio");
  p->SetUpdateUrl("http://updates.example.com/studio/");
  p->SetUniqueId("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
  TFiles* fl = p->Files();
  for (int i = 0; i < files; ++i) {
    TFile* f = fl->Add();
    char guid[64];
    // For i = 1 this gives "{00005001-1A2B-4C3D-8E4F-000000009007}".
    std::snprintf(guid, sizeof guid, "{%08X-1A2B-4C3D-8E4F-%012X}", 0x5000 + i, 0x9000 + i * 7);
    f->SetUniqueID(guid);
    f->SetDescription("Datei Nummer " + std::to_string(i) + " der Anwendung");
    // Two files in three use ucChecksum; i = 0, 3, 6, ... use ucVersion.
    f->SetUpdateCriteria(i % 3 ? ucChecksum : ucVersion);
    std::string dir = "modules\\group" + std::to_string(i % 37) + "\\";
    // Every fifth file, those with i % 5 == 0, is an .exe; the rest are .dll files spread over 37
    // group folders.
    std::string name = "component_" + std::to_string(i) + (i % 5 ? ".dll" : ".exe");
    f->Location()->SetSource("C:\\Build\\Studio\\" + dir + name);
    f->Location()->SetTarget("{app}\\" + dir + name);
    TFileOutline* o = f->FileOutline();
    o->SetDate(38710.5 + i / 86400.0 * 2);
    o->SetFileSize(10000 + i * 13);
    o->SetCompressedSize(4000 + i * 5);
    o->SetChecksum(std::to_string(-873187034 + i * 7919));
    o->SetCompressedChecksum(std::to_string(1234567 + i * 104729));
    o->SetCompressionMethod(cmBZip2);
    f->Version()->SetMajor(1);
    f->Version()->SetMinor(i % 10);
    f->Version()->SetBuild(i);
    f->HierarchyNumber()->Add(1 + i % 4);
  }
}

// Prints one result line: each time with its throughput (amount / time) for ours and for the
// baseline, then the rule and whether it was met.
void Row(const char* what, double ours, double base, const char* unit, double amount, const char* rule,
         bool met) {
  std::printf("  %-34s %9.3f s %9.1f %s/s | baseline %9.3f s %9.1f %s/s | %-22s %s\n", what, ours, amount / ours, unit,
              base, amount / base, unit, rule, met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument parses as 0, which skips that part.
  uint64_t crcMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  uint64_t bzMiB = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100;
  int projectFiles = argc > 3 ? std::atoi(argv[3]) : 10000;
  const char* dirEnv = std::getenv("NVX_BENCH_DIR");
  // The process id in the folder name keeps concurrent runs apart.
  fs::path dir = fs::path(dirEnv ? dirEnv : fs::temp_directory_path().string()) /
                 ("nvx_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Collects every target, but it is only printed; main returns 0 either way.
  bool allMet = true;

  // 1. checksums
  if (crcMiB > 0) {
    std::string file = (dir / "crc.bin").string();
    // Converts MiB to bytes, e.g. 1024 gives 1 GiB.
    WriteRandomFile(file, crcMiB << 20);
    double mib = static_cast<double>(crcMiB);
    std::printf("FileCrc32, %llu MiB file (read in 65520-byte blocks)\n", static_cast<unsigned long long>(crcMiB));
    PlainRead(file);  // warm the cache
    // The checksum is kept and printed so that the FileCrc32 result is used.
    int32_t crc = 0;
    double warmRead = Best(5, [&] { PlainRead(file); });
    double warmCrc = Best(5, [&] { crc = FileCrc32(file); });
    // "At least 90 % of read speed" becomes a time limit: a 1.0 s read allows up to 1.111 s for
    // FileCrc32.
    bool met = warmCrc <= warmRead / 0.9;
    Row("FileCrc32, file in page cache", warmCrc, warmRead, "MiB", mib, ">= 90 % of read", met);
    double coldRead = 1e30, coldCrc = 1e30;
    // The cache is dropped before every single run, with read and checksum alternating; the best
    // of 3 is kept for each.
    for (int i = 0; i < 3; ++i) {
      DropCache(file);
      coldRead = std::min(coldRead, Seconds([&] { PlainRead(file); }));
      DropCache(file);
      coldCrc = std::min(coldCrc, Seconds([&] { FileCrc32(file); }));
    }
    bool metCold = coldCrc <= coldRead / 0.9;
    Row("FileCrc32, file read from disk", coldCrc, coldRead, "MiB", mib, ">= 90 % of read", metCold);
    // Share = read time / CRC time, e.g. 1.0 s / 1.1 s prints 91 %.
    std::printf("  checksum %d; share of read speed: %.0f %% (cache), %.0f %% (disk)\n", crc,
                100 * warmRead / warmCrc, 100 * coldRead / coldCrc);
    allMet = allMet && met && metCold;
    fs::remove(file);
  }

  // 2. bzip2
  if (bzMiB > 0) {
    std::string src = (dir / "payload.bin").string();
    std::string ours = (dir / "payload.ours.bz2").string();
    std::string tool = (dir / "payload.tool.bz2").string();
    WriteMixedFile(src, bzMiB << 20);
    // Warms the cache so that the tool and BZip2CompressFile both read the source from memory.
    PlainRead(src);
    std::printf("BZip2CompressFile, %llu MiB of mixed compressible data\n", static_cast<unsigned long long>(bzMiB));
    std::string cmd = "bzip2 -9 -c '" + src + "' > '" + tool + "'";
    // Exit codes of both tool runs are OR-ed, so any nonzero one makes the part count as missed.
    int rc = 0;
    // Alternate the two so that both see the same machine load.
    double tOurs = 1e30, tTool = 1e30;
    for (int i = 0; i < 2; ++i) {
      tTool = std::min(tTool, Seconds([&] { rc |= std::system(cmd.c_str()); }));
      tOurs = std::min(tOurs, Seconds([&] { BZip2CompressFile(src, ours, [](int, bool&) {}); }));
    }
    // The output must match the tool's byte for byte; a mismatch fails allMet even when the time
    // target is met.
    bool same = ReadFileBytes(ours) == ReadFileBytes(tool);
    bool met = rc == 0 && tOurs <= tTool * 1.05;
    Row("BZip2CompressFile vs bzip2 -9", tOurs, tTool, "MiB", static_cast<double>(bzMiB), "<= 1.05x the tool",
        met);
    std::printf("  ratio %.3fx; compressed %llu bytes, %s the tool's output\n", tOurs / tTool,
                static_cast<unsigned long long>(fs::file_size(ours)), same ? "identical to" : "DIFFERENT from");
    allMet = allMet && met && same;
    fs::remove(src);
    fs::remove(ours);
    fs::remove(tool);
  }

  // 3. project files
  if (projectFiles > 0) {
    TUpdateScript script;
    MakeProject(script, projectFiles);
    std::string file = (dir / "project.nvs").string();
    std::string doc;
    script.SaveToStream(doc, false);
    std::string packed = ZCompress(doc);
    std::printf("Project with %d files: document %zu bytes, packed %zu bytes\n", projectFiles, doc.size(),
                packed.size());
    bool ok = true;
    // This first save creates the file that the loads read. From here on, ok short-circuits: after
    // a failure, later saves and loads are not called at all.
    ok = ok && script.SaveToFile(file, true);
    double tSave = 0;
    // Baselines: zlib alone, one call each, into buffers of the right size.
    double tDeflate = Best(3, [&] {
      // compressBound is the worst-case size, so compress2 cannot run out of room; the allocation
      // is part of the timed baseline.
      uLongf len = compressBound(static_cast<uLong>(doc.size()));
      std::unique_ptr<Bytef[]> buf(new Bytef[len]);
      compress2(buf.get(), &len, reinterpret_cast<const Bytef*>(doc.data()), static_cast<uLong>(doc.size()),
                Z_DEFAULT_COMPRESSION);
    });
    // The load from file to model; freeing the loaded model afterwards is
    // timed on its own (it is not part of loading, but a user opening
    // another project waits for it too).
    double tFree = 1e30;
    // Each load goes into a fresh model. The count check makes a load that drops files a failure.
    // Freeing is timed outside t and keeps its own minimum in tFree.
    auto loadTimed = [&]() -> double {
      auto back = std::make_unique<TUpdateScript>();
      double t = Seconds([&] {
        ok = ok && back->LoadFromFile(file, true) &&
             back->Vendors()->Items(0)->Programs()->Items(0)->Files()->Count() == projectFiles;
      });
      tFree = std::min(tFree, Seconds([&] { back.reset(); }));
      return t;
    };
    auto load = [&] { loadTimed(); };
    // NVX_BENCH_LOAD_ONLY=N: only N loads, for a profiler.
    if (const char* only = std::getenv("NVX_BENCH_LOAD_ONLY")) {
      // Profiler mode returns before the save and the comparisons, with the exit code taken from
      // ok.
      for (int i = 0, n = std::atoi(only); i < n; ++i) load();
      fs::remove_all(dir);
      return ok ? 0 : 1;
    }
    tSave = Best(3, [&] { ok = ok && script.SaveToFile(file, true); });
    auto inflate = [&] {
      std::string bytes = ReadFileBytes(file);
      // The buffer is exactly doc.size() bytes. uncompress succeeds only if the saved file is one
      // zlib stream of exactly that length; anything else sets ok to false.
      uLongf len = static_cast<uLongf>(doc.size());
      std::unique_ptr<Bytef[]> buf(new Bytef[len]);
      if (uncompress(buf.get(), &len, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())) !=
              Z_OK ||
          len != doc.size())
        ok = false;
    };
    // Alternated, best of several rounds: both see the same machine load.
    double tLoad = 1e30, tInflate = 1e30;
    // Seven rounds alternate load and inflate so that both see the same load on the machine.
    for (int round = 0; round < 7; ++round) {
      tLoad = std::min(tLoad, loadTimed());
      tInflate = std::min(tInflate, Seconds(inflate));
    }
    // Both rows measure throughput on the uncompressed document size, in MiB.
    double mb = static_cast<double>(doc.size()) / (1 << 20);
    // Strictly under 3x, and only if no load or save failed.
    bool metSave = ok && tSave < 3 * tDeflate, metLoad = ok && tLoad < 3 * tInflate;
    Row("SaveToFile vs zlib deflate alone", tSave, tDeflate, "MiB", mb, "< 3x deflate", metSave);
    Row("LoadFromFile vs zlib inflate alone", tLoad, tInflate, "MiB", mb, "< 3x inflate", metLoad);
    std::printf("  save %.2fx deflate, load %.2fx inflate%s; freeing the loaded project %.3f s\n", tSave / tDeflate,
                tLoad / tInflate, ok ? "" : " (a load or save FAILED)", tFree);
    allMet = allMet && metSave && metLoad;
  }

  fs::remove_all(dir);
  std::printf("%s\n", allMet ? "All targets met." : "Some targets missed.");
  return 0;
}
