/*
 * Wraps libcurl and OpenSSL for the client's HTTP requests: factories for easy, multi and
 * cookie-share handles, the per-request option sets, reply collection, TLS verification and
 * redirect resolution. Every factory first runs the one-time global curl initialisation. A request
 * is set up by CurlHttpRequest, which routes headers and body into one CurlReply, then by
 * CurlLimits, CurlSecure or CurlVerifyTls, and CurlProxy. After a reply, LocationFromHeaders and
 * RedirectTarget turn a Location header into the next absolute address.
 */
#include "CurlSupport.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <mutex>

#include "NorvexHttp.h"
#include "base/Text.h"

void EnsureCurlGlobal() {
  static std::once_flag once;
  // call_once makes the global init run exactly once even when several threads create handles at
  // the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlEasy NewCurlEasy() {
  EnsureCurlGlobal();
  return TCurlEasy(curl_easy_init());
}

TCurlShare NewCookieShare() {
  EnsureCurlGlobal();
  TCurlShare share(curl_share_init());
  // Only cookie data is shared; when curl_share_init fails, the empty handle is returned as it is.
  if (share) curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  return share;
}

TCurlMulti NewCurlMulti() {
  EnsureCurlGlobal();
  return TCurlMulti(curl_multi_init());
}

TCurlList::TCurlList(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) Add(line);
}

bool TCurlList::Add(const std::string& line) {
  // On failure curl leaves the list as it was and answers null.
  curl_slist* head = curl_slist_append(head_.get(), line.c_str());
  if (!head) return false;
  // curl_slist_append returns the same head when the list already has one, so ownership is taken
  // only for the first line.
  if (!head_) head_.reset(head);
  return true;
}

void CurlLimits(CURL* h, long seconds) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  // With seconds = 30, accepting a connection may take 30000 ms.
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
  // Less than one byte per second over the whole window ends the transfer with
  // CURLE_OPERATION_TIMEDOUT, which is how a stalled request is noticed.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
}

void CurlProgress(CURL* h, curl_xferinfo_callback progress, void* data) {
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, data);
}

void CurlHttpRequest(CURL* h, const std::string& url, char* errorBuffer, CurlReply& reply) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kNorvexUserAgent);
  // Redirections are never followed by curl; the caller resolves them itself with the redirection
  // rules below.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CurlHeaderCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlBodyCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
}

void CurlReply::Clear() {
  status = 0;
  reason.clear();
  headers.clear();
  body.clear();
  bodyTooLarge = false;
}

size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* userdata) {
  auto& r = *static_cast<CurlReply*>(userdata);
  size_t n = size * count;
  // Each call brings one header line with its line break; the break is stripped before the line is
  // looked at.
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim one such as 100): start over.
    r.headers.clear();
    r.status = 0;
    r.reason.clear();
    size_t sp = line.find(' ');
    if (sp != std::string::npos) {
      size_t sp2 = line.find(' ', sp + 1);
      try {
        // "HTTP/1.1 302 Found" yields status 302 and reason "Found"; "HTTP/2 200" has no second
        // space, so the rest "200" is parsed and the reason stays empty. A status that is no
        // number leaves 0.
        r.status = std::stoi(line.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1));
      } catch (...) {
        r.status = 0;
      }
      if (sp2 != std::string::npos) r.reason = Trim(line.substr(sp2 + 1));
    }
  } else if (!line.empty()) {
    r.headers.push_back(line);
  }
  // Answering the full length tells curl the line was taken; anything else would end the transfer.
  return n;
}

size_t CurlBodyCallback(char* data, size_t size, size_t count, void* userdata) {
  auto& r = *static_cast<CurlReply*>(userdata);
  size_t n = size * count;
  // The reply body is capped at maxBody bytes; a chunk that would pass the cap is dropped whole.
  if (r.body.size() + n > r.maxBody) {
    r.bodyTooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  r.body.append(data, n);
  return n;
}

namespace {

CURLcode AddCaFile(CURL*, void* sslctx, void* userdata) {
  const auto* caFile = static_cast<const std::string*>(userdata);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  // A file that cannot be loaded fails the handshake instead of falling back to the system store
  // alone.
  if (!store || X509_STORE_load_file(store, caFile->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

std::string HexFingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // SHA-256 gives 32 bytes, so a fingerprint is 64 hex digits in colon-separated pairs, the same
  // form NormalisedFingerprint produces.
  if (!cert || X509_digest(cert, EVP_sha256(), md, &len) != 1) return std::string();
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned int i = 0; i < len; ++i) {
    if (i) r += ':';
    r += hex[md[i] >> 4];
    r += hex[md[i] & 15];
  }
  return r;
}

int VerifyChain(X509_STORE_CTX* store, void* userdata) {
  auto* check = static_cast<TTlsCheck*>(userdata);
  check->Seen = HexFingerprint(X509_STORE_CTX_get0_cert(store));
  // With a pin, only the leaf certificate's fingerprint decides; the chain is not checked. Seen is
  // recorded either way, so the caller can show what the server presented.
  if (!check->Pin.empty()) return !check->Seen.empty() && check->Seen == check->Pin ? 1 : 0;
  return X509_verify_cert(store);
}

CURLcode PrepareTls(CURL*, void* sslctx, void* userdata) {
  auto* check = static_cast<TTlsCheck*>(userdata);
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  if (!check->CaFile.empty()) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    if (!store || X509_STORE_load_file(store, check->CaFile.c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  }
  // This callback takes the place of OpenSSL's own chain verification for every handshake on this
  // context.
  SSL_CTX_set_cert_verify_callback(ctx, VerifyChain, check);
  return CURLE_OK;
}

}  // namespace

std::string NormalisedFingerprint(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == ' ' || c == '-') continue;
    // Colons, spaces and dashes are ignored, so "aa bb-cc..." becomes "AA:BB:CC..."; any other
    // non-hex character, or a digit count other than 64, yields the empty string.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string();
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() != 64) return std::string();
  std::string r;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i) r += ':';
    r += digits.substr(i, 2);
  }
  return r;
}

void CurlVerifyTls(CURL* h, TTlsCheck* check) {
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // A pin names the one certificate; its host name is then not asked.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, check->Pin.empty() ? 2L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, check);
}

void CurlSecure(CURL* h, const std::string* caFile) {
  // Both the request and any redirection curl might consider are limited to http and https.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (caFile && !caFile->empty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AddCaFile);
    // Only the address of caFile is handed to curl, so the string must stay alive until the
    // transfer ends.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(caFile));
  }
}

void CurlProxy(CURL* h, const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& bypass) {
  curl_easy_setopt(h, CURLOPT_PROXY, host.c_str());  // "" = none, environment ignored
  if (host.empty()) return;
  // Port 0 means the proxy's default 80.
  curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(port == 0 ? 80 : port));
  if (!user.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str());
  }
  if (!bypass.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, bypass.c_str());
}

std::string CurlErrorText(CURLcode rc, const char* errorBuffer) {
  // The error buffer usually names the host or certificate problem; curl_easy_strerror gives only
  // the generic text for the code.
  if (errorBuffer && errorBuffer[0]) return errorBuffer;
  return curl_easy_strerror(rc);
}

// --- redirection rules -------------------------------------------------------

std::string LocationFromHeaders(const std::vector<std::string>& headers) {
  for (const std::string& raw : headers) {
    std::string line = Trim(raw);
    // The first header whose name begins with "location" in any case wins; "Location: /admin?x=1"
    // yields "/admin?x=1".
    if (!LowerAscii(line).starts_with("location")) continue;
    std::string v = Trim(line.substr(8));
    // One separator, a colon, equals sign or space, is dropped after the name.
    if (!v.empty() && (v[0] == ' ' || v[0] == ':' || v[0] == '=')) v = Trim(v.substr(1));
    return v;
  }
  return std::string();
}

std::string RedirectTarget(const std::string& previousUrl, const std::string& location) {
  std::string lower = LowerAscii(location);
  if (lower.starts_with("http://") || lower.starts_with("https://")) return location;
  size_t sep = previousUrl.find("://");
  std::string scheme = sep == std::string::npos ? "http" : previousUrl.substr(0, sep);
  size_t hostStart = sep == std::string::npos ? 0 : sep + 3;
  size_t hostEnd = previousUrl.find_first_of("/?#", hostStart);
  std::string host = previousUrl.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  std::string target = scheme + "://" + host;
  if (!location.empty() && location[0] != '/') target += '/';
  return target + location;
}

TProxy TProxy::Copy() const {
  TProxy p = *this;
  // The copy carries the default port 80 in place of 0, as CurlProxy does.
  if (p.Port == 0) p.Port = 80;
  return p;
}
