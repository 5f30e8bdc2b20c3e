// Release creation on a generated corpus, side by side with the standard
// tools on the same files:
//   first release                vs  bzip2 -9 -k over the same files
//   unchanged second release     vs  a plain CRC-32 pass over them
//   peak memory of a release     for the corpus, a 100 MB and a 1 GB file
// Every release runs in a child process, so its peak memory is its own.
//
//   bench_release [--dir DIR] [--mb 300] [--files 1000] [--big-mb 1024]
//                 [--workers N] [--sequential] [--keep]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "persistence/FileUtil.h"
#include "persistence/aCRC32.h"
#include "release/ProjectOpen.h"
#include "release/ReleaseCreate.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  fs::path dir;
  double mb = 300;
  int files = 1000;
  double bigMb = 1024;
  unsigned workers = 0;
  bool sequential = false;  // also time one worker
  bool keep = false;
};

class TQuiet : public TInteraction {
 public:
  TButton Ask(const std::string&, const std::string&, TMessageKind, const std::vector<TButton>& buttons,
              TButton def) override {
    for (TButton b : buttons)
      if (b == TButton::Ignore) return b;
    return def;  // Yes: create the output folder
  }
  void ShowError(const std::string& t) override { std::fprintf(stderr, "error: %s\n", t.c_str()); }
  void ShowWarning(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void Status(const std::string&) override {}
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

void Write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// ~mb megabytes in `files` files: many small texts, medium mixed files,
// incompressible ones and a few large ones.
std::vector<fs::path> MakeCorpus(const fs::path& dir, double mb, int files) {
  std::mt19937 rng(20240601);
  std::vector<fs::path> out;
  const double total = mb * 1048576.0;
  const int large = std::max(1, files / 100);
  const int rest = files - large;
  // Budget: 40% in the large files, 60% spread over the others by kind.
  const double perLarge = total * 0.4 / large;
  const double perOther = total * 0.6 / rest;
  std::function<std::string(size_t, std::mt19937&)> kinds[] = {Text, Csv, Binary, Random};
  for (int i = 0; i < files; ++i) {
    size_t size;
    int kind;
    if (i < large) {
      size = static_cast<size_t>(perLarge);
      kind = i % 3;  // no incompressible giant
    } else {
      // sizes spread over two orders of magnitude around the mean
      double f = std::exp(std::uniform_real_distribution<double>(-2.3, 1.2)(rng));
      size = static_cast<size_t>(perOther * f / 0.92);  // 0.92: the mean of f
      kind = static_cast<int>(rng() % 4);
    }
    static const char* ext[] = {".txt", ".csv", ".dll", ".dat"};
    fs::path p = dir / ("d" + std::to_string(i % 37)) / ("file" + std::to_string(i) + ext[kind]);
    Write(p, kinds[kind](size, rng));
    out.push_back(p);
  }
  return out;
}

uint64_t TotalSize(const std::vector<fs::path>& files) {
  uint64_t n = 0;
  for (const fs::path& f : files) n += fs::file_size(f);
  return n;
}

// --- Measuring --------------------------------------------------------------------

struct Figure {
  double seconds = 0;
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
  std::ifstream(peakFile) >> f.peakKb;
  f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return f;
}

// A project with one program holding the files; saved next to them.
std::string MakeProject(const fs::path& dir, const std::vector<fs::path>& files, const std::string& name) {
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
    file->Location()->SetLocalSource(PathToU8(fs::relative(f, dir)));
    file->Location()->SetTarget("{app}\\" + PathToU8(f.filename()));
    file->HierarchyNumber()->Add(1);
    file->SetUniqueID("{00000000-0000-0000-0000-" + std::to_string(100000000000 + p->Files()->Count()) + "}");
  }
  std::string projectFile = PathToU8(dir / (name + ".nvs"));
  SaveProjectFile(s, projectFile);
  return projectFile;
}

// Creates the release of a project file; exit code 0 when it succeeded and
// `expectCompressed` (if >= 0) files were compressed.
int Release(const std::string& projectFile, const fs::path& out, unsigned workers, int expectCompressed) {
  TUpdateScript s;
  if (!s.LoadFromFile(projectFile, true)) return 3;
  TQuiet ui;
  TReleaseCreate r(s, ui);
  r.ProjectFileName = projectFile;
  // As the unattended mode does: the project file is rewritten only when
  // the run changed the project.
  bool modified = false;
  s.OnModified = [&modified] { modified = true; };
  r.Save = [&] {
    if (modified) SaveProjectFile(s, projectFile);
    modified = false;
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
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Quote(const fs::path& p) { return "'" + PathToU8(p) + "'"; }

void Line(const char* what, double value, const char* unit, const char* extra = "") {
  std::printf("  %-44s %10.2f %-3s %s\n", what, value, unit, extra);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--release-child") {
    int rc = Release(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])), std::atoi(argv[5]));
    std::ofstream(argv[6]) << PeakKb();
    return rc;
  }
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--dir") o.dir = next();
    else if (a == "--mb") o.mb = std::atof(next().c_str());
    else if (a == "--files") o.files = std::atoi(next().c_str());
    else if (a == "--big-mb") o.bigMb = std::atof(next().c_str());
    else if (a == "--workers") o.workers = static_cast<unsigned>(std::atoi(next().c_str()));
    else if (a == "--sequential") o.sequential = true;
    else if (a == "--keep") o.keep = true;
    else {
      std::fprintf(stderr, "usage: bench_release [--dir DIR] [--mb 300] [--files 1000] [--big-mb 1024] "
                           "[--workers N] [--sequential] [--keep]\n");
      return 2;
    }
  }
  if (o.dir.empty()) o.dir = fs::temp_directory_path() / ("nvx-bench-release-" + std::to_string(getpid()));
  fs::remove_all(o.dir);
  const fs::path corpusDir = o.dir / "corpus", out = o.dir / "out";
  fs::create_directories(corpusDir);
  ::setenv("NORVEX_HOME", PathToU8(o.dir).c_str(), 1);

  std::printf("generating %d files, about %.0f MB, in %s ...\n", o.files, o.mb, PathToU8(corpusDir).c_str());
  std::vector<fs::path> files = MakeCorpus(corpusDir, o.mb, o.files);
  const uint64_t bytes = TotalSize(files);
  const std::string project = MakeProject(corpusDir, files, "Corpus");
  const unsigned workers = o.workers;

  // Same cache state for everything that follows: the corpus was just
  // written and is read once more here.
  for (const fs::path& f : files) FileCrc32(PathToU8(f));

  // bzip2 -9 -k over the same files (one process per batch of files).
  std::string list = PathToU8(o.dir / "files.lst");
  {
    std::ofstream l(list, std::ios::binary);
    for (const fs::path& f : files) l << PathToU8(f) << '\0';
  }
  double bzip2Seconds = Seconds([&] {
    std::string cmd = "xargs -0 -n 100 bzip2 -9 -k -f < " + Quote(list);
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bzip2 failed\n");
  });
  for (const fs::path& f : files) fs::remove(PathToU8(f) + ".bz2");

  Figure sequential;
  if (o.sequential) {
    sequential = InChild(project, out, 1, static_cast<int>(files.size()));
    fs::remove_all(out);
    MakeProject(corpusDir, files, "Corpus");  // outlines back to empty
  }
  Figure first = InChild(project, out, workers, static_cast<int>(files.size()));

  double crcSeconds = Seconds([&] {
    for (const fs::path& f : files) FileCrc32(PathToU8(f));
  });
  Figure second = InChild(project, out, workers, 0);

  // One big file: memory must not grow with the file.
  auto bigRelease = [&](double mb, const std::string& name) {
    fs::path dir = o.dir / name;
    fs::path f = dir / (name + ".bin");
    fs::create_directories(dir);
    {
      std::mt19937 rng(7);
      std::ofstream w(f, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (double done = 0; done < mb; done += 1) {
        // mostly zero runs with some noise: quick for bzip2, still real work
        for (size_t i = 0; i < block.size(); i += 4096) {
          uint32_t r = rng();
          std::memcpy(&block[i], &r, 4);
        }
        w.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    std::string p = MakeProject(dir, {f}, name);
    Figure fig = InChild(p, dir / "out", workers, 1);
    if (!o.keep) fs::remove_all(dir);
    return fig;
  };
  Figure big100 = bigRelease(100, "Big100");
  Figure big = bigRelease(o.bigMb, "BigFile");

  std::printf("\nrelease benchmark: %zu files, %.1f MB (workers: %s)\n", files.size(), bytes / 1048576.0,
              workers ? std::to_string(workers).c_str() : "automatic");
  char ratio[96];
  Line("bzip2 -9 -k over the same files", bzip2Seconds, "s");
  if (o.sequential) {
    std::snprintf(ratio, sizeof ratio, "%.2fx bzip2", sequential.seconds / bzip2Seconds);
    Line("first release, one worker", sequential.seconds, "s", ratio);
  }
  std::snprintf(ratio, sizeof ratio, "%.2fx bzip2 (target <= 1.05)", first.seconds / bzip2Seconds);
  Line("first release", first.seconds, "s", ratio);
  Line("plain CRC-32 pass over the same files", crcSeconds, "s");
  std::snprintf(ratio, sizeof ratio, "%.2fx CRC pass (target <= 1.2)", second.seconds / crcSeconds);
  Line("unchanged second release", second.seconds, "s", ratio);
  Line("peak memory, first release of the corpus", first.peakKb / 1024.0, "MB");
  Line("peak memory, release of one 100 MB file", big100.peakKb / 1024.0, "MB");
  std::snprintf(ratio, sizeof ratio, "(target < 64 MB)");
  char what[64];
  std::snprintf(what, sizeof what, "peak memory, release of one %.0f MB file", o.bigMb);
  Line(what, big.peakKb / 1024.0, "MB", ratio);
  int failed = first.exitCode | second.exitCode | big.exitCode | big100.exitCode | sequential.exitCode;
  if (failed) std::printf("a release failed (exit codes %d %d %d %d)\n", first.exitCode, second.exitCode,
                          big100.exitCode, big.exitCode);
  if (!o.keep) fs::remove_all(o.dir);
  return failed ? 1 : 0;
}
