// Languages from the system's locale database.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "Languages.h"
#include "PlatformInternal.h"
#include "base/Utf16.h"

namespace {

// The EnumSystemLocalesW callback receives no user pointer, so InstalledLocales points this at its
// output vector during the enumeration and clears it afterwards.
std::vector<uint32_t>* gEnumerated = nullptr;

// The text is parsed as hexadecimal; text that does not parse or a zero id is skipped, and
// returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectLocale(LPWSTR text) {
  // The locale id as hexadecimal text.
  wchar_t* end = nullptr;
  unsigned long lcid = wcstoul(text, &end, 16);
  if (end != text && lcid != 0) gEnumerated->push_back(static_cast<uint32_t>(lcid));
  return TRUE;
}

}  // namespace

std::string LocaleInfo(uint32_t lcid, uint32_t kind) {
  wchar_t buf[256];
  int n = GetLocaleInfoW(lcid, kind, buf, 256);
  // The count includes the terminating zero, so 0 (failure) and 1 (empty text) both give "", and n
  // - 1 drops the terminator.
  if (n <= 1) return {};
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n - 1)));
}

std::vector<uint32_t> InstalledLocales() {
  std::vector<uint32_t> out;
  gEnumerated = &out;
  BOOL ok = EnumSystemLocalesW(CollectLocale, LCID_SUPPORTED);
  gEnumerated = nullptr;
  if (!ok) return {};
  std::sort(out.begin(), out.end());
  // Sorts and removes repeated ids, so each LCID appears once in ascending order.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

uint32_t UserDefaultLocaleId() {
  LCID lcid = GetUserDefaultLCID();
  return lcid ? static_cast<uint32_t>(lcid) : 0x0409;
}

std::vector<TLanguageEntry> SystemLanguageEntries() {
  std::vector<TLanguageEntry> out;
  // Ascending ids, so a language's primary locale comes first.
  for (uint32_t lcid : InstalledLocales()) {
    std::string code = LocaleInfo(lcid, liIso639LangName);
    // The name in the system's UI language; when it is empty, the liLanguageName text is used
    // instead.
    std::string name = LocaleInfo(lcid, LOCALE_SLOCALIZEDLANGUAGENAME);
    if (name.empty()) name = LocaleInfo(lcid, liLanguageName);
    const std::string idText = LocaleInfo(lcid, liLanguageId);
    if (code.size() != 2 || name.empty() || idText.empty()) continue;
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id text is hexadecimal, e.g. "0407"; only the low byte is kept, giving 7.
    const int32_t id = static_cast<int32_t>(std::strtoul(idText.c_str(), nullptr, 16) & 0xFF);
    out.push_back({code, name, id});
  }
  return out;
}
