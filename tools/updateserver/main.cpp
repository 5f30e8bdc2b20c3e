// updateserver: a small reference implementation of the update server
// endpoints, for tests, the demo and local trials of an HTTP upload.
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "GuardedServer.h"
#include "ServerConfig.h"
#include "UpdateServer.h"

namespace {

const char* const kHelp = R"(Usage: updateserver --config FILE [options]
       updateserver --hash-password [--iterations N] < password

Reference implementation of the update server component's administration
endpoints and of the trusted-state service. Only for tests, demos and local
trials: it binds to 127.0.0.1 unless told otherwise.

Endpoints (BASE defaults to /NorvexSvr.dll):
  POST BASE/AdminLogin                 ADMINLOGINUSER, ADMINLOGINPASSWORD;
                                       answers 302 to BASE/AdminMenu?sessid=N
  GET  BASE/AdminMenu?sessid=N         the projects (needs a session)
  POST BASE/upload                     multipart: sessid, prj0, prjguid0,
                                       prjorg0, crc0, thefile0; the file
                                       is staged until the next reload
  POST BASE/CheckFileCRC               sessid, prj, file, crc; answers the
                                       stored copy's CRC-32 as signed decimal
  POST BASE/AdminOptionsReloadScript   sessid; publishes the staged files
                                       (payload first, in upload order)
  POST BASE/AdminProjectsDelete        sessid, project
  GET  BASE/AdminLogout[?sessid=N]     ends the session (or the one named by
                                       the session cookie set at login)
  GET/POST /cgi-bin/NorvexSvr.dll/TrustState   vendorid=...; answers
                                       <truststate="1"> for a trusted vendor

Options:
  --config FILE       configuration file (required), lines "key = value":
                        storage = DIR          folder of the project folders
                                               (relative to the file)
                        admin = NAME:HASH      an administrator; HASH from
                                               --hash-password (repeatable)
                        trusted = {GUID}       a vendor with confirmed
                                               trusted state (repeatable)
                        session-timeout = SEC  idle time of a session (1800)
                        login-failures = N     failed logins of one address
                                               after which it is refused (5)
                        login-window = SEC     ... within this time, and
                                               for this long (60)
                        hash-iterations = N    PBKDF2 rounds a login with an
                                               unknown user costs (200000);
                                               match the admin hashes
                        header-timeout = SEC   time a client has to send a
                                               request's headers, a small
                                               request's body, and an
                                               upload's fields up to its
                                               session; the connection is
                                               closed after it (10)
                        connections-per-address = N
                                               connections one client
                                               address may hold open; more
                                               are answered 503 (16)
  --storage DIR       overrides the configured storage folder
  --bind ADDRESS      address to listen on (default 127.0.0.1)
  --port N            port (default 8080); 0 picks a free one
  --port-file FILE    write the port number into FILE once listening
  --base PATH         base path of the administration endpoints
                      (default /NorvexSvr.dll)
  --cert FILE --key FILE
                      serve HTTPS with this certificate and private key
  --max-upload MB     largest accepted upload body (default 512); every
                      other request's body is limited to 64 KB
  --threads N         connections served at once (default 512); an idle
                      connection is closed after 5 seconds, and while
                      connections wait for a worker, a request still
                      incomplete after a second or a connection idle for a
                      second gives its worker up
  --quiet             no request log on stderr
  --hash-password     read a password from standard input and print the
                      hash for an "admin =" line
  --iterations N      PBKDF2 iterations for --hash-password (default 200000)
  --help              this text

The port actually used is printed on standard output as
"listening on http(s)://ADDRESS:PORT". SIGINT and SIGTERM stop the server.
)";

httplib::Server* g_server = nullptr;

void Stop(int) {
  if (g_server) g_server->stop();
}

// The library listens with a backlog of 5, so a burst of connections
// (or a few hundred idle ones) makes new clients wait for SYN retries of
// several seconds. Listening again on the same socket widens the queue.
void WidenBacklog(int port) {
  // Scans descriptors 3 to 1023, skipping standard input, output and error, and calls listen again
  // with a backlog of 1024 on each listening socket bound to the given port. For a server bound to
  // port 8080 on descriptor 3, this issues listen(3, 1024). Any listening socket of this process
  // on that port is widened, and descriptors from 1024 up are not looked at.
  for (int fd = 3; fd < 1024; ++fd) {
    int accepting = 0;
    socklen_t length = sizeof accepting;
    // getsockopt fails for descriptors that are closed or not sockets, and SO_ACCEPTCONN is zero
    // for sockets that do not listen; both cases are skipped.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting) continue;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) continue;
    // The port sits in a different field for IPv6 and IPv4 addresses; both are in network byte
    // order, so ntohs converts them before comparing.
    int boundPort = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Calling listen on a socket that already listens only changes its queue length; the socket
    // and its bound address stay as they are.
    if (boundPort == port) listen(fd, 1024);
  }
}

// Prints the message with the program name and returns 2, which main passes on as its exit status,
// so every startup error exits with 2.
int Fail(const std::string& text) {
  std::fprintf(stderr, "updateserver: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // These defaults are the ones the help text names; options given later on the command line
  // overwrite them.
  std::string configFile, storage, bindAddress = "127.0.0.1", portFile, base = "/NorvexSvr.dll", cert, key;
  int port = 8080, iterations = 200000, threads = 512;
  size_t maxUploadMb = 512;
  bool quiet = false, hashPassword = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument by advancing i, so the loop skips it. A missing value throws, and
    // the catch below reports it; a trailing "--port" prints "bad option --port: --port needs a
    // value".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--help" || a == "-h") {
        std::fputs(kHelp, stdout);
        return 0;
      } else if (a == "--config") {
        configFile = value();
      } else if (a == "--storage") {
        storage = value();
      } else if (a == "--bind") {
        bindAddress = value();
      } else if (a == "--port") {
        // std::stoi throws on text that is not a number, and the catch below turns this into a
        // "bad option" message; the range is checked only after all options are read.
        port = std::stoi(value());
      } else if (a == "--port-file") {
        portFile = value();
      } else if (a == "--base") {
        base = value();
        while (!base.empty() && base.back() == '/') base.pop_back();
        if (!base.empty() && base[0] != '/') base = "/" + base;
      } else if (a == "--cert") {
        cert = value();
      } else if (a == "--key") {
        key = value();
      } else if (a == "--max-upload") {
        maxUploadMb = static_cast<size_t>(std::stoul(value()));
      } else if (a == "--threads") {
        threads = std::stoi(value());
      } else if (a == "--quiet") {
        quiet = true;
      } else if (a == "--hash-password") {
        hashPassword = true;
      } else if (a == "--iterations") {
        iterations = std::stoi(value());
      } else {
        // Parsing stops at the first unknown option; an earlier --help has already returned with
        // status 0.
        return Fail("unknown option " + a + " (see --help)");
      }
    } catch (const std::exception& e) {
      return Fail(std::string("bad option ") + a + ": " + e.what());
    }
  }

  // Handled after the whole command line is parsed, so --iterations works on either side of
  // --hash-password, and --config is not needed in this mode.
  if (hashPassword) {
    // From standard input, so that it never shows in a process list.
    std::string password;
    std::getline(std::cin, password);
    // Drops a carriage return left by a CRLF line ending, so it does not become part of the hashed
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    // The iteration count is checked only after the password has been read.
    if (iterations < 1000) return Fail("--iterations must be at least 1000");
    std::printf("%s\n", HashPassword(password, iterations).c_str());
    return 0;
  }
  if (configFile.empty()) return Fail("--config FILE is required (see --help)");
  if (port < 0 || port > 65535) return Fail("--port must be 0..65535");
  if (cert.empty() != key.empty()) return Fail("--cert and --key go together");
  if (threads < 1 || threads > 4096) return Fail("--threads must be 1..4096");

  ServerConfig config;
  try {
    config = ServerConfig::Load(configFile);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // A --storage folder is resolved against the current directory, not against the configuration
  // file's folder.
  if (!storage.empty()) config.storage = std::filesystem::absolute(storage).lexically_normal().string();
  if (config.storage.empty()) return Fail("no storage folder configured");
  std::error_code ec;
  // The error is ignored on purpose; the is_directory test then accepts a folder that already
  // existed as well as one created here.
  std::filesystem::create_directories(config.storage, ec);
  if (!std::filesystem::is_directory(config.storage)) return Fail("storage folder " + config.storage + " is unusable");
  if (config.admins.empty())
    std::fprintf(stderr, "updateserver: warning: no administrator configured, every login fails\n");

  // Megabytes to bytes: the default 512 shifted by 20 gives 536870912.
  config.maxUpload = static_cast<uint64_t>(maxUploadMb) << 20;
  TConnectionLimits limits;
  limits.untrustedTime = std::chrono::seconds(config.headerTimeout);
  limits.perAddress = config.connectionsPerAddress;
  limits.threads = static_cast<size_t>(threads);
  std::unique_ptr<httplib::Server> svr;
  if (!cert.empty()) {
    // The certificate and key are loaded when the server is constructed; is_valid reports whether
    // that worked.
    auto ssl = std::make_unique<TGuardedSslServer>(limits, cert.c_str(), key.c_str());
    if (!ssl->is_valid()) return Fail("certificate or key cannot be used");
    svr = std::move(ssl);
  } else {
    svr = std::make_unique<TGuardedServer>(limits);
  }
  UpdateServer server(config, base, quiet);
  // Registers the endpoint handlers on the server; config and base have their final values before
  // this point.
  server.Install(*svr);
  svr->set_payload_max_length(config.maxUpload);
  // One upload sends many requests over one connection, but a connection
  // that says nothing, or too little too slowly, must not hold a worker for
  // long: with enough workers, short waits, the header deadline, the limit
  // per address and workers given up when others wait for one, such
  // connections cannot starve real requests.
  svr->set_keep_alive_max_count(100000);
  // Connections idle for 5 seconds are closed, and each read waits at most 5 seconds.
  svr->set_keep_alive_timeout(5);
  svr->set_read_timeout(5, 0);
  // Replies go out as headers and body; without this every small request
  // waits for the peer's delayed acknowledgement.
  svr->set_tcp_nodelay(true);

  // bind_to_any_port returns the chosen port or -1, and a failed bind_to_port is mapped to -1
  // here, so any value of zero or below means failure.
  int bound = port == 0 ? svr->bind_to_any_port(bindAddress) : (svr->bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) return Fail("cannot listen on " + bindAddress + ":" + std::to_string(port));
  // Runs after binding and before serving starts, while the listening socket exists but no
  // connection has been accepted yet.
  WidenBacklog(bound);
  std::printf("listening on %s://%s:%d\n", cert.empty() ? "http" : "https", bindAddress.c_str(), bound);
  // Flushed at once so that a parent process reading a pipe sees the port before the first request
  // is served.
  std::fflush(stdout);
  if (!portFile.empty()) {
    // Written under a temporary name first: a reader sees the whole number.
    std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << bound << "\n";
    // rename replaces an existing port file in one step; the error code set by create_directories
    // is overwritten by this call.
    std::filesystem::rename(tmp, portFile, ec);
    if (ec) return Fail("cannot write " + portFile);
  }
  // Set just before the signal handlers are installed, so a signal that arrives while serving
  // always finds a valid server.
  g_server = svr.get();
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  // Ignoring SIGPIPE makes a write to a connection the peer has closed fail with an error instead
  // of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks while serving; it returns after Stop calls stop() from a signal handler.
  svr->listen_after_bind();
  // Cleared before svr is destroyed at the end of main, so a late signal finds no server and Stop
  // does nothing.
  g_server = nullptr;
  return 0;
}
