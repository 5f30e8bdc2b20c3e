// Languages without a system locale database of that kind: the built-in
// table, and the user's locale from the environment.
#include <cstdlib>

#include "Languages.h"
#include "PlatformInternal.h"

std::string LocaleInfo(uint32_t lcid, uint32_t kind) { return BuiltInLocaleInfo(lcid, kind); }

std::vector<uint32_t> InstalledLocales() { return BuiltInLocales(); }

uint32_t UserDefaultLocaleId() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LocaleIdFromName(v);
  }
  return 0x0409;
}

std::vector<TLanguageEntry> SystemLanguageEntries() { return BuiltInLanguageEntries(); }
