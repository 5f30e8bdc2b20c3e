/*
 * Turns a POSIX locale name into a Windows locale identifier by table lookup, and picks that name
 * from the first non-empty locale variable. The country-specific table kSubs is searched before
 * the language table kLangs, so a listed country wins over the language default, and every miss
 * ends in 0x0409.
 */
#include "SystemLocale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// ISO 639-1 code -> Windows primary language id.
struct Lang {
  const char* iso;
  int primary;
};
constexpr Lang kLangs[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c}, {"he", 0x0d}, {"hu", 0x0e},
    {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1a}, {"sk", 0x1b}, {"sq", 0x1c},
    {"sv", 0x1d}, {"th", 0x1e}, {"tr", 0x1f}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2a}, {"hy", 0x2b},
    {"eu", 0x2d}, {"mk", 0x2f}, {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"ms", 0x3e},
    {"kk", 0x3f}, {"sw", 0x41}, {"gl", 0x56}, {"cy", 0x52}, {"ga", 0x3c}, {"nn", 0x14}, {"sr", 0x1a},
    {"bs", 0x1a},
};

// Sublanguages that are not the language's first (default) country.
struct Sub {
  const char* iso;
  const char* country;
  int lcid;
};
constexpr Sub kSubs[] = {
    {"de", "AT", 0x0c07}, {"de", "CH", 0x0807}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"en", "GB", 0x0809}, {"en", "AU", 0x0c09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809}, {"en", "ZA", 0x1c09}, {"fr", "BE", 0x080c}, {"fr", "CA", 0x0c0c},
    {"fr", "CH", 0x100c}, {"fr", "LU", 0x140c}, {"es", "MX", 0x080a}, {"es", "AR", 0x2c0a},
    {"it", "CH", 0x0810}, {"nl", "BE", 0x0813}, {"pt", "PT", 0x0816}, {"sv", "FI", 0x081d},
    {"zh", "CN", 0x0804}, {"zh", "SG", 0x1004}, {"zh", "HK", 0x0c04}, {"nn", "NO", 0x0814},
    {"sr", "RS", 0x241a}, {"bs", "BA", 0x141a},
};

}  // namespace

// Example: "de_AT.UTF-8" gives lang "de" and country "AT", which kSubs holds as 0x0c07; "fr" gives
// an empty country, misses kSubs and becomes (1 << 10) | 0x0c = 0x040c; "C" becomes "c" and falls
// to 0x0409.
int32_t LocaleIdFromPosixName(const std::string& name) {
  // language[_COUNTRY][.codeset][@modifier]
  std::string lang, country;
  size_t i = 0;
  // The language ends at the first '_', '-', '.' or '@', and is lower-cased so that "DE" and "de"
  // match alike.
  while (i < name.size() && name[i] != '_' && name[i] != '.' && name[i] != '@' && name[i] != '-')
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i++])));
  // The country is read only after '_' or '-', and is upper-cased up to '.' or '@', so "de-ch"
  // finds the kSubs entry for "CH".
  if (i < name.size() && (name[i] == '_' || name[i] == '-')) {
    ++i;
    while (i < name.size() && name[i] != '.' && name[i] != '@')
      country += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i++])));
  }
  for (const Sub& s : kSubs)
    if (lang == s.iso && country == s.country) return s.lcid;
  for (const Lang& l : kLangs)
    if (lang == l.iso) return (1 << 10) | l.primary;  // SUBLANG_DEFAULT
  return 0x0409;
}

int32_t SystemDefaultLocaleId() {
  // The first variable that is set and non-empty decides the result, even when its name maps to
  // nothing. LANG is not consulted when LC_ALL is "C".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LocaleIdFromPosixName(v);
  }
  return 0x0409;
}
