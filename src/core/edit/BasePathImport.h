#pragma once
// The values the base path import dialog offers and hands back, per source:
// App Paths names, installed products and their components (through the
// installer helper), a free registry key, an ini file entry, an environment
// line.

#include <string>
#include <utility>
#include <vector>

#include "model/NorvexUpdTypes.h"

// The last name that starts with the typed text (case-insensitive); -1 for
// none or an empty text.
int FindAppPathEntry(const std::vector<std::string>& names, const std::string& typed);

struct TInstalledProduct {
  std::string name;
  std::string code;
};
// The installed products, sorted by their lines. Throws EMsiError when the
// helper library is not available.
std::vector<TInstalledProduct> InstalledProducts();
// Parses "name=code" lines (sorted by line text).
std::vector<TInstalledProduct> ParseProducts(const std::string& lines);

struct TProductComponent {
  std::string path;
  std::string code;
};
// The components of a product sorted by path; a path that begins with the
// path of a row already listed is left out. Any error gives none.
std::vector<TProductComponent> ProductComponents(const std::string& productCode);
std::vector<TProductComponent> ParseComponents(const std::string& lines);

// "product code;component code" split at the first ";".
std::pair<std::string, std::string> SplitMsiPathValue(const std::string& value);

// "HKEY_LOCAL_MACHINE\Software\Firma\" for a selected key (path below the
// root without trailing "\"; empty for the root itself).
std::string RegistryKeyText(int rootKeyIndex, const std::string& path);

// The ini file a name stands for: its file name part in the Windows folder
// when it exists there, else in the System folder; empty when neither.
std::string ResolveIniFile(const std::string& fileName);
// Section names of an ini file, in file order; entry names of a section
// (without values). Empty when the file cannot be read.
std::vector<std::string> IniSections(const std::string& resolvedFile);
std::vector<std::string> IniEntries(const std::string& resolvedFile, const std::string& section);
// The name stored for a chosen file: "{code}\name" with the code of the
// nearest enclosing abstract target folder, else the bare file name.
std::string IniFileNameForChoice(const std::string& chosenFile);
// "Inidatei: %s; Section: %s; Name: %s".
std::string IniPathValue(const std::string& file, const std::string& section, const std::string& name);
