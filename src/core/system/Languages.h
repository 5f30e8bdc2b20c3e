#pragma once
// The system's languages and locales: a fixed table of ISO 639-1 codes,
// Windows primary language ids and locale ids (LCIDs), with the names a
// German system shows. Used for a program's supported languages (primary
// ids, 7 = German, 9 = English) and for the user-interface language (full
// LCIDs such as 1031).

#include <cstdint>
#include <string>
#include <vector>

// Kinds of locale information; the numbers are those of the Windows
// LOCALE_* constants.
enum TLocaleInfoKind : uint32_t {
  liLanguageId = 0x0001,        // "0407" (hexadecimal language id)
  liLanguageName = 0x0002,      // "Deutsch (Deutschland)" (in German)
  liAbbrevLangName = 0x0003,    // "DEU"
  liNativeLangName = 0x0004,    // "Deutsch"
  liCountryName = 0x0006,       // "Deutschland" (in German)
  liIso639LangName = 0x0059,    // "de"
  liIso3166CountryName = 0x005A,  // "DE"
  liEnglishLangName = 0x1001,   // "German"
};

// The text of one kind of information about a locale; empty for an
// unknown locale or kind. On Windows the system answers (in its own
// language), elsewhere the built-in table.
std::string LocaleInfo(uint32_t lcid, uint32_t kind);

// Every locale of the system (Windows) or of the built-in table, in
// ascending LCID order (one language may appear with several countries).
std::vector<uint32_t> InstalledLocales();

// The LCID of the user's default locale: on Windows the system's, else
// from LC_ALL, LC_MESSAGES, LANG; 1033 when it is "C"/"POSIX" or unknown.
uint32_t UserDefaultLocaleId();
// Its primary language id (the low 8 bits).
inline int32_t UserDefaultLanguageId() { return static_cast<int32_t>(UserDefaultLocaleId() & 0xFF); }
// The LCID for a POSIX locale name ("de_AT.UTF-8", "fr"); 1033 when unknown.
uint32_t LocaleIdFromName(const std::string& posixName);

struct TLanguageEntry {
  std::string code;  // two letters, upper case: "DE"
  std::string name;  // German name of the language: "Deutsch"
  int32_t id = 0;    // primary language id: 7
  // "DE=Deutsch", the text the entries are sorted by.
  std::string Text() const { return code + "=" + name; }
};

// One entry per two-letter code and per id, sorted by Text() without
// regard to case: from the system's locales on Windows (names in the
// system's language), else from the built-in table.
const std::vector<TLanguageEntry>& LanguageTable();

// The built-in table of public facts the functions above use where the
// system has no locale database of this kind.
std::string BuiltInLocaleInfo(uint32_t lcid, uint32_t kind);
std::vector<uint32_t> BuiltInLocales();
std::vector<TLanguageEntry> BuiltInLanguageEntries();
// Index of the first entry with the primary id (id & 0xFF); -1 if none.
int LanguageTableIndexOfId(int32_t id);
// The German name of a primary language id; empty when unknown.
std::string LanguageNameOfId(int32_t id);
