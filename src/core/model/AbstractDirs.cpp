/*
 * Maps each TAbstractDir value to one row of a table holding its placeholder code, German display
 * name and shell folder number, and resolves values to and from folders of this computer. Rows are
 * found by the enum value used as an index, so the table order must follow TAbstractDir. Helpers
 * split target paths of the form "{code}\rest" into placeholder and remainder, and give the German
 * label of each group type.
 */
#include "AbstractDirs.h"

#include <cctype>

#include "base/CaseFold.h"
#include "system/SysUtils.h"

namespace {

struct AbstractDirInfo {
  const char* code;
  const char* displayName;
  int shellFolder;
};

// In the order of TAbstractDir.
constexpr AbstractDirInfo kDirs[] = {
    {"cnt", "Systemsteuerung", 3},
    {"dsk", "Desktop", 0},
    {"dskd", "Desktop", 16},
    {"drv", "Drives", 17},
    {"fnt", "Schriftordner", 20},
    {"nho", "Netzwerkumgebung", 19},
    {"ntw", "Network", 18},
    {"prs", "Eigene Dateien", 5},
    {"prt", "Drucker", 4},
    {"prg", "Programme", 2},
    {"rcn", "Zuletzt verwendete Dokumente", 8},
    {"sto", "Senden an", 9},
    {"stm", "Startmenu", 11},
    {"stu", "Autostart", 7},
    {"tpl", "Vorlagen", 21},
    {"fvr", "Favoriten", 6},
    {"csm", "Startmenu - Alle Benutzer", 22},
    {"cpr", "Programme - Alle Benutzer", 23},
    {"csu", "Autostart - Alle Benutzer", 24},
    {"cdd", "Desktop - Alle Benutzer", 25},
    {"apd", "Anwendungsdaten", 26},
    {"cfv", "Favoriten - Alle Benutzer", 31},
    {"hsy", "Verlauf", 34},
    {"tmp", "Temp-Verzeichnis", -1},
    {"app", "Installationsverzeichnis", -1},
    {"win", "Windows-Verzeichnis", 36},
    {"sys", "System-Verzeichnis", 37},
    {"cad", "Anwendungsdaten - Alle Benutzer", 35},
    {"pic", "Eigene Bilder", 39},
    {"mus", "Eigene Musik", 13},
};
// Ties the table length to the enum, so that every valid value indexes a row; adding an enum value
// without a row fails to compile.
static_assert(std::size(kDirs) == adMyMusic + 1);

// Any value past the last row, e.g. 99, falls back to the adApplication row instead of reading
// past the table. Negative values become huge after the cast to size_t and take the same path.
const AbstractDirInfo& Info(TAbstractDir value) {
  size_t i = static_cast<size_t>(value);
  return kDirs[i < std::size(kDirs) ? i : static_cast<size_t>(adApplication)];
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string WithDelimiterOrEmpty(const std::string& folder) {
  return folder.empty() ? std::string() : WithTrailingDelimiter(folder);
}

}  // namespace

// Only the first "{" and the first "}" are removed, so "{APP}" gives "app" and adApplication. Text
// with anything around the braces, like "{win}\x", matches no code and also gives adApplication.
TAbstractDir AbstractDirFromCode(const std::string& text) {
  std::string code = Lower(text);
  if (size_t open = code.find('{'); open != std::string::npos) code.erase(open, 1);
  if (size_t close = code.find('}'); close != std::string::npos) code.erase(close, 1);
  for (size_t i = 0; i < std::size(kDirs); ++i)
    if (code == kDirs[i].code) return static_cast<TAbstractDir>(i);
  return adApplication;
}

std::string CodeOf(TAbstractDir value) { return Info(value).code; }

std::string DisplayNameOf(TAbstractDir value) { return Info(value).displayName; }

int ShellFolderOf(TAbstractDir value) { return Info(value).shellFolder; }

// The control panel and system values both resolve to the system folder. Every other value with a
// shell folder number asks the shell, and unlike the three named folders it gets no separator
// added here.
std::string LocalFolderOf(TAbstractDir value) {
  switch (value) {
    case adControls:
    case adSystem:
      return WithDelimiterOrEmpty(SystemFolder());
    case adTemp:
      return WithDelimiterOrEmpty(TempFolder());
    case adWindows:
      return WithDelimiterOrEmpty(WindowsFolder());
    case adApplication:
      return {};
    default:
      return SpecialFolderPath(ShellFolderOf(value));
  }
}

// Entries without a shell folder (-1) and entries the shell resolves to nothing are skipped; value
// is written only on success.
bool AbstractDirFromLocalFolder(const std::string& folder, TAbstractDir& value) {
  const std::string wanted = FoldCase(WithTrailingDelimiter(folder));
  for (size_t i = 0; i < std::size(kDirs); ++i) {
    if (kDirs[i].shellFolder < 0) continue;
    std::string path = SpecialFolderPath(kDirs[i].shellFolder);
    if (path.empty()) continue;
    if (FoldCase(WithTrailingDelimiter(path)) == wanted) {
      value = static_cast<TAbstractDir>(i);
      return true;
    }
  }
  return false;
}

// Uses the first "{" and the first "}"; a "}" that comes before the "{" gives empty text.
std::string PlaceholderOf(const std::string& text) {
  size_t open = text.find('{');
  size_t close = text.find('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return text.substr(open, close - open + 1);
}

std::string AfterPlaceholder(const std::string& text) {
  size_t close = text.find('}');
  if (close == std::string::npos || close + 1 >= text.size()) return {};
  std::string rest = text.substr(close + 1);
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  return rest;
}

std::string GroupTypeName(TGroupType value) {
  switch (value) {
    case gtApplication: return "<Anwendungsdateien>";
    case gtSystem: return "<Systemdateien>";
    case gtHelp: return "<Hilfedateien>";
    case gtImage: return "<Bilddateien>";
    case gtData: return "<Daten>";
    case gtOther:
    default: return "<Nicht definiert>";
  }
}
