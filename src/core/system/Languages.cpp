/*
 * Holds built-in tables of languages (ISO code, primary id, three names) and locales (LCID,
 * country, abbreviation, German country name), and answers locale queries from them. FindLocale
 * and FindLanguage join a locale to its language through the ISO code. BuiltInLocaleInfo,
 * BuiltInLocales and BuiltInLanguageEntries expose the tables to the platform files, and
 * LocaleIdFromName maps POSIX names onto them. LanguageTable builds, once per process, a
 * deduplicated and sorted list from SystemLanguageEntries, which the platform file supplies, and
 * the id lookups search that list.
 */
#include "Languages.h"

#include "PlatformInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// One row of kLanguages: primary is the low byte of the LCIDs of that language, and english,
// german and native are the texts returned for the matching info kinds.
struct Language {
  const char* iso;
  int32_t primary;
  const char* english;
  const char* german;
  const char* native;
};

// Public facts: ISO 639-1 code, Windows primary language id, names.
// Languages that share a primary id with another one (Serbian, Bosnian,
// Nynorsk) are left out so that an id names one language.
constexpr Language kLanguages[] = {
    {"ar", 0x01, "Arabic", "Arabisch", "العربية"},
    {"bg", 0x02, "Bulgarian", "Bulgarisch", "български"},
    {"ca", 0x03, "Catalan", "Katalanisch", "català"},
    {"zh", 0x04, "Chinese", "Chinesisch", "中文"},
    {"cs", 0x05, "Czech", "Tschechisch", "čeština"},
    {"da", 0x06, "Danish", "Dänisch", "dansk"},
    {"de", 0x07, "German", "Deutsch", "Deutsch"},
    {"el", 0x08, "Greek", "Griechisch", "Ελληνικά"},
    {"en", 0x09, "English", "Englisch", "English"},
    {"es", 0x0A, "Spanish", "Spanisch", "español"},
    {"fi", 0x0B, "Finnish", "Finnisch", "suomi"},
    {"fr", 0x0C, "French", "Französisch", "français"},
    {"he", 0x0D, "Hebrew", "Hebräisch", "עברית"},
    {"hu", 0x0E, "Hungarian", "Ungarisch", "magyar"},
    {"is", 0x0F, "Icelandic", "Isländisch", "íslenska"},
    {"it", 0x10, "Italian", "Italienisch", "italiano"},
    {"ja", 0x11, "Japanese", "Japanisch", "日本語"},
    {"ko", 0x12, "Korean", "Koreanisch", "한국어"},
    {"nl", 0x13, "Dutch", "Niederländisch", "Nederlands"},
    {"nb", 0x14, "Norwegian (Bokmål)", "Norwegisch (Bokmål)", "norsk (bokmål)"},
    {"pl", 0x15, "Polish", "Polnisch", "polski"},
    {"pt", 0x16, "Portuguese", "Portugiesisch", "português"},
    {"ro", 0x18, "Romanian", "Rumänisch", "română"},
    {"ru", 0x19, "Russian", "Russisch", "русский"},
    {"hr", 0x1A, "Croatian", "Kroatisch", "hrvatski"},
    {"sk", 0x1B, "Slovak", "Slowakisch", "slovenčina"},
    {"sq", 0x1C, "Albanian", "Albanisch", "shqip"},
    {"sv", 0x1D, "Swedish", "Schwedisch", "svenska"},
    {"th", 0x1E, "Thai", "Thai", "ไทย"},
    {"tr", 0x1F, "Turkish", "Türkisch", "Türkçe"},
    {"ur", 0x20, "Urdu", "Urdu", "اردو"},
    {"id", 0x21, "Indonesian", "Indonesisch", "Indonesia"},
    {"uk", 0x22, "Ukrainian", "Ukrainisch", "українська"},
    {"be", 0x23, "Belarusian", "Belarussisch", "беларуская"},
    {"sl", 0x24, "Slovenian", "Slowenisch", "slovenščina"},
    {"et", 0x25, "Estonian", "Estnisch", "eesti"},
    {"lv", 0x26, "Latvian", "Lettisch", "latviešu"},
    {"lt", 0x27, "Lithuanian", "Litauisch", "lietuvių"},
    {"fa", 0x29, "Persian", "Persisch", "فارسی"},
    {"vi", 0x2A, "Vietnamese", "Vietnamesisch", "Tiếng Việt"},
    {"hy", 0x2B, "Armenian", "Armenisch", "Հայերեն"},
    {"eu", 0x2D, "Basque", "Baskisch", "euskara"},
    {"mk", 0x2F, "Macedonian", "Mazedonisch", "македонски"},
    {"af", 0x36, "Afrikaans", "Afrikaans", "Afrikaans"},
    {"ka", 0x37, "Georgian", "Georgisch", "ქართული"},
    {"fo", 0x38, "Faroese", "Färöisch", "føroyskt"},
    {"hi", 0x39, "Hindi", "Hindi", "हिन्दी"},
    {"mt", 0x3A, "Maltese", "Maltesisch", "Malti"},
    {"ga", 0x3C, "Irish", "Irisch", "Gaeilge"},
    {"ms", 0x3E, "Malay", "Malaiisch", "Bahasa Melayu"},
    {"kk", 0x3F, "Kazakh", "Kasachisch", "қазақ тілі"},
    {"sw", 0x41, "Swahili", "Suaheli", "Kiswahili"},
    {"bn", 0x45, "Bengali", "Bengalisch", "বাংলা"},
    {"ta", 0x49, "Tamil", "Tamil", "தமிழ்"},
    {"cy", 0x52, "Welsh", "Walisisch", "Cymraeg"},
    {"gl", 0x56, "Galician", "Galicisch", "galego"},
    {"lb", 0x6E, "Luxembourgish", "Luxemburgisch", "Lëtzebuergesch"},
};

// One row of kLocales: the low byte of lcid is the language's primary id (0x0807 & 0xFF = 0x07,
// German), and iso joins the row to kLanguages; a row whose iso has no language makes
// BuiltInLocaleInfo return empty.
struct Locale {
  uint32_t lcid;
  const char* iso;
  const char* country;
  const char* abbrev;  // the Windows three-letter language abbreviation
  const char* countryGerman;
};

// The first locale of a language is its default.
constexpr Locale kLocales[] = {
    {0x0401, "ar", "SA", "ARA", "Saudi-Arabien"},
    {0x0402, "bg", "BG", "BGR", "Bulgarien"},
    {0x0403, "ca", "ES", "CAT", "Spanien"},
    {0x0804, "zh", "CN", "CHS", "Volksrepublik China"},
    {0x0404, "zh", "TW", "CHT", "Taiwan"},
    {0x0405, "cs", "CZ", "CSY", "Tschechien"},
    {0x0406, "da", "DK", "DAN", "Dänemark"},
    {0x0407, "de", "DE", "DEU", "Deutschland"},
    {0x0807, "de", "CH", "DES", "Schweiz"},
    {0x0C07, "de", "AT", "DEA", "Österreich"},
    {0x1007, "de", "LU", "DEL", "Luxemburg"},
    {0x1407, "de", "LI", "DEC", "Liechtenstein"},
    {0x0408, "el", "GR", "ELL", "Griechenland"},
    {0x0409, "en", "US", "ENU", "USA"},
    {0x0809, "en", "GB", "ENG", "Großbritannien"},
    {0x0C09, "en", "AU", "ENA", "Australien"},
    {0x1009, "en", "CA", "ENC", "Kanada"},
    {0x1409, "en", "NZ", "ENZ", "Neuseeland"},
    {0x1809, "en", "IE", "ENI", "Irland"},
    {0x1C09, "en", "ZA", "ENS", "Südafrika"},
    {0x0C0A, "es", "ES", "ESN", "Spanien"},
    {0x080A, "es", "MX", "ESM", "Mexiko"},
    {0x2C0A, "es", "AR", "ESS", "Argentinien"},
    {0x040B, "fi", "FI", "FIN", "Finnland"},
    {0x040C, "fr", "FR", "FRA", "Frankreich"},
    {0x080C, "fr", "BE", "FRB", "Belgien"},
    {0x0C0C, "fr", "CA", "FRC", "Kanada"},
    {0x100C, "fr", "CH", "FRS", "Schweiz"},
    {0x140C, "fr", "LU", "FRL", "Luxemburg"},
    {0x040D, "he", "IL", "HEB", "Israel"},
    {0x040E, "hu", "HU", "HUN", "Ungarn"},
    {0x040F, "is", "IS", "ISL", "Island"},
    {0x0410, "it", "IT", "ITA", "Italien"},
    {0x0810, "it", "CH", "ITS", "Schweiz"},
    {0x0411, "ja", "JP", "JPN", "Japan"},
    {0x0412, "ko", "KR", "KOR", "Korea"},
    {0x0413, "nl", "NL", "NLD", "Niederlande"},
    {0x0813, "nl", "BE", "NLB", "Belgien"},
    {0x0414, "nb", "NO", "NOR", "Norwegen"},
    {0x0415, "pl", "PL", "PLK", "Polen"},
    {0x0416, "pt", "BR", "PTB", "Brasilien"},
    {0x0816, "pt", "PT", "PTG", "Portugal"},
    {0x0418, "ro", "RO", "ROM", "Rumänien"},
    {0x0419, "ru", "RU", "RUS", "Russland"},
    {0x041A, "hr", "HR", "HRV", "Kroatien"},
    {0x041B, "sk", "SK", "SKY", "Slowakei"},
    {0x041C, "sq", "AL", "SQI", "Albanien"},
    {0x041D, "sv", "SE", "SVE", "Schweden"},
    {0x081D, "sv", "FI", "SVF", "Finnland"},
    {0x041E, "th", "TH", "THA", "Thailand"},
    {0x041F, "tr", "TR", "TRK", "Türkei"},
    {0x0420, "ur", "PK", "URD", "Pakistan"},
    {0x0421, "id", "ID", "IND", "Indonesien"},
    {0x0422, "uk", "UA", "UKR", "Ukraine"},
    {0x0423, "be", "BY", "BEL", "Belarus"},
    {0x0424, "sl", "SI", "SLV", "Slowenien"},
    {0x0425, "et", "EE", "ETI", "Estland"},
    {0x0426, "lv", "LV", "LVI", "Lettland"},
    {0x0427, "lt", "LT", "LTH", "Litauen"},
    {0x0429, "fa", "IR", "FAR", "Iran"},
    {0x042A, "vi", "VN", "VIT", "Vietnam"},
    {0x042B, "hy", "AM", "HYE", "Armenien"},
    {0x042D, "eu", "ES", "EUQ", "Spanien"},
    {0x042F, "mk", "MK", "MKI", "Mazedonien"},
    {0x0436, "af", "ZA", "AFK", "Südafrika"},
    {0x0437, "ka", "GE", "KAT", "Georgien"},
    {0x0438, "fo", "FO", "FOS", "Färöer"},
    {0x0439, "hi", "IN", "HIN", "Indien"},
    {0x043A, "mt", "MT", "MLT", "Malta"},
    {0x083C, "ga", "IE", "IRE", "Irland"},
    {0x043E, "ms", "MY", "MSL", "Malaysia"},
    {0x043F, "kk", "KZ", "KKZ", "Kasachstan"},
    {0x0441, "sw", "KE", "SWK", "Kenia"},
    {0x0445, "bn", "IN", "BNG", "Indien"},
    {0x0449, "ta", "IN", "TAI", "Indien"},
    {0x0452, "cy", "GB", "CYM", "Großbritannien"},
    {0x0456, "gl", "ES", "GLC", "Spanien"},
    {0x046E, "lb", "LU", "LBX", "Luxemburg"},
};

// A linear, case-sensitive search for an exact code. "no" is mapped to Norwegian Bokmål because
// only "nb" is in the table; the recursive call ends because "nb" is found.
const Language* FindLanguage(std::string_view iso) {
  for (const Language& l : kLanguages)
    if (iso == l.iso) return &l;
  if (iso == "no") return FindLanguage("nb");
  return nullptr;
}

// Returns the row with exactly this LCID, or null; there is no fallback from an unknown country
// variant to its language.
const Locale* FindLocale(uint32_t lcid) {
  for (const Locale& l : kLocales)
    if (l.lcid == lcid) return &l;
  return nullptr;
}

// Byte-wise case mapping. The unsigned char cast keeps bytes above 0x7F (UTF-8 parts) from
// reaching tolower as negative values, which it does not accept.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Empty for an LCID that is not in kLocales or for a kind not handled below. The language id is
// printed from the low 16 bits as four lower-case hex digits, so 0x0C07 gives "0c07". Names come
// from the German columns, so liLanguageName for 0x0807 is "Deutsch (Schweiz)".
std::string BuiltInLocaleInfo(uint32_t lcid, uint32_t kind) {
  const Locale* loc = FindLocale(lcid);
  if (!loc) return {};
  const Language* lang = FindLanguage(loc->iso);
  if (!lang) return {};
  switch (kind) {
    case liLanguageId: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(lcid & 0xFFFF));
      return buf;
    }
    case liLanguageName:
      return std::string(lang->german) + " (" + loc->countryGerman + ")";
    case liAbbrevLangName:
      return loc->abbrev;
    case liNativeLangName:
      return lang->native;
    case liCountryName:
      return loc->countryGerman;
    case liIso639LangName:
      return loc->iso;
    case liIso3166CountryName:
      return loc->country;
    case liEnglishLangName:
      return lang->english;
    default:
      return {};
  }
}

// Sorting is needed because kLocales groups rows by language, not by LCID (0x0804 comes before
// 0x0404); no deduplication is done here.
std::vector<uint32_t> BuiltInLocales() {
  std::vector<uint32_t> out;
  for (const Locale& l : kLocales) out.push_back(l.lcid);
  std::sort(out.begin(), out.end());
  return out;
}

// The name is split at the first of "_-.@": "de_AT.UTF-8" gives language "de" and country "AT",
// and "fr" gives "fr" with no country.
uint32_t LocaleIdFromName(const std::string& posixName) {
  // language[_COUNTRY][.codeset][@modifier]
  size_t end = posixName.find_first_of("_-.@");
  std::string lang = Lower(posixName.substr(0, end));
  std::string country;
  // A country only follows '_' or '-'; ".UTF-8" or "@euro" directly after the language leaves the
  // country empty.
  if (end != std::string::npos && (posixName[end] == '_' || posixName[end] == '-')) {
    size_t stop = posixName.find_first_of(".@", end + 1);
    country = Upper(posixName.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1));
  }
  const Language* language = FindLanguage(lang);
  // Unknown languages fall back to 0x0409 (English, US). This includes "C" and "POSIX", which are
  // lower-cased to "c" and "posix" first.
  if (!language) return 0x0409;
  const Locale* first = nullptr;
  // Scans the rows of the language in table order: an exact country match wins, else the first
  // row, which is the language's default. For example "de_LI" gives 0x1407, "de_XX" gives 0x0407,
  // and "pt" gives 0x0416 because Brazil is listed first.
  for (const Locale& l : kLocales) {
    if (std::string_view(l.iso) != language->iso) continue;
    if (!first) first = &l;
    if (country == l.country) return l.lcid;
  }
  return first ? first->lcid : 0x0409;
}

// Entries come straight from kLanguages in table order with upper-cased codes, e.g. {"DE",
// "Deutsch", 7}; the result is unsorted, and LanguageTable sorts it.
std::vector<TLanguageEntry> BuiltInLanguageEntries() {
  std::vector<TLanguageEntry> t;
  for (const Language& l : kLanguages) t.push_back({Upper(l.iso), l.german, l.primary});
  return t;
}

const std::vector<TLanguageEntry>& LanguageTable() {
  // The lambda runs once, on the first call; C++ guarantees this even with concurrent first
  // callers. Locale changes later in the process are not seen.
  static const std::vector<TLanguageEntry> table = [] {
    std::vector<TLanguageEntry> t;
    for (TLanguageEntry& e : SystemLanguageEntries()) {
      // One entry per code, and an id names one language.
      bool known = std::any_of(t.begin(), t.end(),
                               [&](const TLanguageEntry& x) { return x.code == e.code || x.id == e.id; });
      // On a duplicate code or id the earlier entry wins, so the input order decides which
      // locale's name is kept. Codes that are not two characters long are dropped.
      if (!known && e.code.size() == 2) t.push_back(std::move(e));
    }
    // The codes are unique two-letter prefixes followed by '=', so comparing the lower-cased
    // "de=deutsch" texts orders the list by ISO code, not by language name.
    std::sort(t.begin(), t.end(), [](const TLanguageEntry& a, const TLanguageEntry& b) {
      return Lower(a.Text()) < Lower(b.Text());
    });
    return t;
  }();
  return table;
}

// Only the low byte of id is compared, so a full LCID such as 0x0C07 finds the German entry.
// Because the table holds each id at most once, the first match is the only one.
int LanguageTableIndexOfId(int32_t id) {
  const auto& table = LanguageTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].id == (id & 0xFF)) return static_cast<int>(i);
  return -1;
}

// Returns the name field alone, without the code: "Deutsch" for 7 or 0x0407, "" when the id is
// absent.
std::string LanguageNameOfId(int32_t id) {
  int i = LanguageTableIndexOfId(id);
  return i < 0 ? std::string() : LanguageTable()[static_cast<size_t>(i)].name;
}
