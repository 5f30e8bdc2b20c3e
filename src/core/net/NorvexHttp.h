#pragma once
// One URL-encoded form POST on a worker thread (the trusted-state check).
// The worker follows 301/302 itself (a GET of the new address, at most 10
// times) and delivers every event on the owner's thread through a
// TEventDispatcher, which must outlive the client.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventDispatcher.h"
#include "base/Messages.h"

struct TProxy {
  std::string Name;  // host; empty = direct connection
  int Port = 0;
  std::string Username;
  std::string Password;
  std::string Bypass;  // hosts reached directly, separated by ","
  // A copy with port 0 becomes port 80.
  TProxy Copy() const;
};

inline const char* const kNorvexUserAgent = "Mozilla/4.0 (compatible; NorvexUpdate)";

class TCustomHttp {
 public:
  explicit TCustomHttp(TEventDispatcher& dispatcher);
  // Tells a running worker to stop and detaches it: no event reaches the
  // destroyed client.
  virtual ~TCustomHttp();
  TCustomHttp(const TCustomHttp&) = delete;
  TCustomHttp& operator=(const TCustomHttp&) = delete;

  TProxy Proxy;
  // Extra CA certificate file (PEM) for https, besides the system's.
  std::string CaFile;
  // Connect limit, and how long the transfer may stall (less than one byte
  // a second) before the request ends as a network failure; as the uploads.
  int TimeoutSeconds = 30;

  // Header lines of the last reply, status text of the last reply.
  const std::vector<std::string>& RcvdHeaders() const { return rcvdHeaders_; }
  const std::string& ReasonString() const { return reasonString_; }
  // Message of a request whose worker failed to start.
  const std::string& LastError() const { return lastError_; }
  // The reply body of the last finished request.
  const std::string& ReplyBody() const { return replyBody_; }
  bool Busy() const { return job_ != nullptr; }

  std::function<void(int64_t position, int64_t max)> OnProgress;
  std::function<void(const TMessage& status)> OnStatus;
  std::function<void(const std::string& message)> OnException;
  // statusCode 0: no HTTP reply (network failure).
  std::function<void(int statusCode, bool abort)> OnRequestDone;

  // Starts the request and returns at once. reply (optional) receives the
  // reply body on the owner's thread just before OnRequestDone.
  void Post(const std::string& url, const std::string& formData, std::string* reply = nullptr);

  struct Job;  // one running request (internal)

 private:
  void Finished(const std::shared_ptr<Job>& job);
  TEventDispatcher& dispatcher_;
  std::shared_ptr<Job> job_;
  std::vector<std::string> rcvdHeaders_;
  std::string reasonString_;
  std::string lastError_;
  std::string replyBody_;
};

class TNorvexHttp : public TCustomHttp {
 public:
  using TCustomHttp::TCustomHttp;
};

// Builds the address a 301/302 leads to: scheme and host (with port) of
// the previous address, "://" between them, then the Location value. An
// absolute http(s) Location is taken as it is.
std::string RedirectTarget(const std::string& previousUrl, const std::string& location);
// The Location value from reply header lines: the first line that starts
// with "location" (trimmed, any case), from its 9th character on, one
// leading " ", ":" or "=" removed, trimmed; empty when there is none.
std::string LocationFromHeaders(const std::vector<std::string>& headers);
