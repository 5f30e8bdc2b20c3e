// Prints what the Windows build reads from the registry for the shared
// table of cases, one line each, then the App Paths look-ups.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "RegistryCases.h"

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and "\n" as they are
  auto view = TRegistryView::System();
  if (!view) return 2;
  for (const auto& line : wine_cases::ReadCases(*view)) std::printf("%s\n", line.c_str());
  for (const auto& name : wine_cases::AppPathsNames())
    std::printf("AppPathsFolder %s=%s\n", name.c_str(), AppPathsFolder(name).c_str());
  for (const auto& key : AppPathsKeys())
    if (key.rfind("Norvex", 0) == 0) std::printf("AppPathsKey %s\n", key.c_str());
  return 0;
}
