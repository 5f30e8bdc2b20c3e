#include "UpdateServer.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "MultipartStream.h"

namespace fs = std::filesystem;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UrlDecode(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      r += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// The form of a request: its query and, whatever content type it
// declares, a URL-encoded body (the administration client sends its forms
// as "text/html").
std::map<std::string, std::string> Form(const httplib::Request& req) {
  std::map<std::string, std::string> form;
  for (const auto& [k, v] : req.params) form.emplace(k, v);
  if (req.is_multipart_form_data()) return form;
  std::stringstream body(req.body);
  std::string pair;
  while (std::getline(body, pair, '&')) {
    size_t eq = pair.find('=');
    std::string key = UrlDecode(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
    form[key] = value;
  }
  return form;
}

std::string Get(const std::map<std::string, std::string>& form, const std::string& key) {
  auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}

std::string CookieValue(const std::string& header, const std::string& name) {
  std::stringstream cookies(header);
  std::string item;
  while (std::getline(cookies, item, ';')) {
    size_t b = item.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    item = item.substr(b);
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
  }
  return std::string();
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// File name part of a client path; both separators count.
std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Program name -> folder name, as the administration program makes it.
std::string SafeName(std::string s) {
  for (char& c : s)
    if (std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  return s;
}

// CRC-32 of a stored file, read in pieces: stored files can be large.
bool FileCrc32(const fs::path& p, int32_t& result) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(1 << 16);
  uLong crc = crc32(0L, Z_NULL, 0);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
  }
  if (in.bad()) return false;
  result = static_cast<int32_t>(static_cast<uint32_t>(crc));
  return true;
}

// Answers on the connection a request came on and ends that connection.
// The library keeps a connection alive after a reply whatever the handler
// says, and would then parse the unread rest of a refused body as the
// next request; so the reply goes out here and the socket is shut down.
void ReplyAndClose(const httplib::Request& req, int status, const std::string& body) {
  const char* reason = status == 403 ? "Forbidden" : status == 500 ? "Internal Server Error" : "Bad Request";
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                      "\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(e.path().filename().c_str());
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (peer.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&peer);
      inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
      port = ntohs(a->sin_port);
    } else if (peer.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&peer);
      inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
      port = ntohs(a->sin6_port);
    }
    if (port != req.remote_port || req.remote_addr != host) continue;
    (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_RDWR);
  }
}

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

// Names in the staging order file, each at the place of its last upload.
std::vector<std::string> StagedOrder(const fs::path& folder) {
  std::vector<std::string> order;
  std::ifstream in(folder / ".order");
  std::string line;
  while (std::getline(in, line)) {
    order.erase(std::remove(order.begin(), order.end(), line), order.end());
    order.push_back(line);
  }
  return order;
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

void Reply(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/html; charset=utf-8");
}

std::string HtmlText(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

std::string Page(const std::string& body) {
  return "<html><head><title>NorvexSvr</title></head><body>" + body + "</body></html>\r\n";
}

}  // namespace

UpdateServer::UpdateServer(ServerConfig config, std::string basePath, bool quiet)
    : config_(std::move(config)), base_(std::move(basePath)), quiet_(quiet) {
  // Bodies of uploads that were cut off belong to nobody.
  std::error_code ec;
  fs::remove_all(IncomingFolder(), ec);
}

bool UpdateServer::IsSafeComponent(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

int32_t UpdateServer::NewSession(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (;;) {
    uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) return 0;
    auto id = static_cast<int32_t>(v & 0x7fffffffu);
    if (id != 0 && !sessions_.count(id)) {
      sessions_[id] = Session{user, Clock::now()};
      return id;
    }
  }
}

int32_t UpdateServer::CheckSession(const std::string& sessid) {
  int32_t id = 0;
  try {
    size_t used = 0;
    long long v = std::stoll(sessid, &used);
    if (used != sessid.size() || v <= 0 || v > INT32_MAX) return 0;
    id = static_cast<int32_t>(v);
  } catch (...) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return 0;
  auto now = Clock::now();
  if (now - it->second.lastUse > std::chrono::seconds(config_.sessionTimeout)) {
    sessions_.erase(it);
    return 0;
  }
  it->second.lastUse = now;
  return id;
}

std::string UpdateServer::ProjectFolder(const std::string& project) const {
  return (fs::path(config_.storage) / project).string();
}

fs::path UpdateServer::StagingFolder(const std::string& project) const {
  return fs::path(config_.storage) / ".staging" / project;
}

fs::path UpdateServer::IncomingFolder() const { return fs::path(config_.storage) / ".staging" / ".incoming"; }

int UpdateServer::PublishStaged() {
  std::error_code ec;
  int published = 0;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(fs::path(config_.storage) / ".staging", ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string())) folders.push_back(e.path());
  for (const fs::path& folder : folders) {
    std::vector<std::string> order = StagedOrder(folder);
    // Files without an order entry (a write cut short between the two)
    // go first: the control file is always among the ordered ones.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      std::string name = e.path().filename().string();
      if (IsSafeComponent(name) && std::find(order.begin(), order.end(), name) == order.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.insert(names.end(), order.begin(), order.end());
    fs::path target = ProjectFolder(folder.filename().string());
    fs::create_directories(target, ec);
    for (const std::string& name : names) {
      if (!IsSafeComponent(name) || !fs::exists(folder / name)) continue;
      fs::rename(folder / name, target / name, ec);
      if (ec) return -1;
    }
    fs::remove_all(folder, ec);
    ++published;
  }
  return published;
}

bool UpdateServer::BeginLogin(const std::string& address) {
  std::unique_lock<std::mutex> lock(loginMutex_);
  auto now = Clock::now();
  if (logins_.size() > 10000) {
    for (auto it = logins_.begin(); it != logins_.end();)
      it = it->second.running == 0 && it->second.blockedUntil < now ? logins_.erase(it) : std::next(it);
  }
  // One check at a time per address: a flood waits in line instead of
  // burning every core on password hashes.
  if (!loginDone_.wait_for(lock, std::chrono::seconds(10), [&] { return logins_[address].running == 0; }))
    return false;
  LoginRecord& r = logins_[address];
  if (Clock::now() < r.blockedUntil) return false;
  ++r.running;
  return true;
}

void UpdateServer::EndLogin(const std::string& address, bool ok) {
  std::lock_guard<std::mutex> lock(loginMutex_);
  LoginRecord& r = logins_[address];
  --r.running;
  auto now = Clock::now();
  auto window = std::chrono::seconds(config_.loginWindow);
  if (ok) {
    r.failures.clear();
  } else {
    while (!r.failures.empty() && now - r.failures.front() > window) r.failures.pop_front();
    r.failures.push_back(now);
    if (static_cast<int>(r.failures.size()) >= config_.loginFailures) {
      r.blockedUntil = now + window;
      r.failures.clear();
    }
  }
  loginDone_.notify_all();
}

void UpdateServer::Install(httplib::Server& svr) {
  auto bind = [this](void (UpdateServer::*fn)(const httplib::Request&, httplib::Response&)) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) { (this->*fn)(req, res); };
  };
  svr.Post(base_ + "/AdminLogin", bind(&UpdateServer::Login));
  svr.Get(base_ + "/AdminMenu", bind(&UpdateServer::Menu));
  svr.Post(base_ + "/upload", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) { Upload(req, res, reader); });
  svr.Post(base_ + "/CheckFileCRC", bind(&UpdateServer::CheckFileCrc));
  svr.Post(base_ + "/AdminOptionsReloadScript", bind(&UpdateServer::Reload));
  svr.Post(base_ + "/AdminProjectsDelete", bind(&UpdateServer::DeleteProject));
  svr.Get(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  svr.Post(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  svr.Get("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  svr.Post("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  // The upload body is parsed here as it arrives (TMultipartStream): the
  // library's own parser would refuse the client's layout. Marking the
  // request as plain data before its body is read keeps the library away
  // from it.
  std::string uploadPath = base_ + "/upload";
  svr.set_pre_routing_handler([uploadPath](const httplib::Request& req, httplib::Response&) {
    if (req.path == uploadPath && req.is_multipart_form_data()) {
      // The request object is the server's own mutable one; only the view
      // handed to this hook is const.
      auto& mutableReq = const_cast<httplib::Request&>(req);
      std::string original = req.get_header_value("Content-Type");
      mutableReq.headers.erase("Content-Type");
      mutableReq.set_header("Content-Type", "application/octet-stream");
      mutableReq.set_header(kOriginalContentType, original);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
    } catch (...) {
    }
    Reply(res, 500, Page("Interner Fehler."));
  });
  if (!quiet_) {
    // Method, path and status only: bodies carry passwords.
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %s -> %d\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(),
                   res.status);
    });
  }
}

void UpdateServer::Login(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  std::string user = Get(form, "ADMINLOGINUSER"), password = Get(form, "ADMINLOGINPASSWORD");
  const std::string address = req.remote_addr;
  if (!BeginLogin(address)) {
    Reply(res, 429, Page("Zu viele fehlgeschlagene Anmeldungen, bitte später erneut versuchen."));
    return;
  }
  bool ok = false;
  struct Done {
    UpdateServer* self;
    const std::string& address;
    bool& ok;
    ~Done() { self->EndLogin(address, ok); }
  } done{this, address, ok};
  auto it = config_.admins.find(user);
  // An unknown user costs the same work as a wrong password.
  std::call_once(dummyOnce_, [this] { dummyHash_ = HashPassword("-", config_.hashIterations); });
  ok = VerifyPassword(password, it == config_.admins.end() ? dummyHash_ : it->second) && it != config_.admins.end();
  if (!ok) {
    Reply(res, 403, Page("Anmeldung fehlgeschlagen."));
    return;
  }
  int32_t id = NewSession(user);
  if (id == 0) {
    Reply(res, 500, Page("Keine Sitzung."));
    return;
  }
  res.status = 302;
  res.set_header("Location", base_ + "/AdminMenu?sessid=" + std::to_string(id));
  // Logout is a bare GET; the cookie tells which session it ends.
  res.set_header("Set-Cookie", "NorvexSession=" + std::to_string(id) + "; Path=/; HttpOnly");
  res.set_content(Page("Angemeldet."), "text/html; charset=utf-8");
}

void UpdateServer::Menu(const httplib::Request& req, httplib::Response& res) {
  if (!CheckSession(Get(Form(req), "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::string list;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(config_.storage, ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string()))
      list += "<li>" + HtmlText(e.path().filename().string()) + "</li>";
  Reply(res, 200, Page("<h1>Administration</h1><ul>" + list + "</ul>"));
}

void UpdateServer::Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
  // The session is known from the first field, so a stranger's body is
  // refused before it is read; the file goes to disk as it arrives.
  TMultipartStream parser(TMultipartStream::BoundaryOf(req.get_header_value(kOriginalContentType)));
  std::map<std::string, std::string> fields;
  std::string part;
  bool partIsFile = false, sessionOk = false, haveFile = false;
  std::string fileName;
  fs::path temp;
  std::ofstream out;
  uLong crc = crc32(0L, Z_NULL, 0);
  int status = 0;
  std::string message;
  auto refuse = [&](int code, const char* text) {
    status = code;
    message = text;
    return false;
  };
  parser.OnPartBegin = [&](const TMultipartStream::PartHead& head) {
    part = head.name;
    partIsFile = head.isFile && head.name == "thefile0" && !haveFile;
    if (!head.isFile) {
      fields[part].clear();
      return true;
    }
    if (!sessionOk) return refuse(403, "Nicht angemeldet.");
    if (!partIsFile) return true;  // other files are not kept
    std::error_code ec;
    fs::create_directories(IncomingFolder(), ec);
    temp = IncomingFolder() / (RandomHex() + ".part");
    out.open(temp, std::ios::binary | std::ios::trunc);
    if (!out) return refuse(500, "Die Datei kann nicht gespeichert werden.");
    fileName = head.filename;
    haveFile = true;
    return true;
  };
  parser.OnPartData = [&](std::string_view data) {
    if (partIsFile) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
      if (!out.write(data.data(), static_cast<std::streamsize>(data.size())))
        return refuse(500, "Die Datei kann nicht gespeichert werden.");
      return true;
    }
    auto it = fields.find(part);
    if (it == fields.end()) return true;
    if (it->second.size() + data.size() > 64 * 1024) return refuse(400, "Ungültige Anfrage.");
    it->second.append(data);
    return true;
  };
  parser.OnPartEnd = [&] {
    if (partIsFile) {
      out.close();
      if (!out) return refuse(500, "Die Datei kann nicht gespeichert werden.");
      partIsFile = false;
    } else if (part == "sessid" && !sessionOk) {
      sessionOk = CheckSession(fields[part]) != 0;
      if (!sessionOk) return refuse(403, "Nicht angemeldet.");
    }
    return true;
  };
  bool read = reader([&](const char* data, size_t length) { return parser.Feed(std::string_view(data, length)); });
  auto field = [&](const std::string& name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  if (read && parser.Finished() && status == 0) {
    std::string project = field("prj0");
    std::string name = BaseName(fileName);
    if (!sessionOk)
      refuse(403, "Nicht angemeldet.");
    else if (!haveFile)
      refuse(400, "Keine Datei.");
    else if (!IsSafeComponent(project) || !IsSafeComponent(name))
      refuse(400, "Ungültiger Name.");
    else if (field("crc0") != std::to_string(static_cast<int32_t>(static_cast<uint32_t>(crc))))
      refuse(400, "Prüfsumme falsch.");
    else {
      std::lock_guard<std::mutex> lock(mutex_);
      std::error_code ec;
      fs::path folder = StagingFolder(project);
      fs::create_directories(folder, ec);
      fs::path meta = fs::path(config_.storage) / ".norvexsvr";
      fs::create_directories(meta, ec);
      fs::rename(temp, folder / name, ec);
      bool stored = !ec;
      if (stored) {
        std::ofstream order(folder / ".order", std::ios::app);
        stored = static_cast<bool>(order << name << "\n" << std::flush);
      }
      if (!stored || !WriteAtomic(meta / (project + ".txt"), field("prjorg0") + "\n" + field("prjguid0") + "\n"))
        refuse(500, "Die Datei kann nicht gespeichert werden.");
      else
        temp.clear();
    }
  } else if (status == 0) {
    refuse(400, "Ungültige Anfrage.");
  }
  if (!temp.empty()) {
    out.close();
    std::error_code ec;
    fs::remove(temp, ec);
  }
  if (status != 0) {
    // The rest of a refused body is not read: the connection ends here.
    res.set_header("Connection", "close");
    Reply(res, status, Page(message));
    if (!parser.Finished()) ReplyAndClose(req, status, Page(message));
    return;
  }
  Reply(res, 200, Page("OK"));
}

void UpdateServer::CheckFileCrc(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  if (!CheckSession(Get(form, "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::string project = Get(form, "prj"), name = BaseName(Get(form, "file"));
  if (!IsSafeComponent(project) || !IsSafeComponent(name)) {
    Reply(res, 400, Page("Ungültiger Name."));
    return;
  }
  // A staged copy counts: an upload cut short need not send it again, the
  // next reload publishes it with the rest.
  int32_t crc = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fs::path staged = StagingFolder(project) / name;
    std::error_code ec;
    if (!FileCrc32(fs::exists(staged, ec) ? staged : fs::path(ProjectFolder(project)) / name, crc)) {
      Reply(res, 404, Page("Datei nicht vorhanden."));
      return;
    }
  }
  res.status = 200;
  res.set_content(std::to_string(crc), "text/plain");
}

void UpdateServer::Reload(const httplib::Request& req, httplib::Response& res) {
  if (!CheckSession(Get(Form(req), "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (PublishStaged() < 0) {
    Reply(res, 500, Page("Die hochgeladenen Dateien können nicht veröffentlicht werden."));
    return;
  }
  int projects = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(config_.storage, ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string())) ++projects;
  Reply(res, 200, Page(std::to_string(projects) + " Projekte geladen."));
}

void UpdateServer::DeleteProject(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  if (!CheckSession(Get(form, "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::string program = Get(form, "project");
  // The folder is the safe name the uploads used; a program name stored
  // with an upload finds it as well.
  std::string folder = SafeName(program);
  std::lock_guard<std::mutex> lock(mutex_);
  fs::path meta = fs::path(config_.storage) / ".norvexsvr";
  auto known = [&](const std::string& f) {
    return IsSafeComponent(f) && (fs::is_directory(ProjectFolder(f)) || fs::is_directory(StagingFolder(f)));
  };
  if (!known(folder)) {
    folder.clear();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(meta, ec)) {
      std::string org;
      std::ifstream in(e.path());
      if (std::getline(in, org) && org == program) folder = e.path().stem().string();
    }
  }
  if (!known(folder)) {
    Reply(res, 404, Page("Projekt nicht gefunden."));
    return;
  }
  std::error_code ec;
  fs::remove_all(StagingFolder(folder), ec);
  if (!ec) fs::remove_all(ProjectFolder(folder), ec);
  if (ec) {
    Reply(res, 500, Page("Das Projekt kann nicht gelöscht werden."));
    return;
  }
  fs::remove(meta / (folder + ".txt"), ec);
  Reply(res, 200, Page("Projekt gelöscht."));
}

void UpdateServer::Logout(const httplib::Request& req, httplib::Response& res) {
  std::string sessid = Get(Form(req), "sessid");
  if (sessid.empty()) sessid = CookieValue(req.get_header_value("Cookie"), "NorvexSession");
  int32_t id = CheckSession(sessid);
  if (id) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(id);
  }
  Reply(res, 200, Page("Abgemeldet."));
}

void UpdateServer::TrustState(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  bool trusted = config_.trustedVendors.count(Upper(Get(form, "vendorid"))) > 0;
  Reply(res, 200, Page(std::string("<truststate=\"") + (trusted ? "1" : "0") + "\">"));
}
