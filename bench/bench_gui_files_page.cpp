// The files page of the main window on a large folder tree: what the user
// waits for and how long the window stops answering.
//   add        the page's add of a folder (as a drop does) of N small files
//              in 100 folders, until the files are in the model and the
//              page shows them
//   select     selecting the largest folder in the target tree
//   groups     switching to the groups page, and back to the files page
//   save       saving the project
//   cancel     an add cancelled at a third of its progress (where the page
//              shows one): time from the click to the end, files afterwards
// For each: wall time and the longest gap between the ticks of a 5 ms
// timer on the event loop (target: at most 100 ms). Runs offscreen;
// nothing here is a test.
//
//   bench_gui_files_page [--sizes 10000,100000] [--dir DIR] [--shots DIR] [--gaps] [--keep]
// --gaps prints every gap of the event loop over half the target.
// --shots saves pictures of the window (and the progress window) during
// and after the add.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/FileUtil.h"
#include "editors/FrameFiles.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectOpen.h"
#include "shell/CurrentSettings.h"
#include "shell/MainWindow.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kTargetStallMs = 100;

struct Options {
  std::vector<int> sizes{10000, 100000};
  fs::path dir;
  QString shots;
  bool keep = false;
  bool gaps = false;
};

// files small files in 100 folders below tree (as bench_scale lays them out).
void MakeTree(const fs::path& tree, int files) {
  for (int i = 0; i < files; ++i) {
    const fs::path folder = tree / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + (i % 5 == 0 ? ".dll" : ".txt")), std::ios::binary)
        << "Datei " << i << "\r\n";
  }
}

// A saved project with one vendor and one program without files.
fs::path MakeProject(const fs::path& dir) {
  TUpdateScript project;
  TVendor* v = project.Vendors()->Add();
  v->SetName("Bench");
  TProgram* p = v->Programs()->Add();
  p->SetName("Bench");
  p->Hierarchies()->Add()->SetName("Programm");
  fs::create_directories(dir);
  const fs::path file = dir / "bench.nvs";
  SaveProjectFile(project, PathToU8(file));
  return file;
}

// The longest gap between the ticks of a timer on the event loop.
class TStallProbe {
 public:
  TStallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longestMs_ = std::max(longestMs_, (now - last_) / 1e6);
      if (PrintGaps && (now - last_) / 1e6 > kTargetStallMs / 2)
        std::printf("    gap %.1f ms ending %.1f ms into the action\n", (now - last_) / 1e6, now / 1e6);
      last_ = now;
      if (OnTick) OnTick();
    });
  }
  void Start() {
    longestMs_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    // The gap up to now counts as well (a call that never returned to the
    // loop before the end).
    longestMs_ = std::max(longestMs_, (clock_.nsecsElapsed() - last_) / 1e6);
    return longestMs_;
  }
  std::function<void()> OnTick;
  bool PrintGaps = false;

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double longestMs_ = 0;
};

struct TFigure {
  double ms = 0;
  double stallMs = 0;
};

// Runs `action` from the event loop, as a click would, and measures it
// with the loop's longest stall; the loop then runs on briefly so that
// the result is painted.
TFigure Measure(TStallProbe& probe, const std::function<void()>& action) {
  TFigure f;
  QEventLoop loop;
  Clock::time_point t0, t1;
  probe.Start();
  QTimer::singleShot(0, [&] {
    t0 = Clock::now();
    action();
    t1 = Clock::now();
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
  });
  loop.exec();
  f.stallMs = probe.Stop();
  f.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  return f;
}

void Print(const char* what, const TFigure& f) {
  std::printf("  %-30s %10.1f ms   longest stall %8.1f ms   (target <= %.0f ms)%s\n", what, f.ms, f.stallMs,
              kTargetStallMs, f.stallMs <= kTargetStallMs ? "" : "  OVER");
  std::fflush(stdout);
}

QProgressDialog* ShownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

void Shot(const Options& o, QWidget* window, const QString& name) {
  if (o.shots.isEmpty()) return;
  window->grab().save(o.shots + "/" + name + ".png");
  if (QProgressDialog* d = ShownProgress()) d->grab().save(o.shots + "/" + name + "_progress.png");
}

// The folder node listing the most files.
TTargetNode* LargestFolder(TFrameFiles* page, TProgram* program) {
  std::unordered_map<std::string, size_t> counts;
  for (int i = 0; i < program->Files()->Count(); ++i) {
    const TFile* f = program->Files()->Items(i);
    const std::string& target = f->Location()->Target();
    const size_t sep = target.rfind('\\');
    ++counts[std::to_string(f->Mode()) +
             FoldCase(sep == std::string::npos ? std::string() : target.substr(0, sep + 1))];
  }
  TTargetNode* best = nullptr;
  size_t most = 0;
  std::function<void(TTargetNode*)> walk = [&](TTargetNode* n) {
    auto it = counts.find(std::to_string(n->Mode()) + FoldCase(n->FolderPath()));
    if (it != counts.end() && it->second > most) {
      most = it->second;
      best = n;
    }
    for (const auto& c : n->Children()) walk(c.get());
  };
  walk(page->Tree().AddRoot());
  return best;
}

void RunSize(const Options& o, int files) {
  const fs::path root = o.dir / std::to_string(files);
  fs::remove_all(root);
  const fs::path payload = root / "Payload";
  const auto g0 = Clock::now();
  MakeTree(payload, files);
  std::printf("%d files in 100 folders (made in %.1f s)\n", files,
              std::chrono::duration<double>(Clock::now() - g0).count());
  const fs::path projectFile = MakeProject(root / "project");

  TAdminConfiguration config;
  config.ProjectInfo()->SetCheckTrustState(false);
  TWindowStart start;
  start.firstParameter = PathToU8(projectFile);
  auto window = std::make_unique<TfrmMain>(config, start);
  window->SplashTimer();
  window->resize(1200, 850);
  window->show();
  QApplication::processEvents();
  if (!window->CurrentProgram()) {
    std::fprintf(stderr, "the project did not open\n");
    std::exit(1);
  }
  TProgram* program = window->CurrentProgram();
  window->OpenPageOfType(ftFiles);
  auto* page = qobject_cast<TFrameFiles*>(window->ShownFrame());
  if (!page) {
    std::fprintf(stderr, "no files page\n");
    std::exit(1);
  }
  const QString folder = Q(PathToU8(payload));
  TStallProbe probe;
  probe.PrintGaps = o.gaps;
  QString tag = QString::number(files);

  // The add, with a picture once its progress window is up.
  bool shotTaken = false;
  QElapsedTimer sinceStart;
  probe.OnTick = [&] {
    if (!shotTaken && sinceStart.isValid() && sinceStart.elapsed() > 500) {
      shotTaken = true;
      Shot(o, window.get(), "add_running_" + tag);
    }
  };
  TFigure add = Measure(probe, [&] {
    sinceStart.start();
    page->AddPaths({folder}, page->Tree().AddRoot()->ChildByDir(adApplication));
  });
  probe.OnTick = nullptr;
  Print("add folder tree", add);
  std::printf("  %-30s %10d files in the program\n", "", program->Files()->Count());
  Shot(o, window.get(), "add_done_" + tag);

  TTargetNode* largest = LargestFolder(page, program);
  Print("select largest folder", Measure(probe, [&] { page->SelectNode(largest); }));
  std::printf("  %-30s %10d rows listed\n", "", page->ListViewDest()->topLevelItemCount());
  Shot(o, window.get(), "largest_folder_" + tag);
  Print("switch to groups page", Measure(probe, [&] { window->OpenPageOfType(ftHierarchy); }));
  Shot(o, window.get(), "groups_" + tag);
  Print("switch back to files page", Measure(probe, [&] { window->OpenPageOfType(ftFiles); }));
  Print("save project", Measure(probe, [&] { window->Save(); }));
  std::printf("  %-30s %10.1f MB project file\n", "", fs::file_size(projectFile) / 1048576.0);

  // A second add of the same folder into a new subfolder, cancelled at a
  // third of its progress where the page shows one.
  page = qobject_cast<TFrameFiles*>(window->ShownFrame());
  const int before = program->Files()->Count();
  Clock::time_point cancelledAt{};
  probe.OnTick = [&] {
    QProgressDialog* d = ShownProgress();
    if (cancelledAt == Clock::time_point{} && d && d->maximum() > 0 && d->value() >= d->maximum() / 3) {
      Shot(o, window.get(), "cancel_" + tag);
      cancelledAt = Clock::now();
      // As the user does: the button (cancel() alone tells no one).
      if (auto* button = d->findChild<QPushButton*>()) button->click();
    }
  };
  TTargetNode* del = page->Tree().DeleteRoot();
  Clock::time_point done{};
  TFigure cancel = Measure(probe, [&] {
    page->AddPaths({folder}, del);
    done = Clock::now();
  });
  probe.OnTick = nullptr;
  if (cancelledAt != Clock::time_point{}) {
    cancel.ms = std::chrono::duration<double, std::milli>(done - cancelledAt).count();
    Print("cancelled add: click to end", cancel);
  } else {
    Print("add (no cancel offered)", cancel);
  }
  std::printf("  %-30s %10d files in the program (before %d)\n", "", program->Files()->Count(), before);
  window->Document().SetSaved(window->Document().FileName());  // no question on close
  window.reset();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--sizes") {
      o.sizes.clear();
      std::stringstream list(next());
      for (std::string n; std::getline(list, n, ',');) o.sizes.push_back(std::atoi(n.c_str()));
    } else if (a == "--dir") {
      o.dir = next();
    } else if (a == "--shots") {
      o.shots = QString::fromStdString(next());
    } else if (a == "--gaps") {
      o.gaps = true;
    } else if (a == "--keep") {
      o.keep = true;
    }
  }
  if (o.dir.empty()) o.dir = fs::temp_directory_path() / ("nvx-bench-files-" + std::to_string(::getpid()));
  fs::create_directories(o.dir / "home");
  qputenv("NORVEX_HOME", PathToU8(o.dir / "home").c_str());
  QApplication app(argc, argv);
  // Every question gets the unattended answer.
  Prompt::SetHook([](const Prompt::Request& r) {
    Prompt::Reply reply;
    reply.button = r.buttons.testFlag(QMessageBox::Ignore) ? QMessageBox::Ignore
                   : r.buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                           : QMessageBox::Ok;
    return reply;
  });
  Prompt::SetDialogHook([](QDialog* d) { d->reject(); });
  for (int files : o.sizes) RunSize(o, files);
  if (!o.keep) fs::remove_all(o.dir);
  return 0;
}
