/*
 * Drives FTP, FTPS and SFTP through one libcurl easy handle, which a multi handle keeps connected
 * from one command to the next. Each public operation first needs a successful Connect
 * (RequireConnection throws otherwise). It resolves its path against the working directory cwd_,
 * builds a URL with UrlForDir, fills a Request and calls Perform. Perform resets the handle,
 * applies the connection options and callbacks, and polls the multi handle until the transfer
 * ends. HandleDebug reads the server's reply lines from curl's debug stream into lastCode_ and
 * lastReply_, and during Connect into loginReply_. Quote, ListNames, ListSizes and ChangeDir
 * inspect these after Perform returns.
 */
#include "FtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "CurlSupport.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"

namespace {

// Removes every trailing CR and LF, so "a\r\n" becomes "a".
std::string StripLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// The lines of a listing, without their line ends.
std::vector<std::string> ListingLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    // A last line without LF is kept, and text ending in LF yields no empty trailing line, since i
    // then reaches the size: "a\nb" and "a\nb\n" both give "a", "b".
    if (j == std::string::npos) j = text.size();
    lines.push_back(StripLineEnd(text.substr(i, j - i)));
    i = j + 1;
  }
  return lines;
}

// A command argument must stay one command: CR, LF or NUL would let a
// name smuggle further commands onto the control connection.
void CheckArgument(const std::string& text) {
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0') throw EFtpError("Ungültiger Name: " + StripLineEnd(text));
}

// Percent-encodes one path segment, so a "/" or a blank inside a name cannot change the URL's
// path. A null result from curl throws.
std::string Escape(CURL* curl, const std::string& segment) {
  char* e = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
  if (!e) throw EFtpError("Nicht genug Speicher");
  std::string r(e);
  curl_free(e);
  return r;
}

// Collapses "a//b", "." and ".." in an absolute FTP path.
std::string NormalisePath(const std::string& path) {
  // Walks every segment between slashes, including the empty one after a trailing slash. For
  // example "/a/./b/../c/" keeps a, b, drops b again, keeps c and gives "/a/c". A ".." at the root
  // is dropped, so "/.." gives "/", and a relative "a/b" comes back as "/a/b".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string r;
  for (const auto& p : parts) r += "/" + p;
  return r.empty() ? "/" : r;
}

// Deleter for the FILE owners below, so a file is closed on every return and every throw.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// "SHA256:<base64 without padding>", as ssh prints a host key.
std::string SshFingerprint(const unsigned char* key, size_t size) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(key, size, md, &len, EVP_sha256(), nullptr) != 1) return std::string();
  // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a NUL. A 32-byte
  // SHA-256 digest gives 44 characters ending in one "=", which the loop below strips to 43. A
  // failed digest gives an empty string.
  std::string text(4 * ((len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), md, static_cast<int>(len));
  text.resize(static_cast<size_t>(n));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

// The key type a public key blob names first ("ssh-ed25519", ...); empty
// for a blob that does not start with one.
std::string KeyTypeOf(const std::string& blob) {
  if (blob.size() < 4) return std::string();
  // The blob starts with a 4-byte big-endian length, followed by that many bytes of type name: 00
  // 00 00 0B followed by 11 name bytes yields an 11-character type.
  const size_t len = (size_t{static_cast<unsigned char>(blob[0])} << 24) |
                     (size_t{static_cast<unsigned char>(blob[1])} << 16) |
                     (size_t{static_cast<unsigned char>(blob[2])} << 8) | size_t{static_cast<unsigned char>(blob[3])};
  // A length of 0 or above 64, a blob too short for the length, or a character other than letters,
  // digits, "-", "." and "@" gives an empty type.
  if (len == 0 || len > 64 || blob.size() < 4 + len) return std::string();
  const std::string type = blob.substr(4, len);
  for (char c : type)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '@')) return std::string();
  return type;
}

// Padded base64 of the raw key blob, as the key field of a known-hosts line. It is sized as in
// SshFingerprint, and resize drops the terminator, since n excludes it.
std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string SchemeOf(TFtpProtocol protocol) {
  switch (protocol) {
    case TFtpProtocol::ImplicitTls:
      return "ftps://";
    case TFtpProtocol::Sftp:
      return "sftp://";
    case TFtpProtocol::Ftp:
    case TFtpProtocol::ExplicitTls:
      break;
  }
  return "ftp://";
}

}  // namespace

// Port 22, or a port of 0 or less, is written as the bare host, and any other port as
// "[host]:port": host h on port 2222 gives "[h]:2222".
std::string KnownHostsName(const std::string& host, int port) {
  if (port <= 0 || port == 22) return host;
  return "[" + host + "]:" + std::to_string(port);
}

// Returns an empty string on success. Otherwise it returns a message: a fixed text for a blob
// without a readable key type, or strerror of the failed open, write or flush.
std::string AddKnownHost(const std::string& file, const std::string& host, int port, const std::string& keyBlob) {
  const std::string type = KeyTypeOf(keyBlob);
  if (type.empty()) return "unbekannter Schlüsseltyp";
  const std::filesystem::path path = U8Path(file);
  std::error_code ec;
  // A folder made here (~/.ssh) is the user's alone, as OpenSSH keeps it.
  if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ec) &&
      std::filesystem::create_directories(path.parent_path(), ec))
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  // Appended as OpenSSH appends: the lines already there stay as they are.
  std::unique_ptr<FILE, FileCloser> out(std::fopen(path.c_str(), "a+b"));
  if (!out) return std::strerror(errno);
  std::string line = KnownHostsName(host, port) + " " + type + " " + Base64(keyBlob) + "\n";
  // Mode a+ allows reading, so the last byte is checked. A file not ending in a newline first gets
  // a line break, so the new entry starts its own line. On an empty file the seek to -1 fails and
  // no leading newline is added.
  if (std::fseek(out.get(), -1, SEEK_END) == 0 && std::fgetc(out.get()) != '\n') line.insert(0, "\n");
  std::fseek(out.get(), 0, SEEK_END);  // between reading and writing
  // The flush is checked as well, so a write error that only shows when the buffer is flushed is
  // still reported here.
  if (std::fwrite(line.data(), 1, line.size(), out.get()) != line.size() || std::fflush(out.get()) != 0)
    return std::strerror(errno);
  return std::string();
}

// Connect uses this when the login's port lies outside 1..65535.
int DefaultPort(TFtpProtocol protocol) {
  switch (protocol) {
    case TFtpProtocol::ImplicitTls:
      return 990;
    case TFtpProtocol::Sftp:
      return 22;
    case TFtpProtocol::Ftp:
    case TFtpProtocol::ExplicitTls:
      break;
  }
  return 21;
}

struct TFtpClient::Handles {
  // Declared in this order so that the multi handle (which holds the live
  // connection and sends QUIT) goes first.
  TCurlEasy easy;
  TCurlMulti multi;
  TTlsCheck tls;  // read by curl during every handshake
};

// Everything one Perform needs and reports back: the URL and command options going in, and the
// result, curl's message and the tooLarge and refused flags coming out. The callbacks receive a
// pointer to it as userdata, so it must live until Perform returns.
struct TFtpClient::Request {
  TFtpClient* self = nullptr;
  std::string url;
  bool noBody = false;
  bool listOnly = false;
  const char* command = nullptr;  // instead of LIST for a directory
  TCurlList quote;
  // download
  std::string* sink = nullptr;
  // Byte limit for sink or pieces. A chunk that would pass it sets tooLarge and stops the
  // transfer.
  size_t maxSize = 0;
  bool tooLarge = false;
  // download in pieces, instead of sink
  const std::function<bool(const char*, size_t)>* pieces = nullptr;
  // Bytes already handed to pieces, counted against maxSize.
  int64_t received = 0;
  bool refused = false;  // the receiver ended the transfer
  // upload
  FILE* source = nullptr;
  // Given to curl as the upload size, and compared in Store with the bytes actually sent.
  int64_t sourceSize = 0;
  bool progress = false;
  TFtpWorkMode mode = TFtpWorkMode::Read;
  // Starts at -1, so the first progress callback reports even at 0 bytes.
  int64_t lastReported = -1;
  CURLcode result = CURLE_OK;
  // Filled by curl through CURLOPT_ERRORBUFFER. A NUL first byte means curl wrote no message, and
  // ErrorOf then uses curl_easy_strerror.
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

TFtpClient::TFtpClient() { EnsureCurlGlobal(); }

TFtpClient::~TFtpClient() { Disconnect(); }

// Called for each chunk of protocol traffic curl logs. Outgoing lines go to OnStatus with the
// password and the proxy credentials masked. Incoming data may end in the middle of a line, so it
// is buffered and split at LF.
void TFtpClient::HandleDebug(int type, const char* data, size_t size) {
  if (type == CURLINFO_HEADER_OUT) {
    std::string line = StripLineEnd(std::string(data, size));
    if (line.rfind("PASS ", 0) == 0 || line.rfind("pass ", 0) == 0) line = "PASS (hidden)";
    // The proxy's login travels in a CONNECT header.
    if (size_t at = LowerAscii(line).find("proxy-authorization:"); at != std::string::npos)
      line = line.substr(0, at) + "Proxy-Authorization: (hidden)";
    // When the line just sent equals the pending quoted command, the next final reply line is
    // taken as that command's answer, which Quote reads from quoteCode_ and quoteReply_.
    if (!quoteSent_.empty() && line == quoteSent_) awaitQuoteReply_ = true;
    if (OnStatus) OnStatus(TextMessage(line));
    return;
  }
  if (type != CURLINFO_HEADER_IN) return;
  // pending_ carries a partial line from one call to the next.
  pending_.append(data, size);
  size_t nl;
  while ((nl = pending_.find('\n')) != std::string::npos) {
    std::string line = StripLineEnd(pending_.substr(0, nl));
    pending_.erase(0, nl + 1);
    // During Connect every line is kept, continuation lines included, as the login's messages.
    if (inLogin_) loginReply_.push_back(line);
    // The final line of a reply is "ddd text"; "ddd-text" continues it.
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
        (line.size() == 3 || line[3] == ' ')) {
      // For "550 No such file", lastCode_ becomes 550. A line such as "220-Welcome" only continues
      // a reply and changes nothing.
      lastCode_ = std::stoi(line.substr(0, 3));
      lastReply_ = line;
      if (awaitQuoteReply_) {
        awaitQuoteReply_ = false;
        quoteSent_.clear();
        quoteCode_ = lastCode_;
        quoteReply_ = line;
      }
    }
  }
}

// Runs one request to completion on the shared handle and leaves curl's outcome in r.result; it
// does not throw. Options from the previous request never carry over, because of the reset.
void TFtpClient::Perform(Request& r) {
  CURL* curl = handles_->easy.get();
  // Options are set anew for every command; the reset keeps the live
  // connection of the handle, so commands share one control connection.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
  ApplyConnection(curl, r);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, r.errorBuffer);
  // One CWD with the whole path per request. Because UrlForDir puts "%2F" first, that path is
  // absolute.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  // Active mode: "-" lets curl choose the local address of the control connection for the data
  // connection.
  if (!login_.Passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  // A TimeoutSeconds of zero or less falls back to 30 seconds.
  CurlLimits(curl, TimeoutSeconds > 0 ? TimeoutSeconds : 30);
  // curl calls the debug function only in verbose mode, and HandleDebug takes all reply codes from
  // that output.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION,
                   +[](CURL*, curl_infotype type, char* data, size_t size, void* self) -> int {
                     static_cast<TFtpClient*>(self)->HandleDebug(type, data, size);
                     return 0;
                   });
  if (r.noBody) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (r.listOnly) curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
  if (r.command) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.command);
  if (r.quote.get()) curl_easy_setopt(curl, CURLOPT_QUOTE, r.quote.get());
  if (r.sink) {
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* ud) -> size_t {
      auto* req = static_cast<Request*>(ud);
      // Refuses the whole chunk that would pass maxSize. Returning a count other than the one
      // given makes curl end the transfer with a write error, and tooLarge records why.
      if (req->sink->size() + s * n > req->maxSize) {
        req->tooLarge = true;
        return 0;
      }
      req->sink->append(p, s * n);
      return s * n;
    });
  }
  if (r.pieces) {
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* ud) -> size_t {
      auto* req = static_cast<Request*>(ud);
      const int64_t count = static_cast<int64_t>(s * n);
      // The check comes before the receiver sees any byte of the chunk, so received never exceeds
      // maxSize.
      if (req->received + count > static_cast<int64_t>(req->maxSize)) {
        req->tooLarge = true;
        return 0;
      }
      req->received += count;
      // A receiver returning false ends the transfer in the same way, marked as refused instead.
      if (!(*req->pieces)(p, s * n)) {
        req->refused = true;
        return 0;
      }
      return s * n;
    });
  }
  if (r.source) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, r.source);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, +[](char* p, size_t s, size_t n, void* ud) -> size_t {
      FILE* f = static_cast<FILE*>(ud);
      size_t got = std::fread(p, 1, s * n, f);
      // A read error aborts the upload. Zero bytes without an error is the end of the file.
      if (got == 0 && std::ferror(f)) return CURL_READFUNC_ABORT;
      return got;
    });
    // The size tells curl how much to expect; Store later compares it with what was really sent.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.sourceSize));
  }
  // Without reporting or a stop function, no progress callback is installed and curl never calls
  // one.
  if (r.progress || StopRequested) {
    CurlProgress(
        curl,
        +[](void* ud, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) -> int {
          auto* req = static_cast<Request*>(ud);
          auto* self = req->self;
          // Uploads report bytes sent and downloads bytes received. OnWork is called only when the
          // count changed since the last report.
          int64_t now = req->mode == TFtpWorkMode::Write ? ulnow : dlnow;
          if (req->progress && now != req->lastReported && self->OnWork) {
            req->lastReported = now;
            self->OnWork(req->mode, now);
          }
          // A stop request is checked on every callback, also when progress is not being reported.
          return self->StopRequested && self->StopRequested() ? 1 : 0;
        },
        &r);
  }
  // Driven through a multi handle with a short wait: libcurl's own loop can
  // sleep a whole second while a passive data connection is set up, which
  // would cost most of the time of every small file.
  CURLM* multi = handles_->multi.get();
  r.result = CURLE_OK;
  // A handle that cannot be added, like a failing curl_multi_perform below, is reported as
  // CURLE_FAILED_INIT.
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    r.result = CURLE_FAILED_INIT;
    return;
  }
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      r.result = CURLE_FAILED_INIT;
      break;
    }
    // Waits at most 2 ms for activity on the sockets, so the loop reacts quickly without spinning.
    if (running) curl_multi_poll(multi, nullptr, 0, 2, nullptr);
  }
  int left = 0;
  // The DONE message for this easy handle carries the transfer's own result. Without one, r.result
  // keeps the value set above.
  while (CURLMsg* msg = curl_multi_info_read(multi, &left))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) r.result = msg->data.result;
  // Removed after each transfer, so the next Perform can add the reset handle again.
  curl_multi_remove_handle(multi, curl);
}

// Sets the options that depend only on login_: allowed protocols, credentials, TLS, SSH
// authentication, the host-key check and the proxy. Perform calls it after curl_easy_reset, so
// every request carries them again.
void TFtpClient::ApplyConnection(CURL* curl, Request& r) {
  // curl refuses any URL whose scheme is not in this list.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, sftp_ ? "sftp" : "ftp,ftps");
  curl_easy_setopt(curl, CURLOPT_USERNAME, login_.Username.c_str());
  // With an SFTP key file no password is set; the key's passphrase goes separately, as KEYPASSWD.
  if (!sftp_ || login_.KeyFile.empty()) curl_easy_setopt(curl, CURLOPT_PASSWORD, login_.Password.c_str());
  if (login_.Protocol == TFtpProtocol::ExplicitTls || login_.Protocol == TFtpProtocol::ImplicitTls) {
    // Login and every data connection protected (PROT P); nothing falls
    // back to clear text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Servers that demand the control connection's TLS session on every
    // data connection (vsftpd's default) refuse curl's data connections
    // under TLS 1.3, whose session tickets come after the handshake.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    // The TTlsCheck lives in handles_, so it outlives every transfer, as CurlVerifyTls requires.
    CurlVerifyTls(curl, &handles_->tls);
  }
  if (sftp_) {
    if (!login_.KeyFile.empty()) {
      curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
      curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, login_.KeyFile.c_str());
      curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");  // derived from the private key
      if (!login_.KeyPassphrase.empty()) curl_easy_setopt(curl, CURLOPT_KEYPASSWD, login_.KeyPassphrase.c_str());
    } else {
      // Without a key file, the password is offered through both password and keyboard-interactive
      // authentication.
      curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    }
    // The host key is always checked: against the known hosts (an empty
    // file name reads none) and the pin, or by the user.
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                     login_.KnownHostsFile.empty() ? "/dev/null" : login_.KnownHostsFile.c_str());
    // The client itself is the callback's userdata, so the lambda below can reach login_ and the
    // user prompt.
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
    curl_easy_setopt(
        curl, CURLOPT_SSH_KEYFUNCTION,
        +[](CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* self) -> int {
          // Every host-key decision goes through CheckHostKey. Its return value tells curl to
          // accept or reject the key.
          return static_cast<TFtpClient*>(self)->CheckHostKey(found, match);
        });
  }
  const TFtpProxy& p = login_.Proxy;
  curl_easy_setopt(curl, CURLOPT_PROXY, p.Host.c_str());  // "" = none, environment ignored
  if (!p.Host.empty()) {
    // A port of 0 or less means 8080, the same default Connect shows in its status message.
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(p.Port > 0 ? p.Port : 8080));
    // FTP, its data connections and SSH pass an HTTP proxy by CONNECT.
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!p.Username.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, p.Username.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, p.Password.c_str());
    }
    // Hosts listed here are reached directly, without the proxy.
    if (!p.Bypass.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, p.Bypass.c_str());
  }
  (void)r;
}

// A mismatch with the known hosts always rejects. A match, the pinned fingerprint in the login, or
// the user's consent through OnUnknownHostKey accepts. The mismatch, unknown-key and failed-write
// rejections leave a message in hostKeyError_, which ErrorOf prefers to curl's own text.
int TFtpClient::CheckHostKey(const curl_khkey* found, int match) {
  if (!found || !found->key) return CURLKHSTAT_REJECT;
  std::string raw;
  // curl passes the key either raw with its length or, with len 0, as base64 text, which is
  // decoded first. A decoding error rejects the key.
  if (found->len > 0) {
    raw.assign(found->key, found->len);
  } else {
    const std::string b64 = found->key;
    raw.resize(b64.size());
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return CURLKHSTAT_REJECT;
    raw.resize(static_cast<size_t>(n));
  }
  // Kept for the messages below and for comparison with the pinned fingerprint.
  hostKeyFingerprint_ = SshFingerprint(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  // Host h on port 22 gives "h:22" in the messages.
  const std::string host = login_.Host + ":" + std::to_string(login_.Port);
  if (match == CURLKHMATCH_MISMATCH) {
    hostKeyError_ = Format("Der Host-Schlüssel des Servers %s hat sich geändert (%s); die Verbindung wird abgelehnt.",
                           host.c_str(), hostKeyFingerprint_.c_str());
    return CURLKHSTAT_REJECT;
  }
  if (match == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
  if (!login_.HostKeyFingerprint.empty() && login_.HostKeyFingerprint == hostKeyFingerprint_) return CURLKHSTAT_FINE;
  if (OnUnknownHostKey && OnUnknownHostKey(host, hostKeyFingerprint_)) {
    // With no known-hosts file, the consent holds only for this connection.
    if (login_.KnownHostsFile.empty()) return CURLKHSTAT_FINE;
    // Written by us rather than by the library, which would write the
    // whole file anew (dropping lines it does not understand) and name the
    // host without its port.
    const std::string error = AddKnownHost(login_.KnownHostsFile, login_.Host, login_.Port, raw);
    if (error.empty()) return CURLKHSTAT_FINE;
    hostKeyError_ = Format("Der Host-Schlüssel des Servers %s kann nicht in %s eingetragen werden: %s", host.c_str(),
                           login_.KnownHostsFile.c_str(), error.c_str());
    return CURLKHSTAT_REJECT;
  }
  hostKeyError_ =
      Format("Der Host-Schlüssel des Servers %s ist unbekannt (%s).", host.c_str(), hostKeyFingerprint_.c_str());
  return CURLKHSTAT_REJECT;
}

// Picks the most specific message: a host-key message first, then a proxy that answered CONNECT
// with 401 or 407, then curl's error buffer or its generic text. The certificate's fingerprint is
// added when TLS verification failed.
std::string TFtpClient::ErrorOf(const Request& r) const {
  if (!hostKeyError_.empty()) return hostKeyError_;
  long connectCode = 0;
  if (handles_ && curl_easy_getinfo(handles_->easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK &&
      (connectCode == 407 || connectCode == 401))
    return Format("Proxy-Anmeldung fehlgeschlagen (%ld)", connectCode);
  // The error buffer holds curl's detailed message for this transfer; when it is empty, the
  // generic text for the result code is used.
  std::string message = r.errorBuffer[0] ? StripLineEnd(r.errorBuffer) : std::string(curl_easy_strerror(r.result));
  if (r.result == CURLE_PEER_FAILED_VERIFICATION && handles_ && !handles_->tls.Seen.empty())
    return Format("Das Zertifikat des Servers %s ist nicht vertrauenswürdig (SHA-256-Fingerabdruck %s):\r\n%s",
                  login_.Host.c_str(), handles_->tls.Seen.c_str(), message.c_str());
  return message;
}

void TFtpClient::CloseHandles() {
  // The connection lives in the multi handle's cache; cleaning it up sends
  // QUIT on a live connection and closes it.
  handles_.reset();
}

std::string TFtpClient::UrlForDir(const std::string& absDir) const {
  CURL* curl = handles_->easy.get();
  std::string host = login_.Host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  // absDir starts with "/"; for FTP the "%2F" stands for it, so the server
  // gets one absolute CWD whatever directory the connection was left in.
  // SFTP paths are absolute as they are.
  std::string url = SchemeOf(login_.Protocol) + host + ":" + std::to_string(login_.Port) + (sftp_ ? "/" : "/%2F");
  size_t i = 1;
  while (i < absDir.size()) {
    size_t j = absDir.find('/', i);
    if (j == std::string::npos) j = absDir.size();
    url += Escape(curl, absDir.substr(i, j - i)) + "/";
    i = j + 1;
  }
  return url;
}

// CR, LF or NUL throw before any path is built. A relative path is taken from cwd_: with cwd_
// "/pub", "../x" gives "/x".
std::string TFtpClient::AbsolutePath(const std::string& path) const {
  CheckArgument(path);
  if (!path.empty() && path[0] == '/') return NormalisePath(path);
  return NormalisePath(cwd_ + "/" + path);
}

std::string TFtpClient::CurrentDir() const { return cwd_; }

void TFtpClient::RequireConnection() const {
  if (!connected_) throw EFtpError(Msg(TMessageId::NotConnected));
}

// Returns false only when the server denies the login. Every other failure throws. In both cases
// the handles are released first. On success the entry directory becomes the working directory.
bool TFtpClient::Connect(const TFtpLogin& login) {
  Disconnect();
  // Host and credentials reach curl and, for FTP, the command lines, so line breaks are refused
  // before anything is stored.
  CheckArgument(login.Host);
  CheckArgument(login.Username);
  CheckArgument(login.Password);
  CheckArgument(login.KeyFile);
  login_ = login;
  if (login_.Port <= 0 || login_.Port > 65535) login_.Port = DefaultPort(login_.Protocol);
  sftp_ = login_.Protocol == TFtpProtocol::Sftp;
  // A fingerprint that normalises to nothing is refused here, instead of leaving the connection
  // without a pin.
  if (!login_.CertFingerprint.empty() && NormalisedFingerprint(login_.CertFingerprint).empty())
    throw EFtpError("Ungültiger SHA-256-Fingerabdruck: " + login_.CertFingerprint);
  handles_ = std::make_unique<Handles>();
  handles_->easy = NewCurlEasy();
  handles_->multi = NewCurlMulti();
  if (!handles_->easy || !handles_->multi) {
    CloseHandles();
    throw EFtpError("Nicht genug Speicher");
  }
  // Set before the first handshake, which reads them through CurlVerifyTls.
  handles_->tls.CaFile = login_.CaFile;
  handles_->tls.Pin = NormalisedFingerprint(login_.CertFingerprint);
  // State from an earlier session is cleared before the first command of this one.
  loginReply_.clear();
  lastReply_.clear();
  lastCode_ = 0;
  bytesStored_ = 0;
  pending_.clear();
  hostKeyFingerprint_.clear();
  hostKeyError_.clear();
  certFingerprint_.clear();
  certificateRefused_ = false;
  if (!login_.Proxy.Host.empty() && OnStatus)
    OnStatus(Msg(TMessageId::ProxyUsed,
                 login_.Proxy.Host + ":" + std::to_string(login_.Proxy.Port > 0 ? login_.Proxy.Port : 8080)));
  if (OnStatus) OnStatus(Msg(TMessageId::ConnectingTo, login_.Host + ":" + std::to_string(login_.Port)));
  Request r;
  r.self = this;
  std::string host = login_.Host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  // The root URL of the server. For FTP a NOBODY request on it only logs in.
  r.url = SchemeOf(login_.Protocol) + host + ":" + std::to_string(login_.Port) + "/";
  // An SFTP login lists the home folder: SSH has nothing lighter.
  r.noBody = !sftp_;
  std::string listing;
  if (sftp_) {
    r.url += "~/";
    r.listOnly = true;
    r.sink = &listing;
    // The listing is capped at 64 MiB (67108864 bytes).
    r.maxSize = size_t{64} << 20;
  }
  // Only while this flag is set does HandleDebug collect reply lines into loginReply_.
  inLogin_ = true;
  Perform(r);
  inLogin_ = false;
  // Seen is copied even on failure, so the fingerprint of a refused certificate can be shown.
  // certificateRefused_ is true only when verification failed for a certificate that was actually
  // seen.
  certFingerprint_ = handles_->tls.Seen;
  certificateRefused_ = r.result == CURLE_PEER_FAILED_VERIFICATION && !certFingerprint_.empty();
  // An SFTP login has no FTP reply lines, so curl's message stands in for the login reply.
  if (r.result == CURLE_LOGIN_DENIED) {
    if (sftp_ && loginReply_.empty()) loginReply_.push_back(ErrorOf(r));
    if (sftp_ && lastReply_.empty()) lastReply_ = ErrorOf(r);
    CloseHandles();
    return false;
  }
  if (r.result != CURLE_OK) {
    std::string message = ErrorOf(r);
    CloseHandles();
    throw EFtpError(message);
  }
  // CURLINFO_FTP_ENTRY_PATH is the directory the server reported after login. When it is null or
  // empty, "/" is used.
  char* entry = nullptr;
  curl_easy_getinfo(handles_->easy.get(), CURLINFO_FTP_ENTRY_PATH, &entry);
  entryPath_ = NormalisePath(entry && *entry ? std::string(entry) : std::string("/"));
  if (entryPath_.empty() || entryPath_[0] != '/') entryPath_ = "/";
  cwd_ = entryPath_;
  connected_ = true;
  if (OnStatus) OnStatus(Msg(TMessageId::ConnectedFtp));
  return true;
}

// Can be called while disconnected. Only a client that was connected reports the disconnect.
void TFtpClient::Disconnect() {
  if (handles_) {
    CloseHandles();
    if (connected_ && OnStatus) OnStatus(Msg(TMessageId::DisconnectedFtp));
  }
  connected_ = false;
}

// Sends one file-system command as a quote command before a request for the current directory,
// with no transfer. SFTP gets the path in double quotes with '"' and '\' escaped, so /a"b becomes
// "/a\"b". FTP sends the path as it is, after CheckArgument.
void TFtpClient::Quote(const std::string& ftpVerb, const std::string& sftpVerb, const std::string& absPath) {
  RequireConnection();
  Request r;
  r.self = this;
  r.url = UrlForDir(cwd_);
  r.noBody = true;
  std::string command;
  if (sftp_) {
    std::string quoted = "\"";
    for (char c : absPath) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    command = sftpVerb + " " + quoted + "\"";
    if (!r.quote.Add(command)) throw EFtpError("Nicht genug Speicher");
  } else {
    // "*": a refusal ends neither the request nor the connection (curl
    // drops a connection after a failed command, and a server with a
    // connection limit per address may refuse the next login).
    command = ftpVerb + " " + absPath;
    if (!r.quote.Add("*" + command)) throw EFtpError("Nicht genug Speicher");
    // The command without "*" is the line HandleDebug sees going out and matches against.
    quoteSent_ = command;
    awaitQuoteReply_ = false;
    quoteCode_ = 0;
    quoteReply_.clear();
  }
  lastReply_.clear();
  Perform(r);
  quoteSent_.clear();
  awaitQuoteReply_ = false;
  // With CURLE_QUOTE_ERROR, a final reply line seen during the request is a more precise message
  // than curl's.
  if (r.result != CURLE_OK) {
    if (r.result == CURLE_QUOTE_ERROR && !lastReply_.empty()) throw EFtpError(lastReply_);
    throw EFtpError(ErrorOf(r));
  }
  // With "*" the FTP request succeeds even when the command was refused, so the command's own code
  // decides. Anything outside 200..399 throws, including 0 when no reply was matched.
  if (!sftp_ && (quoteCode_ < 200 || quoteCode_ >= 400)) {
    lastReply_ = quoteReply_;
    throw EFtpError(quoteReply_.empty() ? command : quoteReply_);
  }
}

// Each of these three commands resolves the path first, so a relative name is taken from the
// working directory.
void TFtpClient::MakeDir(const std::string& path) { Quote("MKD", "mkdir", AbsolutePath(path)); }

void TFtpClient::Delete(const std::string& name) { Quote("DELE", "rm", AbsolutePath(name)); }

void TFtpClient::RemoveDir(const std::string& path) { Quote("RMD", "rmdir", AbsolutePath(path)); }

// Returns nullopt when the FTP server does not know MLSD, so the caller can fall back. 450 or 550
// with no data counts as an empty directory. SFTP sizes come from the long listing instead.
std::optional<std::map<std::string, int64_t>> TFtpClient::ListSizes() {
  RequireConnection();
  if (sftp_) return SftpSizes(cwd_);
  std::string text;
  Request r;
  r.self = this;
  r.url = UrlForDir(cwd_);
  r.command = "MLSD";
  r.sink = &text;
  r.maxSize = size_t{64} << 20;
  lastCode_ = 0;
  Perform(r);
  // 500/502: the command is unknown to this server.
  if (r.result != CURLE_OK && (lastCode_ == 500 || lastCode_ == 501 || lastCode_ == 502)) return std::nullopt;
  if (r.result != CURLE_OK && (lastCode_ == 450 || lastCode_ == 550) && text.empty())
    return std::map<std::string, int64_t>{};
  if (r.result != CURLE_OK) throw EFtpError(ErrorOf(r));
  std::map<std::string, int64_t> sizes;
  // "type=file;size=123;modify=x; a.txt" maps a.txt to 123. The facts are lower-cased, so
  // "Type=File;Size=5;" also counts. Directories and entries without digits after size= are
  // skipped.
  for (const std::string& line : ListingLines(text)) {
    // "type=file;size=123;modify=...; name": facts, one blank, the name.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    std::string facts = line.substr(0, blank);
    for (char& c : facts) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (facts.find("type=file;") == std::string::npos) continue;
    const size_t at = facts.find("size=");
    if (at == std::string::npos) continue;
    int64_t size = 0;
    const char* begin = facts.c_str() + at + 5;
    const char* end = begin;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == begin) continue;
    for (const char* c = begin; c != end; ++c) size = size * 10 + (*c - '0');
    sizes[line.substr(blank + 1)] = size;
  }
  return sizes;
}

// "-rw-r--r-- 1 u g 123 Jan 1 10:00 my file" maps "my file" to 123. The name is everything after
// the blank that ends the eighth field, so blanks inside it survive.
std::map<std::string, int64_t> TFtpClient::SftpSizes(const std::string& absDir) {
  // The long listing of an SFTP server is that of "ls -l": mode, links,
  // owner, group, size, three fields of the date, then the name.
  std::string text;
  Request r;
  r.self = this;
  r.url = UrlForDir(absDir);
  r.sink = &text;
  r.maxSize = size_t{64} << 20;
  Perform(r);
  if (r.result != CURLE_OK) throw EFtpError(ErrorOf(r));
  std::map<std::string, int64_t> sizes;
  for (const std::string& line : ListingLines(text)) {
    if (line.empty() || line[0] != '-') continue;  // files only
    size_t i = 0;
    std::string size;
    for (int field = 0; field < 8 && i != std::string::npos; ++field) {
      const size_t start = line.find_first_not_of(' ', i);
      if (start == std::string::npos) {
        i = std::string::npos;
        break;
      }
      i = line.find(' ', start);
      if (field == 4) size = line.substr(start, i - start);
    }
    // Lines with fewer than nine fields, or with a size that is not all digits, are skipped.
    if (i == std::string::npos || i + 1 >= line.size() || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos)
      continue;
    sizes[line.substr(i + 1)] = std::stoll(size);
  }
  return sizes;
}

// Returns -1 when the size is unknown. For FTP, a NOBODY request on the file makes curl ask the
// server for its size. For SFTP, the parent directory's listing is searched.
int64_t TFtpClient::SizeOf(const std::string& name) {
  RequireConnection();
  if (sftp_) {
    const std::string abs = AbsolutePath(name);
    const size_t slash = abs.find_last_of('/');
    const auto sizes = SftpSizes(abs.substr(0, slash + 1));
    const auto it = sizes.find(abs.substr(slash + 1));
    return it == sizes.end() ? -1 : it->second;
  }
  const std::string abs = AbsolutePath(name);
  const size_t slash = abs.find_last_of('/');
  Request r;
  r.self = this;
  r.url = UrlForDir(abs.substr(0, slash + 1)) + Escape(handles_->easy.get(), abs.substr(slash + 1));
  r.noBody = true;  // TYPE I and SIZE, no transfer
  Perform(r);
  if (r.result != CURLE_OK) return -1;
  curl_off_t size = -1;
  // curl reports -1 here when the server gave no size.
  if (curl_easy_getinfo(handles_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
  return size;
}

// cwd_ changes only after the server accepted the directory, so a failed change leaves it as it
// was.
void TFtpClient::ChangeDir(const std::string& path) {
  RequireConnection();
  std::string target = AbsolutePath(path);
  Request r;
  r.self = this;
  // For FTP, a NOBODY request on the directory URL makes curl change into it, which fails for a
  // missing folder.
  r.url = UrlForDir(target);
  r.noBody = true;
  std::string listing;
  if (sftp_) {
    // SFTP has no working directory: a listing proves the folder exists.
    r.noBody = false;
    r.listOnly = true;
    r.sink = &listing;
    r.maxSize = size_t{64} << 20;
  }
  lastReply_.clear();
  Perform(r);
  if (r.result != CURLE_OK) {
    // A refused CWD carries the server's reason in lastReply_, which is clearer than curl's
    // generic text.
    if (r.result == CURLE_REMOTE_ACCESS_DENIED && !lastReply_.empty()) throw EFtpError(lastReply_);
    throw EFtpError(ErrorOf(r));
  }
  cwd_ = target;
}

std::vector<std::string> TFtpClient::ListNames() {
  RequireConnection();
  std::string text;
  Request r;
  r.self = this;
  r.url = UrlForDir(cwd_);
  r.listOnly = true;
  r.sink = &text;
  r.maxSize = size_t{64} << 20;
  lastCode_ = 0;
  Perform(r);
  std::vector<std::string> names;
  // Some servers refuse a name list of an empty directory ("550 No files
  // found") instead of sending an empty one.
  if (r.result != CURLE_OK && (lastCode_ == 450 || lastCode_ == 550) && text.empty()) return names;
  if (r.result != CURLE_OK) throw EFtpError(ErrorOf(r));
  for (std::string line : ListingLines(text)) {
    // Some servers answer NLST with paths; only the name part counts.
    size_t slash = line.find_last_of('/');
    // "dir/a.txt" becomes "a.txt". A name ending in "/" becomes empty and is dropped below.
    if (slash != std::string::npos) line.erase(0, slash + 1);
    if (!line.empty() && line != "." && line != "..") names.push_back(line);
  }
  return names;
}

std::string TFtpClient::Download(const std::string& name, size_t maxSize) {
  std::string data;
  // Collects the file in memory through DownloadTo. maxSize is clamped to INT64_MAX because
  // DownloadTo takes int64_t.
  DownloadTo(name, static_cast<int64_t>(std::min<size_t>(maxSize, INT64_MAX)), [&data](const char* p, size_t n) {
    data.append(p, n);
    return true;
  });
  return data;
}

// Streams the file to piece, chunk by chunk. OnWorkBegin and OnWorkEnd bracket Perform even when
// it fails. tooLarge and refused are checked before curl's result, because both end the transfer
// with a write error.
void TFtpClient::DownloadTo(const std::string& path, int64_t maxSize,
                            const std::function<bool(const char*, size_t)>& piece) {
  RequireConnection();
  const std::string abs = AbsolutePath(path);
  const size_t slash = abs.find_last_of('/');
  Request r;
  r.self = this;
  r.url = UrlForDir(abs.substr(0, slash + 1)) + Escape(handles_->easy.get(), abs.substr(slash + 1));
  r.pieces = &piece;
  // A negative limit counts as 0, so any byte then ends the transfer as too large.
  r.maxSize = static_cast<size_t>(std::max<int64_t>(maxSize, 0));
  r.progress = true;
  r.mode = TFtpWorkMode::Read;
  if (OnWorkBegin) OnWorkBegin(TFtpWorkMode::Read, 0);
  Perform(r);
  if (OnWorkEnd) OnWorkEnd(TFtpWorkMode::Read);
  if (r.tooLarge) throw EFtpError("Datei ist zu groß: " + path);
  if (r.refused) throw EFtpError("Übertragung beendet: " + path);
  if (r.result != CURLE_OK) throw EFtpError(ErrorOf(r));
}

// Uploads a local file under the resolved remote path and adds the bytes sent to bytesStored_. The
// file is opened before any request, so a missing file throws without contacting the server.
void TFtpClient::Store(const std::string& localFile, const std::string& name) {
  RequireConnection();
  std::string abs = AbsolutePath(name);
  size_t slash = abs.find_last_of('/');
  std::error_code ec;
  auto path = U8Path(localFile);
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EFileError("Datei kann nicht geöffnet werden: " + localFile);
  int64_t size = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  // A size that cannot be read counts as 0, and the final comparison then passes only if nothing
  // was sent.
  if (ec) size = 0;
  Request r;
  r.self = this;
  r.url = UrlForDir(abs.substr(0, slash + 1)) + Escape(handles_->easy.get(), abs.substr(slash + 1));
  r.source = file.get();
  r.sourceSize = size;
  r.progress = true;
  r.mode = TFtpWorkMode::Write;
  if (OnWorkBegin) OnWorkBegin(TFtpWorkMode::Write, size);
  Perform(r);
  if (OnWorkEnd) OnWorkEnd(TFtpWorkMode::Write);
  if (r.result != CURLE_OK) throw EFtpError(ErrorOf(r));
  curl_off_t sent = 0;
  curl_easy_getinfo(handles_->easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
  // A transfer that ended early without an error reply is still a failure:
  // the server holds a truncated copy.
  if (sent != size) throw EFtpError("Übertragung unvollständig: " + name);
  // Counts only completed uploads whose sent size matched the local file.
  bytesStored_ += sent;
}
