#include "GuardedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Results of a transport call besides a byte count and 0 (end).
constexpr ssize_t kError = -1, kWantRead = -2, kWantWrite = -3;

// A longest wait, so that a stopping server or a worker wanted elsewhere is
// noticed.
constexpr auto kSlice = std::chrono::milliseconds(250);

// What the server drains of a refused body before it closes, so that the
// peer reads the reply instead of a reset.
constexpr size_t kDrainBytes = 1 << 20;
constexpr auto kDrainTime = std::chrono::seconds(2);

// Plain or TLS bytes on a connected socket, without blocking.
class TTransport {
 public:
  virtual ~TTransport() = default;
  virtual ssize_t Recv(char* data, size_t size) = 0;
  virtual ssize_t Send(const char* data, size_t size) = 0;
  // Bytes received but not handed out yet (decrypted TLS records).
  virtual bool Pending() const { return false; }
  virtual void Shutdown() {}
};

class TPlainTransport final : public TTransport {
 public:
  explicit TPlainTransport(int fd) : fd_(fd) {}
  ssize_t Recv(char* data, size_t size) override {
    for (;;) {
      ssize_t n = recv(fd_, data, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? kWantRead : kError;
    }
  }
  ssize_t Send(const char* data, size_t size) override {
    for (;;) {
      ssize_t n = send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? kWantWrite : kError;
    }
  }

 private:
  int fd_;
};

class TTlsTransport final : public TTransport {
 public:
  explicit TTlsTransport(SSL* ssl) : ssl_(ssl) {}
  ssize_t Recv(char* data, size_t size) override {
    int n = SSL_read(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    return n > 0 ? n : Fail(n);
  }
  ssize_t Send(const char* data, size_t size) override {
    int n = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    return n > 0 ? n : Fail(n);
  }
  bool Pending() const override { return SSL_has_pending(ssl_) == 1; }
  void Shutdown() override { SSL_shutdown(ssl_); }

 private:
  ssize_t Fail(int n) {
    switch (SSL_get_error(ssl_, n)) {
      case SSL_ERROR_WANT_READ:
        return kWantRead;
      case SSL_ERROR_WANT_WRITE:
        return kWantWrite;
      case SSL_ERROR_ZERO_RETURN:
        return 0;
      default:
        ERR_clear_error();
        return kError;
    }
  }
  SSL* ssl_;
};

// Waits until fd is ready for what `want` asks, at most until the time
// `until()` tells, asked again after each slice; false on timeout, error or
// stop.
using Until = std::function<Clock::time_point()>;
bool WaitReady(int fd, ssize_t want, const Until& until, const std::atomic<socket_t>* server) {
  pollfd p{fd, static_cast<short>(want == kWantWrite ? POLLOUT : POLLIN), 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until() - Clock::now());
    if (left.count() <= 0) return false;
    if (server && *server == INVALID_SOCKET) return false;
    int r = poll(&p, 1, static_cast<int>(std::min(left, std::chrono::milliseconds(kSlice)).count()));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool WaitReady(int fd, ssize_t want, Clock::time_point until, const std::atomic<socket_t>* server) {
  return WaitReady(fd, want, Until([until] { return until; }), server);
}

std::string AddressText(const sockaddr_storage& a, int& port) {
  char host[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
      inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], host, sizeof host);
    else
      inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
  }
  return host;
}

std::string PeerAddress(int fd, int& port) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    port = 0;
    return {};
  }
  return AddressText(a, port);
}

// The library's settings one connection needs, and its guard.
struct TServeSettings {
  const std::atomic<socket_t>* server;
  size_t keepAliveMax;
  std::chrono::milliseconds keepAlive, readTimeout, writeTimeout;
  const TConnectionGuard& guard;

  // `limit`, or earlier when connections wait for a worker.
  Clock::time_point UnderPressure(Clock::time_point since, Clock::time_point limit) const {
    return guard.waiting > 0 ? std::min(limit, since + guard.limits.busyGrace) : limit;
  }
};

std::chrono::milliseconds Millis(time_t sec, time_t usec) {
  return std::chrono::milliseconds(static_cast<long long>(sec) * 1000 + usec / 1000);
}

class TGuardedStream final : public httplib::Stream {
 public:
  TGuardedStream(int fd, TTransport& transport, const TServeSettings& settings)
      : fd_(fd), transport_(transport), settings_(settings) {}

  // A new request, begun at `start`: until TrustRequest it must arrive by
  // `deadline` and within the byte budget.
  void BeginRequest(Clock::time_point start, Clock::time_point deadline) {
    trusted_ = false;
    start_ = start;
    deadline_ = deadline;
    untrustedRead_ = 0;
  }
  void TrustRequest() { trusted_ = true; }
  // A read failed (peer gone, too slow, too much): the connection is done.
  bool Broken() const { return broken_; }

  // Waits up to the keep-alive time for the next request's first bytes.
  bool AwaitRequest() {
    if (offset_ < length_ || transport_.Pending()) return true;
    auto since = Clock::now();
    return WaitReady(
        fd_, kWantRead, [&] { return settings_.UnderPressure(since, since + settings_.keepAlive); }, settings_.server);
  }

  bool is_readable() const override {
    return offset_ < length_ || transport_.Pending() ||
           WaitReady(
               fd_, kWantRead, [this] { return ReadLimit(); }, settings_.server);
  }
  bool is_writable() const override {
    return WaitReady(fd_, kWantWrite, Clock::now() + settings_.writeTimeout, settings_.server);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (broken_) return -1;
    if (offset_ == length_) {
      offset_ = length_ = 0;
      // A peer that always has a little more ready is still held to it.
      if (!trusted_ && Clock::now() > ReadLimit()) return Break();
      for (;;) {
        ssize_t n = transport_.Recv(buffer_, sizeof buffer_);
        if (n > 0) {
          length_ = static_cast<size_t>(n);
          break;
        }
        if (n == 0) return 0;
        if (n == kError || !WaitReady(
                               fd_, n, [this] { return ReadLimit(); }, settings_.server))
          return Break();
      }
    }
    size_t n = std::min(size, length_ - offset_);
    if (!trusted_) {
      untrustedRead_ += n;
      if (untrustedRead_ > settings_.guard.limits.untrustedBytes) return Break();
    }
    std::memcpy(ptr, buffer_ + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    auto until = Clock::now() + settings_.writeTimeout;
    for (;;) {
      ssize_t n = transport_.Send(ptr, size);
      if (n > 0) return n;
      if (n == 0 || n == kError || !WaitReady(fd_, n, until, settings_.server)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = PeerAddress(fd_, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    ip.clear();
    port = 0;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0) ip = AddressText(a, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  Clock::time_point ReadLimit() const {
    auto limit = Clock::now() + settings_.readTimeout;
    return trusted_ ? limit : settings_.UnderPressure(start_, std::min(limit, deadline_));
  }
  ssize_t Break() {
    broken_ = true;
    return -1;
  }

  int fd_;
  TTransport& transport_;
  const TServeSettings& settings_;
  char buffer_[16 * 1024];
  size_t offset_ = 0, length_ = 0;
  bool trusted_ = false, broken_ = false;
  Clock::time_point start_{}, deadline_{};
  size_t untrustedRead_ = 0;
};

// The connection the calling worker thread serves.
struct TCurrent {
  TGuardedStream* stream = nullptr;
  bool closeAfterReply = false;
};
thread_local TCurrent* tCurrent = nullptr;

// Ends the connection. After a refused body the peer may still be sending:
// closing at once would answer it with a reset that can destroy the reply
// before it is read, so the rest is read and dropped for a short while.
void Finish(int fd, TTransport& transport, bool drain) {
  transport.Shutdown();
  if (drain) {
    shutdown(fd, SHUT_WR);
    auto until = Clock::now() + kDrainTime;
    char sink[16 * 1024];
    size_t drained = 0;
    while (drained < kDrainBytes && WaitReady(fd, kWantRead, until, nullptr)) {
      ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
      if (n > 0) drained += static_cast<size_t>(n);
    }
  }
  shutdown(fd, SHUT_RDWR);
}

using ProcessRequest = std::function<bool(httplib::Stream&, bool closeConnection, bool& connectionClosed)>;

// The keep-alive loop over one connection, from its first request on;
// `start` is when the connection was accepted.
void Serve(int fd, TTransport& transport, const TServeSettings& settings, Clock::time_point start,
           const ProcessRequest& process) {
  TGuardedStream stream(fd, transport, settings);
  TCurrent current{&stream, false};
  tCurrent = &current;
  for (size_t left = settings.keepAliveMax; left > 0; --left) {
    if (left != settings.keepAliveMax) {
      if (!stream.AwaitRequest()) break;
      start = Clock::now();
    }
    stream.BeginRequest(start, start + settings.guard.limits.untrustedTime);
    bool closed = false;
    bool ok = process(stream, left == 1, closed);
    if (!ok || closed || current.closeAfterReply || stream.Broken() || *settings.server == INVALID_SOCKET) break;
  }
  tCurrent = nullptr;
  Finish(fd, transport, current.closeAfterReply && !stream.Broken());
}

// Refuses a connection beyond the address's share before reading anything.
void RefuseBusy(int fd) {
  static const std::string reply = [] {
    std::string body = "<html><head><title>NorvexSvr</title></head><body>Zu viele Verbindungen.</body></html>\r\n";
    return "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  (void)!send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  shutdown(fd, SHUT_RDWR);
}

// Holds one of the address's connection slots while it lives.
class TSlot {
 public:
  TSlot(TAddressSlots& slots, std::string address) : slots_(slots), address_(std::move(address)) {
    taken_ = slots_.Take(address_);
  }
  ~TSlot() {
    if (taken_) slots_.Give(address_);
  }
  bool Taken() const { return taken_; }

 private:
  TAddressSlots& slots_;
  std::string address_;
  bool taken_;
};

}  // namespace

bool TAddressSlots::Take(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& n = open_[address];
  if (n >= perAddress_) return false;
  ++n;
  return true;
}

void TAddressSlots::Give(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

void connection::TrustRequest() {
  if (tCurrent) tCurrent->stream->TrustRequest();
}

void connection::CloseAfterReply() {
  if (tCurrent) tCurrent->closeAfterReply = true;
}

httplib::TaskQueue* TConnectionGuard::NewPool() {
  // The library's pool, with a count of the connections not yet taken up.
  class TCountingPool final : public httplib::TaskQueue {
   public:
    TCountingPool(size_t threads, std::atomic<int>& waiting) : pool_(threads), waiting_(waiting) {}
    void enqueue(std::function<void()> fn) override {
      ++waiting_;
      pool_.enqueue([this, fn = std::move(fn)] {
        --waiting_;
        fn();
      });
    }
    void shutdown() override { pool_.shutdown(); }

   private:
    httplib::ThreadPool pool_;
    std::atomic<int>& waiting_;
  };
  return new TCountingPool(limits.threads, waiting);
}

bool TGuardedServer::process_and_close_socket(socket_t sock) {
  auto start = Clock::now();
  int port = 0;
  TSlot slot(guard_.slots, PeerAddress(sock, port));
  if (!slot.Taken()) {
    RefuseBusy(sock);
  } else {
    TServeSettings settings{&svr_sock_,
                            keep_alive_max_count_,
                            std::chrono::seconds(keep_alive_timeout_sec_),
                            Millis(read_timeout_sec_, read_timeout_usec_),
                            Millis(write_timeout_sec_, write_timeout_usec_),
                            guard_};
    TPlainTransport transport(sock);
    Serve(sock, transport, settings, start,
          [this](httplib::Stream& s, bool close, bool& closed) { return process_request(s, close, closed, nullptr); });
  }
  close(sock);
  return true;
}

bool TGuardedSslServer::process_and_close_socket(socket_t sock) {
  auto start = Clock::now();
  int port = 0;
  TSlot slot(guard_.slots, PeerAddress(sock, port));
  SSL* ssl = slot.Taken() ? SSL_new(ssl_context()) : nullptr;
  if (ssl) {
    TServeSettings settings{&svr_sock_,
                            keep_alive_max_count_,
                            std::chrono::seconds(keep_alive_timeout_sec_),
                            Millis(read_timeout_sec_, read_timeout_usec_),
                            Millis(write_timeout_sec_, write_timeout_usec_),
                            guard_};
    // Non-blocking, so that a handshake sent byte by byte cannot outlast
    // the deadline.
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL_set_fd(ssl, sock);
    SSL_set_accept_state(ssl);
    bool ready = false;
    for (;;) {
      int r = SSL_accept(ssl);
      if (r == 1) {
        ready = true;
        break;
      }
      int e = SSL_get_error(ssl, r);
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) break;
      Until until = [&] { return settings.UnderPressure(start, start + guard_.limits.untrustedTime); };
      if (!WaitReady(sock, e == SSL_ERROR_WANT_WRITE ? kWantWrite : kWantRead, until, &svr_sock_)) break;
    }
    ERR_clear_error();
    if (ready) {
      TTlsTransport transport(ssl);
      Serve(sock, transport, settings, start, [this](httplib::Stream& s, bool close, bool& closed) {
        return process_request(s, close, closed, nullptr);
      });
    } else {
      shutdown(sock, SHUT_RDWR);
    }
    SSL_free(ssl);
  } else {
    shutdown(sock, SHUT_RDWR);
  }
  close(sock);
  return true;
}
