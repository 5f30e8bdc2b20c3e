// nvxtool: companion command line for scripts and build servers.
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "NvxCommands.h"

namespace {
// Prints each command's synopsis with its summary indented on the line below, in table order,
// followed by a pointer to per-command help.
void Usage(std::ostream& os) {
  os << "Usage: nvxtool COMMAND [ARGS...]\n"
        "\n"
        "Commands:\n";
  for (const NvxCommand& c : NvxCommands()) os << "  " << c.synopsis << "\n      " << c.summary << "\n";
  os << "\n'nvxtool COMMAND --help' describes one command.\n";
}
}  // namespace

int main(int argc, char** argv) {
  // Running with no command at all is a usage error: the listing goes to stderr and the exit
  // status is 2. An explicit --help or -h instead prints to stdout and exits 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::cout << "nvxtool " << NORVEX_VERSION << "\n";
    return 0;
  }
  // A --help or -h anywhere among these arguments shows that command's help instead of running it,
  // so a command's handler never receives those flags.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const NvxCommand& c : NvxCommands()) {
    if (c.name != argv[1]) continue;
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") {
        std::cout << "Usage: nvxtool " << c.synopsis << "\n\n" << c.help;
        return 0;
      }
    return c.run(args);
  }
  // An unknown name exits with 2, the same status as a call with no command.
  std::cerr << "nvxtool: unknown command '" << argv[1] << "'\n\n";
  Usage(std::cerr);
  return 2;
}
