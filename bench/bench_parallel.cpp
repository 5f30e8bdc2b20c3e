// Uploads over several connections at once, on a line with a real round
// trip: the SFTP server of the tests (sshd on 127.0.0.1) and the object
// store of the S3 tests, each behind a proxy that delays every byte by half
// the round trip in each direction (50 ms in all; a user-space stand-in
// for a network delay, as these machines have no netem). Uploads 1,000
// small files and 10 files of 20 MB with 1 and with 4 connections, and,
// for comparison, the same folder with `lftp mirror -R --parallel=4` over
// the SFTP proxy when lftp is there.
//
//   bench_parallel [--small 1000] [--large 10] [--large-mb 20] [--rtt-ms 50]
//                  [--only sftp|s3]
//
// Targets printed: 1,000 small files at least 3x faster with 4 connections
// than with 1 (SFTP and S3), and SFTP within 1.2x of lftp's time.
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "S3Server.h"
#include "SecureServerSupport.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "release/ReleaseUpload.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A release of `files` files of random bytes (which do not compress), sizes
// spread over [minSize, maxSize].
void AddRandomFiles(uploadtest::TestRelease& release, int files, size_t minSize, size_t maxSize, std::mt19937& rng) {
  for (int i = 0; i < files; ++i) {
    std::string content(minSize + rng() % (maxSize - minSize + 1), '\0');
    for (char& c : content) c = static_cast<char>(rng());
    release.AddFile("f" + std::to_string(i) + ".bin", content);
  }
  release.Create();
}

// Forwards connections to a port, each piece of data sent on after a fixed
// delay (the order kept), both ways.
class TDelayProxy {
 public:
  TDelayProxy(int targetPort, std::chrono::milliseconds oneWay) : target_(targetPort), delay_(oneWay) {
    listen_ = testsupport::ListenOnLoopback(port_, 64);
    std::thread([this] { Accept(); }).detach();
  }
  int Port() const { return port_; }

 private:
  struct TPipe {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<Clock::time_point, std::string>> pieces;
    bool closed = false;
  };
  void Accept() {
    for (;;) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(target_));
      if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(client);
        close(server);
        continue;
      }
      // Each piece goes on when it is due, as a line would carry it; no
      // waiting for the other side's acknowledgement of the one before
      // (Nagle's rule against a delayed ACK would add up to 40 ms).
      const int on = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Pump(client, server);
      Pump(server, client);
    }
  }
  void Pump(int from, int to) {
    auto pipe = std::make_shared<TPipe>();
    std::thread([this, pipe, from, to] {
      std::vector<char> buf(256 * 1024);
      for (;;) {
        const ssize_t n = read(from, buf.data(), buf.size());
        std::lock_guard<std::mutex> lock(pipe->m);
        if (n <= 0) {
          pipe->closed = true;
          pipe->cv.notify_all();
          return;
        }
        pipe->pieces.emplace_back(Clock::now() + delay_, std::string(buf.data(), static_cast<size_t>(n)));
        pipe->cv.notify_all();
      }
    }).detach();
    std::thread([pipe, to] {
      for (;;) {
        std::unique_lock<std::mutex> lock(pipe->m);
        pipe->cv.wait(lock, [&] { return pipe->closed || !pipe->pieces.empty(); });
        if (pipe->pieces.empty()) {
          shutdown(to, SHUT_WR);
          return;
        }
        auto [due, data] = std::move(pipe->pieces.front());
        pipe->pieces.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(due);
        for (size_t sent = 0; sent < data.size();) {
          const ssize_t n = write(to, data.data() + sent, data.size() - sent);
          if (n <= 0) return;
          sent += static_cast<size_t>(n);
        }
      }
    }).detach();
  }
  int target_;
  std::chrono::milliseconds delay_;
  int listen_ = -1;
  int port_ = 0;
};

class TQuiet : public uploadtest::RecordingInteraction {
 public:
  void Status(const TMessage&) override {}
  void Log(const TMessage&) override {}
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }


struct TOptions {
  int small = 1000, large = 10, largeMb = 20, rttMs = 50;
};

// Prints the speed-up of 4 connections over 1 for the small files against
// its target; 1 for a miss.
int SpeedupTarget(double one, double four) {
  const double speedup = one / four;
  std::printf("  small files, 1 / 4 connections  %.2fx (target >= 3.00x)  %s\n", speedup,
              speedup >= 3 ? "PASS" : "MISS");
  return speedup < 3 ? 1 : 0;
}

int RunSftp(const TOptions& o) {
  const int small = o.small, large = o.large, largeMb = o.largeMb, rttMs = o.rttMs;
  testsupport::TempDir tmp;
  const fs::path keys = tmp.path() / "keys";
  fs::create_directories(keys);
  const fs::path hostKey = keys / "host", clientKey = keys / "client";
  if (!securetest::MakeSshKey(hostKey, "") || !securetest::MakeSshKey(clientKey, "")) {
    std::fprintf(stderr, "ssh-keygen failed\n");
    return 1;
  }
  uploadtest::ServerProcess sshd;
  int sshPort = 0;
  if (!securetest::StartSshd(sshd, keys, hostKey, clientKey, sshPort)) {
    std::fprintf(stderr, "sshd did not start (package openssh-server)\n");
    return 1;
  }
  TDelayProxy proxy(sshd.Port(), std::chrono::milliseconds(rttMs / 2));
  const std::string user = std::getenv("USER") ? std::getenv("USER") : "root";
  const fs::path remote = tmp.path() / "remote";

  std::mt19937 rng(7);
  auto upload = [&](const std::string& name, int files, size_t minSize, size_t maxSize, int connections) {
    const fs::path root = tmp.path() / (name + std::to_string(connections));
    uploadtest::TestRelease release(root);
    AddRandomFiles(release, files, minSize, maxSize, rng);
    TServerSettings* s = release.config.ServerSettings();
    s->SetFtpHostname("sftp://127.0.0.1:" + std::to_string(proxy.Port()));
    s->SetFtpUsername(user);
    s->SetSftpKeyFile(clientKey.string());
    s->SetSftpHostKey(securetest::SshFingerprint(fs::path(hostKey.string() + ".pub")));
    s->SetUploadConnections(connections);
    const fs::path into = remote / (name + std::to_string(connections));
    fs::create_directories(into);
    release.program->SetUpdateUrl("sftp://127.0.0.1:" + std::to_string(proxy.Port()) + into.string());
    TQuiet ui;
    TReleaseUpload engine(release.config, ui);
    engine.ChecksumCacheFile.clear();
    const auto start = Clock::now();
    const bool ok = engine.Upload(release.Project()).Done;
    const double t = Seconds(start);
    if (!ok) std::fprintf(stderr, "upload %s with %d connection(s) failed\n", name.c_str(), connections);
    std::fprintf(stderr, "  %-6s %4d files, %d connection(s): %7.2f s\n", name.c_str(), files, connections, t);
    return std::make_pair(t, release.ServerFolder());
  };
  const size_t mb = size_t{1} << 20;
  const auto small1 = upload("small", small, 1024, 8192, 1);
  const auto small4 = upload("small", small, 1024, 8192, 4);
  std::pair<double, fs::path> large1, large4;
  if (large > 0) {
    large1 = upload("large", large, largeMb * mb, largeMb * mb, 1);
    large4 = upload("large", large, largeMb * mb, largeMb * mb, 4);
  }

  double lftp = 0;
  if (!fs::exists("/usr/bin/lftp")) {
    std::fprintf(stderr, "  lftp is not installed: no comparison\n");
  } else {
    const fs::path into = remote / "lftp";
    fs::create_directories(into);
    // The same files under a plain folder name (lftp globs its arguments).
    const fs::path source = tmp.path() / "lftp-source";
    fs::copy(small4.second, source);
    const std::string connect = "ssh -a -x -i " + clientKey.string() +
                                " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR";
    const std::string cmd = "lftp -c 'set sftp:connect-program \"" + connect + "\"; open -u " + user + ", sftp://127.0.0.1:" +
                            std::to_string(proxy.Port()) + "; mirror -R --parallel=4 " + source.string() + " " + into.string() +
                            "' >/dev/null 2>&1";
    const auto start = Clock::now();
    const int rc = std::system(cmd.c_str());
    lftp = Seconds(start);
    std::fprintf(stderr, "  lftp mirror -R --parallel=4, small files: %7.2f s (exit %d)\n", lftp, rc);
  }

  std::printf("parallel upload benchmark: SFTP through a %d ms round trip\n", rttMs);
  std::printf("  %d small files: 1 connection %.2f s, 4 connections %.2f s\n", small, small1.first, small4.first);
  if (large > 0)
    std::printf("  %d files of %d MB: 1 connection %.2f s, 4 connections %.2f s\n", large, largeMb, large1.first,
                large4.first);
  std::printf("targets\n");
  int misses = SpeedupTarget(small1.first, small4.first);
  if (lftp > 0) {
    const double vs = small4.first / lftp;
    std::printf("  small files, 4 connections / lftp  %.2fx (target <= 1.20x)  %s\n", vs, vs <= 1.2 ? "PASS" : "MISS");
    misses += vs > 1.2;
  }
  return misses;
}

// The object store of the S3 tests behind the delay proxy: every request
// is signed and goes over HTTP to 127.0.0.1.
int RunS3(const TOptions& o) {
  s3test::S3Server server;
  server.Start();
  if (!server.Up()) {
    std::fprintf(stderr, "the object store did not start:\n%s\n", server.Missing.c_str());
    return 1;
  }
  struct TStop {
    s3test::S3Server& s;
    ~TStop() { s.Stop(); }
  } stop{server};
  TDelayProxy proxy(std::stoi(server.Port), std::chrono::milliseconds(o.rttMs / 2));
  testsupport::TempDir tmp;
  std::mt19937 rng(11);
  auto upload = [&](const std::string& name, int files, size_t minSize, size_t maxSize, int connections) {
    const std::string tag = name + std::to_string(connections);
    uploadtest::TestRelease release(tmp.path() / tag);
    AddRandomFiles(release, files, minSize, maxSize, rng);
    TServerSettings* s = release.config.ServerSettings();
    s->SetFtpHostname("s3://" + server.Bucket + "/bench/" + tag);
    s->SetS3Endpoint("http://127.0.0.1:" + std::to_string(proxy.Port()));
    s->SetS3PathStyle(true);
    s->SetS3Region("us-east-1");
    s->SetS3AccessKeyId(server.Access);
    s->SetS3SecretKey(server.Secret);
    s->SetUploadConnections(connections);
    release.program->SetUpdateUrl("https://cdn.example.com/bench/" + tag + "/");
    TQuiet ui;
    TReleaseUpload engine(release.config, ui);
    engine.ChecksumCacheFile.clear();
    const auto start = Clock::now();
    bool ok = false;
    try {
      ok = engine.Upload(release.Project()).Done;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  %s\n", e.what());
    }
    const double t = Seconds(start);
    if (!ok) std::fprintf(stderr, "upload %s with %d connection(s) failed\n", name.c_str(), connections);
    std::fprintf(stderr, "  S3 %-6s %4d files, %d connection(s): %7.2f s\n", name.c_str(), files, connections, t);
    return t;
  };
  const size_t mb = size_t{1} << 20;
  const double small1 = upload("small", o.small, 1024, 8192, 1);
  const double small4 = upload("small", o.small, 1024, 8192, 4);
  double large1 = 0, large4 = 0;
  if (o.large > 0) {
    large1 = upload("large", o.large, o.largeMb * mb, o.largeMb * mb, 1);
    large4 = upload("large", o.large, o.largeMb * mb, o.largeMb * mb, 4);
  }
  std::printf("parallel upload benchmark: S3 through a %d ms round trip\n", o.rttMs);
  std::printf("  %d small files: 1 connection %.2f s, 4 connections %.2f s\n", o.small, small1, small4);
  if (o.large > 0)
    std::printf("  %d files of %d MB: 1 connection %.2f s, 4 connections %.2f s (%.2fx)\n", o.large, o.largeMb,
                large1, large4, large1 / large4);
  std::printf("targets\n");
  return SpeedupTarget(small1, small4);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--small") o.small = v;
    else if (a == "--large") o.large = v;
    else if (a == "--large-mb") o.largeMb = v;
    else if (a == "--rtt-ms") o.rttMs = v;
    else if (a == "--only") only = argv[i + 1];
  }
  int misses = 0;
  if (only.empty() || only == "sftp") misses += RunSftp(o);
  if (only.empty() || only == "s3") misses += RunS3(o);
  return misses ? 1 : 0;
}
