#include "ReleaseStore.h"

#include <openssl/rand.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Program name -> folder name, as the administration program makes it.
std::string SafeName(std::string s) {
  for (char& c : s)
    if (std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  return s;
}

// Temporary file in the same folder, then rename: a reader never sees half
// a file.
bool WriteAtomic(const fs::path& p, const std::string& data) {
  fs::path tmp = p;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(data.data(), static_cast<std::streamsize>(data.size()))) return false;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tests stop the server at these points of a publish to prove that a
// restart recovers ("renamed-away" also makes the switch take the way of
// file systems that cannot swap two folders).
bool StopPointIs(const char* point) {
  static const char* at = std::getenv("UPDATESERVER_STOP_AT");
  return at && std::strcmp(at, point) == 0;
}
void StopPoint(const char* point) {
  if (StopPointIs(point)) kill(getpid(), SIGKILL);
}

// Swaps two folders in one step; false (errno set) when the file system
// cannot.
bool Exchange(const fs::path& a, const fs::path& b) {
#ifdef RENAME_EXCHANGE
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  errno = ENOSYS;
  return false;
#endif
}

const char kMeta[] = ".meta";  // not a safe component, so never an upload's name

}  // namespace

std::string RandomHex() {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string r;
  for (unsigned char b : bytes) {
    r += digits[b >> 4];
    r += digits[b & 15];
  }
  return r;
}

bool IsSafeComponent(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

void TReleaseStore::Recover() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Staging() / ".publish", ec)) {
    std::string project = e.path().filename().string();
    fs::path next = e.path() / "next", live = root_ / project;
    // Complete but not in place: the old release was already moved aside.
    if (IsSafeComponent(project) && fs::is_directory(next, ec) && !fs::exists(live, ec)) fs::rename(next, live, ec);
  }
  fs::remove_all(Staging(), ec);
}

fs::path TReleaseStore::NewIncoming() const {
  std::error_code ec;
  fs::create_directories(Staging() / ".incoming", ec);
  return Staging() / ".incoming" / (RandomHex() + ".part");
}

bool TReleaseStore::Stage(const std::string& session, const std::string& project, const fs::path& body,
                          const std::string& name, const std::string& programName, const std::string& programId) {
  std::error_code ec;
  fs::path folder = Staging() / session / project;
  fs::create_directories(folder, ec);
  fs::rename(body, folder / name, ec);
  return !ec && WriteAtomic(folder / kMeta, programName + "\n" + programId + "\n");
}

fs::path TReleaseStore::CurrentFile(const std::string& session, const std::string& project,
                                    const std::string& name) const {
  fs::path staged = Staging() / session / project / name;
  std::error_code ec;
  return fs::exists(staged, ec) ? staged : root_ / project / name;
}

bool TReleaseStore::Publish(const std::string& session) {
  std::error_code ec;
  std::vector<std::string> projects;
  for (const auto& e : fs::directory_iterator(Staging() / session, ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string()))
      projects.push_back(e.path().filename().string());
  std::sort(projects.begin(), projects.end());
  bool ok = true;
  for (const std::string& project : projects) ok = PublishProject(Staging() / session / project, project) && ok;
  return ok;
}

bool TReleaseStore::PublishProject(const fs::path& staged, const std::string& project) {
  std::error_code ec;
  const fs::path build = Staging() / ".publish" / project;
  const fs::path part = build / "next.part", next = build / "next", live = root_ / project;
  fs::remove_all(build, ec);
  fs::create_directories(build, ec);
  auto fail = [&] {
    fs::remove_all(build, ec);
    return false;
  };
  if (ec) return fail();
  // The next release: the published files as links, the staged ones over
  // them. Links again rather than moves keep the staged files for another
  // try should this one fail.
  if (fs::is_directory(live, ec)) {
    fs::copy(live, part, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec) {  // a file system without hard links
      fs::remove_all(part, ec);
      fs::copy(live, part, fs::copy_options::recursive, ec);
    }
  } else {
    fs::create_directory(part, ec);
  }
  if (ec) return fail();
  for (const auto& e : fs::directory_iterator(staged, ec)) {
    std::string name = e.path().filename().string();
    if (!IsSafeComponent(name) || !e.is_regular_file()) continue;
    fs::remove(part / name, ec);
    if (!ec) fs::create_hard_link(e.path(), part / name, ec);
    if (ec && ec != std::errc::is_a_directory && ec != std::errc::directory_not_empty)
      fs::copy_file(e.path(), part / name, ec);
    if (ec) return fail();
  }
  if (ec) return fail();
  std::string meta = ReadText(staged / kMeta);
  fs::create_directories(Meta(), ec);
  if (!meta.empty() && !WriteAtomic(Meta() / (project + ".txt"), meta)) return fail();
  fs::rename(part, next, ec);
  if (ec) return fail();
  StopPoint("built");

  if (!fs::exists(live, ec)) {
    fs::rename(next, live, ec);
  } else if (StopPointIs("renamed-away") || !Exchange(next, live)) {
    if (!StopPointIs("renamed-away") && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail();
    // No swap on this file system: two renames, which a restart completes
    // should the server stop between them.
    fs::rename(live, build / "old", ec);
    if (ec) return fail();
    StopPoint("renamed-away");
    fs::rename(next, live, ec);
    if (ec) {
      std::error_code back;
      fs::rename(build / "old", live, back);
    }
  }
  if (ec) return fail();
  StopPoint("switched");
  fs::remove_all(build, ec);
  fs::remove_all(staged, ec);
  return true;
}

void TReleaseStore::Discard(const std::string& session) {
  std::error_code ec;
  fs::remove_all(Staging() / session, ec);
}

std::string TReleaseStore::FindProject(const std::string& program) const {
  std::error_code ec;
  auto known = [&](const std::string& project) {
    if (!IsSafeComponent(project)) return false;
    if (fs::is_directory(root_ / project, ec)) return true;
    for (const auto& e : fs::directory_iterator(Staging(), ec))
      if (fs::is_directory(e.path() / project, ec)) return true;
    return false;
  };
  std::string safe = SafeName(program);
  if (known(safe)) return safe;
  for (const auto& e : fs::directory_iterator(Meta(), ec)) {
    std::string text = ReadText(e.path());
    std::string stem = e.path().stem().string();
    if (text.substr(0, text.find('\n')) == program && known(stem)) return stem;
  }
  return {};
}

bool TReleaseStore::DeleteProject(const std::string& project) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Staging(), ec)) {
    std::error_code ignored;
    if (e.path().filename() != ".publish") fs::remove_all(e.path() / project, ignored);
  }
  // Aside in one step first, so that a stopped server leaves no half project.
  if (fs::exists(root_ / project, ec)) {
    fs::path trash = Staging() / (".deleted-" + RandomHex());
    fs::create_directories(Staging(), ec);
    fs::rename(root_ / project, trash, ec);
    if (ec) return false;
    fs::remove_all(trash, ec);
  }
  fs::remove(Meta() / (project + ".txt"), ec);
  return true;
}

int TReleaseStore::PublishedProjects() const {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root_, ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string())) ++n;
  return n;
}
