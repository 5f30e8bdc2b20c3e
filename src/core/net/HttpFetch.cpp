/*
 * Fetches web files with libcurl: each call builds a fresh easy handle in Perform with TLS, proxy,
 * time limit, stop polling and limited redirects, then reads the final status. For GET, a header
 * callback keeps the status of the latest reply, and the body reaches the caller's piece function
 * only while that status is 200, within maxSize bytes. SizeOf and Fetch turn 404 and 410 into
 * their not-found results and every other non-200 status into EHttpFetchError.
 */
#include "HttpFetch.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

#include "CurlSupport.h"
#include "base/Text.h"

namespace {

constexpr long kMaxRedirects = 5;

struct TTransfer {
  const THttpFetchOptions* options = nullptr;
  const std::function<bool(const char*, size_t)>* piece = nullptr;
  int64_t maxSize = 0;
  int64_t received = 0;
  bool tooLarge = false;
  bool refused = false;
  long status = 0;
};

// Returning fewer bytes than offered makes curl abort with a write error, and the flags let
// Perform report the reason. With maxSize 100 and 90 bytes received, a 20-byte block gives 110 >
// 100, so it is refused before the receiver sees any of it.
size_t Body(char* data, size_t size, size_t count, void* userdata) {
  auto& t = *static_cast<TTransfer*>(userdata);
  const size_t n = size * count;
  if (!t.piece) return n;
  if (t.received + static_cast<int64_t>(n) > t.maxSize) {
    t.tooLarge = true;
    return 0;
  }
  t.received += static_cast<int64_t>(n);
  if (!(*t.piece)(data, n)) {
    t.refused = true;
    return 0;
  }
  return n;
}

// Polled by curl during the request; a nonzero return aborts it, which Perform reports as a failed
// transfer.
int Progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<const TTransfer*>(data);
  return t.options->StopRequested && t.options->StopRequested() ? 1 : 0;
}

}  // namespace

THttpFetch::THttpFetch(THttpFetchOptions options) : options_(std::move(options)) { EnsureCurlGlobal(); }

std::string THttpFetch::EscapeSegment(const std::string& segment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    // Unreserved characters stay; every other byte becomes %XX in upper-case hex, so ' ' (0x20)
    // gives the digits 2 and 0, and a multibyte UTF-8 character gives one escape per byte.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// One request; the status of the final reply, or throws.
long Perform(const THttpFetchOptions& o, const std::string& url, bool head, TTransfer& t, int64_t* length) {
  TCurlEasy handle = NewCurlEasy();
  CURL* h = handle.get();
  if (!h) throw EHttpFetchError(TextMessage("Die HTTP-Verbindung kann nicht angelegt werden."));
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CurlReply reply;
  CurlHttpRequest(h, url, errorBuffer, reply);
  CurlSecure(h, &o.CaFile);
  CurlProxy(h, o.ProxyHost, o.ProxyPort, o.ProxyUser, o.ProxyPassword, o.ProxyBypass);
  CurlLimits(h, o.TimeoutSeconds > 0 ? o.TimeoutSeconds : 30);
  CurlProgress(h, Progress, &t);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Never from TLS to clear text.
  const bool secure = StartsWithNoCase(url, "https:");
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, secure ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  if (head) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // The body goes to the receiver only when the reply says it is the file.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* ud) -> size_t {
      auto& tr = *static_cast<TTransfer*>(ud);
      // Bodies of redirects and error replies are swallowed, so the receiver only gets the final
      // 200 body.
      if (tr.status != 200) return size * count;  // an error page
      return Body(data, size, count, ud);
    });
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* ud) -> size_t {
      auto& tr = *static_cast<TTransfer*>(ud);
      const std::string line(data, size * count);
      // Each reply of a redirect chain starts with its own status line: "HTTP/1.1 200 OK" has its
      // first space at 8, and atol reads 200 from the rest; a line without a space gives 0.
      if (line.rfind("HTTP/", 0) == 0) {
        const size_t sp = line.find(' ');
        tr.status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
      }
      return size * count;
    });
  }
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // These are checked before the curl code, since the aborted write that set them also makes rc an
  // error.
  if (t.tooLarge) throw EHttpFetchError(TextMessage("Datei ist größer als erwartet: " + url));
  if (t.refused) throw EHttpFetchError(TextMessage("Übertragung beendet: " + url));
  if (rc != CURLE_OK) throw EHttpFetchError(TextMessage(CurlErrorText(rc, errorBuffer) + ": " + url));
  if (length) {
    curl_off_t cl = -1;
    // curl gives -1 when the reply names no length.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) != CURLE_OK) cl = -1;
    *length = cl;
  }
  return status;
}

}  // namespace

int64_t THttpFetch::SizeOf(const std::string& url) {
  TTransfer t;
  t.options = &options_;
  int64_t length = -1;
  const long status = Perform(options_, url, true, t, &length);
  if (status == 404 || status == 410) return -1;
  if (status != 200)
    throw EHttpFetchError(TextMessage("HTTP-Status " + std::to_string(status) + ": " + url));
  if (length < 0) throw EHttpFetchError(TextMessage("Der Server nennt keine Größe: " + url));
  return length;
}

bool THttpFetch::Fetch(const std::string& url, int64_t maxSize, const std::function<bool(const char*, size_t)>& piece) {
  TTransfer t;
  t.options = &options_;
  t.piece = &piece;
  t.maxSize = maxSize;
  const long status = Perform(options_, url, false, t, nullptr);
  if (status == 404 || status == 410) return false;
  if (status != 200)
    throw EHttpFetchError(TextMessage("HTTP-Status " + std::to_string(status) + ": " + url));
  return true;
}
