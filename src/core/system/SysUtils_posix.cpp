// Linux side of the system services: processes, folders, mail.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PlatformInternal.h"
#include "Registry.h"
#include "SysUtils.h"
#include "base/FileUtil.h"

// The process environment, handed unchanged to spawned programs and listed by EnvironmentLines.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An unset and an empty variable both give empty text.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() { return Env("HOME"); }

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(U8Path(path), ec);
}

// Compares the last four characters without regard to case, so "SETUP.EXE" counts.
bool EndsWithExe(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".exe";
}

// The pointers point into the strings of args, so args must stay alive and unchanged while argv is
// used; the final null ends the vector for exec.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts path with args (args[0] is the program's name) without waiting and
// without leaving a zombie: an intermediate child starts the program and
// exits at once. The program's exec failure comes back through a pipe.
bool SpawnDetached(const std::string& path, std::vector<std::string> args) {
  // args is taken by value so these pointers stay valid in both children after fork.
  std::vector<char*> argv = ArgvOf(args);
  int fds[2];
  // O_CLOEXEC closes the write end in the grandchild when execve succeeds; once the intermediate
  // child has exited as well, the parent's read sees end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(fds[0]);
    // setsid takes the children out of this program's session and terminal.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execve(path.c_str(), argv.data(), environ);
      int err = errno;
      // An exec failure sends its errno through the pipe, so the parent's read returns data and
      // the call fails.
      ssize_t ignored = write(fds[1], &err, sizeof err);
      (void)ignored;
      _exit(127);
    }
    if (grandchild < 0) {
      int err = errno;
      ssize_t ignored = write(fds[1], &err, sizeof err);
      (void)ignored;
    }
    // The intermediate child exits at once and the grandchild is adopted by another process, so it
    // never stays as a zombie of this one.
    _exit(0);
  }
  close(fds[1]);
  int err = 0;
  ssize_t n;
  // Blocks until the grandchild has exec'd or failed; EINTR retries.
  do {
    n = read(fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(fds[0]);
  int status = 0;
  // Reaps the intermediate child.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return n == 0;  // end of file: the program replaced the grandchild
}

// Runs a program and waits for it; its exit code, or -1.
int RunAndWait(const std::string& path, std::vector<std::string> args) {
  std::vector<char*> argv = ArgvOf(args);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so path must name the file itself.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal gives -1, as a failed start does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// XDG_<NAME>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
std::string XdgUserDir(const std::string& name) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = HomeFolder() + "/.config";
  std::ifstream in(U8Path(config + "/user-dirs.dirs"));
  std::string line, key = "XDG_" + name + "_DIR=";
  std::string result;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    // Blank lines, comments and other keys are skipped; when the key occurs more than once, the
    // last valid line wins.
    if (b == std::string::npos || line[b] == '#' || line.compare(b, key.size(), key) != 0) continue;
    std::string value = line.substr(b + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    // Quotes come off after trailing spaces and CR: a quoted "$HOME/Desktop" becomes the home
    // folder plus "/Desktop"; values neither starting with $HOME nor absolute are ignored.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0)
      value = HomeFolder() + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    result = value;
  }
  // Only the desktop has a fallback; trailing '/' are cut, but "/" alone stays.
  if (result.empty() && name == "DESKTOP" && !HomeFolder().empty()) result = HomeFolder() + "/Desktop";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string NewGuidString() {
  // The kernel's random source keeps this layer free of a crypto library.
  unsigned char b[16];
  // A short read or an error gives empty text rather than a GUID with fewer random bytes.
  if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return {};
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[39];
  // 38 characters plus NUL fill the 39-byte buffer.
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string WinePrefixFolder() {
  std::string prefix = Env("WINEPREFIX");
  // WINEPREFIX, else ~/.wine; returned only when it is an existing directory.
  if (prefix.empty() && !HomeFolder().empty()) prefix = HomeFolder() + "/.wine";
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return IsDirectory(prefix) ? prefix : std::string();
}

// There is no native registry here, so the view is null.
std::shared_ptr<const TRegistryView> NativeRegistryView() { return nullptr; }

std::string FindInPath(const std::string& program) {
  if (program.empty()) return {};
  // A name containing '/' is not searched, only checked for execute permission.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : std::string();
  std::string path = Env("PATH");
  // An unset PATH uses a default list, while a set but empty PATH is searched as one empty entry.
  if (!std::getenv("PATH")) path = "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // <= so a trailing ':' also yields an empty last entry; empty entries stand for the current
  // folder, as the middle one in "/usr/bin::/bin".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st {};
    // Only regular files the process may execute count; a folder of the same name is passed over.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::string FindProgramInPath(const std::string& program) { return FindInPath(program); }

char PathListSeparator() { return ':'; }

bool IsHiddenEntry(const std::string& path) {
  std::string name = FileNameOfPath(path);
  return !name.empty() && name[0] == '.';
}

bool IsFileSystemRoot(const std::string& path) {
  // True for "/" and for any run of slashes such as "//".
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

namespace {

std::string HostName() {
  char host[256] = {};
  // size - 1 leaves the zeroed last byte as terminator even when the name is cut.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace

std::string ProcessIdentity() {
  std::string user;
  if (const passwd* pw = getpwuid(geteuid())) user = pw->pw_name ? pw->pw_name : "";
  const std::string host = HostName();
  // An unknown user or host becomes "?", as in "?@h, pid 42".
  return (user.empty() ? std::string("?") : user) + "@" + (host.empty() ? std::string("?") : host) + ", pid " +
         std::to_string(getpid());
}

bool ProcessIdentityGone(const std::string& identity) {
  const size_t at = identity.find('@');
  const size_t comma = identity.find(", pid ");
  // Anything not of the form "user@host, pid N" counts as still running, so a lock is never taken
  // from an owner that cannot be read.
  if (at == std::string::npos || comma == std::string::npos || comma < at) return false;
  const std::string host = HostName();
  // Only processes of this host can be checked; another host's identity counts as running.
  if (host.empty() || identity.substr(at + 1, comma - at - 1) != host) return false;
  const std::string pidText = identity.substr(comma + 6);
  // At most 9 digits keeps stol and pid_t in range.
  if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const pid_t pid = static_cast<pid_t>(std::stol(pidText));
  // Signal 0 only tests for existence: ESRCH means gone, while EPERM, a process of another user,
  // still counts as running.
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

std::string EnvironmentValue(const std::string& name) {
  // An empty name gives empty text without calling getenv.
  const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::vector<std::string> EnvironmentLines() {
  std::vector<std::string> lines;
  for (char** e = environ; e && *e; ++e) lines.emplace_back(*e);
  return lines;
}

std::string ExecutablePath() {
  std::error_code ec;
  // The Linux link to the running binary; any error gives empty text.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : PathToU8(p);
}

std::string ProgramFolder() {
  // NORVEX_HOME wins, with trailing '/' cut but "/" alone kept.
  std::string home = Env("NORVEX_HOME");
  if (!home.empty()) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
  }
  std::string exe = ExecutablePath();
  if (!exe.empty()) {
    std::string dir = PathToU8(U8Path(exe).parent_path());
    // An installed program (below /usr, even when root may write there)
    // keeps its settings with the user, not beside the system's binaries.
    bool system = dir == "/usr" || dir.rfind("/usr/", 0) == 0 || dir == "/bin" || dir == "/sbin";
    // The executable's folder, such as a build folder, is used only when writable and not a system
    // folder; otherwise settings go below the user's data folder.
    if (!dir.empty() && !system && access(dir.c_str(), W_OK) == 0) return dir;
  }
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty()) data = HomeFolder() + "/.local/share";
  std::string dir = data + "/NorvexAdmin";
  std::error_code ec;
  // Creation errors are ignored; the folder is returned anyway.
  fs::create_directories(U8Path(dir), ec);
  return dir;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  // A Windows path is first mapped into the Wine prefix; a bare name is searched in PATH.
  std::string path = LocalPathFromWindowsPath(program);
  if (path.find('/') == std::string::npos) path = FindInPath(path);
  if (path.empty()) return false;
  std::vector<std::string> argv;
  if (EndsWithExe(path)) {
    std::string wine = FindInPath("wine");
    // For "C:\Tools\x.exe" the vector becomes wine, the mapped path, then args.
    if (!wine.empty()) argv = {wine, path};
  }
  // Without wine a ".exe" may still run (a script, or binfmt_misc).
  if (argv.empty()) argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  // Copied because the order in which the two arguments are evaluated is unspecified, and argv may
  // already be moved from when argv[0] would be read.
  std::string exe = argv[0];
  return SpawnDetached(exe, std::move(argv));
}

void ShellOpen(const std::string& target) {
  if (target.empty()) return;
  std::string local = LocalPathFromWindowsPath(target);
  std::error_code ec;
  // A local .exe file is started as a program first; if that fails, and for every other target,
  // xdg-open gets it.
  if (EndsWithExe(local) && fs::is_regular_file(U8Path(local), ec) && StartProgram(local, {})) return;
  std::string opener = FindInPath("xdg-open");
  if (!opener.empty()) SpawnDetached(opener, {opener, local});
}

// ---------------------------------------------------------------------------

std::string SpecialFolderPath(int csidl) {
  // Any value without a case gives empty text.
  switch (csidl) {
    case 0:   // desktop
    case 16:  // desktop directory
      return XdgUserDir("DESKTOP");
    case 5:  // personal files
      return XdgUserDir("DOCUMENTS");
    case 13:
      return XdgUserDir("MUSIC");
    case 21:
      return XdgUserDir("TEMPLATES");
    case 39:
      return XdgUserDir("PICTURES");
    case 26: {  // application data
      std::string config = Env("XDG_CONFIG_HOME");
      // Without XDG_CONFIG_HOME and HOME this is empty.
      if (config.empty() && !HomeFolder().empty()) config = HomeFolder() + "/.config";
      return config;
    }
    case 36:
      return WindowsFolder();
    case 37:
      return SystemFolder();
    default:
      return {};
  }
}

std::string WindowsFolder() {
  std::string prefix = WinePrefixFolder();
  if (prefix.empty()) return {};
  // This folder, and the system folder below it, exist only inside a Wine prefix and only when
  // present on disk.
  std::string dir = prefix + "/drive_c/windows";
  return IsDirectory(dir) ? dir : std::string();
}

std::string SystemFolder() {
  std::string windows = WindowsFolder();
  if (windows.empty()) return {};
  std::string dir = windows + "/system32";
  return IsDirectory(dir) ? dir : std::string();
}

std::string TempFolder() {
  std::string dir = Env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// ---------------------------------------------------------------------------

TSystemProxy SystemProxy(const std::string& protocol) {
  // Lower case first, as curl and most tools read them.
  auto variable = [](const std::string& lowerName) {
    // For "https" this reads https_proxy, then HTTPS_PROXY; all_proxy and ALL_PROXY follow only
    // when both are empty.
    std::string value = Env(lowerName.c_str());
    if (value.empty()) {
      std::string upper = lowerName;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      value = Env(upper.c_str());
    }
    return value;
  };
  TSystemProxy r;
  r.server = variable(protocol + "_proxy");
  if (r.server.empty()) r.server = variable("all_proxy");
  r.bypass = variable("no_proxy");
  // no_proxy may be written with spaces; they become ',' as in the Windows form.
  for (char& c : r.bypass)
    if (c == ' ') c = ',';
  return r;
}

// ---------------------------------------------------------------------------

bool SendMail(const std::map<std::string, std::string>& values, std::string& errorText) {
  errorText.clear();
  auto value = [&](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
  std::vector<std::string> attachments;
  // Numbering stops at the first missing or empty attachment: attachment0 and attachment2 without
  // attachment1 give one file.
  for (int i = 0;; ++i) {
    std::string a = value("attachment" + std::to_string(i));
    if (a.empty()) break;
    attachments.push_back(a);
  }
  const std::string to = value("to"), subject = value("subject"), body = value("body");

  std::string xdgEmail = FindInPath("xdg-email");
  if (!xdgEmail.empty()) {
    std::vector<std::string> argv{xdgEmail};
    // Each option is passed as its own argument, with no shell involved; the recipient comes last.
    if (!subject.empty()) argv.insert(argv.end(), {"--subject", subject});
    if (!body.empty()) argv.insert(argv.end(), {"--body", body});
    for (const auto& a : attachments) argv.insert(argv.end(), {"--attach", a});
    if (!to.empty()) argv.push_back(to);
    // Only exit code 0 counts; anything else falls back to the mailto link.
    if (RunAndWait(xdgEmail, std::move(argv)) == 0) return true;
  }

  // No way to hand over attachments: open a plain message and say which
  // files the user has to attach.
  const std::string link = MailtoLink(to, subject, body);
  bool opened = false;
  std::string opener = FindInPath("xdg-open");
  // Detached, so only a failed start is noticed; the call still returns false, with errorText
  // naming the files to attach.
  if (!opener.empty()) opened = SpawnDetached(opener, {opener, link});
  errorText = MailFallbackMessage(opened, link, attachments);
  return false;
}
