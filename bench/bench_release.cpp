// Release creation side by side with the standard tools, in one run:
//   corpus: real files of this machine (system libraries, binaries,
//   documentation, media) plus one generated 200 MB file of code, text,
//   tables and random bytes
//   first release of the corpus   vs  sequential bzip2 -9 over the same files
//   release of the 200 MB file    vs  bzip2 -9 on it (lbzip2 -n2 beside it)
//   unchanged second release      vs  one single-threaded CRC-32 pass (64 KiB
//                                     reads) over sources and server files
//   peak memory of the release process
// Every release runs in a child process, so its peak memory is its own.
//
//   bench_release [--dir DIR] [--corpus-mb 470] [--corpus-files 1400]
//                 [--big-mb 200] [--workers N] [--keep] [--big-only]
// --big-only measures the large file alone (bzip2 -9, lbzip2, the release).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "base/FileUtil.h"
#include "codec/aCRC32.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseCreate.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class TQuiet : public TInteraction {
 public:
  TButton Ask(const TMessage&, TMessageKind, const std::vector<TButton>& buttons, TButton def) override {
    for (TButton b : buttons)
      if (b == TButton::Ignore) return b;
    return def;  // Yes: create the output folder
  }
  void ShowError(const TMessage& m) override { std::fprintf(stderr, "error: %s\n", GermanText(m).c_str()); }
  void ShowWarning(const TMessage&) override {}
  void ShowInformation(const TMessage&) override {}
  void Status(const TMessage&) override {}
};

// --- Corpus ---------------------------------------------------------------------

const char* const kWords[] = {"der", "die", "das", "und", "Datei", "Programm", "Version", "Update", "Server",
                              "Kunde", "Rechnung", "Betrag", "Menge", "Artikel", "Hilfe", "Fenster", "öffnen",
                              "speichern", "Einstellung", "Benutzer", "the", "file", "value", "error", "table"};

std::string Text(size_t n, std::mt19937& rng) {
  std::string s;
  s.reserve(n + 16);
  std::uniform_int_distribution<size_t> w(0, std::size(kWords) - 1), line(6, 14);
  while (s.size() < n) {
    size_t words = line(rng);
    for (size_t i = 0; i < words; ++i) (s += kWords[w(rng)]) += ' ';
    s += "\r\n";
  }
  s.resize(n);
  return s;
}

std::string Csv(size_t n, std::mt19937& rng) {
  std::string s;
  s.reserve(n + 64);
  std::uniform_int_distribution<int> v(0, 99999);
  char buf[96];
  for (int row = 0; s.size() < n; ++row) {
    std::snprintf(buf, sizeof buf, "%d;2024-%02d-%02d;%d;%d,%02d;%s\r\n", row, 1 + row % 12, 1 + row % 28, v(rng),
                  v(rng) % 1000, v(rng) % 100, kWords[row % std::size(kWords)]);
    s += buf;
  }
  s.resize(n);
  return s;
}

std::string Random(size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t r = rng();
    std::memcpy(&s[i], &r, 4);
  }
  return s;
}

// Like a program file: code-ish random runs, tables and zero padding.
std::string Binary(size_t n, std::mt19937& rng) {
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    switch (rng() % 3) {
      case 0: s += Random(512 + rng() % 4096, rng); break;
      case 1: s.append(256 + rng() % 8192, '\0'); break;
      default: {
        std::string row = Random(16, rng);
        for (int i = 0, k = 16 + rng() % 256; i < k; ++i) s += row;
      }
    }
  }
  s.resize(n);
  return s;
}

uint64_t TotalSize(const std::vector<fs::path>& files) {
  uint64_t n = 0;
  for (const fs::path& f : files) n += fs::file_size(f);
  return n;
}

// --- Measuring --------------------------------------------------------------------

// Processor seconds (user + system) of the finished child processes so far:
// on a shared machine the wall-clock figures vary with the load, these less.
double ChildCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double gCpu = 0;  // of the last timed run

struct Figure {
  double seconds = 0;
  double cpu = 0;
  long peakKb = 0;
  int exitCode = 0;
};

// The peak resident size of this process image (after its exec): the
// rusage figure would also count the forked copy of the parent.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Runs a release in a fresh process (this program started again), so its
// peak resident size is its own and not the corpus generator's.
Figure InChild(const std::string& project, const fs::path& out, unsigned workers, int expectCompressed) {
  std::fflush(nullptr);
  const std::string peakFile = PathToU8(out.parent_path() / "peak.kb");
  std::vector<std::string> args = {"bench_release", "--release-child", project, PathToU8(out),
                                   std::to_string(workers), std::to_string(expectCompressed), peakFile};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double cpu0 = ChildCpu();
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Figure f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.cpu = ChildCpu() - cpu0;
  std::ifstream(peakFile) >> f.peakKb;
  f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return f;
}

// Creates the release of a project file; exit code 0 when it succeeded and
// `expectCompressed` (if >= 0) files were compressed.
int Release(const std::string& projectFile, const fs::path& out, unsigned workers, int expectCompressed) {
  TProjectDocument document;
  TUpdateScript& s = document.Project();
  if (!s.LoadFromFile(projectFile, true)) return 3;
  document.SetSaved(projectFile);
  TQuiet ui;
  TReleaseCreate r(document, ui);
  // As the unattended mode does: the project file is rewritten only when
  // the run changed the project.
  r.Save = [&] {
    if (document.Modified()) SaveProjectDocument(document);
  };
  r.DestinationDirectory = PathToU8(out);
  r.VendorProfileFile = PathToU8(out / "no-vendor-profile.xml");
  r.Workers = workers;
  try {
    if (!r.CreateServerFiles(false, true)) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "release: %s\n", e.what());
    return 2;
  }
  if (expectCompressed >= 0 && r.Figures().filesCompressed != expectCompressed) {
    std::fprintf(stderr, "release compressed %d files, expected %d\n", r.Figures().filesCompressed, expectCompressed);
    return 4;
  }
  return 0;
}

double Seconds(const std::function<void()>& fn) {
  const double cpu0 = ChildCpu();
  auto start = Clock::now();
  fn();
  gCpu = ChildCpu() - cpu0;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Quote(const fs::path& p) { return "'" + PathToU8(p) + "'"; }

void Line(const char* what, double value, const char* unit, const char* extra = "", double cpu = -1) {
  char c[32] = "";
  if (cpu >= 0) std::snprintf(c, sizeof c, "(cpu %.1f s)", cpu);
  std::printf("  %-44s %10.2f %-3s %-14s %s\n", what, value, unit, c, extra);
}

// Real files of this machine, picked evenly from each kind up to its share
// of the budget; symbolic links and unreadable files are left out.
std::vector<fs::path> MachineCorpus(double mb, int files) {
  struct Kind {
    const char* name;
    std::vector<const char*> roots;
    std::vector<std::string> extensions;  // empty: any
    double share;
  } kinds[] = {
      {"libraries", {"/usr/lib/x86_64-linux-gnu", "/usr/lib"}, {".so"}, 0.30},
      {"binaries", {"/usr/bin", "/usr/sbin", "/usr/libexec"}, {}, 0.30},
      {"documentation", {"/usr/share/doc", "/usr/share/man", "/usr/share/info"}, {}, 0.20},
      {"media", {"/usr/share"}, {".png", ".jpg", ".svg", ".ogg", ".ttf", ".otf", ".gif", ".wav", ".pfb", ".ico"}, 0.20},
  };
  // Documentation and media files are small: their share of the files is
  // taken whole, what they leave of the size goes to the kinds after them
  // and at last to libraries and binaries.
  std::vector<fs::path> out;
  double left = mb * 1048576.0;
  size_t filesLeft = static_cast<size_t>(files);
  for (size_t kind = 0; kind < std::size(kinds); ++kind) {
    const Kind& k = kinds[std::size(kinds) - 1 - kind];
    std::vector<std::pair<fs::path, uintmax_t>> found;
    for (const char* root : k.roots) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
           it != end; it.increment(ec)) {
        if (ec) break;
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        bool match = k.extensions.empty();
        for (const std::string& e : k.extensions)
          match = match || name.ends_with(e) || (e == ".so" && name.find(".so.") != std::string::npos);
        uintmax_t size = it->file_size(ec);
        if (match && !ec && size > 0 && size < 64u << 20 && ::access(it->path().c_str(), R_OK) == 0)
          found.emplace_back(it->path(), size);
      }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                found.end());
    double shareLeft = 0;
    for (size_t j = 0; j < std::size(kinds) - kind; ++j) shareLeft += kinds[j].share;
    const double budget = left * k.share / shareLeft;
    const size_t most = static_cast<size_t>(static_cast<double>(filesLeft) * k.share / shareLeft);
    const size_t stride = std::max<size_t>(1, found.size() / std::max<size_t>(1, most));
    double taken = 0;
    size_t count = 0;
    for (size_t pass = 0; pass < stride && count < most && taken < budget; ++pass)
      for (size_t i = pass; i < found.size() && count < most && taken < budget; i += stride) {
        if (taken + found[i].second > budget * 1.02) continue;
        out.push_back(found[i].first);
        taken += found[i].second;
        ++count;
        found[i].second = ~uintmax_t{0} >> 1;  // not again in a later pass
      }
    std::printf("  %-14s %5zu files %8.1f MB\n", k.name, count, taken / 1048576.0);
    left -= taken;
    filesLeft -= std::min(filesLeft, count);
  }
  return out;
}

// Code-like binary, text, tables and random bytes in pieces of 64 KB to
// 2 MB, as a large installer or data pack mixes them.
void WriteMixed(const fs::path& f, double mb) {
  std::mt19937 rng(4711);
  std::ofstream w(f, std::ios::binary);
  const uint64_t total = static_cast<uint64_t>(mb * 1048576.0);
  uint64_t done = 0;
  while (done < total) {
    size_t n = std::min<uint64_t>(total - done, (64u << 10) + rng() % (2u << 20));
    std::string piece;
    switch (rng() % 8) {
      case 0: case 1: case 2: piece = Binary(n, rng); break;
      case 3: case 4: piece = Text(n, rng); break;
      case 5: case 6: piece = Csv(n, rng); break;
      default: piece = Random(n, rng); break;
    }
    w.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    done += n;
  }
}

// A project of files anywhere on the machine (absolute paths).
std::string MakeProjectOf(const fs::path& dir, const std::vector<fs::path>& files, const std::string& name) {
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  v->SetName("Bench");
  v->SetUniqueId("{00000000-0000-0000-0000-00000000BE4C}");
  TProgram* p = v->Programs()->Add();
  p->SetName(name);
  p->SetUniqueId("{00000000-0000-0000-0000-0000000000B1}");
  p->Hierarchies()->Add()->SetName("Alles");
  for (const fs::path& f : files) {
    TFile* file = p->Files()->Add();
    file->Location()->SetLocalSource(PathToU8(f));
    file->Location()->SetTarget("{app}\\" + PathToU8(f.filename()));
    file->HierarchyNumber()->Add(1);
    file->SetUniqueID("{00000000-0000-0000-0000-" + std::to_string(100000000000 + p->Files()->Count()) + "}");
  }
  std::string projectFile = PathToU8(dir / (name + ".nvs"));
  SaveProjectFile(s, projectFile);
  return projectFile;
}

// CRC-32 of a file in 64 KiB reads: the single-threaded reference pass.
void CrcPass(const fs::path& f) {
  static std::vector<char> buf(65536);
  std::ifstream in(f, std::ios::binary);
  uint32_t state = 0xFFFFFFFFu;
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
    state = Crc32Update(state, buf.data(), static_cast<size_t>(in.gcount()));
  static std::atomic<uint32_t> sink;
  sink = state;
}

std::vector<fs::path> FilesBelow(const fs::path& dir) {
  std::vector<fs::path> v;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) v.push_back(e.path());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--release-child") {
    int rc = Release(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])), std::atoi(argv[5]));
    std::ofstream(argv[6]) << PeakKb();
    return rc;
  }
  fs::path dir;
  double corpusMb = 470, bigMb = 200;
  int corpusFiles = 1400;
  unsigned workers = 0;
  bool keep = false, bigOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--dir") dir = next();
    else if (a == "--corpus-mb") corpusMb = std::atof(next().c_str());
    else if (a == "--corpus-files") corpusFiles = std::atoi(next().c_str());
    else if (a == "--big-mb") bigMb = std::atof(next().c_str());
    else if (a == "--workers") workers = static_cast<unsigned>(std::atoi(next().c_str()));
    else if (a == "--keep") keep = true;
    else if (a == "--big-only") bigOnly = true;
    else {
      std::fprintf(stderr, "usage: bench_release [--dir DIR] [--corpus-mb 470] [--corpus-files 1400] "
                           "[--big-mb 200] [--workers N] [--keep] [--big-only]\n");
      return 2;
    }
  }
  if (dir.empty()) dir = fs::temp_directory_path() / ("nvx-bench-release-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "big");
  ::setenv("NORVEX_HOME", PathToU8(dir).c_str(), 1);
  const unsigned threads = workers ? workers : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);

  std::vector<fs::path> files;
  if (!bigOnly) {
    std::printf("corpus from this machine (about %.0f MB, %d files):\n", corpusMb, corpusFiles);
    files = MachineCorpus(corpusMb, corpusFiles);
  }
  const fs::path big = dir / "big" / "mixed.bin";
  WriteMixed(big, bigMb);
  files.push_back(big);
  const uint64_t bytes = TotalSize(files);
  std::printf("  %-14s %5d file  %8.1f MB (generated)\n", "mixed", 1, fs::file_size(big) / 1048576.0);
  const std::string project = MakeProjectOf(dir, files, "Corpus");
  const std::string bigProject = MakeProjectOf(dir / "big", {big}, "Big");

  // Same cache state for everything that follows: every file read once.
  for (const fs::path& f : files) CrcPass(f);

  // The machine's speed drifts (it is shared): bzip2 and the release of
  // the large file run in turns, twice each, and the faster run counts.
  double bigBzip2 = 1e30, bigBzip2Cpu = 0, bigLbzip2 = 0, bigLbzip2Cpu = 0;
  Figure bigFig;
  bool bigSame = true;
  for (int round = 0; round < 2; ++round) {
    const double t = Seconds([&] {
      std::system(("bzip2 -9 -c " + Quote(big) + " > " + Quote(dir / "big.ref.bz2")).c_str());
    });
    if (t < bigBzip2) {
      bigBzip2 = t;
      bigBzip2Cpu = gCpu;
    }
    if (round == 0) {
      bigLbzip2 = Seconds([&] {
        if (std::system(("lbzip2 -9 -n2 -c " + Quote(big) + " > " + Quote(dir / "big.lbz2")).c_str()) != 0)
          std::fprintf(stderr, "lbzip2 failed (installed?)\n");
      });
      bigLbzip2Cpu = gCpu;
      fs::remove(dir / "big.lbz2");
    }
    Figure f = InChild(bigProject, dir / "big" / "out", threads, 1);
    const fs::path bigServer = dir / "big" / "out" / "Big" / "mixed.bi_";
    bigSame = bigSame && std::system(("cmp -s " + Quote(bigServer) + " " + Quote(dir / "big.ref.bz2")).c_str()) == 0;
    if (round == 0 || f.exitCode != 0 || (bigFig.exitCode == 0 && f.seconds < bigFig.seconds)) {
      const long peak = std::max(f.peakKb, bigFig.peakKb);
      bigFig = f;
      bigFig.peakKb = peak;
    }
    fs::remove_all(dir / "big" / "out");
    fs::remove(dir / "big.ref.bz2");
  }
  char note[128];
  auto printBig = [&] {
    char what[64];
    std::snprintf(what, sizeof what, "bzip2 -9 on the %.0f MB file", bigMb);
    Line(what, bigBzip2, "s", "", bigBzip2Cpu);
    std::snprintf(note, sizeof note, "%.2fx bzip2", bigLbzip2 / bigBzip2);
    Line("lbzip2 -9 -n2 on it (reference)", bigLbzip2, "s", note, bigLbzip2Cpu);
    std::snprintf(note, sizeof note, "%.2fx bzip2 (target <= 0.55)%s", bigFig.seconds / bigBzip2,
                  bigSame ? ", same bytes as bzip2 -9" : ", DIFFERS from bzip2 -9");
    Line("release of that file", bigFig.seconds, "s", note, bigFig.cpu);
    std::snprintf(note, sizeof note, "(target <= %u MB)", 64 + 20 * threads);
  };
  if (bigOnly) {
    std::printf("\nrelease benchmark: one %.0f MB file, %u workers, %u processors\n", bigMb, threads,
                std::thread::hardware_concurrency());
    printBig();
    Line("peak memory, release of the big file", bigFig.peakKb / 1024.0, "MB", note);
    if (!keep) fs::remove_all(dir);
    return bigFig.exitCode | (bigSame ? 0 : 1);
  }

  // Sequential bzip2 -9, one process per file, outputs kept for the sizes.
  const fs::path ref = dir / "bzip2";
  fs::create_directories(ref);
  {
    std::ofstream sh(dir / "bzip2.sh", std::ios::binary);
    for (size_t i = 0; i < files.size(); ++i)
      sh << "bzip2 -9 -c " << Quote(files[i]) << " > " << Quote(ref / (std::to_string(i) + ".bz2")) << "\n";
  }
  double bzip2Seconds = Seconds([&] {
    if (std::system(("sh " + Quote(dir / "bzip2.sh")).c_str()) != 0) std::fprintf(stderr, "bzip2 failed\n");
  });
  const double bzip2Cpu = gCpu;
  uint64_t bzip2Bytes = TotalSize(FilesBelow(ref));

  const fs::path out = dir / "out";
  Figure first = InChild(project, out, threads, static_cast<int>(files.size()));
  uint64_t ourBytes = 0;
  std::vector<fs::path> servers = FilesBelow(out);
  for (const fs::path& f : servers)
    if (f.extension() != ".nvs") ourBytes += fs::file_size(f);
  fs::remove_all(ref);

  rusage self0{}, self1{};
  getrusage(RUSAGE_SELF, &self0);
  double crcSeconds = Seconds([&] {
    for (const fs::path& f : files) CrcPass(f);
    for (const fs::path& f : servers) CrcPass(f);
  });
  getrusage(RUSAGE_SELF, &self1);
  auto cpuOf = [](const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double crcCpu = cpuOf(self1) - cpuOf(self0);
  Figure second = InChild(project, out, threads, 0);

  std::printf("\nrelease benchmark: %zu files, %.1f MB, %u workers, %u processors\n", files.size(),
              bytes / 1048576.0, threads, std::thread::hardware_concurrency());
  Line("sequential bzip2 -9 over the corpus", bzip2Seconds, "s", "", bzip2Cpu);
  std::snprintf(note, sizeof note, "%.2fx bzip2 (target <= 0.45)", first.seconds / bzip2Seconds);
  Line("first release of the corpus", first.seconds, "s", note, first.cpu);
  std::snprintf(note, sizeof note, "%.4fx bzip2 -9 (target within 1 %%)", double(ourBytes) / double(bzip2Bytes));
  Line("server files of the corpus", ourBytes / 1048576.0, "MB", note);
  printBig();
  Line("CRC-32 pass over sources and server files", crcSeconds, "s", "", crcCpu);
  std::snprintf(note, sizeof note, "%.2fx CRC pass (target <= 1.0)", second.seconds / crcSeconds);
  Line("unchanged second release", second.seconds, "s", note, second.cpu);
  std::snprintf(note, sizeof note, "(target <= %u MB)", 64 + 20 * threads);
  Line("peak memory, first release of the corpus", first.peakKb / 1024.0, "MB", note);
  Line("peak memory, release of the big file", bigFig.peakKb / 1024.0, "MB", note);
  int failed = first.exitCode | second.exitCode | bigFig.exitCode | (bigSame ? 0 : 1);
  if (failed)
    std::printf("a release failed (exit codes %d %d %d)\n", first.exitCode, second.exitCode, bigFig.exitCode);
  if (!keep) fs::remove_all(dir);
  return failed ? 1 : 0;
}
