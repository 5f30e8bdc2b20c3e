// Windows side of the system services.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wininet.h>
#include <mapi.h>

#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "PlatformInternal.h"
#include "Registry.h"
#include "SysUtils.h"
#include "base/Utf16.h"
#include "base/FileUtil.h"

namespace {

// Each UTF-16 code unit is widened into a wchar_t, which holds 16 bits on Windows, so the string
// keeps the same units.
std::wstring Wide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const std::wstring& w) {
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

// Stripping stops at three characters so that a drive root survives: "C:\Temp\\" becomes
// "C:\Temp", while "C:\" stays as it is.
std::string WithoutTrailingDelimiter(std::string s) {
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// Quoting of one argument as the C runtime parses it back.
std::wstring Quote(const std::wstring& arg) {
  // An empty argument is still quoted, so it arrives as an empty argument instead of disappearing;
  // text without space, tab or quote passes unchanged.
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
  // A backslash run before the closing quote ends up doubled, because each one was already copied
  // once in the loop. For example, `a b\` becomes `"a b\\"`.
  out.append(backslashes, L'\\');
  out += L'"';
  return out;
}

}  // namespace

// The result has the form "user@HOST, pid 1234", with "?" for a name the system does not report;
// ProcessIdentityGone parses exactly this form.
std::string ProcessIdentity() {
  wchar_t user[256] = {};
  DWORD userSize = 256;
  if (!GetUserNameW(user, &userSize)) user[0] = L'\0';
  wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD hostSize = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(host, &hostSize)) host[0] = L'\0';
  return (user[0] ? Narrow(user) : std::string("?")) + "@" + (host[0] ? Narrow(host) : std::string("?")) + ", pid " +
         std::to_string(GetCurrentProcessId());
}

// Returns true only when the identity names this computer and its process is known to be gone.
// Text that cannot be parsed, another host, or a failed name lookup all give false.
bool ProcessIdentityGone(const std::string& identity) {
  wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD hostSize = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(host, &hostSize)) return false;
  const size_t at = identity.find('@');
  const size_t comma = identity.find(", pid ");
  if (at == std::string::npos || comma == std::string::npos || comma < at) return false;
  if (identity.substr(at + 1, comma - at - 1) != Narrow(host)) return false;
  const std::string pidText = identity.substr(comma + 6);
  // At most nine digits, all decimal, so std::stoul can neither throw nor overflow a DWORD.
  if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pidText)));
  // Only ERROR_INVALID_PARAMETER is taken as a missing process; any other failure, such as denied
  // access, is treated as still running.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  // A zero timeout only polls: a signalled handle means the process has exited, even though its id
  // may still be held open elsewhere.
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

std::string NewGuidString() {
  GUID guid;
  if (CoCreateGuid(&guid) != S_OK) return {};
  wchar_t text[40];
  // Already the registry form: braces, upper-case hexadecimal digits.
  int n = StringFromGUID2(guid, text, 40);
  // StringFromGUID2 counts the terminator, so 39 means the 38 characters of the braced form; any
  // other count gives an empty string.
  return n == 39 ? Narrow(std::wstring(text, 38)) : std::string();
}

std::string WinePrefixFolder() { return {}; }

std::string FindInPath(const std::string& program) {
  wchar_t buf[MAX_PATH];
  DWORD n = SearchPathW(nullptr, Wide(program).c_str(), nullptr, MAX_PATH, buf, nullptr);
  // A result of MAX_PATH or more is the size SearchPathW would need, not a length, so it yields an
  // empty string just as a failed search does.
  return n > 0 && n < MAX_PATH ? Narrow(std::wstring(buf, n)) : std::string();
}

std::string FindProgramInPath(const std::string& program) { return FindInPath(program); }

char PathListSeparator() { return ';'; }

// A leading dot counts as hidden, as on POSIX systems, before the hidden attribute is read; a path
// that cannot be read is not hidden unless its name starts with a dot.
bool IsHiddenEntry(const std::string& path) {
  std::string name = FileNameOfPath(path);
  if (!name.empty() && name[0] == '.') return true;
  std::u16string w = Utf8ToUtf16(path);
  DWORD attr = GetFileAttributesW(reinterpret_cast<const wchar_t*>(w.c_str()));
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_HIDDEN);
}

bool IsFileSystemRoot(const std::string& path) {
  // "C:\", "C:/", "\\" or "/".
  if (path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  // Any non-empty run of slashes counts as a root; "C:" without a slash does not.
  return !path.empty() && path.find_first_not_of("\\/") == std::string::npos;
}

std::string EnvironmentValue(const std::string& name) {
  // An empty name never reaches getenv; an unset variable and an empty one both return "".
  const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::vector<std::string> EnvironmentLines() {
  std::vector<std::string> lines;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return lines;
  // The block is a series of NUL-terminated strings closed by an empty one, and the loop stops on
  // that empty one.
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
    // The block also holds the per-drive "=C:=C:\..." entries; they are no variables.
    if (*p != L'=') lines.push_back(Narrow(std::wstring(p)));
  }
  FreeEnvironmentStringsW(block);
  return lines;
}

std::string ExecutablePath() {
  std::vector<wchar_t> buf(32768);
  // The 32768-character buffer covers the longest extended path. On failure n is 0 and the result
  // is empty.
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  return Narrow(std::wstring(buf.data(), n));
}

// The order is NORVEX_HOME if it is set, then the executable's folder if a file can be created
// there, then a NorvexAdmin folder under the local application data.
std::string ProgramFolder() {
  if (const char* home = std::getenv("NORVEX_HOME"); home && *home) return WithoutTrailingDelimiter(home);
  std::string dir = WithoutTrailingDelimiter(ExtractFilePath(ExecutablePath()));
  std::wstring probe = Wide(dir + "\\.nvxwrite.tmp");
  // Because of the delete-on-close flag, the probe file is removed by the CloseHandle call below,
  // so a successful test leaves nothing behind.
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return dir;
  }
  std::string data = SpecialFolderPath(CSIDL_LOCAL_APPDATA) + "\\NorvexAdmin";
  std::error_code ec;
  // Errors are swallowed through ec, so the path is returned even if the folder could not be
  // created.
  std::filesystem::create_directories(U8Path(data), ec);
  return data;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::wstring cmd = Quote(Wide(program));
  for (const auto& a : args) cmd += L" " + Quote(Wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the non-const buffer from cmd.data().
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // Both handles are closed at once, so the caller never waits and gets no exit code; true only
  // means the program started.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

void ShellOpen(const std::string& target) {
  ShellExecuteW(GetActiveWindow(), nullptr, Wide(target).c_str(), nullptr, nullptr, SW_SHOWNOACTIVATE);
}

std::string SpecialFolderPath(int csidl) {
  wchar_t buf[MAX_PATH];
  // Passing FALSE keeps the folder from being created; a failure gives an empty string.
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

TSystemProxy SystemProxy(const std::string& protocol) {
  // The Internet settings of this user, as every WinINet program sees them.
  DWORD size = 0;
  // This first call, with no buffer, only reports the size the option needs.
  InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  if (size < sizeof(INTERNET_PROXY_INFO)) return {};
  std::vector<char> buf(size);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buf.data(), &size)) return {};
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buf.data());
  // Only an explicitly configured proxy counts; direct access yields an empty TSystemProxy.
  if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info->lpszProxy) return {};
  return ProxyFromInternetSettings(reinterpret_cast<const char*>(info->lpszProxy),
                                   info->lpszProxyBypass ? reinterpret_cast<const char*>(info->lpszProxyBypass) : "",
                                   protocol);
}

namespace {

std::string AnsiText(const std::string& utf8) {
  std::wstring w = Wide(utf8);
  // The count n includes the terminator. Characters missing from the ANSI code page are replaced
  // by its default character.
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
  // The terminator is dropped again; if conversion fails, the single '\0' leaves an empty string.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Hands the message to the mail program's Simple MAPI with its own dialog,
// so the user sends it. False when no mail program takes it.
bool SendByMapi(const std::string& to, const std::string& subject, const std::string& body,
                const std::vector<std::string>& attachments) {
  HMODULE mapi = LoadLibraryW(L"MAPI32.DLL");
  if (!mapi) return false;
  auto logon = reinterpret_cast<LPMAPILOGON>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPILogon")));
  auto logoff = reinterpret_cast<LPMAPILOGOFF>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPILogoff")));
  auto send = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")));
  bool sent = false;
  LHANDLE session = 0;
  const auto owner = reinterpret_cast<ULONG_PTR>(GetActiveWindow());
  // All three entry points must exist. The logon may show UI and opens a new session of its own.
  if (logon && logoff && send &&
      logon(owner, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session) == SUCCESS_SUCCESS) {
    // These strings outlive the send call because the MAPI descriptors point into them.
    std::string toText = AnsiText(to), address = "SMTP:" + AnsiText(to);
    std::string subjectText = AnsiText(subject), bodyText = AnsiText(body);
    MapiRecipDesc recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = toText.data();
    recipient.lpszAddress = address.data();
    std::vector<std::string> paths, names;
    for (const auto& a : attachments) {
      paths.push_back(AnsiText(a));
      names.push_back(AnsiText(FileNameOfPath(a)));
    }
    std::vector<MapiFileDesc> files(attachments.size());
    for (size_t i = 0; i < files.size(); ++i) {
      files[i].nPosition = static_cast<ULONG>(-1);  // not placed in the text
      files[i].lpszPathName = paths[i].data();
      files[i].lpszFileName = names[i].data();
    }
    MapiMessage message{};
    message.lpszSubject = subject.empty() ? nullptr : subjectText.data();
    message.lpszNoteText = body.empty() ? nullptr : bodyText.data();
    // With no address the message has no recipient, and the user fills one in inside the mail
    // program's dialog.
    message.nRecipCount = to.empty() ? 0 : 1;
    message.lpRecips = to.empty() ? nullptr : &recipient;
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
    ULONG result = send(session, owner, &message, MAPI_DIALOG, 0);
    // The user closing the mail program's dialog is no failure.
    sent = result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT;
    logoff(session, owner, 0, 0);
  }
  FreeLibrary(mapi);
  return sent;
}

}  // namespace

bool SendMail(const std::map<std::string, std::string>& values, std::string& errorText) {
  errorText.clear();
  auto value = [&](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
  std::vector<std::string> attachments;
  // The attachments are read from "attachment0", "attachment1", and so on, and reading stops at
  // the first missing or empty key, so any after a gap are dropped.
  for (int i = 0;; ++i) {
    std::string a = value("attachment" + std::to_string(i));
    if (a.empty()) break;
    attachments.push_back(a);
  }
  const std::string to = value("to"), subject = value("subject"), body = value("body");
  if (SendByMapi(to, subject, body, attachments)) return true;

  // No mail program answered: a plain message through the mailto: handler,
  // and the files the user has to attach named.
  const std::string link = MailtoLink(to, subject, body);
  // ShellExecuteW reports success with a value above 32, hence the INT_PTR conversion and the test
  // below.
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(GetActiveWindow(), nullptr, Wide(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // False is returned even when the mailto: link opened, because attachments cannot be passed this
  // way; errorText tells the user what to do.
  errorText = MailFallbackMessage(started > 32, link, attachments);
  return false;
}
