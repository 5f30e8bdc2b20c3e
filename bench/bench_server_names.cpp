// Naming the server files of many payload files that share one file name
// (every "readme.txt" of a large product): the time must grow with the
// number of files, not with its square. Each size is named three ways:
//   new       no file has a server name yet (a first release),
//   again     every file keeps its name (every later release),
//   project   the files spread over four programs, named as one project.
//
// Usage: bench_server_names [FILES...]   (default 4000 8000 16000 20000 40000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "release/ServerNames.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(const std::function<void()>& f) {
  auto t = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void AddFiles(TFiles& files, int count, int first) {
  for (int i = 0; i < count; ++i)
    files.Add()->Location()->SetLocalSource("module" + std::to_string(first + i) + "/readme.txt");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {4000, 8000, 16000, 20000, 40000};

  std::printf("%8s %10s %10s %10s %14s\n", "files", "new s", "again s", "project s", "new us/file");
  for (int n : sizes) {
    TFiles files;
    AddFiles(files, n, 0);
    const double fresh = Seconds([&] { files.AssignServerNames(); });
    const double again = Seconds([&] { files.AssignServerNames(); });
    if (files.Items(n - 1)->Location()->Source() != "readme.tx" + std::to_string(n - 1)) {
      std::fprintf(stderr, "unexpected name %s\n", files.Items(n - 1)->Location()->Source().c_str());
      return 1;
    }

    std::vector<std::unique_ptr<TFiles>> programs;
    std::vector<TFiles*> collections;
    for (int p = 0; p < 4; ++p) {
      programs.push_back(std::make_unique<TFiles>());
      AddFiles(*programs.back(), n / 4, p * (n / 4));
      collections.push_back(programs.back().get());
    }
    const double project = Seconds([&] { AssignServerNames(collections, {"Demo.nvs"}); });

    std::printf("%8d %10.4f %10.4f %10.4f %14.2f\n", n, fresh, again, project, fresh * 1e6 / n);
  }
  return 0;
}
