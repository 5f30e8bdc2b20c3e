#pragma once
// Reading files from a web address as an update client does: HEAD for a
// file's size, GET in pieces. Redirections are followed (a few, never from
// https to http); certificates are verified; a server that stops moving
// data for TimeoutSeconds ends the request.
#include <cstdint>
#include <functional>
#include <string>

#include "base/Messages.h"

class EHttpFetchError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

struct THttpFetchOptions {
  std::string CaFile;  // added to the system's trusted certificates
  std::string ProxyHost;  // empty: direct
  int ProxyPort = 0;
  std::string ProxyUser;
  std::string ProxyPassword;
  std::string ProxyBypass;
  long TimeoutSeconds = 30;
  // Asked while a request runs; true ends it (EHttpFetchError).
  std::function<bool()> StopRequested;
};

class THttpFetch {
 public:
  explicit THttpFetch(THttpFetchOptions options);

  // The size the server gives for the address (Content-Length of HEAD);
  // -1 when it answers 404 or 410. Other answers throw EHttpFetchError
  // naming the status.
  int64_t SizeOf(const std::string& url);
  // GET, handed on in pieces; `piece` returns false to end the transfer.
  // False when the server answers 404 or 410; more than maxSize bytes,
  // another status or a failed transfer throw EHttpFetchError.
  bool Fetch(const std::string& url, int64_t maxSize, const std::function<bool(const char*, size_t)>& piece);

  // "a b" -> "a%20b": one path segment of an address.
  static std::string EscapeSegment(const std::string& segment);

 private:
  THttpFetchOptions options_;
};
