// Feeds arbitrary bytes to the PE version reader as an image in memory.
// It may find no version, but must neither crash nor read outside the
// image nor hang (resource directories can point back at themselves).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileVersionNumbers v;
  (void)GetFileVersionNumbersFromImage(std::string_view(reinterpret_cast<const char*>(data), size), v);
  return 0;
}
