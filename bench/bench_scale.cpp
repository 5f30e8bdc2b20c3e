// How the phases of a project's life grow with its number of files. For
// every size a project (a copy of the bundled example) gets a generated
// tree of small files (1-8 KB in 100 folders); one more project holds
// fewer, larger files of a given total. Each phase runs in a process of
// its own, the built programs where there is one:
//   files add      nvxtool files add of the whole tree
//   release        NorvexAdmin -p PROJECT -s (the first release)
//   upload first   the upload engine into an empty folder
//   upload again   the same with nothing changed
//   verify         nvxtool verify
// and is measured for wall time and peak resident memory (wait4), the
// median of --runs runs. The figures are printed against the targets:
// growth per size step at most 1.2x the step, verify at most 0.3x the
// release of the large project, an unchanged upload at most 0.3x the
// first, and at most 2 KB per file of peak memory for release and verify
// at the largest size.
//
//   bench_scale [--sizes 10000,100000] [--big FILES:MB | --no-big]
//               [--runs 3] [--dir DIR] [--bin DIR] [--keep]
// --bin takes nvxtool and NorvexAdmin from another build (the upload runs
// the engine linked into this program).
// Full run: the defaults (10k and 100k small files, 10,000 files of 1 GB).
// Quick run: bench_scale --sizes 1000,10000 --big 1000:64 --runs 1
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseUpload.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string kBin = NORVEX_BENCH_BIN_DIR;  // --bin: the programs of another build
const std::string kSource = NORVEX_BENCH_SOURCE_DIR;

class TQuiet : public TInteraction {
 public:
  TButton Ask(const TMessage&, TMessageKind, const std::vector<TButton>&, TButton def) override { return def; }
  void ShowError(const TMessage& m) override { std::fprintf(stderr, "error: %s\n", GermanText(m).c_str()); }
  void ShowWarning(const TMessage&) override {}
  void ShowInformation(const TMessage&) override {}
  void Status(const TMessage&) override {}
};

// --- the projects ----------------------------------------------------------------

const char* const kWords[] = {"der",    "die",     "das",    "und",       "Datei",       "Programm", "Version",
                              "Update", "Server",  "Kunde",  "Rechnung",  "Betrag",      "Menge",    "Artikel",
                              "Hilfe",  "Fenster", "öffnen", "speichern", "Einstellung", "Benutzer", "the",
                              "file",   "value",   "error",  "table"};

// Text lines with now and then a run of random bytes, as program files
// and documents mix them.
std::string Content(size_t n, std::mt19937& rng) {
  std::string s;
  s.reserve(n + 64);
  while (s.size() < n) {
    if (rng() % 8 == 0) {
      for (size_t i = 0, k = 64 + rng() % 512; i < k; ++i) s += static_cast<char>(rng());
      continue;
    }
    for (size_t i = 0, words = 6 + rng() % 9; i < words; ++i) (s += kWords[rng() % std::size(kWords)]) += ' ';
    s += std::to_string(rng() % 100000);
    s += "\r\n";
  }
  s.resize(n);
  return s;
}

// files in 100 folders below tree, sizes spread evenly over [lo, hi].
void MakeTree(const fs::path& tree, int files, size_t lo, size_t hi, unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < files; ++i) {
    const fs::path folder = tree / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    const size_t size = lo + (hi > lo ? rng() % (hi - lo + 1) : 0);
    std::ofstream(folder / ("f" + std::to_string(i) + (i % 5 == 0 ? ".dll" : ".txt")), std::ios::binary)
        << Content(size, rng);
  }
}

struct TProjectSetup {
  std::string name;  // "10000", "big"
  int files = 0;
  fs::path root, project, base, tree, home;
  uint64_t bytes = 0;
};

int Run(const std::vector<std::string>& args, const fs::path& home, double* seconds, long* peakKb,
        const fs::path& output = {});

TProjectSetup MakeProject(const fs::path& root, const std::string& name, int files, size_t lo, size_t hi) {
  TProjectSetup s;
  s.name = name;
  s.files = files;
  s.root = root / name;
  fs::remove_all(s.root);
  fs::create_directories(s.root / "home");
  s.home = s.root / "home";
  fs::copy(fs::path(kSource) / "examples/demo", s.root / "demo", fs::copy_options::recursive);
  for (const char* f : {"NorvexAdmin.xml", "Vendor.xml"})
    fs::copy_file(fs::path(kSource) / "examples/home" / f, s.home / f);
  s.tree = s.root / "tree";
  MakeTree(s.tree, files, lo, hi, static_cast<unsigned>(files));
  for (const auto& e : fs::recursive_directory_iterator(s.tree))
    if (e.is_regular_file()) s.bytes += e.file_size();
  s.project = s.root / "demo/Scale.nvs";
  s.base = s.root / "base.nvs";
  double t;
  long kb;
  if (Run({kBin + "/nvxtool", "convert", PathToU8(s.root / "demo/Demo.xml"), PathToU8(s.base)}, s.home, &t, &kb))
    throw std::runtime_error("nvxtool convert failed");
  return s;
}

// --- running a phase ---------------------------------------------------------------

// Runs a program in a child process with NORVEX_HOME=home; wall time and
// the child's peak resident size. The exit code.
int Run(const std::vector<std::string>& args, const fs::path& home, double* seconds, long* peakKb,
        const fs::path& output) {
  std::fflush(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("NORVEX_HOME", PathToU8(home).c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string out = output.empty() ? "/dev/null" : PathToU8(output);
    if (FILE* f = std::freopen(out.c_str(), "w", stdout)) (void)f;
    dup2(fileno(stdout), 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *peakKb = u.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The upload child (this program with --upload-child): the engine as the
// upload page and "-u" run it, into the project's folder address. The
// seconds of the upload itself (without loading the project) go to the
// result file, the counters to stdout.
int UploadChild(const std::string& project, const std::string& resultFile) {
  TAdminConfiguration settings;
  settings.LoadFromFile(SettingsFileName("NorvexAdmin"));
  TProjectDocument document;
  std::string reason;
  if (!OpenProjectDocument(document, project, reason)) {
    std::fprintf(stderr, "cannot open %s: %s\n", project.c_str(), reason.c_str());
    return 1;
  }
  TQuiet ui;
  TReleaseUpload engine(settings, ui);
  const auto start = Clock::now();
  const bool ok = static_cast<bool>(engine.Upload(document));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::ofstream(resultFile) << seconds;
  std::printf("%d uploaded, %d current\n", engine.Counters().Uploaded, engine.Counters().Current);
  return ok ? 0 : 1;
}

struct TFigure {
  double seconds = 0;
  long peakKb = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

enum TPhase { phAdd, phRelease, phUploadFirst, phUploadAgain, phVerify, phCount };
const char* const kPhaseNames[phCount] = {"files add", "first release", "upload first", "upload unchanged", "verify"};

std::map<int, TFigure> Measure(const TProjectSetup& s, int runs) {
  std::vector<double> seconds[phCount];
  std::vector<double> peaks[phCount];
  const std::string nvx = kBin + "/nvxtool", admin = kBin + "/NorvexAdmin", self = "/proc/self/exe";
  const std::string project = PathToU8(s.project), log = PathToU8(s.root / "phase.log");
  const std::string result = PathToU8(s.root / "upload.seconds");
  for (int r = 0; r < runs; ++r) {
    auto phase = [&](TPhase p, const std::vector<std::string>& args) {
      double t = 0;
      long kb = 0;
      const int rc = Run(args, s.home, &t, &kb, log);
      if (rc != 0) {
        std::fprintf(stderr, "%s (%s files) failed with %d, see %s\n", kPhaseNames[p], s.name.c_str(), rc, log.c_str());
        std::exit(1);
      }
      if (p == phUploadFirst || p == phUploadAgain) std::ifstream(result) >> t;
      seconds[p].push_back(t);
      peaks[p].push_back(static_cast<double>(kb));
      std::fprintf(stderr, "  %-8s run %d  %-17s %8.2f s %8ld KB\n", s.name.c_str(), r + 1, kPhaseNames[p], t, kb);
    };
    fs::copy_file(s.base, s.project, fs::copy_options::overwrite_existing);
    fs::remove_all(s.home / "Output");
    fs::remove_all(s.home / "Updates");
    phase(phAdd,
          {nvx, "files", "add", project, "--program", "NorvexDemo", "--target", "{app}\\Daten", PathToU8(s.tree)});
    phase(phRelease, {admin, "-p", project, "-s"});
    phase(phUploadFirst, {self, "--upload-child", project, result});
    phase(phUploadAgain, {self, "--upload-child", project, result});
    phase(phVerify, {nvx, "verify", project});
  }
  std::map<int, TFigure> m;
  for (int p = 0; p < phCount; ++p) m[p] = {Median(seconds[p]), static_cast<long>(Median(peaks[p]))};
  return m;
}

int gMisses = 0;

void Verdict(const char* what, double value, double target, const char* unit) {
  const bool pass = value <= target;
  if (!pass) ++gMisses;
  std::printf("  %-58s %9.2f%-3s (target <= %.2f%s)  %s\n", what, value, unit, target, unit, pass ? "PASS" : "MISS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--upload-child") == 0) return UploadChild(argv[2], argv[3]);
  std::vector<int> sizes = {10000, 100000};
  int bigFiles = 10000, bigMb = 1024, runs = 3;
  bool keep = false;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--sizes") {
      sizes.clear();
      std::string v = next();
      for (size_t p = 0; p <= v.size();) {
        size_t q = v.find(',', p);
        if (q == std::string::npos) q = v.size();
        sizes.push_back(std::atoi(v.substr(p, q - p).c_str()));
        p = q + 1;
      }
    } else if (a == "--big") {
      const std::string v = next();
      bigFiles = std::atoi(v.c_str());
      bigMb = std::atoi(v.substr(v.find(':') + 1).c_str());
    } else if (a == "--no-big") {
      bigFiles = 0;
    } else if (a == "--runs") {
      runs = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--dir") {
      dir = next();
    } else if (a == "--bin") {
      kBin = next();
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: bench_scale [--sizes 10000,100000] [--big FILES:MB | --no-big] [--runs 3] [--dir DIR] "
                   "[--bin DIR] [--keep]\n");
      return 2;
    }
  }
  std::sort(sizes.begin(), sizes.end());
  if (dir.empty()) dir = fs::temp_directory_path() / ("bench_scale." + std::to_string(getpid()));
  fs::create_directories(dir);

  std::vector<std::pair<TProjectSetup, std::map<int, TFigure>>> results;
  for (int n : sizes) {
    std::fprintf(stderr, "making %d small files...\n", n);
    TProjectSetup s = MakeProject(dir, std::to_string(n), n, 1024, 8192);
    results.emplace_back(s, Measure(s, runs));
    if (!keep) fs::remove_all(s.root);
  }
  TProjectSetup big;
  std::map<int, TFigure> bigFigures;
  if (bigFiles > 0) {
    std::fprintf(stderr, "making %d files of %d MB...\n", bigFiles, bigMb);
    const size_t mean = static_cast<size_t>(bigMb) * 1048576 / static_cast<size_t>(bigFiles);
    big = MakeProject(dir, "big", bigFiles, mean / 2, mean + mean / 2);
    bigFigures = Measure(big, runs);
    if (!keep) fs::remove_all(big.root);
  }
  if (!keep) fs::remove_all(dir);

  std::printf("\nscale benchmark: median of %d run(s), wall seconds / peak MB\n", runs);
  std::printf("  %-18s", "phase");
  for (const auto& [s, f] : results) std::printf(" %18s", (s.name + " files").c_str());
  if (bigFiles > 0) std::printf(" %18s", (std::to_string(bigFiles) + " / " + std::to_string(bigMb) + " MB").c_str());
  std::printf("\n");
  for (int p = 0; p < phCount; ++p) {
    std::printf("  %-18s", kPhaseNames[p]);
    auto cell = [](const TFigure& f) { std::printf(" %9.2f s %5ld MB", f.seconds, f.peakKb / 1024); };
    for (const auto& [s, f] : results) cell(f.at(p));
    if (bigFiles > 0) cell(bigFigures.at(p));
    std::printf("\n");
  }

  std::printf("\ntargets\n");
  char what[160];
  for (size_t i = 1; i < results.size(); ++i) {
    const auto& [a, fa] = results[i - 1];
    const auto& [b, fb] = results[i];
    const double step = static_cast<double>(b.files) / a.files;
    for (int p = 0; p < phCount; ++p) {
      std::snprintf(what, sizeof what, "1. %s, %s -> %s files", kPhaseNames[p], a.name.c_str(), b.name.c_str());
      Verdict(what, fb.at(p).seconds / std::max(fa.at(p).seconds, 1e-3), 1.2 * step, "x");
    }
  }
  if (bigFiles > 0) {
    std::snprintf(what, sizeof what, "2. verify / first release, %d files of %d MB", bigFiles, bigMb);
    Verdict(what, bigFigures.at(phVerify).seconds / bigFigures.at(phRelease).seconds, 0.3, "x");
  }
  if (!results.empty()) {
    const auto& [s, f] = results.back();
    std::snprintf(what, sizeof what, "2. verify peak memory per file, %s files", s.name.c_str());
    Verdict(what, static_cast<double>(f.at(phVerify).peakKb) / s.files, 2.0, "KB");
    std::snprintf(what, sizeof what, "3. unchanged / first upload, %s files", s.name.c_str());
    Verdict(what, f.at(phUploadAgain).seconds / f.at(phUploadFirst).seconds, 0.3, "x");
    std::snprintf(what, sizeof what, "4. release peak memory per file, %s files", s.name.c_str());
    Verdict(what, static_cast<double>(f.at(phRelease).peakKb) / s.files, 2.0, "KB");
  }
  std::printf("%s\n", gMisses ? "some targets missed" : "all targets met");
  return gMisses ? 1 : 0;
}
