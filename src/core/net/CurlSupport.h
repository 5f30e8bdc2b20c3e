#pragma once
// libcurl plumbing shared by the network clients: the owners of curl's
// handles and lists, the one rule for time limits and cancellation, reply
// collection, TLS with an extra CA file, proxy options and the address
// rules of redirections. Nothing outside this layer uses curl.
#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Call before the first handle is made (once per process, thread-safe).
// NewCurlEasy and NewCurlMulti do it themselves.
void EnsureCurlGlobal();

// Every curl handle and list has one owner; nothing of curl is freed by
// hand, also not when a step in between throws.
struct TCurlEasyFree {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct TCurlMultiFree {
  void operator()(CURLM* m) const noexcept { curl_multi_cleanup(m); }
};
struct TCurlShareFree {
  void operator()(CURLSH* s) const noexcept { curl_share_cleanup(s); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyFree>;
// Declared before the easy handles that use it, so that it outlives them.
using TCurlShare = std::unique_ptr<CURLSH, TCurlShareFree>;
using TCurlMulti = std::unique_ptr<CURLM, TCurlMultiFree>;
// Null when curl cannot make one (out of memory).
TCurlEasy NewCurlEasy();
TCurlMulti NewCurlMulti();
// A share that holds cookies: the handles given it keep a session's
// cookies in memory, through curl_easy_reset.
TCurlShare NewCookieShare();

// A list of header lines or FTP commands, as curl_slist.
class TCurlList {
 public:
  TCurlList() = default;
  TCurlList(std::initializer_list<std::string> lines);
  // False when the line could not be added (the list is kept as it was).
  bool Add(const std::string& line);
  curl_slist* get() const { return head_.get(); }

 private:
  struct Free {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
  };
  std::unique_ptr<curl_slist, Free> head_;
};

// The time limits of every client: a connection (and, for FTP, each reply
// and an active data connection) within `seconds`, and a transfer that moves
// no byte for `seconds` ends with CURLE_OPERATION_TIMEDOUT.
void CurlLimits(CURL* h, long seconds);

// The one way a transfer is cancelled or watched: `progress` is called while
// it runs and ends it (CURLE_ABORTED_BY_CALLBACK) by returning nonzero.
void CurlProgress(CURL* h, curl_xferinfo_callback progress, void* data);

struct CurlReply {
  int status = 0;
  std::string reason;                // status text of the last response
  std::vector<std::string> headers;  // its header lines, without line ends
  std::string body;
  size_t maxBody = size_t{64} << 20;  // a reply is never a payload here
  bool bodyTooLarge = false;
  void Clear();
};

// The options every request of the HTTP clients starts with: the URL, no
// signals, errorBuffer (CURL_ERROR_SIZE bytes) for curl's message, the
// program's user agent, no automatic redirection (the clients follow
// redirections by their own rules), HTTP/1.1 also over TLS (the status
// texts of the replies are used), and the reply collected into `reply`.
void CurlHttpRequest(CURL* h, const std::string& url, char* errorBuffer, CurlReply& reply);

// Collect into a CurlReply (userdata).
size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* reply);
size_t CurlBodyCallback(char* data, size_t size, size_t count, void* reply);

// Peer and host name verification on; caFile (must outlive the transfer)
// is added to the system's trusted certificates when not empty. Only
// http and https are spoken.
void CurlSecure(CURL* h, const std::string* caFile);
// TLS of the FTP client: peer verification on; caFile added to the
// system's trusted certificates; a pinned SHA-256 fingerprint (hex, ":"
// allowed) accepts exactly that certificate (a self-signed server) and
// nothing else. The fingerprint of the certificate the server showed is
// kept in Seen, for the message when it is refused. Must outlive the
// transfer.
struct TTlsCheck {
  std::string CaFile;
  std::string Pin;
  std::string Seen;  // "AB:CD:..." of the last handshake
};
void CurlVerifyTls(CURL* h, TTlsCheck* check);
// "AB:CD:..." in upper case from any hex form; "" when it is none.
std::string NormalisedFingerprint(const std::string& text);

// host empty: a direct connection (the environment is not consulted; the
// caller decides about proxies). port 0 means 80.
void CurlProxy(CURL* h, const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& bypass);

// "Fehler"-free description of a failed transfer: curl's message for it.
std::string CurlErrorText(CURLcode rc, const char* errorBuffer);
