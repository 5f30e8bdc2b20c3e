// The release page against the unattended pipeline on the same project:
//   wall time of a full release (page / unattended), on a corpus of many
//   files and on one large file
//   longest stall of the user interface event loop during the page's run
//   time from a cancel click during a compression to the end of the run
// Runs offscreen; nothing here is a test.
//
//   bench_gui_create_page [--dir DIR] [--mb 300] [--files 1000] [--big-mb 200] [--keep]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "release/FrameCreateRelease.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseCreate.h"
#include "shell/CurrentSettings.h"
#include "shell/Prompt.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  fs::path dir;
  double mb = 300;
  int files = 1000;
  double bigMb = 200;
  bool keep = false;
  // "page" or "unattended": only that run of the large file, three times
  // (for a profiler)
  std::string profile;
};

class TQuiet : public TInteraction {
 public:
  TButton Ask(const TMessage&, TMessageKind, const std::vector<TButton>& buttons, TButton def) override {
    for (TButton b : buttons)
      if (b == TButton::Ignore) return b;
    return def;
  }
  void ShowError(const TMessage& m) override { std::fprintf(stderr, "error: %s\n", GermanText(m).c_str()); }
  void ShowWarning(const TMessage&) override {}
  void ShowInformation(const TMessage&) override {}
  void Status(const TMessage&) override {}
};

void Write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Text-like and binary-like files of mixed sizes, ~mb megabytes in total.
std::vector<fs::path> MakeCorpus(const fs::path& dir, double mb, int files, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<fs::path> out;
  const double total = mb * 1048576.0;
  // A few large files hold 40 %, the rest share 60 %.
  const int large = std::max(1, files / 100);
  for (int i = 0; i < files; ++i) {
    const size_t size = static_cast<size_t>(i < large ? total * 0.4 / large : total * 0.6 / std::max(1, files - large));
    std::string s(size, '\0');
    if (i % 3 == 0) {
      // incompressible
      for (size_t k = 0; k + 4 <= size; k += 4) {
        uint32_t r = rng();
        std::memcpy(&s[k], &r, 4);
      }
    } else {
      static const char* const words[] = {"Datei ", "Programm ", "Update ", "Server ", "value ", "table\r\n"};
      size_t k = 0;
      while (k < size) {
        const char* w = words[rng() % 6];
        for (const char* c = w; *c && k < size; ++c) s[k++] = *c;
      }
    }
    fs::path p = dir / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + (i % 3 ? ".txt" : ".bin"));
    Write(p, s);
    out.push_back(p);
  }
  return out;
}

// A saved project with one program holding `files`.
fs::path MakeProject(const fs::path& dir, const std::vector<fs::path>& files) {
  TUpdateScript project;
  TVendor* v = project.Vendors()->Add();
  v->SetName("Bench");
  TProgram* p = v->Programs()->Add();
  p->SetName("Bench");
  p->Hierarchies()->Add()->SetName("Programm");
  for (const fs::path& f : files) {
    TFile* file = p->Files()->Add();
    file->Location()->SetLocalSource(PathToU8(f));
    file->Location()->SetTarget("{app}\\" + PathToU8(f.filename()));
    file->HierarchyNumber()->Add(1);
  }
  const fs::path file = dir / "bench.nvs";
  SaveProjectFile(project, PathToU8(file));
  return file;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor seconds of this process so far (all threads, user + system).
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The pipeline without any window, as "-p PROJECT -s" runs it.
double Unattended(const fs::path& projectFile, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  TProjectDocument document;
  std::string reason;
  TOpenOptions options;
  options.KeepXmlName = true;
  OpenProjectDocument(document, PathToU8(projectFile), reason, options);
  TQuiet ui;
  TReleaseCreate release(document, ui);
  release.DestinationDirectory = PathToU8(out);
  const auto t0 = Clock::now();
  release.CreateServerFiles(true, true);
  return Seconds(Clock::now() - t0);
}

struct TPageFigures {
  double seconds = 0;
  double longestStallMs = 0;
  double cancelMs = -1;
};

// The page's run, with a 1 ms timer on the event loop measuring its
// longest gap. With cancelAtPercent >= 0 the run is cancelled once the
// file bar shows that much.
TPageFigures PageRun(const fs::path& projectFile, const fs::path& out, int cancelAtPercent = -1) {
  fs::remove_all(out);
  fs::create_directories(out);
  TProjectDocument document;
  TUpdateScript& project = document.Project();
  std::string reason;
  TOpenOptions options;
  options.KeepXmlName = true;
  OpenProjectDocument(document, PathToU8(projectFile), reason, options);
  TFrameCreateRelease* page = TFrameBase::Create<TFrameCreateRelease>(nullptr);
  page->SetDocument(&document);
  TReleaseContext context;
  context.Save = [&] { SaveProjectDocument(document); };
  page->SetReleaseContext(context);
  page->AssignData(project.Vendors()->Items(0), project.Vendors()->Items(0)->Programs()->Items(0));
  page->resize(900, 600);
  page->show();
  QApplication::processEvents();

  TPageFigures f;
  QElapsedTimer tick;
  qint64 last = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = tick.nsecsElapsed();
    f.longestStallMs = std::max(f.longestStallMs, (now - last) / 1e6);
    last = now;
  });
  Clock::time_point cancelledAt;
  bool cancelled = false;
  const auto t0 = Clock::now();
  tick.start();
  probe.start();
  page->AlleDateienerzeugen1Click();
  while (page->RunInProgress()) {
    // Blocks until an event arrives (the probe ticks every few ms); the
    // overload with a time limit would return at once and spin.
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (cancelAtPercent >= 0 && !cancelled && page->ProgressBarFile()->value() >= cancelAtPercent) {
      cancelled = true;
      cancelledAt = Clock::now();
      page->BtnCreateCancel()->click();
    }
  }
  const auto t1 = Clock::now();
  probe.stop();
  f.seconds = Seconds(t1 - t0);
  if (cancelled) f.cancelMs = Seconds(t1 - cancelledAt) * 1000;
  TFrameBase::Destroy(page);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--dir") o.dir = next();
    else if (a == "--mb") o.mb = std::atof(next().c_str());
    else if (a == "--files") o.files = std::atoi(next().c_str());
    else if (a == "--big-mb") o.bigMb = std::atof(next().c_str());
    else if (a == "--keep") o.keep = true;
    else if (a == "--profile") o.profile = next();
  }
  if (o.dir.empty()) o.dir = fs::temp_directory_path() / ("nvx-bench-page-" + std::to_string(::getpid()));
  QApplication app(argc, argv);
  TAdminConfiguration settings;
  settings.ProjectInfo()->SetCheckTrustState(false);
  SetCurrentSettings(&settings);
  qputenv("NORVEX_HOME", PathToU8(o.dir / "home").c_str());
  fs::create_directories(o.dir / "home");
  // Every question of the page gets the unattended answer; the vendor review
  // is confirmed.
  Prompt::SetHook([](const Prompt::Request& r) {
    Prompt::Reply reply;
    reply.button = r.buttons.testFlag(QMessageBox::Ignore) ? QMessageBox::Ignore
                   : r.buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                           : QMessageBox::Ok;
    return reply;
  });
  Prompt::SetDialogHook([](QDialog* d) { d->accept(); });

  std::printf("corpus: %.0f MB in %d files; large file: %.0f MB; %u processors\n", o.mb, o.files, o.bigMb,
              std::thread::hardware_concurrency());
  const fs::path corpusProject = MakeProject(o.dir / "corpus", MakeCorpus(o.dir / "corpus", o.mb, o.files, 1));
  const fs::path bigProject = MakeProject(o.dir / "big", MakeCorpus(o.dir / "big", o.bigMb, 1, 2));
  settings.ProjectInfo()->SetDestinationDirectory(PathToU8(o.dir / "out"));

  if (!o.profile.empty()) {
    Unattended(bigProject, o.dir / "out");
    for (int i = 0; i < 3; ++i) {
      const double cpu0 = CpuSeconds();
      const double seconds =
          o.profile == "page" ? PageRun(bigProject, o.dir / "out").seconds : Unattended(bigProject, o.dir / "out");
      std::printf("%s: %.2f s, processor %.2f s\n", o.profile.c_str(), seconds, CpuSeconds() - cpu0);
    }
    if (!o.keep) fs::remove_all(o.dir);
    return 0;
  }
  struct Row {
    const char* name;
    fs::path project;
  } rows[] = {{"corpus", corpusProject}, {"large file", bigProject}};
  for (const Row& r : rows) {
    // A first run warms the file cache, so that both measured runs read
    // the files from memory alike.
    Unattended(r.project, o.dir / "out");
    const double cpu0 = CpuSeconds();
    const double unattended = Unattended(r.project, o.dir / "out");
    const double cpu1 = CpuSeconds();
    const TPageFigures page = PageRun(r.project, o.dir / "out");
    const double cpu2 = CpuSeconds();
    std::printf("%-11s unattended %7.2f s   page %7.2f s   ratio %.3f   longest event-loop stall %6.1f ms\n", r.name,
                unattended, page.seconds, page.seconds / unattended, page.longestStallMs);
    std::printf("%-11s processor  %7.2f s   page %7.2f s\n", "", cpu1 - cpu0, cpu2 - cpu1);
  }
  const TPageFigures cancel = PageRun(bigProject, o.dir / "out", 10);
  std::printf("cancel      click at 10 %% of the large file -> end of run %.1f ms (stall %.1f ms)\n", cancel.cancelMs,
              cancel.longestStallMs);
  if (!o.keep) fs::remove_all(o.dir);
  return 0;
}
