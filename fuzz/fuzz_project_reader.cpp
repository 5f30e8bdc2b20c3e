// Feeds arbitrary bytes to the project reader, as a plain document and as
// a compressed file. The reader may refuse the input, but must neither
// crash nor hang nor run out of memory; what it accepts must save and
// read back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/NorvexUpdScript.h"

namespace {

void CheckAccepted(TUpdateScript& script) {
  std::string saved;
  // Every byte of a file maps to a character, so what loads must save.
  if (!script.SaveToStream(saved, false)) std::abort();
  TUpdateScript again;
  if (!again.LoadFromStream(saved, false)) std::abort();
  std::string savedAgain;
  if (!again.SaveToStream(savedAgain, false) || savedAgain != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool compressed : {false, true}) {
    TUpdateScript script;
    if (script.LoadFromStream(bytes, compressed)) CheckAccepted(script);
  }
  return 0;
}
