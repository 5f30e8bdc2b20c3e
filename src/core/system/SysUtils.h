#pragma once
// System services the rest of the program uses. Only src/core/system knows
// the operating system; on Linux each Windows service maps to the nearest
// real thing (registry view over hive files, xdg tools, ...).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A new GUID in registry text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper case; empty when none can be made.
std::string NewGuidString();
// Who is running this program, for a lock other runs can name:
// "user@host, pid N".
std::string ProcessIdentity();
// True when `identity` (as ProcessIdentity gives it) names a process of
// this computer that no longer runs: a lock it left behind is stale.
bool ProcessIdentityGone(const std::string& identity);
// Space, '"', '*', '/', ':', '<', '>', '?', '\' and '|' become '_'.
std::string SafeName(const std::string& name);
// Hands a file, folder or URL to the desktop's default action; a program
// and its arguments are passed as an argument vector, never through a
// shell. Failures are not reported.
void ShellOpen(const std::string& target);
// Starts a program with arguments (a ".exe" through wine when available)
// and does not wait for it. A program without a folder is looked up in
// PATH. Returns false when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);
// Full path of a program found in PATH; empty when there is none.
std::string FindProgramInPath(const std::string& program);

// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<name>: its
// "Path" value with a trailing "\" (or "/"), empty when there is none.
std::string AppPathsFolder(const std::string& exeName);
// Names of all subkeys of the App Paths key.
std::vector<std::string> AppPathsKeys();
// The App Paths key of HKEY_LOCAL_MACHINE (no trailing "\").
extern const char* const kAppPathsKey;
// Registered owner and organization of the installation; both are left
// unchanged when the key is missing.
void GetRegisteredOwner(std::string& owner, std::string& organization);

struct FileVersionNumbers {
  int major = 0, minor = 0, release = 0, build = 0;
};
// The fixed file version of a PE file's version resource (32- and 64-bit
// images); false when the file has none, is no PE file or is damaged.
bool GetFileVersionNumbers(const std::string& fileName, FileVersionNumbers& v);
// The same for an image in memory.
bool GetFileVersionNumbersFromImage(std::string_view image, FileVersionNumbers& v);
// Everything of a PE file's version resource: the fixed file and product
// versions, the language of the resource, the languages the
// "Translation" value names, and the string tables ("040704E4":
// "ProductName" = "...", in the order stored).
struct TPeStringTable {
  std::string language;  // 8 hex digits: language and code page
  std::vector<std::pair<std::string, std::string>> strings;
};
struct TPeVersionInfo {
  FileVersionNumbers file, product;
  uint16_t resourceLanguage = 0;              // e.g. 0x0407
  std::vector<uint32_t> translations;         // language << 16 | code page
  std::vector<TPeStringTable> stringTables;
};
// False when the file has no version resource, is no PE file or is
// damaged; string tables that are damaged are left out.
bool GetPeVersionInfo(const std::string& fileName, TPeVersionInfo& info);
bool GetPeVersionInfoFromImage(std::string_view image, TPeVersionInfo& info);
// The running program's version: its own version resource, else that of
// the file of the same name with ".deu", else ".enu"; where the executable
// carries none (ELF), the version it was built as.
FileVersionNumbers GetModuleVersion();

// The folder of the running program for settings, "Vendor.xml", "Output",
// language modules and help: $NORVEX_HOME when set, else the executable's
// folder when writable, else $XDG_DATA_HOME/NorvexAdmin. Ends without a
// separator.
std::string ProgramFolder();
// Full path of the running executable.
std::string ExecutablePath();
// Where read-only resources (language modules, help pages) are looked up,
// in this order: ProgramFolder(), the executable's folder, and the
// installation's share/NorvexAdmin next to its bin folder; each folder
// once, only folders that exist.
std::vector<std::string> ResourceFolders();

// Folders of this computer, without a trailing separator; empty where the
// platform has no such folder. On Linux: XDG user folders for desktop,
// documents, pictures, music and templates, $XDG_CONFIG_HOME for
// application data, and the Windows folders inside the Wine prefix.
std::string SpecialFolderPath(int csidl);
std::string WindowsFolder();
std::string SystemFolder();
std::string TempFolder();

// A path as read from the registry or a Windows project ("C:\Programme\X")
// as a path of this computer: inside the Wine prefix's drive when there is
// one (names matched without regard to case); anything else unchanged.
std::string LocalPathFromWindowsPath(const std::string& path);
// The folder with a trailing separator: "/" for a path written with "/",
// else "\"; an empty text gives "\" (which callers read as "none").
std::string WithTrailingDelimiter(const std::string& folder);
// The folder part of a path including its last separator ("\" or "/");
// empty when the path has none.
std::string ExtractFilePath(const std::string& path);
// The part after the last separator ("\" or "/").
std::string FileNameOfPath(const std::string& path);
// Whether a file-system entry is hidden from the user: a name starting with
// "." everywhere, and on Windows also the hidden attribute.
bool IsHiddenEntry(const std::string& path);
// Whether the path names a drive or file-system root ("/", "C:\").
bool IsFileSystemRoot(const std::string& path);
// The separator of folder lists such as PATH (";" on Windows, ":" here).
char PathListSeparator();
// A variable of the process environment; empty when it is not set.
std::string EnvironmentValue(const std::string& name);
// Every line of the process environment, "name=value", in its order.
std::vector<std::string> EnvironmentLines();

// The value following the first parameter "-name" or "/name"
// (case-insensitive) among args (args[0] is the program); empty if none.
std::string CommandLineValue(const std::string& switchName, const std::vector<std::string>& args);

// The proxy the system is set to use for "http", "https" or "ftp": the
// server as "[scheme://][user[:password]@]host[:port]" and its exceptions
// separated by ","; both empty for a direct connection. On Windows the
// Internet settings, elsewhere http_proxy, https_proxy, ftp_proxy,
// all_proxy and no_proxy (either case).
struct TSystemProxy {
  std::string server;
  std::string bypass;
};
TSystemProxy SystemProxy(const std::string& protocol);
// The server for one protocol in a Windows proxy list ("host:port" for
// every protocol, or "http=host:port;ftp=host:port"), and the bypass list
// ("<local>;*.intern") with "," between its entries.
TSystemProxy ProxyFromInternetSettings(const std::string& proxyList, const std::string& bypassList,
                                       const std::string& protocol);

// Hands a message to the user's mail program. values: "to", "subject",
// "body", "attachment0", "attachment1", ... (up to the first gap).
// Returns false when no mail program could be reached; errorText then
// says what the user can do instead.
bool SendMail(const std::map<std::string, std::string>& values, std::string& errorText);
