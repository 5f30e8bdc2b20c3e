// Test peer: records requests into --dir as N.head / N.body and answers:
//   /redirect/K/N        302 to /redirect/K+1/N until K = N, then 200 "final"
//   /absredirect         302 to an absolute address of this peer (/final)
//   /tohttp/PORT/REST    302 to http://127.0.0.1:PORT/REST (with --cert and
//                        --key the peer speaks TLS: a redirection to clear text)
//   /login/redirect      302 to /menu?SESSID=4711 (any case must work)
//   /login/location      200 with a "Location: x?sessid=99" header
//   /login/none          200 without any session id
//   /status/C            status C
//   /body/TEXT           200 with TEXT as body
//   anything else        200 "OK"
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

httplib::Server* g_server = nullptr;
void Stop(int) {
  if (g_server) g_server->stop();
}

std::mutex g_mutex;
int g_count = 0;
std::string g_dir;

void Record(const httplib::Request& req) {
  if (g_dir.empty()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string base = g_dir + "/" + std::to_string(g_count);
  {
    std::ofstream head(base + ".head", std::ios::binary);
    head << req.method << " " << req.target << "\n";
    std::string type = req.has_header("X-Original-Content-Type") ? req.get_header_value("X-Original-Content-Type")
                                                                 : req.get_header_value("Content-Type");
    head << "Content-Type: " << type << "\n";
    for (const char* h : {"User-Agent", "Host"}) head << h << ": " << req.get_header_value(h) << "\n";
  }
  std::ofstream(base + ".body", std::ios::binary) << req.body;
  ++g_count;
  // The count last, so a reader never sees a half-written request.
  std::ofstream(g_dir + "/count.tmp") << g_count;
  std::filesystem::rename(g_dir + "/count.tmp", g_dir + "/count");
}

}  // namespace

int main(int argc, char** argv) {
  std::string portFile, cert, key;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--dir") g_dir = argv[i + 1];
    if (a == "--port-file") portFile = argv[i + 1];
    if (a == "--cert") cert = argv[i + 1];
    if (a == "--key") key = argv[i + 1];
  }
  std::unique_ptr<httplib::Server> server;
  if (!cert.empty())
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  else
    server = std::make_unique<httplib::Server>();
  httplib::Server& svr = *server;
  svr.set_keep_alive_max_count(100000);
  svr.set_tcp_nodelay(true);
  int port = 0;
  auto handler = [&port](const httplib::Request& req, httplib::Response& res) {
    Record(req);
    const std::string& p = req.path;
    res.status = 200;
    if (p.rfind("/redirect/", 0) == 0) {
      int k = 0, n = 0;
      std::sscanf(p.c_str(), "/redirect/%d/%d", &k, &n);
      if (k < n) {
        res.status = 302;
        res.set_header("Location", "/redirect/" + std::to_string(k + 1) + "/" + std::to_string(n));
        return;
      }
      res.set_content("final", "text/plain");
    } else if (p == "/absredirect") {
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(port) + "/final");
    } else if (p.rfind("/tohttp/", 0) == 0) {
      const size_t slash = p.find('/', 8);
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:" + p.substr(8, slash - 8) +
                                     (slash == std::string::npos ? "/" : p.substr(slash)) +
                                     (req.target.find('?') != std::string::npos
                                          ? req.target.substr(req.target.find('?'))
                                          : std::string()));
    } else if (p == "/login/redirect") {
      res.status = 302;
      res.set_header("Location", "/menu?SESSID=4711");
    } else if (p == "/login/location") {
      res.set_header("Location", "x?sessid=99");
      res.set_content("welcome", "text/html");
    } else if (p.rfind("/status/", 0) == 0) {
      res.status = std::atoi(p.c_str() + 8);
      res.set_content("status", "text/plain");
    } else if (p.rfind("/body/", 0) == 0) {
      res.set_content(p.substr(6), "text/plain");
    } else {
      res.set_content("OK", "text/plain");
    }
  };
  // Multipart bodies are recorded raw: the library's parser would refuse
  // the administration client's layout before the handler sees it. The
  // request object is the server's own mutable one.
  svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.is_multipart_form_data()) {
      auto& r = const_cast<httplib::Request&>(req);
      std::string original = req.get_header_value("Content-Type");
      r.headers.erase("Content-Type");
      r.set_header("Content-Type", "application/octet-stream");
      r.set_header("X-Original-Content-Type", original);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  port = svr.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 2;
  if (!portFile.empty()) {
    std::ofstream(portFile + ".tmp") << port << "\n";
    std::filesystem::rename(portFile + ".tmp", portFile);
  }
  g_server = &svr;
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  svr.listen_after_bind();
  return 0;
}
