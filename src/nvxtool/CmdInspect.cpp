// version, registry: what the program reads from Windows files, for scripts.
#include <cstdio>
#include <iostream>

#include "NvxCommands.h"
#include "base/Json.h"
#include "edit/RegistryEntries.h"
#include "system/Registry.h"
#include "system/SysUtils.h"

namespace {

// Takes "--json" out of the arguments.
bool TakeJson(std::vector<std::string>& args) {
  // Removes every "--json" wherever it stands, so it may come before or after the file names; the
  // callers work on a copy of their arguments.
  bool json = false;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--json") {
      json = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  return json;
}

std::string VersionText(const FileVersionNumbers& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
         std::to_string(v.build);
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // Upper-case hex padded with zeros to the given width, e.g. Hex(0x1A, 4) gives "001A"; eight
  // digits still fit the 16-byte buffer.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

int CmdVersion(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const bool json = TakeJson(args);
  if (args.empty()) {
    std::cerr << "Usage: nvxtool version [--json] FILE...\n";
    return 2;
  }
  int status = 0;
  TJsonWriter out;
  // In JSON mode all files go into one array, which is printed only after the loop.
  if (json) out.BeginArray();
  for (const std::string& file : args) {
    TPeVersionInfo info;
    const bool found = GetPeVersionInfo(file, info);
    // A file without a version resource sets exit status 1, but the remaining files are still
    // reported.
    if (!found) status = 1;
    if (json) {
      out.BeginObject().Key("file").Value(file);
      if (!found) {
        // The object for such a file holds only file and versionResource false.
        out.Key("versionResource").Value(false).EndObject();
        continue;
      }
      out.Key("versionResource").Value(true);
      out.Key("fileVersion").Value(VersionText(info.file));
      out.Key("productVersion").Value(VersionText(info.product));
      out.Key("language").Value(Hex(info.resourceLanguage, 4));
      out.Key("translations").BeginArray();
      for (uint32_t t : info.translations) out.Value(Hex(t, 8));
      out.EndArray();
      out.Key("strings").BeginObject();
      for (const TPeStringTable& table : info.stringTables) {
        // One object per string table, keyed by the table's language text and holding its
        // name/value pairs.
        out.Key(table.language).BeginObject();
        for (const auto& [name, value] : table.strings) out.Key(name).Value(value);
        out.EndObject();
      }
      out.EndObject().EndObject();
      continue;
    }
    std::cout << file << ":";
    if (!found) {
      std::cout << " keine Versionsressource\n";
      continue;
    }
    std::cout << "\n  Dateiversion: " << VersionText(info.file) << "\n  Produktversion: " << VersionText(info.product)
              << "\n  Sprache: " << Hex(info.resourceLanguage, 4) << "\n";
    for (uint32_t t : info.translations) std::cout << "  Übersetzung: " << Hex(t, 8) << "\n";
    for (const TPeStringTable& table : info.stringTables)
      for (const auto& [name, value] : table.strings)
        std::cout << "  " << table.language << " " << name << ": " << value << "\n";
  }
  if (json) std::cout << out.EndArray().Text();
  return status;
}

int CmdRegistry(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const bool json = TakeJson(args);
  // One file, with at most one key path after it.
  if (args.empty() || args.size() > 2) {
    std::cerr << "Usage: nvxtool registry [--json] FILE [KEY]\n";
    return 2;
  }
  TRegistryView view;
  // A file that cannot be loaded ends with status 1 and the exception's text on standard error.
  try {
    view.LoadFile(args[0]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::vector<std::pair<std::string, TRegistryKey>> keys;
  if (args.size() == 2) {
    TRegistryKey key = view.OpenKeyPath(args[1]);
    // An unknown key path gives status 1 and writes nothing to standard output.
    if (!key) {
      std::cerr << "Schlüssel nicht gefunden: " << args[1] << "\n";
      return 1;
    }
    keys.emplace_back(args[1], key);
  } else {
    // Every root that holds something, as the browser's first level.
    for (int r = 0; r < kRegRootCount; ++r) {
      const TRegRoot root = static_cast<TRegRoot>(r);
      TRegistryKey key = view.OpenKey(root, "");
      if (key && (key.HasSubKeys() || key.HasValues())) keys.emplace_back(RegRootName(root), key);
    }
  }
  TJsonWriter out;
  if (json) out.BeginArray();
  for (const auto& [path, key] : keys) {
    const auto children = RegistryBrowseKeys(key, true);
    const auto values = RegistryValueRows(key);
    if (json) {
      out.BeginObject().Key("key").Value(path).Key("subkeys").BeginArray();
      for (const TRegBrowseChild& child : children) out.Value(child.name);
      out.EndArray().Key("values").BeginArray();
      for (const TRegValueRow& row : values)
        out.BeginObject().Key("name").Value(row.name).Key("type").Value(row.typeName).Key("data").Value(row.text)
            .EndObject();
      out.EndArray().EndObject();
      continue;
    }
    std::cout << "[" << path << "]\n";
    // Subkeys get a trailing backslash so they stand apart from the value lines that follow.
    for (const TRegBrowseChild& child : children) std::cout << "  " << child.name << "\\\n";
    for (const TRegValueRow& row : values) std::cout << "  " << row.name << "  " << row.typeName << "  " << row.text << "\n";
  }
  if (json) std::cout << out.EndArray().Text();
  return 0;
}
