// The system layer of the Windows build against a real implementation of
// the Windows API (run under Wine by the Linux test suite).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "system/Languages.h"
#include "system/SecretStore.h"
#include "system/SysUtils.h"
#include "base/Utf16.h"

namespace {

// Lowers ASCII letters byte by byte; the unsigned char cast keeps UTF-8 bytes above 0x7F out of
// tolower's negative range, and the "C" locale leaves them unchanged.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies each UTF-16 unit into a wchar_t, which is 16 bits on Windows, so the wide string is the
// same UTF-16 text.
std::wstring Wide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

// The four numbers as GetFileVersionInfo reports them; false without a
// version resource.
bool ApiVersion(const std::wstring& file, FileVersionNumbers& v) {
  DWORD handle = 0;
  // The size is 0 when the file has no version resource or cannot be read, and then the result is
  // false; the handle is not used.
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // "\\" asks for the root block, the VS_FIXEDFILEINFO, and the length check rejects a block
  // shorter than that struct.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || len < sizeof *info) return false;
  // Each DWORD holds two 16-bit numbers: dwFileVersionMS 0x000A0002 gives major 10 and minor 2.
  v.major = HIWORD(info->dwFileVersionMS);
  v.minor = LOWORD(info->dwFileVersionMS);
  v.release = HIWORD(info->dwFileVersionLS);
  v.build = LOWORD(info->dwFileVersionLS);
  return true;
}

TEST(WineFileVersions, PeReaderAgreesWithGetFileVersionInfo) {
  namespace fs = std::filesystem;
  int compared = 0, withoutVersion = 0;
  std::error_code ec;
  // With ec the loop does not throw if the folder cannot be opened; it then sees no entries,
  // compared stays 0 and the check after the loop fails.
  for (const auto& entry : fs::directory_iterator(fs::path(Wide(SystemFolder())), ec)) {
    std::wstring ext = entry.path().extension().wstring();
    // The extension is lowered so that ".DLL" and ".EXE" count as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::towlower);
    if (ext != L".exe" && ext != L".dll") continue;
    const std::string name = Utf16ToUtf8(std::u16string(entry.path().u16string()));
    FileVersionNumbers api, ours;
    bool apiHas = ApiVersion(entry.path().wstring(), api);
    bool oursHas = GetFileVersionNumbers(name, ours);
    // Both readers must agree on whether a version exists, not only on its numbers.
    EXPECT_EQ(oursHas, apiHas) << name;
    if (apiHas && oursHas) {
      EXPECT_EQ(std::vector<int>({ours.major, ours.minor, ours.release, ours.build}),
                std::vector<int>({api.major, api.minor, api.release, api.build}))
          << name;
      ++compared;
    } else if (!apiHas) {
      ++withoutVersion;
    }
    // The scan stops after 60 compared files to bound the run time, and at least 24 are required.
    if (compared >= 60) break;
  }
  EXPECT_GE(compared, 24) << "too few files with a version resource in " << SystemFolder();
  // The running test program has none; its file name is no reason to fail.
  FileVersionNumbers none;
  // The test executable has no version resource, so the reader must report none.
  EXPECT_FALSE(GetFileVersionNumbers(ExecutablePath(), none));
}

TEST(WineSecrets, DataProtectionRoundTrip) {
  // The cases are plain text, non-ASCII UTF-8 and a 300-byte text.
  for (std::string clear : {std::string("geheim"), std::string("Pässwört €"), std::string(300, 'x')}) {
    std::string protectedText = ProtectSecret(clear);
    EXPECT_TRUE(IsProtectedSecret(protectedText));
    // The protected form must not contain the clear text anywhere.
    EXPECT_EQ(protectedText.find(clear), std::string::npos);
    EXPECT_EQ(UnprotectSecret(protectedText), clear);
  }
  EXPECT_EQ(ProtectSecret(""), "");
  // Two protections of one password differ, so equal passwords are not
  // visible as equal texts in a settings file.
  EXPECT_NE(ProtectSecret("a"), ProtectSecret("a"));

  std::string damaged = ProtectSecret("geheim");
  // The middle character is swapped for 'A', or for 'B' if it already is 'A', so the text always
  // changes and unprotecting it must throw.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_THROW(UnprotectSecret(damaged), ESecretError);
  // A text without the protected prefix and a prefix followed by an unreadable body must both
  // throw as well.
  EXPECT_THROW(UnprotectSecret("geheim"), ESecretError);
  EXPECT_THROW(UnprotectSecret(std::string(kProtectedSecretPrefix) + "!!!"), ESecretError);
}

TEST(WineFolders, SpecialWindowsSystemAndTempFolders) {
  namespace fs = std::filesystem;
  const std::string windows = WindowsFolder(), system = SystemFolder();
  // The comparison is made in lower case, so the casing the system reports for the drive and the
  // folders does not matter.
  EXPECT_EQ(Lower(windows), "c:\\windows");
  EXPECT_EQ(Lower(system), "c:\\windows\\system32");
  for (int csidl : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAM_FILES,
                    CSIDL_WINDOWS, CSIDL_SYSTEM}) {
    const std::string folder = SpecialFolderPath(csidl);
    // A folder must be longer than three characters, have a drive colon and carry no trailing
    // backslash: "C:\x" passes, "C:\" fails.
    EXPECT_TRUE(folder.size() > 3 && folder[1] == ':' && folder.back() != '\\') << csidl << ": " << folder;
    EXPECT_TRUE(fs::is_directory(fs::path(Wide(folder)))) << csidl << ": " << folder;
  }
  EXPECT_EQ(SpecialFolderPath(CSIDL_WINDOWS), windows);
  EXPECT_EQ(SpecialFolderPath(CSIDL_SYSTEM), system);
  // An unknown CSIDL gives an empty text.
  EXPECT_EQ(SpecialFolderPath(0x7777), "");
  const std::string temp = TempFolder();
  EXPECT_TRUE(fs::is_directory(fs::path(Wide(temp)))) << temp;
  EXPECT_NE(temp.back(), '\\');
}

TEST(WineGuids, NewGuidStringIsTheRegistryForm) {
  std::string a = NewGuidString(), b = NewGuidString();
  // 38 characters: two braces, 32 hex digits and 4 hyphens.
  ASSERT_EQ(a.size(), 38u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(a.back(), '}');
  // The hyphens of {8-4-4-4-12} fall at 9, 14, 19 and 24; every other character must be a digit or
  // an upper-case A to F.
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24)
      EXPECT_EQ(a[i], '-') << a;
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F')) << a;
  }
  // The system reads it back as the same GUID.
  GUID guid;
  ASSERT_EQ(CLSIDFromString(Wide(a).c_str(), &guid), NOERROR);
  wchar_t text[40];
  // StringFromGUID2 writes the registry form and returns 39, the 38 characters plus the
  // terminating null; the text must equal the original.
  ASSERT_EQ(StringFromGUID2(guid, text, 40), 39);
  EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)), a);
}

TEST(WineStartProgram, ArgumentsArriveUnchanged) {
  // The stand-in client records its parameters next to itself.
  const std::string client = ExtractFilePath(ExecutablePath()) + "client\\NorvexUpdate.exe";
  const std::string record = ExtractFilePath(client) + "started.txt";
  DeleteFileW(Wide(record).c_str());
  // The arguments cover a space, a trailing backslash before the closing quote, embedded quotes
  // and non-ASCII text.
  const std::vector<std::string> args = {"/CONFIG", "mit Leerzeichen", "C:\\Pfad mit\\", "\"zitiert\"", "ä€"};
  ASSERT_TRUE(StartProgram(client, args));
  std::string text;
  // The file is polled every 100 ms, up to 600 times (about 60 s), until the END line appears,
  // since the client may still be writing it.
  for (int i = 0; i < 600 && text.find("END\n") == std::string::npos; ++i) {
    Sleep(100);
    FILE* f = _wfopen(Wide(record).c_str(), L"rb");
    if (!f) continue;
    char buf[4096];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    text.assign(buf, n);
  }
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(text, expected + "END\n");
  // A program that does not exist must make StartProgram return false.
  EXPECT_FALSE(StartProgram(ExtractFilePath(client) + "Fehlt.exe", {}));
}

}  // namespace

namespace {

TEST(WineLanguages, BuiltInTableAgreesWithGetLocaleInfo) {
  // binary_search below needs this list in ascending order.
  const std::vector<uint32_t> installed = InstalledLocales();
  ASSERT_FALSE(installed.empty());
  for (uint32_t lcid : BuiltInLocales()) {
    // Each built-in locale must be installed, and all four kinds of information must match what
    // the system reports.
    EXPECT_TRUE(std::binary_search(installed.begin(), installed.end(), lcid)) << std::hex << lcid;
    for (uint32_t kind : {liLanguageId, liAbbrevLangName, liIso639LangName, liIso3166CountryName})
      EXPECT_EQ(BuiltInLocaleInfo(lcid, kind), LocaleInfo(lcid, kind)) << std::hex << lcid << " kind " << kind;
  }
  // The system's table has every language of the built-in one, with the
  // same code for the same id.
  for (const TLanguageEntry& e : BuiltInLanguageEntries()) {
    // A negative index means the id is not in the system's table.
    int i = LanguageTableIndexOfId(e.id);
    ASSERT_GE(i, 0) << e.code;
    EXPECT_EQ(LanguageTable()[static_cast<size_t>(i)].code, e.code);
    EXPECT_FALSE(LanguageTable()[static_cast<size_t>(i)].name.empty()) << e.code;
  }
  // The unknown LCID 0x7777 gives an empty language name.
  EXPECT_EQ(LocaleInfo(0x7777, liLanguageName), "");
  EXPECT_TRUE(std::binary_search(installed.begin(), installed.end(), UserDefaultLocaleId()));
  EXPECT_GE(LanguageTableIndexOfId(UserDefaultLanguageId()), 0);
}

}  // namespace

namespace {

// Internet settings of the current user, removed again at the end.
class InternetSettings {
 public:
  InternetSettings() {
    // The key is created or opened with full access; key_ stays null if that fails.
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~InternetSettings() {
    // Only the three values are deleted, not the key itself.
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) RegDeleteValueW(key_, name);
    RegCloseKey(key_);
  }
  void Set(DWORD enable, const std::wstring& server, const std::wstring& bypass) {
    RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    // The REG_SZ sizes include the terminating null: "ab" gives 3 wchar_t, which is 6 bytes.
    RegSetValueExW(key_, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key_, L"ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(bypass.c_str()),
                   static_cast<DWORD>((bypass.size() + 1) * sizeof(wchar_t)));
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  HKEY key_ = nullptr;
};

std::string ProxyText(const std::string& protocol) {
  TSystemProxy p = SystemProxy(protocol);
  return p.server + " | " + p.bypass;
}

TEST(WineServices, ProxyFromTheInternetSettings) {
  InternetSettings settings;
  // (Wine hands on only the http entry of a list with one server per
  // protocol; the list itself is read by ProxyFromInternetSettings.)
  settings.Set(1, L"http=proxy.example:8080;ftp=ftpproxy.example:2121", L"<local>;*.intern");
  // The semicolons of ProxyOverride come back as commas in the bypass list.
  EXPECT_EQ(ProxyText("http"), "proxy.example:8080 | <local>,*.intern");

  // A single server without a "protocol=" prefix applies to http and https alike.
  settings.Set(1, L"alle.example:3128", L"");
  EXPECT_EQ(ProxyText("https"), "alle.example:3128 | ");
  EXPECT_EQ(ProxyText("http"), "alle.example:3128 | ");

  // With ProxyEnable 0 the server and the bypass list come back empty, even though ProxyServer is
  // still set.
  settings.Set(0, L"alle.example:3128", L"");
  EXPECT_EQ(ProxyText("http"), " | ");
}

TEST(WineServices, UserLocaleIsTheSystems) {
  EXPECT_EQ(UserDefaultLocaleId(), static_cast<uint32_t>(GetUserDefaultLCID()));
  // The language id is the low byte of the LCID: 0x0407 & 0xFF gives 7.
  EXPECT_EQ(UserDefaultLanguageId(), static_cast<int32_t>(GetUserDefaultLCID() & 0xFF));
}

}  // namespace

namespace {

// Run by the Linux side with a stand-in mail program that records what it
// was handed.
TEST(WineMail, MessageWithAttachmentGoesToTheMailProgram) {
  // The folder ends with a delimiter, so file names are appended directly; the attachments are two
  // files from the folder of the test executable.
  const std::string folder = ExtractFilePath(ExecutablePath());
  std::string errorText;
  EXPECT_TRUE(SendMail({{"to", "trust@example.com"},
                        {"subject", "Vertrauensstatus"},
                        {"body", "Bitte prüfen"},
                        {"attachment0", folder + "NorvexUpd.cpl"},
                        {"attachment2", folder + "NorvexCplHost.exe"}},
                       errorText))
      << errorText;
}

}  // namespace
