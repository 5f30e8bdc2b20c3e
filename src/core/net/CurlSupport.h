#pragma once
// libcurl plumbing shared by the HTTP clients: reply collection, TLS with
// an extra CA file, proxy options and the address rules of redirections.
#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

// Call before the first handle is made (once per process, thread-safe).
void EnsureCurlGlobal();

struct CurlReply {
  int status = 0;
  std::string reason;                // status text of the last response
  std::vector<std::string> headers;  // its header lines, without line ends
  std::string body;
  size_t maxBody = size_t{64} << 20;  // a reply is never a payload here
  bool bodyTooLarge = false;
  void Clear();
};

// Collect into a CurlReply (userdata).
size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* reply);
size_t CurlBodyCallback(char* data, size_t size, size_t count, void* reply);

// Peer and host name verification on; caFile (must outlive the transfer)
// is added to the system's trusted certificates when not empty. Only
// http and https are spoken.
void CurlSecure(CURL* h, const std::string* caFile);
// host empty: a direct connection (the environment is not consulted; the
// caller decides about proxies). port 0 means 80.
void CurlProxy(CURL* h, const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& bypass);

// "Fehler"-free description of a failed transfer: curl's message for it.
std::string CurlErrorText(CURLcode rc, const char* errorBuffer);
