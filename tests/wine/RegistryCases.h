#pragma once
// One table of registry cases for two readers: the Windows build reading
// Wine's registry through the Windows API, and the Linux registry view
// reading the same prefix's system.reg/user.reg. The Linux test writes the
// cases into the prefix (reg add, or reg import of a .reg file), both
// readers render what they find in the same form, and both renderings must
// equal the expected one.
#include <cstdio>
#include <string>
#include <vector>

#include "system/Registry.h"
#include "system/SysUtils.h"

namespace wine_cases {

struct TRegistryCase {
  const char* root;     // "HKLM" / "HKCU"
  const char* key;      // as written
  const char* name;     // nullptr: the default value
  const char* regType;  // reg add /t; nullptr: written by the .reg import
  const char* data;     // reg add /d, or the data part of the .reg line
  const char* lookup;   // the key as the readers ask for it (case differs)
  const char* expected; // "TYPE:rendering", or "missing"
};

inline constexpr const char* kAdd = "Software\\NorvexWine\\Add";
inline constexpr const char* kImport = "Software\\NorvexWine\\Import";
inline constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

inline const std::vector<TRegistryCase>& Cases() {
  static const std::vector<TRegistryCase> cases = {
      // written with reg add
      {"HKCU", kAdd, "Text", "REG_SZ", "Hallo Welt", "software\\norvexwine\\ADD", "REG_SZ:Hallo Welt"},
      {"HKCU", kAdd, "Expand", "REG_EXPAND_SZ", "%SystemRoot%\\System32", kAdd,
       "REG_EXPAND_SZ:%SystemRoot%\\System32"},
      {"HKCU", kAdd, "Number", "REG_DWORD", "0xFFFFFFFF", kAdd, "REG_DWORD:4294967295"},
      {"HKCU", kAdd, "Blob", "REG_BINARY", "00fe7f10", kAdd, "REG_BINARY:00,fe,7f,10"},
      {"HKCU", kAdd, "Multi", "REG_MULTI_SZ", "eins\\0zwei drei", kAdd, "REG_MULTI_SZ:[eins][zwei drei]"},
      {"HKCU", kAdd, "Big", "REG_QWORD", "0x100000001", kAdd, "REG_QWORD:4294967297"},
      {"HKCU", kAdd, nullptr, "REG_SZ", "Standard", kAdd, "REG_SZ:Standard"},
      {"HKLM", "Software\\NorvexWine\\Größe", "Wert ä", "REG_SZ", "Grüße €", "SOFTWARE\\NORVEXWINE\\GRÖßE",
       "REG_SZ:Grüße €"},
      {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexWineTool.exe", "Path", "REG_SZ",
       "C:\\Program Files\\Norvex Tool", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexWineTool.exe",
       "REG_SZ:C:\\Program Files\\Norvex Tool"},
      {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexNoPath.exe", nullptr, "REG_SZ",
       "C:\\x\\NorvexNoPath.exe", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexNoPath.exe",
       "REG_SZ:C:\\x\\NorvexNoPath.exe"},
      // written by reg import of a "Windows Registry Editor Version 5.00" file
      {"HKCU", kImport, "Zeichen", nullptr, "\"Ünïcödé 日本 \\\"zitiert\\\" C:\\\\a\"", kImport,
       "REG_SZ:Ünïcödé 日本 \"zitiert\" C:\\a"},
      {"HKCU", kImport, "Schlüssel ß", nullptr, "\"x\"", "software\\NORVEXWINE\\import", "REG_SZ:x"},
      {"HKCU", kImport, "Leer", nullptr, "\"\"", kImport, "REG_SZ:"},
      {"HKCU", kImport, "Erweitert", nullptr, "hex(2):25,00,41,00,25,00,5c,00,e4,00,00,00", kImport,
       "REG_EXPAND_SZ:%A%\\ä"},
      {"HKCU", kImport, "Zahl", nullptr, "dword:0000002a", kImport, "REG_DWORD:42"},
      {"HKCU", kImport, "BigEndian", nullptr, "hex(5):01,02,03,04", kImport, "REG_DWORD_BIG_ENDIAN:16909060"},
      {"HKCU", kImport, "Liste", nullptr, "hex(7):61,00,00,00,e4,00,62,00,00,00,00,00", kImport,
       "REG_MULTI_SZ:[a][äb]"},
      {"HKCU", kImport, "Nichts", nullptr, "hex:", kImport, "REG_BINARY:"},
      {"HKCU", kImport, nullptr, nullptr, "\"Vorgabe €\"", kImport, "REG_SZ:Vorgabe €"},
      {"HKLM", "Software\\NorvexWine\\Import\\Ärger", "x", nullptr, "\"y\"", "Software\\NorvexWine\\Import\\ärger",
       "REG_SZ:y"},
  };
  return cases;
}

// What a reader must not find.
struct TMissingCase {
  const char* root;
  const char* key;
  const char* name;
};
inline const std::vector<TMissingCase>& MissingCases() {
  static const std::vector<TMissingCase> cases = {
      {"HKCU", kAdd, "Fehlt"},
      {"HKCU", "Software\\NorvexWine\\Fehlt", "x"},
      {"HKLM", kAdd, "Text"},  // written to the other root
  };
  return cases;
}

inline std::string Render(const TRegValue* v) {
  if (!v) return "missing";
  std::string out = RegTypeName(v->type) + ":";
  switch (v->type) {
    case RegType::String:
    case RegType::ExpandString:
      return out + v->AsString();
    case RegType::MultiString:
      for (const auto& s : v->AsStrings()) out += "[" + s + "]";
      return out;
    case RegType::DWord:
    case RegType::DWordBigEndian:
      return out + (v->AsDword() ? std::to_string(*v->AsDword()) : "?");
    case RegType::QWord:
      return out + (v->AsQword() ? std::to_string(*v->AsQword()) : "?");
    default:
      for (size_t i = 0; i < v->data.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", i ? "," : "", static_cast<unsigned char>(v->data[i]));
        out += hex;
      }
      return out;
  }
}

inline TRegRoot RootOf(const char* name) { return RegRootFromName(name).value_or(TRegRoot::LocalMachine); }

// One line per case, in table order; then the App Paths look-ups (the
// folders as the platform gives them, so the caller compares those
// separately).
inline std::vector<std::string> ReadCases(const TRegistryView& view) {
  std::vector<std::string> lines;
  for (const auto& c : Cases()) {
    TRegistryKey key = view.OpenKey(RootOf(c.root), c.lookup);
    lines.push_back(Render(key ? key.Value(c.name ? c.name : "") : nullptr));
  }
  for (const auto& c : MissingCases()) {
    TRegistryKey key = view.OpenKey(RootOf(c.root), c.key);
    lines.push_back(Render(key ? key.Value(c.name) : nullptr));
  }
  return lines;
}

inline std::vector<std::string> ExpectedLines() {
  std::vector<std::string> lines;
  for (const auto& c : Cases()) lines.push_back(c.expected);
  for (size_t i = 0; i < MissingCases().size(); ++i) lines.push_back("missing");
  return lines;
}

// The App Paths names the look-up table asks for.
inline const std::vector<std::string>& AppPathsNames() {
  static const std::vector<std::string> names = {"NorvexWineTool.exe", "C:\\Irgendwo\\NorvexNoPath.exe",
                                                 "NorvexFehlt.exe"};
  return names;
}

}  // namespace wine_cases
