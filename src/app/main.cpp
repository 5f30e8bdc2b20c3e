// NorvexAdmin: the administration program. Picks the unattended mode or
// the user interface from the command line.
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--version")) {
      std::cout << "NorvexAdmin " << NORVEX_VERSION << "\n";
      return 0;
    }
  std::cerr << "NorvexAdmin: not yet available in this build\n";
  return 1;
}
