#include "UpdateServer.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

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

int32_t Crc32Of(const std::string& data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < data.size()) {
    uInt chunk = static_cast<uInt>(std::min<size_t>(data.size() - done, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), chunk);
    done += chunk;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

bool ReadFile(const fs::path& p, std::string& data) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  data = ss.str();
  return true;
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

// The administration client starts every part with the declared boundary
// itself, without the leading "--" of RFC 7578; the server component has
// always accepted both forms, so this parser does too. Separators are
// "\r\n" + delimiter, the last one is followed by "--".
bool UpdateServer::ParseMultipart(const std::string& contentType, const std::string& body,
                                  std::map<std::string, Part>& parts) {
  size_t b = contentType.find("boundary=");
  if (b == std::string::npos) return false;
  std::string boundary = contentType.substr(b + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty()) return false;
  std::string delimiter;
  if (body.compare(0, boundary.size() + 2, "--" + boundary) == 0)
    delimiter = "--" + boundary;
  else if (body.compare(0, boundary.size(), boundary) == 0)
    delimiter = boundary;
  else
    return false;
  size_t pos = delimiter.size();
  for (;;) {
    if (body.compare(pos, 2, "--") == 0) return true;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
    size_t next = body.find("\r\n" + delimiter, pos);
    if (next == std::string::npos) return false;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos || headEnd > next) return false;
    std::string head = body.substr(pos, headEnd - pos);
    Part part;
    part.content = body.substr(headEnd + 4, next - headEnd - 4);
    std::string name;
    size_t n = head.find("name=\"");
    if (n == std::string::npos) return false;
    name = head.substr(n + 6, head.find('"', n + 6) - n - 6);
    size_t f = head.find("filename=\"");
    if (f != std::string::npos) {
      part.isFile = true;
      part.filename = head.substr(f + 10, head.find('"', f + 10) - f - 10);
    }
    parts[name] = std::move(part);
    pos = next + 2 + delimiter.size();
  }
}

UpdateServer::UpdateServer(ServerConfig config, std::string basePath, bool quiet)
    : config_(std::move(config)), base_(std::move(basePath)), quiet_(quiet) {}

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

void UpdateServer::Install(httplib::Server& svr) {
  auto bind = [this](void (UpdateServer::*fn)(const httplib::Request&, httplib::Response&)) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) { (this->*fn)(req, res); };
  };
  svr.Post(base_ + "/AdminLogin", bind(&UpdateServer::Login));
  svr.Get(base_ + "/AdminMenu", bind(&UpdateServer::Menu));
  svr.Post(base_ + "/upload", bind(&UpdateServer::Upload));
  svr.Post(base_ + "/CheckFileCRC", bind(&UpdateServer::CheckFileCrc));
  svr.Post(base_ + "/AdminOptionsReloadScript", bind(&UpdateServer::Reload));
  svr.Post(base_ + "/AdminProjectsDelete", bind(&UpdateServer::DeleteProject));
  svr.Get(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  svr.Post(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  svr.Get("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  svr.Post("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  // The upload body is parsed here (see ParseMultipart): the library's own
  // parser would refuse the client's layout. Marking the request as plain
  // data before its body is read keeps the library away from it.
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
  auto it = config_.admins.find(user);
  // An unknown user costs the same work as a wrong password.
  static const std::string dummy = HashPassword("-", 200000);
  bool ok = VerifyPassword(password, it == config_.admins.end() ? dummy : it->second) && it != config_.admins.end();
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

void UpdateServer::Upload(const httplib::Request& req, httplib::Response& res) {
  std::map<std::string, Part> parts;
  if (!ParseMultipart(req.get_header_value(kOriginalContentType), req.body, parts)) {
    Reply(res, 400, Page("Ungültige Anfrage."));
    return;
  }
  auto field = [&](const std::string& name) {
    auto it = parts.find(name);
    return it == parts.end() ? std::string() : it->second.content;
  };
  if (!CheckSession(field("sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  auto file = parts.find("thefile0");
  if (file == parts.end() || !file->second.isFile) {
    Reply(res, 400, Page("Keine Datei."));
    return;
  }
  std::string project = field("prj0");
  std::string name = BaseName(file->second.filename);
  if (!IsSafeComponent(project) || !IsSafeComponent(name)) {
    Reply(res, 400, Page("Ungültiger Name."));
    return;
  }
  const std::string& content = file->second.content;
  if (field("crc0") != std::to_string(Crc32Of(content))) {
    Reply(res, 400, Page("Prüfsumme falsch."));
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  fs::path folder = ProjectFolder(project);
  fs::create_directories(folder, ec);
  fs::path meta = fs::path(config_.storage) / ".norvexsvr";
  fs::create_directories(meta, ec);
  if (!WriteAtomic(folder / name, content) ||
      !WriteAtomic(meta / (project + ".txt"), field("prjorg0") + "\n" + field("prjguid0") + "\n")) {
    Reply(res, 500, Page("Die Datei kann nicht gespeichert werden."));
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
  std::string data;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ReadFile(fs::path(ProjectFolder(project)) / name, data)) {
      Reply(res, 404, Page("Datei nicht vorhanden."));
      return;
    }
  }
  res.status = 200;
  res.set_content(std::to_string(Crc32Of(data)), "text/plain");
}

void UpdateServer::Reload(const httplib::Request& req, httplib::Response& res) {
  if (!CheckSession(Get(Form(req), "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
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
  if (!IsSafeComponent(folder) || !fs::is_directory(ProjectFolder(folder))) {
    folder.clear();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(meta, ec)) {
      std::string org;
      std::ifstream in(e.path());
      if (std::getline(in, org) && org == program) folder = e.path().stem().string();
    }
  }
  if (!IsSafeComponent(folder) || !fs::is_directory(ProjectFolder(folder))) {
    Reply(res, 404, Page("Projekt nicht gefunden."));
    return;
  }
  std::error_code ec;
  fs::remove_all(ProjectFolder(folder), ec);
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
