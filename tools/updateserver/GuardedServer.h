#pragma once
// The library's HTTP and HTTPS servers with a connection loop of their own.
//
// The library reads a request line by line with a timeout for each read
// only: a client that sends a header line every few seconds holds a worker
// for as long as it likes, and one address may occupy every worker. Here
//  - everything read before the server knows whom it serves (the headers,
//    the body of a small request, an upload up to its session field) must
//    arrive within a deadline and within a byte budget, and
//  - one client address holds at most a fixed number of connections; the
//    ones beyond are answered 503 and closed before anything is read;
//  - while accepted connections wait for a worker, slow requests and idle
//    kept-alive connections give their workers up early.
// Handlers tell the connection they run on that the rest of the request is
// wanted without those limits (TrustRequest) or that the connection ends
// after the reply because the rest of the request is not read
// (CloseAfterReply).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

struct TConnectionLimits {
  // Time and bytes for a request until a handler trusts it.
  std::chrono::milliseconds untrustedTime{10000};
  size_t untrustedBytes = 256 * 1024;
  // While connections wait for a worker, a request not trusted after this
  // time and a kept-alive connection idle for this long give their worker
  // up.
  std::chrono::milliseconds busyGrace{1000};
  int perAddress = 16;
  size_t threads = 512;
};

// Counts the open connections of each client address.
class TAddressSlots {
 public:
  explicit TAddressSlots(int perAddress) : perAddress_(perAddress) {}
  bool Take(const std::string& address);
  void Give(const std::string& address);

 private:
  int perAddress_;
  std::mutex mutex_;
  std::map<std::string, int> open_;
};

// What a guarded server keeps: its limits, the connections per address and
// the number of accepted connections still waiting for a worker.
struct TConnectionGuard {
  explicit TConnectionGuard(const TConnectionLimits& l) : limits(l), slots(l.perAddress) {}
  // The worker pool, counting what waits in it.
  httplib::TaskQueue* NewPool();

  const TConnectionLimits limits;
  TAddressSlots slots;
  std::atomic<int> waiting{0};
};

namespace connection {
// The request the calling handler serves needs no deadline or byte budget
// any more (an upload whose session is valid).
void TrustRequest();
// The reply is the last thing on this connection.
void CloseAfterReply();
}  // namespace connection

class TGuardedServer : public httplib::Server {
 public:
  explicit TGuardedServer(const TConnectionLimits& limits) : guard_(limits) {
    new_task_queue = [this] { return guard_.NewPool(); };
  }

 private:
  bool process_and_close_socket(socket_t sock) override;

  TConnectionGuard guard_;
};

class TGuardedSslServer : public httplib::SSLServer {
 public:
  TGuardedSslServer(const TConnectionLimits& limits, const char* cert, const char* key)
      : httplib::SSLServer(cert, key), guard_(limits) {
    new_task_queue = [this] { return guard_.NewPool(); };
  }

 private:
  bool process_and_close_socket(socket_t sock) override;

  TConnectionGuard guard_;
};
