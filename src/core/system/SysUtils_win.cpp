// Windows side of the system services.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "PlatformInternal.h"
#include "Registry.h"
#include "SysUtils.h"
#include "Utf16.h"
#include "persistence/FileUtil.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const std::wstring& w) {
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

std::string WithoutTrailingDelimiter(std::string s) {
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// Quoting of one argument as the C runtime parses it back.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, L'\\');
  out += L'"';
  return out;
}

}  // namespace

std::string NewGuidString() {
  GUID guid;
  if (CoCreateGuid(&guid) != S_OK) return {};
  wchar_t text[40];
  // Already the registry form: braces, upper-case hexadecimal digits.
  int n = StringFromGUID2(guid, text, 40);
  return n == 39 ? Narrow(std::wstring(text, 38)) : std::string();
}

std::string WinePrefixFolder() { return {}; }

std::string FindInPath(const std::string& program) {
  wchar_t buf[MAX_PATH];
  DWORD n = SearchPathW(nullptr, Wide(program).c_str(), nullptr, MAX_PATH, buf, nullptr);
  return n > 0 && n < MAX_PATH ? Narrow(std::wstring(buf, n)) : std::string();
}

std::string FindProgramInPath(const std::string& program) { return FindInPath(program); }

char PathListSeparator() { return ';'; }

std::string EnvironmentValue(const std::string& name) {
  const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string ExecutablePath() {
  std::vector<wchar_t> buf(32768);
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  return Narrow(std::wstring(buf.data(), n));
}

std::string ProgramFolder() {
  if (const char* home = std::getenv("NORVEX_HOME"); home && *home) return WithoutTrailingDelimiter(home);
  std::string dir = WithoutTrailingDelimiter(ExtractFilePath(ExecutablePath()));
  std::wstring probe = Wide(dir + "\\.nvxwrite.tmp");
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return dir;
  }
  std::string data = SpecialFolderPath(CSIDL_LOCAL_APPDATA) + "\\NorvexAdmin";
  std::error_code ec;
  std::filesystem::create_directories(U8Path(data), ec);
  return data;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::wstring cmd = Quote(Wide(program));
  for (const auto& a : args) cmd += L" " + Quote(Wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

void ShellOpen(const std::string& target) {
  ShellExecuteW(GetActiveWindow(), nullptr, Wide(target).c_str(), nullptr, nullptr, SW_SHOWNOACTIVATE);
}

std::string SpecialFolderPath(int csidl) {
  wchar_t buf[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, FALSE)) return {};
  return WithoutTrailingDelimiter(Narrow(buf));
}

std::string WindowsFolder() {
  wchar_t buf[MAX_PATH];
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  return n ? WithoutTrailingDelimiter(Narrow(std::wstring(buf, n))) : std::string();
}

std::string SystemFolder() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  return n ? WithoutTrailingDelimiter(Narrow(std::wstring(buf, n))) : std::string();
}

std::string TempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return n ? WithoutTrailingDelimiter(Narrow(std::wstring(buf, n))) : std::string();
}

bool SendMail(const std::map<std::string, std::string>& values, std::string& errorText) {
  // Hands a plain message to the mail program; attachments cannot travel
  // in a mailto link, so the text names them.
  auto value = [&](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
  std::string link = "mailto:" + value("to") + "?subject=" + value("subject");
  ShellExecuteW(GetActiveWindow(), nullptr, Wide(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  errorText = "Error while trying to send email";
  for (int i = 0;; ++i) {
    std::string a = value("attachment" + std::to_string(i));
    if (a.empty()) break;
    errorText += "\n" + a;
  }
  return false;
}
