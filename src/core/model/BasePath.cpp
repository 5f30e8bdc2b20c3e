// The new-project template and the installation folder of a program on
// this computer (registry, installer helper, executable, ini file,
// environment).
#include "BasePath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>

#include "AbstractDirs.h"
#include "base/CaseFold.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "system/Languages.h"
#include "system/MsiHelper.h"
#include "system/Registry.h"
#include "system/SysUtils.h"
#include "base/Utf16.h"

namespace {

// Ini files are small; a bigger file named by mistake is not read.
constexpr size_t kMaxIniFileSize = size_t{16} << 20;

bool IsBlank(const std::string& s) { return Trim(s).empty(); }

// Returns the text before the first c, or all of s when c is absent; e.g. "C:\App=x" with '='
// gives "C:\App".
std::string CutBefore(const std::string& s, char c) {
  size_t pos = s.find(c);
  return pos == std::string::npos ? s : s.substr(0, pos);
}

// The error_code overload keeps a missing or unreadable path from throwing; such a path simply
// reads as false.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(U8Path(path), ec);
}

// A string value of an opened key; missing values and other types read
// as empty text.
std::string ReadStr(const TRegistryKey& key, const std::string& name) {
  std::string s;
  key.ReadString(name, s);
  return s;
}

// Looks under the App Paths key for entry, machine-wide first and then per user.
// WithTrailingDelimiter turns an empty default value into a lone "\", which is the signal to fall
// back to the "Path" value.
std::string RegistryDefaultPath(const TRegistryView& view, const std::string& entry) {
  const std::string path = std::string(kAppPathsKey) + "\\" + entry;
  TRegistryKey key = view.OpenKey(TRegRoot::LocalMachine, path);
  if (!key) key = view.OpenKey(TRegRoot::CurrentUser, path);
  if (!key) return {};
  std::string result = WithTrailingDelimiter(ReadStr(key, ""));
  if (result == "\\") result = WithTrailingDelimiter(ReadStr(key, "Path"));
  return result;
}

// basePath is a registry path whose last segment is a value name. For example,
// "<root>\Software\Vendor\Dir", where the first segment matches a RegRootName, gives that root,
// the key "Software\Vendor\" and the value "Dir". Without a matching root name, the key stays
// under the current user and keeps its first segment. A blank basePath with an exe name looks up
// that name under the machine's App Paths key instead.
std::string UserDefinedRegistryPath(const TRegistryView& view, const std::string& basePath,
                                    const std::string& exeName) {
  std::string bp = basePath;
  if (!bp.empty() && bp.back() == '\\') bp.pop_back();
  std::string keyPath, valueName;
  TRegRoot root = TRegRoot::CurrentUser;
  if (IsBlank(bp) && !IsBlank(exeName)) {
    keyPath = std::string(kAppPathsKey) + "\\";
    valueName = exeName;
    root = TRegRoot::LocalMachine;
  } else {
    size_t last = bp.rfind('\\');
    keyPath = last == std::string::npos ? std::string() : bp.substr(0, last + 1);
    valueName = last == std::string::npos ? bp : bp.substr(last + 1);
    const std::string first = keyPath.substr(0, keyPath.find('\\'));
    for (TRegRoot r : {TRegRoot::ClassesRoot, TRegRoot::CurrentUser, TRegRoot::LocalMachine, TRegRoot::Users,
                       TRegRoot::CurrentConfig}) {
      if (SameFolded(first, RegRootName(r))) {
        root = r;
        keyPath.erase(0, std::min(keyPath.size(), first.size() + 1));
        break;
      }
    }
  }
  // A base path without any backslash leaves no key to open.
  if (keyPath.empty()) return {};

  std::string result;
  if (TRegistryKey key = view.OpenKey(root, keyPath)) {
    result = WithTrailingDelimiter(ExtractFilePath(ReadStr(key, "")));
    // With no usable default value, the named value is taken as a folder when it ends with a
    // separator or its last segment has no dot. E.g. "C:\App" becomes "C:\App\", while
    // "C:\App\run.exe" gives "C:\App\".
    if (result == "\\") {
      std::string value = ReadStr(key, valueName);
      std::string lastSegment = FileNameOfPath(value);
      bool isFolder = (!value.empty() && (value.back() == '\\' || value.back() == '/')) ||
                      lastSegment.find('.') == std::string::npos;
      result = WithTrailingDelimiter(isFolder ? value : ExtractFilePath(value));
    }
  }
  // Second try: the value name is opened as a subkey of the key, using its default value first and
  // then its own value of the same name.
  if (result.empty() || result == "\\") {
    if (TRegistryKey key = view.OpenKey(root, keyPath + valueName)) {
      result = WithTrailingDelimiter(ReadStr(key, ""));
      if (result == "\\") result = WithTrailingDelimiter(ExtractFilePath(ReadStr(key, valueName)));
    }
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

void ResetToNewProject(TUpdateScript& script, const TVendor* profile, int32_t languageId) {
  // Only the primary language (low byte) is checked, so any sublanguage of 9 counts as English.
  const bool english = (languageId & 0xFF) == 9;
  script.Clear();
  TVendor* vendor = script.Vendors()->Add();
  if (profile) vendor->AssignVendorData(*profile);

  TProgram* program = vendor->Programs()->Add();
  // The number counts the programs after the add, so the first program of the cleared script
  // becomes "Program #1" or "Programm #1".
  program->SetName((english ? "Program #" : "Programm #") + std::to_string(vendor->Programs()->Count()));
  program->SetUniqueId(NewGuidString());
  program->SetSupportUrl("http://");
  // Emptied so that the only language at the end is the user's default one, which is added after
  // the groups.
  program->SupportedLanguages()->Clear();
  program->SetUpdateUrl(kNewProgramUpdateUrl);

  struct Group {
    const char* name;
    const char* description;
    TGroupType type;
  };
  static const Group german[] = {Group{"Programm", "Hauptprogramm", gtApplication},
                                 Group{"Hilfe", "Dateien für das Hilfesystem.", gtHelp},
                                 Group{"Daten", "zusätzliche Daten", gtData}};
  static const Group englishGroups[] = {Group{"Program", "Main program", gtApplication},
                                        Group{"Help", "Files of the help system.", gtHelp},
                                        Group{"Data", "Additional data", gtData}};
  for (const Group& g : english ? std::span<const Group>(englishGroups) : std::span<const Group>(german)) {
    THierarchy* h = program->Hierarchies()->Add();
    h->SetName(g.name);
    h->SetDescription(g.description);
    h->SetParent(0);
    h->SetGroupType(g.type);
  }
  program->SupportedLanguages()->Add(UserDefaultLanguageId());
}

// ---------------------------------------------------------------------------

std::string TProgram::GetLocalBasePath() const {
  std::string result;
  switch (BasePathType()) {
    case ptRegistryDefault:
    case psUserDefRegistry:
      // The registry view may be absent; then, as on a registry error, the result stays empty.
      try {
        auto view = TRegistryView::System();
        if (view)
          result = BasePathType() == ptRegistryDefault ? RegistryDefaultPath(*view, BasePath())
                                                       : UserDefinedRegistryPath(*view, BasePath(), ExeName());
      } catch (const ERegistryError&) {
        // An unreadable registry finds nothing.
      }
      break;
    case ptMsiTargetDir:
      try {
        if (MsiHelperAvailable()) {
          // BasePath holds "product;component"; without a ";" the whole text is the product and
          // the component is empty.
          size_t semi = BasePath().find(';');
          std::string product = BasePath().substr(0, semi);
          std::string component = semi == std::string::npos ? std::string() : BasePath().substr(semi + 1);
          result = WithTrailingDelimiter(PathFromCodeAndComponent(product, component));
        }
      } catch (const std::exception&) {
      }
      break;
    case ptExeName:
      result = WithTrailingDelimiter(ExtractFilePath(BasePath()));
      break;
    case ptIniFile:
      // Only the text before the first "=" of the ini value is used, e.g. "C:\App=old" gives
      // "C:\App\".
      result = WithTrailingDelimiter(CutBefore(Trim(IniFileParams()->ReadIniValue()), '='));
      break;
    case ptEnvVariable: {
      std::string name = Trim(CutBefore(BasePath(), '='));
      // The variable name stops at the first "=", and only the first entry of a path list in its
      // value is used. E.g. a value "C:\A;C:\B" with ";" as the separator gives "C:\A\".
      result = WithTrailingDelimiter(CutBefore(EnvironmentValue(name), PathListSeparator()));
      break;
    }
  }
  // A path to the program file itself stands for its folder.
  std::string bare = result;
  if (!bare.empty() && (bare.back() == '\\' || bare.back() == '/')) bare.pop_back();
  size_t exe = LowerAscii(bare).find(".exe");
  // E.g. "C:\App\run.EXE\" becomes "C:\App\run.EXE" once the separator is dropped, matches ".exe"
  // at its end, and gives "C:\App\".
  if (exe != std::string::npos && exe + 4 == bare.size()) result = WithTrailingDelimiter(ExtractFilePath(bare));
  // A Windows path inside the Wine prefix becomes a path of this computer.
  return LocalPathFromWindowsPath(result);
}

// Resolves the ini file name, or falls back to the Windows and then the system folder by bare file
// name. It then reads the file and returns the trimmed value of the first matching key in a
// matching section. Any failing step gives empty text.
std::string TInifileParams::ReadIniValue() const {
  std::string fileName = IniFileName();
  const std::string placeholder = PlaceholderOf(fileName);
  if (!placeholder.empty()) {
    // An unknown code gives adApplication, whose local folder is empty, so the name becomes the
    // remainder after a lone separator.
    std::string folder = LocalFolderOf(AbstractDirFromCode(placeholder));
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::string rest = AfterPlaceholder(fileName);
    // When the folder uses "/", the backslashes of the remainder are turned into "/" too. E.g.
    // "{win}\sub\a.ini" under "/x/windows" gives "/x/windows/sub/a.ini".
    bool slash = folder.find('/') != std::string::npos;
    if (slash) std::replace(rest.begin(), rest.end(), '\\', '/');
    fileName = folder + (slash ? "/" : "\\") + rest;
  } else {
    fileName = LocalPathFromWindowsPath(fileName);
  }
  if (!FileExists(fileName)) {
    const std::string name = FileNameOfPath(fileName);
    std::string found;
    for (const std::string& folder : {WindowsFolder(), SystemFolder()}) {
      if (!folder.empty() && !name.empty() && FileExists(folder + "/" + name)) {
        found = folder + "/" + name;
        break;
      }
    }
    if (found.empty()) return {};
    fileName = found;
  }

  std::string text;
  try {
    // Read failures, which ReadFileBytes reports as EFileError, give empty text just like a
    // missing file.
    text = ReadFileBytes(fileName, kMaxIniFileSize);
  } catch (const EFileError&) {
    return {};
  }
  text = TextFileToUtf8(std::move(text));

  // Key and value are trimmed, as Windows reads ini files.
  const std::string section = FoldCase(Trim(IniFileSection()));
  const std::string key = FoldCase(Trim(IniFileValue()));
  bool inSection = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // Every section header resets inSection, so keys are searched in each section with the wanted
    // name, including repeated ones.
    if (line.front() == '[' && line.back() == ']') {
      inSection = FoldCase(Trim(line.substr(1, line.size() - 2))) == section;
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    // A line without "=" whose whole text is the key yields empty text rather than continuing the
    // search.
    if (FoldCase(Trim(name)) == key) return eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
  }
  return {};
}
