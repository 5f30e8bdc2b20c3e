// The editors' core operations on a large program:
//   1. adding a folder tree of N files (3 levels) into {app} (target <= 1 s),
//   2. rebuilding the target tree, listing the largest folder, rebuilding
//      the group tree with every file in a group (targets: each <= 100 ms).
//
// Usage: bench_editors [FILES]   (default 10000)
// Environment: NVX_BENCH_DIR (default: the temp folder) holds the files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "edit/FileOperations.h"
#include "edit/GroupTree.h"
#include "model/NorvexUpdScript.h"
#include "edit/TargetTree.h"

namespace fs = std::filesystem;

namespace {

double Millis(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Report(const char* what, double ms, double targetMs) {
  std::printf("%-44s %9.1f ms   (target <= %.0f ms)%s\n", what, ms, targetMs, ms <= targetMs ? "" : "  OVER");
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const char* env = std::getenv("NVX_BENCH_DIR");
  fs::path base = fs::path(env ? env : fs::temp_directory_path().string()) / "nvx_bench_editors";
  fs::remove_all(base);
  // 3 levels: 10 folders of 10 subfolders, the files spread over the 100
  // leaves plus one large leaf folder holding a tenth of them.
  fs::path root = base / "Payload";
  int large = files / 10, written = 0;
  for (int i = 0; written < files; ++i) {
    fs::path dir = i == 0 ? root / "big" / "all" : root / ("d" + std::to_string(i % 10)) / ("s" + std::to_string(i / 10 % 10));
    fs::create_directories(dir);
    int n = i == 0 ? large : std::max(1, (files - large) / 100);
    for (int k = 0; k < n && written < files; ++k, ++written)
      std::ofstream(dir / ("file" + std::to_string(k) + ".dat")) << k;
  }
  std::printf("bench_editors: %d files in %s\n", files, root.string().c_str());

  TProgram program;
  TTargetTree tree;
  tree.Build(&program);
  TTargetNode* app = tree.AddRoot()->ChildByDir(adApplication);
  int added = 0;
  double addMs = Millis([&] {
    TFileAdder adder(program, tree, ucChecksum);
    added = adder.Add({root.string() + "/"}, app);
  });
  std::printf("  added %d files\n", added);
  Report("add folder tree (duplicate check by index)", addMs, 1000);

  double again = Millis([&] {
    TFileAdder adder(program, tree, ucChecksum);
    adder.Add({root.string() + "/"}, app);
  });
  Report("add the same tree again (all duplicates)", again, 1000);

  Report("rebuild target tree", Millis([&] { tree.Build(&program); }), 100);
  std::vector<TFile*> listed;
  Report("files list of the largest folder",
         Millis([&] { listed = FilesOfFolder(program, fmAdd, "{app}\\Payload\\big\\all\\"); }), 100);
  std::printf("  listed %zu files\n", listed.size());

  for (int g = 0; g < 20; ++g) AddGroup(program, g < 10 ? 0 : g - 9)->SetName("Gruppe " + std::to_string(g));
  for (int i = 0; i < program.Files()->Count(); ++i) program.Files()->Items(i)->HierarchyNumber()->Add(1 + i % 20);
  TGroupTree groups;
  Report("rebuild and sort group tree", Millis([&] {
           groups.Build(&program);
           groups.Sort();
         }),
         100);
  fs::remove_all(base);
  return 0;
}
