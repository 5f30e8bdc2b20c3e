// The system services that need no operating system of their own.
#include "SysUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "PlatformInternal.h"
#include "Registry.h"
#include "base/FileUtil.h"
#include "base/Text.h"

// Relative to HKEY_LOCAL_MACHINE; AppPathsFolder appends "\" and a file name to it.
const char* const kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Replaces character by character, so the length never changes: "a b:c" becomes "a_b_c".
std::string SafeName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    switch (c) {
      case ' ': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

// A leading '-' or '/' of switchName is dropped, so "-Project" and "/project" ask for the same
// switch.
std::string CommandLineValue(const std::string& switchName, const std::vector<std::string>& args) {
  std::string_view name = switchName;
  if (!name.empty() && (name[0] == '-' || name[0] == '/')) name.remove_prefix(1);
  // Starts at 1 to skip the program and stops one early because a switch needs a value after it:
  // {"prog", "/project", "x.npr"} gives "x.npr", a switch in last place gives nothing.
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(std::string_view(a).substr(1), name))
      return args[i + 1];
  }
  return {};
}

TSystemProxy ProxyFromInternetSettings(const std::string& proxyList, const std::string& bypassList,
                                       const std::string& protocol) {
  // Splits at ';', space, tab, CR and LF and drops empty pieces: "a;; b" gives "a" and "b".
  auto split = [](const std::string& text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find_first_of("; \t\r\n", i);
      if (j == std::string::npos) j = text.size();
      if (j > i) parts.push_back(text.substr(i, j - i));
      i = j + 1;
    }
    return parts;
  };
  TSystemProxy r;
  const std::vector<std::string> entries = split(proxyList);
  // The first entry without '=' becomes the default; an entry "protocol=server" for the asked
  // protocol replaces it and ends the search. With "p:80;ftp=f:21", "ftp" yields "f:21" and "http"
  // yields "p:80".
  for (const auto& entry : entries) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      // One server for every protocol, unless a protocol has its own.
      if (r.server.empty()) r.server = entry;
    } else if (SameText(std::string_view(entry).substr(0, eq), protocol)) {
      r.server = entry.substr(eq + 1);
      break;
    }
  }
  // Without a server the bypass list stays empty too, meaning a direct connection.
  if (r.server.empty()) return r;
  for (const auto& entry : split(bypassList)) r.bypass += (r.bypass.empty() ? "" : ",") + entry;
  return r;
}

namespace {

std::string PercentEncode(const std::string& text, const char* keep = "") {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Letters, digits, "-._~" and the characters in keep stay; every other byte, each UTF-8 byte
    // included, becomes %XX in upper-case hex, so a space becomes "%20". The c test keeps strchr
    // from matching keep's terminator for a NUL byte.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (c && std::strchr(keep, c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string MailtoLink(const std::string& to, const std::string& subject, const std::string& body) {
  // '@' and '+' stay readable in the address; subject and body enter the query only when not
  // empty, joined by '&'.
  std::string link = "mailto:" + PercentEncode(to, "@+");
  std::string query;
  if (!subject.empty()) query += "subject=" + PercentEncode(subject);
  if (!body.empty()) query += std::string(query.empty() ? "" : "&") + "body=" + PercentEncode(body);
  if (!query.empty()) link += "?" + query;
  return link;
}

// opened tells whether a mail program was started; if not, the link is included so the user can
// use it by hand. Attachments follow, separated by ", ".
std::string MailFallbackMessage(bool opened, const std::string& link, const std::vector<std::string>& attachments) {
  std::string text = "Error while trying to send email\n\n";
  if (opened)
    text += "Das E-Mail-Programm wurde ohne Anlage geöffnet.";
  else
    text += "Es wurde kein E-Mail-Programm gefunden. Bitte senden Sie die Nachricht selbst: " + link;
  if (!attachments.empty()) {
    text += attachments.size() == 1 ? "\nBitte hängen Sie diese Datei an: " : "\nBitte hängen Sie diese Dateien an: ";
    for (size_t i = 0; i < attachments.size(); ++i) text += (i ? ", " : "") + attachments[i];
  }
  return text;
}

// ---------------------------------------------------------------------------
// Paths

std::string ExtractFilePath(const std::string& path) {
  // Both separators count: "C:\a\b.txt" gives "C:\a\", "/x/y" gives "/x/".
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string FileNameOfPath(const std::string& path) {
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string WithTrailingDelimiter(const std::string& folder) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder;
  // '/' only for a path with '/' and no '\'; a mixed path or one without any separator gets '\'.
  bool slash = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  return folder + (slash ? "/" : "\\");
}

std::string LocalPathFromWindowsPath(const std::string& path) {
  // Only "X:" alone or followed by a separator qualifies; "C:foo", UNC and Unix paths come back
  // unchanged, as does everything when there is no Wine prefix.
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return path;
  if (path.size() > 2 && path[2] != '\\' && path[2] != '/') return path;
  std::string prefix = WinePrefixFolder();
  if (prefix.empty()) return path;
  namespace fs = std::filesystem;
  std::error_code ec;
  char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  // A drive is looked up as prefix/dosdevices/x:; when that is missing only drive C falls back to
  // prefix/drive_c.
  fs::path base = U8Path(prefix) / "dosdevices" / (std::string(1, drive) + ":");
  if (!fs::is_directory(base, ec)) {
    if (drive != 'c' || !fs::is_directory(U8Path(prefix) / "drive_c", ec)) return path;
    base = U8Path(prefix) / "drive_c";
  }
  // Windows names ignore case, the disk does not: take the entry that
  // matches, exactly if possible.
  fs::path cur = base;
  std::string rest = path.size() > 3 ? path.substr(3) : std::string();
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string::npos) end = rest.size();
    std::string seg = rest.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    fs::path next = cur / U8Path(seg);
    // A missing name is replaced by the first directory entry equal to it without regard to case;
    // if none matches, the name stays as written and later segments are just appended. ".." is
    // appended as it is.
    if (seg != ".." && !fs::exists(next, ec)) {
      for (const auto& entry : fs::directory_iterator(cur, ec)) {
        if (SameText(PathToU8(entry.path().filename()), seg)) {
          next = entry.path();
          break;
        }
      }
    }
    cur = next;
  }
  std::string out = PathToU8(cur);
  // A trailing separator of the input is kept as '/': "C:\Programme\" maps to a path ending in
  // '/'.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) out += '/';
  return out;
}

std::vector<std::string> ResourceFolders() {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  // Skips empty and non-directory paths and any path naming a folder already listed, even under
  // another spelling or through a link, so each folder appears once.
  auto add = [&](const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    for (const auto& known : out)
      if (fs::equivalent(U8Path(known), folder, ec)) return;
    out.push_back(PathToU8(folder.lexically_normal()));
  };
  add(U8Path(ProgramFolder()));
  std::string exe = ExecutablePath();
  if (!exe.empty()) {
    fs::path bin = U8Path(exe).parent_path();
    add(bin);
    add(bin.parent_path() / "share" / "NorvexAdmin");
  }
  return out;
}

// ---------------------------------------------------------------------------
// Registry look-ups

std::string AppPathsFolder(const std::string& exeName) {
  try {
    auto view = TRegistryView::System();
    if (!view) return {};
    // Only the file name of exeName selects the subkey, so a full path and a bare name give the
    // same look-up.
    auto key = view->OpenKey(TRegRoot::LocalMachine, std::string(kAppPathsKey) + "\\" + FileNameOfPath(exeName));
    if (!key) return {};
    // A "Path" of another type is a read error, as for a missing key.
    const TRegValue* value = key.Value("Path");
    if (value && !value->IsString()) return {};
    // A key without "Path" yields WithTrailingDelimiter of empty text, that is "\".
    return WithTrailingDelimiter(LocalPathFromWindowsPath(value ? value->AsString() : std::string()));
  } catch (const ERegistryError&) {
    return {};
  }
}

std::vector<std::string> AppPathsKeys() {
  // A missing system view and any registry error give an empty list.
  try {
    auto view = TRegistryView::System();
    if (!view) return {};
    return view->OpenKey(TRegRoot::LocalMachine, kAppPathsKey).SubKeyNames();
  } catch (const ERegistryError&) {
    return {};
  }
}

void GetRegisteredOwner(std::string& owner, std::string& organization) {
  try {
    auto view = TRegistryView::System();
    if (!view) return;
    auto key = view->OpenKey(TRegRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion");
    if (!key) return;
    // An opened key without the values yields empty texts.
    std::string o, org;
    // Both values go into locals first, so a registry error from either read leaves owner and
    // organization unchanged.
    key.ReadString("RegisteredOwner", o);
    key.ReadString("RegisteredOrganization", org);
    owner = o;
    organization = org;
  } catch (const ERegistryError&) {
  }
}

// ---------------------------------------------------------------------------

FileVersionNumbers GetModuleVersion() {
  FileVersionNumbers v;
  std::string exe = ExecutablePath();
  if (!exe.empty()) {
    // First the executable's own version resource, then "<name>.deu" and "<name>.enu" beside it,
    // whichever exists and has one.
    if (GetFileVersionNumbers(exe, v)) return v;
    std::string stem = exe;
    size_t dot = stem.find_last_of('.');
    size_t sep = stem.find_last_of("\\/");
    // The extension is cut only when the last dot comes after the last separator, so
    // "/opt/a.b/prog" keeps its full name.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem.resize(dot);
    for (const char* ext : {".deu", ".enu"}) {
      std::error_code ec;
      if (std::filesystem::exists(U8Path(stem + ext), ec) && GetFileVersionNumbers(stem + ext, v)) return v;
    }
  }
  v = {};
#ifdef NORVEX_VERSION
  std::sscanf(NORVEX_VERSION, "%d.%d.%d.%d", &v.major, &v.minor, &v.release, &v.build);
#endif
  return v;
}
