#pragma once
// Language modules of the user interface: a module is a Qt translation
// file next to the program named <program base name>.<abbreviation>, the
// abbreviation being the locale's three-letter Windows language
// abbreviation ("ENU") or its first two letters ("EN"). The German texts
// built into the program are the fallback.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kGermanLocale = 1031;

namespace LanguageModules {

struct Entry {
  int localeId = 0;
  QString nativeName;
  QString file;
};

// The module file for a locale by the naming rule; empty when none exists.
QString ModuleFileFor(int localeId);
// Installed locales that have a module of their three-letter abbreviation,
// in the order of the locale enumeration.
std::vector<Entry> Available();
// Makes the module of the locale (or the built-in German texts) the source
// of all user-interface texts. False when nothing was loaded because the
// locale has no abbreviation.
bool Load(int localeId);
// The module file in use; empty for the built-in texts.
QString LoadedFile();
// The primary language id of the texts in use (7 for the built-in German
// ones), for the default texts of new projects.
int LanguageId();
// The two-letter ISO code of the module's language ("en"); empty for the
// built-in German texts.
QString LoadedLanguage();
// Re-translates every open window now.
void ReloadForms();
// The name of a language (primary id, or ISO 639-1 code with the German
// name the language table gives) in the interface's language: the table's
// own name for the built-in German texts, else the locale database's.
QString LanguageName(int32_t primaryId);
QString LanguageName(const std::string& code, const std::string& germanName);

}  // namespace LanguageModules
