#include "ClientUpload.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CurlSupport.h"
#include "MsMultiPartFormData.h"
#include "NorvexHttp.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "codec/aCRC32.h"

namespace {

constexpr int kMaxRedirects = 10;
// The watchdog's interval until the first login or logout.
constexpr int kInitialWatchdogSeconds = 300;

// Decimal number after the first "sessid=" (any case), 0 when none.
int32_t SessionIdIn(const std::string& text) {
  size_t at = LowerAscii(text).find("sessid=");
  if (at == std::string::npos) return 0;
  int64_t v = 0;
  size_t i = at + 7;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= INT32_MAX) {
    v = v * 10 + (text[i++] - '0');
    any = true;
  }
  return any && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

// The whole reply as one decimal integer; false when it is none.
bool ReplyNumber(const std::string& body, int64_t& value) {
  std::string t = Trim(body);
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || t.size() > 12) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  value = std::stoll(t);
  return true;
}

}  // namespace

// A request body sent in pieces: the head of the form, the file read from
// disk, the tail. Only one piece of the file is in memory at a time; the
// bytes sent are checked against the checksum the form announced.
struct TNorvexClientUpload::StreamedBody {
  std::string head, tail, path;
  uint64_t fileSize = 0;
  uint32_t announcedCrc = 0;

  std::unique_ptr<std::ifstream> file;
  uint64_t offset = 0;  // of the whole body
  uint32_t crc = 0xFFFFFFFFu;
  bool changed = false;

  void Close() { file.reset(); }
  uint64_t Size() const { return head.size() + fileSize + tail.size(); }
  bool Rewind() {
    Close();
    offset = 0;
    crc = 0xFFFFFFFFu;
    changed = false;
    return true;
  }
  // Up to n bytes of the body at the current offset; false when the file
  // cannot be read or no longer has the bytes the form announced.
  bool Read(char* out, size_t n, size_t& got) {
    got = 0;
    while (got < n && offset < Size()) {
      if (offset < head.size()) {
        size_t k = std::min<uint64_t>(n - got, head.size() - offset);
        std::memcpy(out + got, head.data() + offset, k);
        got += k;
        offset += k;
      } else if (offset < head.size() + fileSize) {
        if (!file) {
          file = std::make_unique<std::ifstream>(U8Path(path), std::ios::binary);
          if (!*file) return false;
        }
        size_t want = std::min<uint64_t>(n - got, head.size() + fileSize - offset);
        file->read(out + got, static_cast<std::streamsize>(want));
        auto k = static_cast<size_t>(file->gcount());
        if (k == 0) {
          changed = true;  // shorter than when it was measured
          return false;
        }
        crc = Crc32Update(crc, out + got, k);
        got += k;
        offset += k;
        if (offset == head.size() + fileSize) {
          char extra;
          if (file->read(&extra, 1).gcount() == 1 || (crc ^ 0xFFFFFFFFu) != announcedCrc) {
            changed = true;
            return false;
          }
          Close();
        }
      } else {
        uint64_t at = offset - head.size() - fileSize;
        size_t k = std::min<uint64_t>(n - got, tail.size() - at);
        std::memcpy(out + got, tail.data() + at, k);
        got += k;
        offset += k;
      }
    }
    return true;
  }
};

std::string NorvexUrlEncode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(value.size() * 3);
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      r += ch;
    } else if (c == ' ') {
      r += "%20";
    } else {
      r += '%';
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

struct TNorvexClientUpload::Impl {
  TNorvexClientUpload* owner = nullptr;
  // The session's cookies live in a share (never on disk): options are
  // reset before every request, and a cookie file option given anew each
  // time would pile up inside curl.
  TCurlShare cookies = NewCookieShare();
  TCurlEasy handle;  // kept for the client's life: its connection is reused
  CurlReply reply;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  std::string proxyHost, proxyUser, proxyPassword, proxyBypass;
  int proxyPort = 0;
  int64_t connections = 0;
  bool newConnection = false;

  // Per request.
  std::chrono::milliseconds interval{0};
  int64_t readMax = 0, writeMax = 0;
  curl_off_t lastDl = -1, lastUl = -1;
  int lastPercent = -1;
  bool timedOut = false;
  // The message of a handler that threw (or of the time-out); it ends the
  // request and becomes the last text.
  std::string abortMessage;
  StreamedBody* streamed = nullptr;


  // Runs an event handler inside a transfer; a handler error ends it.
  template <class F>
  bool Guard(F&& f) {
    if (!abortMessage.empty()) return false;
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      abortMessage = e.what();
      if (abortMessage.empty()) abortMessage = "Abbruch";
      return false;
    } catch (...) {
      // Nothing may unwind through the transport's C code.
      abortMessage = "Abbruch";
      return false;
    }
  }
  void Status(const TMessage& text) {
    Guard([&] {
      if (owner->OnStatus) owner->OnStatus(text);
    });
  }
  void Percent(int p) {
    if (p == lastPercent) return;
    lastPercent = p;
    Guard([&] {
      if (owner->OnProgress) owner->OnProgress(p);
    });
  }

  static int Xfer(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto& d = *static_cast<Impl*>(self);
    if (ultotal > 0 && d.writeMax == 0) {
      d.writeMax = ultotal;
      d.Percent(0);
    }
    if (dltotal > 0 && d.readMax == 0) {
      d.readMax = dltotal;
      d.Percent(0);
    }
    if (dlnow != d.lastDl || ulnow != d.lastUl) {
      bool moved = d.lastDl >= 0 && (dlnow > d.lastDl || ulnow > d.lastUl);
      d.lastDl = dlnow;
      d.lastUl = ulnow;
      if (moved) {
        if (dlnow == 0 && ultotal > 0)
          d.Guard([&] {
            if (d.owner->OnSent) d.owner->OnSent(ulnow, ultotal);
          });
        // The reply's progress once it comes, before that the request's.
        double count = dlnow > 0 ? static_cast<double>(dlnow) : static_cast<double>(ulnow);
        double max = dlnow > 0 ? static_cast<double>(d.readMax) : static_cast<double>(d.writeMax);
        int p = max <= 0 ? 0 : static_cast<int>(std::lround(std::min(100.0, count / max * 100.0)));
        d.Percent(p);
      }
    }
    return d.abortMessage.empty() ? 0 : 1;
  }

  void Expire() {
    timedOut = true;
    Guard([&] {
      if (owner->OnTimeout) owner->OnTimeout();
    });
    if (abortMessage.empty()) abortMessage = kTimeoutText;
  }

  // Called for every new socket, before it connects.
  static int SocketCreated(void* self, curl_socket_t, curlsocktype) {
    auto& d = *static_cast<Impl*>(self);
    ++d.connections;
    d.newConnection = true;
    d.Status(Msg(TMessageId::Connecting));
    return d.abortMessage.empty() ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
  }

  static size_t ReadBody(char* buffer, size_t size, size_t count, void* self) {
    auto& d = *static_cast<Impl*>(self);
    size_t got = 0;
    if (!d.streamed->Read(buffer, size * count, got)) return CURL_READFUNC_ABORT;
    return got;
  }

  // A request sent again on a fresh connection starts the body anew.
  static int SeekBody(void* self, curl_off_t offset, int origin) {
    auto& d = *static_cast<Impl*>(self);
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    return d.streamed->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
  }

  static int Prereq(void* self, char*, char*, int, int) {
    auto& d = *static_cast<Impl*>(self);
    if (d.newConnection) {
      d.newConnection = false;
      d.Status(Msg(TMessageId::ConnectedHttp));
    }
    return d.abortMessage.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  // One exchange; no redirection is followed here.
  CURLcode Perform(const std::string& url, bool post, const std::string& body, const std::string& contentType,
                   const std::string& caFile) {
    if (!handle) {
      handle = NewCurlEasy();
    } else {
      // The cookie engine's file list would be lost to the reset, not freed;
      // the cookies themselves stay in the share.
      curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
    }
    CURL* h = handle.get();
    if (!h) return CURLE_FAILED_INIT;
    // Reset keeps the live connection for the next request.
    curl_easy_reset(h);
    reply.Clear();
    errorBuffer[0] = 0;
    CurlHttpRequest(h, url, errorBuffer, reply);
    curl_easy_setopt(h, CURLOPT_SHARE, cookies.get());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    CurlLimits(h, std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(interval).count())));
    CurlSecure(h, &caFile);
    CurlProxy(h, proxyHost, proxyPort, proxyUser, proxyPassword, proxyBypass);
    TCurlList headers{"Expect:", "Content-Type: " + contentType};
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (post && streamed) {
      streamed->Rewind();
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadBody);
      curl_easy_setopt(h, CURLOPT_READDATA, this);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, SeekBody);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(streamed->Size()));
    } else if (post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, SocketCreated);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, Prereq);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    CurlProgress(h, Xfer, this);
    lastDl = lastUl = -1;
    readMax = writeMax = 0;
    CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    // The connect limit, or no byte moved for the whole interval.
    if (rc == CURLE_OPERATION_TIMEDOUT && abortMessage.empty()) Expire();
    return rc;
  }
};

TNorvexClientUpload::TNorvexClientUpload() : d_(std::make_unique<Impl>()) { d_->owner = this; }

TNorvexClientUpload::~TNorvexClientUpload() = default;

int64_t TNorvexClientUpload::ConnectionsOpened() const { return d_->connections; }

void TNorvexClientUpload::SetProxy(const std::string& host, const std::string& port, const std::string& user,
                                   const std::string& password, const std::string& bypass) {
  d_->proxyHost = Trim(host);
  int p = 0;
  std::string t = Trim(port);
  if (!t.empty() && t.size() <= 5 && t.find_first_not_of("0123456789") == std::string::npos) p = std::stoi(t);
  d_->proxyPort = p;
  d_->proxyUser = user;
  d_->proxyPassword = password;
  d_->proxyBypass = bypass;
}

bool TNorvexClientUpload::Request(Kind kind, const std::string& url, const std::string& body,
                                  const std::string& contentType, StreamedBody* streamed) {
  Impl& d = *d_;
  d.streamed = streamed;
  lastText_.clear();
  lastReply_.clear();
  lastStatus_ = 0;
  if (kind == Kind::Login || kind == Kind::Logout) watchdogArmed_ = true;
  d.readMax = d.writeMax = 0;
  d.lastPercent = -1;
  d.timedOut = false;
  d.abortMessage.clear();
  d.interval = std::chrono::seconds(watchdogArmed_ ? std::max(1, TimeOut) : kInitialWatchdogSeconds);

  std::string current = url;
  bool post = kind != Kind::Logout;
  int redirects = 0;
  CURLcode rc = CURLE_OK;
  for (;;) {
    rc = d.Perform(current, post, post ? body : std::string(), contentType, CaFile);
    if (rc != CURLE_OK) break;
    int status = d.reply.status;
    // Only a login answers with a redirect when it succeeds; for every
    // other request only the endpoint's own reply counts.
    if (kind != Kind::Login || (status != 301 && status != 302 && status != 303)) break;
    std::string location = LocationFromHeaders(d.reply.headers);
    if (location.empty() || redirects >= kMaxRedirects) break;
    std::string target = RedirectTarget(current, location);
    // Never from TLS to clear text: the next request carries the session.
    if (LowerAscii(current).rfind("https:", 0) == 0 && LowerAscii(target).rfind("https:", 0) != 0) break;
    current = target;
    if (kind == Kind::Login && sessionId_ == 0) sessionId_ = SessionIdIn(current);
    post = false;
    ++redirects;
  }
  if (rc == CURLE_OK && !d.abortMessage.empty()) rc = CURLE_ABORTED_BY_CALLBACK;
  if (streamed && streamed->changed && d.abortMessage.empty())
    d.abortMessage = "Die Datei " + streamed->path + " wurde während des Hochladens verändert.";
  if (streamed && rc == CURLE_ABORTED_BY_CALLBACK && d.abortMessage.empty())
    d.abortMessage = "Die Datei " + streamed->path + " kann nicht gelesen werden.";
  d.streamed = nullptr;

  bool ok = false;
  if (rc != CURLE_OK) {
    long connectCode = 0;
    if (d.handle) curl_easy_getinfo(d.handle.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    std::string message = !d.abortMessage.empty() ? d.abortMessage
                          : d.reply.bodyTooLarge  ? std::string("Die Antwort des Servers ist zu groß.")
                          // Some proxies answer a refused CONNECT with 401.
                          : connectCode == 407 || connectCode == 401
                              ? Format("Proxy-Anmeldung fehlgeschlagen (%ld)", connectCode)
                              : CurlErrorText(rc, d.errorBuffer);
    if (kind == Kind::Login) {
      lastText_ = message + "(HTTP Statuscode: " + std::to_string(lastStatus_) + ")";
      sessionId_ = 0;
    } else {
      lastText_ = message;
    }
    // The stalled connection must not serve the next request.
    if (d.timedOut) d.handle.reset();
  } else {
    lastStatus_ = d.reply.status;
    lastReply_ = d.reply.body;
    if (kind == Kind::Login && sessionId_ == 0) sessionId_ = SessionIdIn(LocationFromHeaders(d.reply.headers));
    if (lastStatus_ == 407) {
      // A proxy in front of a plain http address answers itself.
      lastText_ = "Proxy-Anmeldung fehlgeschlagen (407)";
    } else if (lastStatus_ != 200) {
      lastText_ = kind == Kind::Login
                      ? d.reply.reason + "(HTTP Statuscode: " + std::to_string(lastStatus_) + ")"
                      : d.reply.reason;
    } else if (kind == Kind::Reload || kind == Kind::Delete) {
      lastText_ = d.reply.reason;
    }
    ok = lastStatus_ == 200;
  }

  if (kind != Kind::CheckCrc && kind != Kind::Logout) {
    d.abortMessage.clear();
    d.lastPercent = -1;
    d.Percent(0);
    d.Status(TextMessage(lastText_));
    if (!d.abortMessage.empty()) {
      lastText_ = d.abortMessage;
      ok = false;
    }
  }
  return ok;
}

bool TNorvexClientUpload::Login(const std::string& url, const std::string& user, const std::string& password) {
  sessionId_ = 0;
  std::string body = "ADMINLOGINUSER=" + NorvexUrlEncode(user) + "&ADMINLOGINPASSWORD=" + NorvexUrlEncode(password);
  Request(Kind::Login, url, body, "text/html");
  return sessionId_ != 0;
}

bool TNorvexClientUpload::UploadFile(const std::string& url, const std::string& filePath,
                                     const std::string& safeProgramName, const std::string& programUniqueId,
                                     const std::string& programName) {
  if (!LoggedIn()) {
    lastText_ = kNotAuthenticated;
    return false;
  }
  // The file is measured first and sent from disk piece by piece; what is
  // sent is checked against the checksum announced before it, so a file
  // that changes meanwhile fails the upload instead of storing a mixture.
  StreamedBody streamed;
  streamed.path = filePath;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(U8Path(filePath), ec)) ReadFileBytes(filePath);  // throws the reason
  streamed.fileSize = std::filesystem::file_size(U8Path(filePath), ec);
  if (ec) throw EFileError("Datei kann nicht geöffnet werden: " + filePath);
  streamed.announcedCrc = static_cast<uint32_t>(FileCrc32(filePath));
  TMsMultiPartFormDataStream body;
  body.AddFormField("sessid", std::to_string(sessionId_));
  body.AddFormField("prj0", safeProgramName);
  body.AddFormField("prjguid0", programUniqueId);
  body.AddFormField("prjorg0", programName);
  body.AddFormField("crc0", std::to_string(static_cast<int32_t>(streamed.announcedCrc)));
  body.AddStreamHead("thefile0", filePath, "application/octet-stream");
  streamed.head = body.Data();
  streamed.tail = body.Tail();
  return Request(Kind::Upload, url, std::string(), body.ContentType(), &streamed);
}

bool TNorvexClientUpload::IsFileCurrent(const std::string& url, const std::string& filePath,
                                        const std::string& safeProgramName) {
  if (!LoggedIn()) {
    lastText_ = kNotAuthenticated;
    return false;
  }
  int32_t crc = FileCrc32(filePath);
  std::string body = "sessid=" + std::to_string(sessionId_) + "&prj=" + NorvexUrlEncode(safeProgramName) +
                     "&file=" + NorvexUrlEncode(filePath) + "&crc=" + std::to_string(crc);
  if (!Request(Kind::CheckCrc, url, body, "text/html")) return false;
  // A reply that is no number is no checksum: never "current".
  int64_t serverCrc = 0;
  return ReplyNumber(lastReply_, serverCrc) && serverCrc == crc;
}

bool TNorvexClientUpload::ReloadScript(const std::string& url) {
  if (!LoggedIn()) {
    lastText_ = kNotAuthenticated;
    return false;
  }
  return Request(Kind::Reload, url, "sessid=" + std::to_string(sessionId_), "text/html");
}

bool TNorvexClientUpload::DeleteProject(const std::string& url, const std::string& programName) {
  if (!LoggedIn()) {
    lastText_ = kNotAuthenticated;
    return false;
  }
  return Request(Kind::Delete, url, "sessid=" + std::to_string(sessionId_) + "&project=" + NorvexUrlEncode(programName),
                 "text/html");
}

void TNorvexClientUpload::Logout(const std::string& url) {
  Request(Kind::Logout, url, std::string(), "text/html");
  sessionId_ = 0;
}
