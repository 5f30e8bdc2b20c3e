/*
 * Serves the administration endpoints and the trusted-state query on a cpp-httplib server. Admit
 * runs before routing and refuses bodies by their announced size or framing before any is read.
 * Login checks a password through the login gate and opens a random numeric session with its own
 * staging folder. Later requests name the session by "sessid". Upload parses its multipart body as
 * it streams in, writing the file to disk once a sessid field has proved a session, and stages it;
 * Reload publishes what that session staged. Sessions and the store share mutex_.
 */
#include "UpdateServer.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "GuardedServer.h"
#include "MultipartStream.h"

namespace fs = std::filesystem;

namespace {

// Returns -1 for anything but a hex digit, so callers can test validity and value in one call.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a+b%21" becomes "a b!"; a '%' not followed by two hex digits is kept literally.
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
  // Query values go in first with emplace; body pairs use operator[], so a body value replaces a
  // query value of the same key.
  for (const auto& [k, v] : req.params) form.emplace(k, v);
  // Multipart bodies are left to Upload's own parser.
  if (req.is_multipart_form_data()) return form;
  std::stringstream body(req.body);
  std::string pair;
  while (std::getline(body, pair, '&')) {
    size_t eq = pair.find('=');
    std::string key = UrlDecode(pair.substr(0, eq));
    // A pair without '=' gives its whole text as key with an empty value.
    std::string value = eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
    form[key] = value;
  }
  return form;
}

std::string Get(const std::map<std::string, std::string>& form, const std::string& key) {
  auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}

// Leading spaces of each ';' item are skipped and the name must start the item; "a=1; s=7" with
// name "s" yields "7".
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

// ASCII only; vendor ids are compared against the upper-cased set from the configuration.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// File name part of a client path; both separators count.
std::string BaseName(const std::string& path) {
  // "C:\dir\a.exe" and "dir/a.exe" both give "a.exe"; a name without separators is returned
  // unchanged.
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// CRC-32 of a stored file, read in pieces: stored files can be large.
bool FileCrc32(const fs::path& p, int32_t& result) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(1 << 16);
  // The loop ends once a short read sets the fail bit, and gcount still counts that last partial
  // block.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
  }
  // bad() separates a read error from the normal end of file.
  if (in.bad()) return false;
  // Reinterpreted as signed to match the decimal text clients send; 0xFFFFFFFF becomes -1.
  result = static_cast<int32_t>(static_cast<uint32_t>(crc));
  return true;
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

// A Content-Length value: digits only.
bool ParseLength(const std::string& text, uint64_t& length) {
  // At most 19 digits stays below 2^64, so stoull cannot overflow; signs, spaces and empty text
  // are refused.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  length = std::stoull(text);
  return true;
}

TLoginGate::Settings GateSettings(const ServerConfig& c) {
  TLoginGate::Settings s;
  s.failures = c.loginFailures;
  s.window = std::chrono::seconds(c.loginWindow);
  // hardware_concurrency may return 0, so at least one concurrent check is allowed.
  s.checks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return s;
}

}  // namespace

// Members initialise in declaration order; config_ precedes store_ and logins_, so both read the
// moved-in configuration.
UpdateServer::UpdateServer(ServerConfig config, std::string basePath, bool quiet)
    : config_(std::move(config)),
      base_(std::move(basePath)),
      quiet_(quiet),
      store_(config_.storage),
      logins_(GateSettings(config_)) {
  // Recovery runs before any handler can reach the store.
  store_.Recover();
}

// Returns 0 on failure, which Login turns into a 500.
int32_t UpdateServer::NewSession(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  DropIdleSessions(Clock::now());
  std::string staging = RandomHex();
  if (staging.empty()) return 0;
  for (;;) {
    uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) return 0;
    // Masking to 31 bits keeps the id positive so CheckSession accepts it; zero and ids already
    // taken are redrawn.
    auto id = static_cast<int32_t>(v & 0x7fffffffu);
    if (id != 0 && !sessions_.count(id)) {
      sessions_[id] = Session{user, staging, Clock::now(), 0};
      return id;
    }
  }
}

void UpdateServer::DropIdleSessions(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // The successor is taken first because EndSession erases it.
    auto next = std::next(it);
    // Sessions with uploads under way are never dropped, however long they have been idle.
    if (it->second.uploads == 0 && now - it->second.lastUse > std::chrono::seconds(config_.sessionTimeout))
      EndSession(it);
    it = next;
  }
}

void UpdateServer::EndSession(std::map<int32_t, Session>::iterator it) {
  // Discard reads the staging name before the erase frees the entry.
  store_.Discard(it->second.staging);
  sessions_.erase(it);
}

int32_t UpdateServer::CheckSession(const std::string& sessid) {
  int32_t id = 0;
  try {
    size_t used = 0;
    long long v = std::stoll(sessid, &used);
    // The whole text must be a number in 1..INT32_MAX; "12abc", "0" and "-5" give 0. Parsing
    // happens before the lock is taken.
    if (used != sessid.size() || v <= 0 || v > INT32_MAX) return 0;
    id = static_cast<int32_t>(v);
  } catch (...) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto now = Clock::now();
  // Idle sessions are dropped before the lookup, so an expired session is not revived by this
  // request.
  DropIdleSessions(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return 0;
  it->second.lastUse = now;
  return id;
}

httplib::Server::HandlerResponse UpdateServer::Admit(const httplib::Request& req, httplib::Response& res) {
  const bool upload = req.method == "POST" && req.path == base_ + "/upload";
  const bool chunked = req.has_header("Transfer-Encoding");
  const bool hasLength = req.has_header("Content-Length");
  uint64_t length = 0;
  int status = 0;
  const char* text = "";
  // Checks run in order: a repeated or malformed Content-Length gives 400, a POST without any
  // length gives 411, and an oversized body gives 413.
  if (req.get_header_value_count("Content-Length") > 1 ||
      (hasLength && !ParseLength(req.get_header_value("Content-Length"), length))) {
    status = 400, text = "Ungültige Anfrage.";
  } else if (req.method == "POST" && !chunked && !hasLength) {
    // The library would read such a body up to the end of the connection.
    status = 411, text = "Länge fehlt.";
  } else if (upload ? !chunked && length > config_.maxUpload : chunked || length > kMaxFormBody) {
    status = 413, text = "Anfrage zu groß.";
  }
  if (status != 0) {
    // The announced body is never read, so the connection cannot carry another request.
    connection::CloseAfterReply();
    Reply(res, status, Page(text));
    return httplib::Server::HandlerResponse::Handled;
  }
  // The library does not read the body of such a request.
  if (req.method != "POST" && (chunked || length > 0)) connection::CloseAfterReply();
  // The upload body is parsed as it arrives (TMultipartStream): the
  // library's own parser would refuse the client's layout. Marking the
  // request as plain data before its body is read keeps the library away
  // from it.
  if (upload && req.is_multipart_form_data()) {
    // The request object is the server's own mutable one; only the view
    // handed to this hook is const.
    auto& mutableReq = const_cast<httplib::Request&>(req);
    // The original Content-Type is kept under kOriginalContentType, because Upload takes its
    // multipart boundary from it.
    std::string original = req.get_header_value("Content-Type");
    mutableReq.headers.erase("Content-Type");
    mutableReq.set_header("Content-Type", "application/octet-stream");
    mutableReq.set_header(kOriginalContentType, original);
  }
  // Unhandled lets routing go on to the registered handlers.
  return httplib::Server::HandlerResponse::Unhandled;
}

void UpdateServer::Install(httplib::Server& svr) {
  // Turns a member function pointer into a handler lambda that calls it on this.
  auto bind = [this](void (UpdateServer::*fn)(const httplib::Request&, httplib::Response&)) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) { (this->*fn)(req, res); };
  };
  svr.Post(base_ + "/AdminLogin", bind(&UpdateServer::Login));
  svr.Get(base_ + "/AdminMenu", bind(&UpdateServer::Menu));
  // The ContentReader form leaves the body unread until Upload pulls it.
  svr.Post(base_ + "/upload", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) { Upload(req, res, reader); });
  svr.Post(base_ + "/CheckFileCRC", bind(&UpdateServer::CheckFileCrc));
  svr.Post(base_ + "/AdminOptionsReloadScript", bind(&UpdateServer::Reload));
  svr.Post(base_ + "/AdminProjectsDelete", bind(&UpdateServer::DeleteProject));
  svr.Get(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  svr.Post(base_ + "/AdminLogout", bind(&UpdateServer::Logout));
  // The trusted-state path is outside base_ and answers both GET and POST, since Form merges query
  // and body.
  svr.Get("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  svr.Post("/cgi-bin/NorvexSvr.dll/TrustState", bind(&UpdateServer::TrustState));
  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return Admit(req, res); });
  // Logs the exception text to stderr only; the client gets a generic 500 page.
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
  // Begin decides whether this address may try a password now.
  switch (logins_.Begin(address)) {
    case TLoginGate::Verdict::LockedOut:
      Reply(res, 429, Page("Zu viele fehlgeschlagene Anmeldungen, bitte später erneut versuchen."));
      return;
    case TLoginGate::Verdict::Busy:
      Reply(res, 429, Page("Zu viele Anmeldungen auf einmal, bitte später erneut versuchen."));
      return;
    case TLoginGate::Verdict::Go:
      break;
  }
  bool ok = false;
  struct Done {
    TLoginGate& gate;
    const std::string& address;
    bool& ok;
    ~Done() { gate.End(address, ok); }
  } done{logins_, address, ok};
  auto it = config_.admins.find(user);
  // An unknown user costs the same work as a wrong password.
  std::call_once(dummyOnce_, [this] { dummyHash_ = HashPassword("-", config_.hashIterations); });
  // VerifyPassword runs first so the full work is done either way; the second test keeps a match
  // against the dummy hash, whose password is "-", from logging in.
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
  // The session id travels in the query of the redirect and in an HttpOnly cookie.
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
  // With an error code the iterator ends at once on an unreadable storage folder, giving an empty
  // list instead of an exception.
  for (const auto& e : fs::directory_iterator(config_.storage, ec))
    if (e.is_directory() && IsSafeComponent(e.path().filename().string()))
      list += "<li>" + HtmlText(e.path().filename().string()) + "</li>";
  Reply(res, 200, Page("<h1>Administration</h1><ul>" + list + "</ul>"));
}

void UpdateServer::Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
  // The session is known from the first field, so a stranger's body is
  // refused before it is read; the file goes to disk as it arrives. What
  // comes before a valid session field is held only up to a small budget.
  constexpr size_t kMaxField = 64 * 1024, kStrangerFields = 16 * 1024, kAllFields = 1024 * 1024;
  // The boundary comes from the header Admit saved, as the visible Content-Type was replaced.
  TMultipartStream parser(TMultipartStream::BoundaryOf(req.get_header_value(kOriginalContentType)));
  std::map<std::string, std::string> fields;
  size_t fieldBytes = 0;
  std::string part;
  bool partIsFile = false, haveFile = false;
  int32_t session = 0;
  std::string fileName;
  fs::path temp;
  std::ofstream out;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t received = 0;
  int status = 0;
  std::string message;
  // Records the first refusal; returning false stops the parser and the read.
  auto refuse = [&](int code, const char* text) {
    status = code;
    message = text;
    return false;
  };
  // An upload under way keeps its session from expiring.
  struct Lease {
    UpdateServer& server;
    int32_t id = 0;
    // Counts the upload on the session under mutex_, so DropIdleSessions skips it; an unknown
    // session leaves the lease empty.
    void Take(int32_t session) {
      std::lock_guard<std::mutex> lock(server.mutex_);
      auto it = server.sessions_.find(session);
      if (it == server.sessions_.end()) return;
      ++it->second.uploads;
      id = session;
    }
    // The session's staging folder when it still exists; ends the lease.
    bool Return(std::string& staging) {
      // The caller holds mutex_. It returns false when the session ended meanwhile, and otherwise
      // refreshes its idle time.
      auto it = server.sessions_.find(id);
      id = 0;
      if (it == server.sessions_.end()) return false;
      --it->second.uploads;
      it->second.lastUse = Clock::now();
      staging = it->second.staging;
      return true;
    }
    // An upload that leaves without returning its lease still releases the session here.
    ~Lease() {
      if (id == 0) return;
      std::lock_guard<std::mutex> lock(server.mutex_);
      std::string ignored;
      Return(ignored);
    }
  } lease{*this};
  parser.OnPartBegin = [&](const TMultipartStream::PartHead& head) {
    part = head.name;
    // Only the first file part named "thefile0" is written; later file parts are parsed and
    // discarded.
    partIsFile = head.isFile && head.name == "thefile0" && !haveFile;
    if (!head.isFile) {
      // A repeated field name restarts its value and does not raise the count of at most 64
      // fields.
      if (fields.size() >= 64) return refuse(400, "Ungültige Anfrage.");
      fields[part].clear();
      return true;
    }
    // A file part before a valid sessid field is refused, so no stranger's data reaches the disk.
    if (!session) return refuse(403, "Nicht angemeldet.");
    if (!partIsFile) return true;  // other files are not kept
    temp = store_.NewIncoming();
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
    // Data of a discarded file part has no entry and is skipped.
    if (it == fields.end()) return true;
    fieldBytes += data.size();
    // Until a session is known, all field data together may not exceed 16 KiB.
    if (!session && fieldBytes > kStrangerFields) return refuse(403, "Nicht angemeldet.");
    // Each field is limited to 64 KiB and all fields together to 1 MiB.
    if (it->second.size() + data.size() > kMaxField || fieldBytes > kAllFields)
      return refuse(400, "Ungültige Anfrage.");
    it->second.append(data);
    return true;
  };
  parser.OnPartEnd = [&] {
    if (partIsFile) {
      out.close();
      if (!out) return refuse(500, "Die Datei kann nicht gespeichert werden.");
      partIsFile = false;
    } else if (part == "sessid" && !session) {
      // Only the first complete sessid field is checked; later ones are kept as plain fields.
      session = CheckSession(fields[part]);
      if (!session) return refuse(403, "Nicht angemeldet.");
      lease.Take(session);
      connection::TrustRequest();
    }
    return true;
  };
  // False when a callback refused or the stream broke off.
  bool read = reader([&](const char* data, size_t length) {
    received += length;
    // A chunked body announces no length the admission could check.
    if (received > config_.maxUpload) return refuse(413, "Anfrage zu groß.");
    return parser.Feed(std::string_view(data, length));
  });
  auto field = [&](const std::string& name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  // Success needs a complete read, a finished multipart body and no refusal.
  if (read && parser.Finished() && status == 0) {
    std::string project = field("prj0");
    std::string name = BaseName(fileName);
    if (!session)
      refuse(403, "Nicht angemeldet.");
    else if (!haveFile)
      refuse(400, "Keine Datei.");
    else if (!IsSafeComponent(project) || !IsSafeComponent(name))
      refuse(400, "Ungültiger Name.");
    else if (field("crc0") != std::to_string(static_cast<int32_t>(static_cast<uint32_t>(crc))))
      refuse(400, "Prüfsumme falsch.");
    else {
      // mutex_ is held for Lease::Return and Stage, as both touch sessions_ or the store.
      std::lock_guard<std::mutex> lock(mutex_);
      std::string staging;
      if (!lease.Return(staging))
        refuse(403, "Nicht angemeldet.");  // logged out meanwhile
      else if (!store_.Stage(staging, project, temp, name, field("prjorg0"), field("prjguid0")))
        refuse(500, "Die Datei kann nicht gespeichert werden.");
      else
        temp.clear();
    }
  } else if (status == 0) {
    refuse(400, "Ungültige Anfrage.");
  }
  // On any failure the partial incoming file is closed and deleted.
  if (!temp.empty()) {
    out.close();
    std::error_code ec;
    fs::remove(temp, ec);
  }
  if (status != 0) {
    // The rest of a refused body is not read: the connection ends here.
    if (!parser.Finished()) connection::CloseAfterReply();
    // The client is told the connection closes after a refused upload.
    res.set_header("Connection", "close");
    Reply(res, status, Page(message));
    return;
  }
  Reply(res, 200, Page("OK"));
}

void UpdateServer::CheckFileCrc(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  int32_t id = CheckSession(Get(form, "sessid"));
  if (!id) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::string project = Get(form, "prj"), name = BaseName(Get(form, "file"));
  if (!IsSafeComponent(project) || !IsSafeComponent(name)) {
    Reply(res, 400, Page("Ungültiger Name."));
    return;
  }
  // The session's own staged copy counts: its reload publishes it.
  int32_t crc = 0;
  {
    // The CRC is computed under mutex_, so a concurrent stage or publish cannot change the file
    // while it is read.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    // CurrentFile is asked with the session's staging folder; a missing file and an ended session
    // both answer 404.
    if (it == sessions_.end() || !FileCrc32(store_.CurrentFile(it->second.staging, project, name), crc)) {
      Reply(res, 404, Page("Datei nicht vorhanden."));
      return;
    }
  }
  res.status = 200;
  // Plain text, in the same signed form the client uses for crc0.
  res.set_content(std::to_string(crc), "text/plain");
}

void UpdateServer::Reload(const httplib::Request& req, httplib::Response& res) {
  int32_t id = CheckSession(Get(Form(req), "sessid"));
  if (!id) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(id);
  // The session is looked up again under the lock, as it may have ended after CheckSession.
  if (it == sessions_.end() || !store_.Publish(it->second.staging)) {
    Reply(res, 500, Page("Die hochgeladenen Dateien können nicht veröffentlicht werden."));
    return;
  }
  // The reply counts all published projects, not just this session's.
  Reply(res, 200, Page(std::to_string(store_.PublishedProjects()) + " Projekte geladen."));
}

void UpdateServer::DeleteProject(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  if (!CheckSession(Get(form, "sessid"))) {
    Reply(res, 403, Page("Nicht angemeldet."));
    return;
  }
  // The folder is the safe name the uploads used; a program name stored
  // with an upload finds it as well.
  std::lock_guard<std::mutex> lock(mutex_);
  // Lookup and deletion share one lock, so the folder found is the one deleted.
  std::string folder = store_.FindProject(Get(form, "project"));
  if (folder.empty()) {
    Reply(res, 404, Page("Projekt nicht gefunden."));
    return;
  }
  if (!store_.DeleteProject(folder)) {
    Reply(res, 500, Page("Das Projekt kann nicht gelöscht werden."));
    return;
  }
  Reply(res, 200, Page("Projekt gelöscht."));
}

void UpdateServer::Logout(const httplib::Request& req, httplib::Response& res) {
  std::string sessid = Get(Form(req), "sessid");
  // A Logout without a sessid parameter falls back to the session cookie set at login.
  if (sessid.empty()) sessid = CookieValue(req.get_header_value("Cookie"), "NorvexSession");
  int32_t id = CheckSession(sessid);
  if (id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The session may have ended between CheckSession and this lock, hence the second lookup.
    auto it = sessions_.find(id);
    if (it != sessions_.end()) EndSession(it);
  }
  // Answers 200 whether or not a session was ended.
  Reply(res, 200, Page("Abgemeldet."));
}

void UpdateServer::TrustState(const httplib::Request& req, httplib::Response& res) {
  auto form = Form(req);
  // Needs no session; a missing vendorid yields an empty text and thus "0".
  bool trusted = config_.trustedVendors.count(Upper(Get(form, "vendorid"))) > 0;
  Reply(res, 200, Page(std::string("<truststate=\"") + (trusted ? "1" : "0") + "\">"));
}
