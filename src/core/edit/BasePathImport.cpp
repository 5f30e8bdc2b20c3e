/*
 * Backs the base path import dialog with string and file work: it splits text into non-empty
 * lines, parses installer helper output into product and component rows, builds registry key text
 * and ini path values, and lists sections and entries of ini files found in the Windows or System
 * folder. The ini readers share IniLines, which reads the file as UTF-8 up to a size cap and turns
 * a read error into no lines. So IniSections and IniEntries see an unreadable file as an empty
 * one.
 */
#include "BasePathImport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/AbstractDirs.h"
#include "model/Persistent.h"
#include "base/FileUtil.h"
#include "system/MsiHelper.h"
#include "system/Registry.h"
#include "system/SysUtils.h"

namespace {

// Upper bound handed to ReadTextFileUtf8: 16 << 20 = 16,777,216 bytes.
constexpr size_t kMaxIniFileSize = size_t{16} << 20;

// Splits at every CR or LF and drops empty pieces, so a CR LF pair never yields an empty line:
// "a\r\nb" gives "a" (end 1, start 2), skips the empty piece at the LF (start 3), then "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// An empty path is refused before touching the file system; the error_code overload gives false on
// failure instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(U8Path(path), ec);
}

// An EFileError from the read yields no lines, which the section and entry readers treat like an
// empty file.
std::vector<std::string> IniLines(const std::string& file) {
  try {
    return Lines(ReadTextFileUtf8(file, kMaxIniFileSize));
  } catch (const EFileError&) {
    return {};
  }
}

// Expects an already trimmed line: "[ Setup ]" gives "Setup", "[]" gives an empty name, and "[" or
// "x" is no section.
bool SectionLine(const std::string& trimmed, std::string& name) {
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  name = Trim(trimmed.substr(1, trimmed.size() - 2));
  return true;
}

}  // namespace

// The loop never stops early, so the last prefix match wins: names "App", "Apple" with typed "ap"
// give 1. Both sides are lower-cased with AnsiLowerCase.
int FindAppPathEntry(const std::vector<std::string>& names, const std::string& typed) {
  if (typed.empty()) return -1;
  const std::string t = AnsiLowerCase(typed);
  int found = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (AnsiLowerCase(names[i]).compare(0, t.size(), t) == 0) found = static_cast<int>(i);
  return found;
}

// Sorting compares lower-cased copies, so case does not affect order. Only the first '=' splits,
// so "A=B=C" gives name "A" and code "B=C". A line without '=' becomes a product with an empty
// code.
std::vector<TInstalledProduct> ParseProducts(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return AnsiLowerCase(a) < AnsiLowerCase(b); });
  std::vector<TInstalledProduct> products;
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) products.push_back({line, {}});
    else products.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return products;
}

// Nothing is caught here, so whatever ProductNameCodes throws reaches the caller.
std::vector<TInstalledProduct> InstalledProducts() { return ParseProducts(ProductNameCodes()); }

// Each line is split at its first '=': the part after it becomes the row's path and the part
// before it the code. Lines without '=' are dropped.
std::vector<TProductComponent> ParseComponents(const std::string& text) {
  std::vector<TProductComponent> rows;
  for (const std::string& line : Lines(text)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    TProductComponent c{line.substr(eq + 1), line.substr(0, eq)};
    // A row is dropped when an already kept row's path begins with this row's path. With
    // "C:\App\bin" kept first, a later "C:\App" is left out. The test is case-sensitive, and input
    // order decides which row survives.
    bool covered = std::any_of(rows.begin(), rows.end(), [&](const TProductComponent& r) {
      return r.path.compare(0, c.path.size(), c.path) == 0;
    });
    if (!covered) rows.push_back(std::move(c));
  }
  // Byte-wise comparison, so case matters; stable_sort keeps input order among equal paths.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TProductComponent& a, const TProductComponent& b) { return a.path < b.path; });
  return rows;
}

// Any std::exception from the helper or the parsing gives an empty list rather than propagating,
// unlike InstalledProducts.
std::vector<TProductComponent> ProductComponents(const std::string& productCode) {
  try {
    return ParseComponents(PathFromProductCode(productCode));
  } catch (const std::exception&) {
    return {};
  }
}

// Only the first ';' splits; without one, the whole value is the first part and the second is
// empty.
std::pair<std::string, std::string> SplitMsiPathValue(const std::string& value) {
  size_t p = value.find(';');
  if (p == std::string::npos) return {value, {}};
  return {value.substr(0, p), value.substr(p + 1)};
}

// An index outside 0..kRegRootCount-1 gives empty text. The result always ends in a backslash: a
// root alone gives "<root name>\", and path "Software" gives "<root name>\Software\".
std::string RegistryKeyText(int rootKeyIndex, const std::string& path) {
  if (rootKeyIndex < 0 || rootKeyIndex >= kRegRootCount) return {};
  std::string text = std::string(RegRootName(static_cast<TRegRoot>(rootKeyIndex))) + "\\";
  if (!path.empty()) text += path + "\\";
  return text;
}

// Only the file name part is used, so any folder given in fileName is ignored. The Windows folder
// is tried before the System folder, and an empty folder result is skipped.
std::string ResolveIniFile(const std::string& fileName) {
  const std::string name = FileNameOfPath(fileName);
  if (name.empty()) return {};
  for (const std::string& folder : {WindowsFolder(), SystemFolder()}) {
    if (folder.empty()) continue;
    std::string path = WithTrailingDelimiter(folder) + name;
    if (IsFile(path)) return path;
  }
  return {};
}

// Every bracketed line counts, in file order and with duplicates kept.
std::vector<std::string> IniSections(const std::string& resolvedFile) {
  std::vector<std::string> sections;
  std::string name;
  for (const std::string& line : IniLines(resolvedFile))
    if (SectionLine(Trim(line), name)) sections.push_back(name);
  return sections;
}

// Blank lines and lines starting with ';' are skipped. Each section header switches collection on
// or off by SameText against the trimmed section name, so a repeated section is collected again. A
// line without '=' is taken whole as an entry name.
std::vector<std::string> IniEntries(const std::string& resolvedFile, const std::string& section) {
  std::vector<std::string> entries;
  bool inSection = false;
  std::string name;
  for (const std::string& line : IniLines(resolvedFile)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (SectionLine(t, name)) {
      inSection = SameText(name, Trim(section));
      continue;
    }
    if (inSection) entries.push_back(Trim(t.substr(0, t.find('='))));
  }
  return entries;
}

// Walks from the file's folder up toward the root; the first folder AbstractDirFromLocalFolder
// maps wins, giving the nearest enclosing one. The loop ends when parent_path stops changing (the
// root) or becomes empty.
std::string IniFileNameForChoice(const std::string& chosenFile) {
  const std::string name = FileNameOfPath(chosenFile);
  std::filesystem::path folder = U8Path(chosenFile).parent_path();
  while (!folder.empty()) {
    TAbstractDir dir;
    if (AbstractDirFromLocalFolder(PathToU8(folder), dir)) return "{" + CodeOf(dir) + "}\\" + name;
    std::filesystem::path up = folder.parent_path();
    if (up == folder) break;
    folder = up;
  }
  return name;
}

// Plain concatenation with no escaping, so a ';' inside a part stays as it is.
std::string IniPathValue(const std::string& file, const std::string& section, const std::string& name) {
  return "Inidatei: " + file + "; Section: " + section + "; Name: " + name;
}
