// Feeds arbitrary bytes to the hive reader (regedit exports in both
// versions, Wine hives, UTF-16 or 8-bit). The reader may refuse the input
// with its error, but must neither crash nor hang; what it accepts is
// walked through every accessor the program uses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/Registry.h"

namespace {

void Walk(const TRegistryKey& top) {
  // An explicit stack: the walk itself must not be what runs out of stack.
  std::vector<TRegistryKey> pending{top};
  while (!pending.empty()) {
    TRegistryKey key = std::move(pending.back());
    pending.pop_back();
    for (const TRegValue& v : key.Values()) {
      (void)v.AsString();
      (void)v.AsStrings();
      (void)v.AsDword();
      (void)v.AsQword();
      std::string s;
      uint32_t d = 0;
      (void)key.ReadString(v.name, s);
      (void)key.ReadDword(v.name, d);
    }
    for (const std::string& name : key.SubKeyNames()) {
      TRegistryKey sub = key.OpenSubKey(name);
      if (sub) pending.push_back(std::move(sub));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::optional<TRegRoot> root : {std::optional<TRegRoot>(), std::optional<TRegRoot>(TRegRoot::LocalMachine)}) {
    TRegistryView view;
    try {
      view.LoadText(bytes, "fuzz.reg", root);
    } catch (const ERegistryError&) {
      continue;
    }
    for (int r = 0; r < kRegRootCount; ++r) Walk(view.OpenKey(static_cast<TRegRoot>(r), ""));
  }
  return 0;
}
