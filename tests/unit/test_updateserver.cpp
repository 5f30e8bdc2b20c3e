// The update server client against the reference server (tools/
// updateserver) on 127.0.0.1: accounts, sessions, storage, checksums,
// reload, deletion, the trusted-state answer and TLS verification.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "NetTestSupport.h"
#include "base/FileUtil.h"
#include "release/ClientUpload.h"
#include "release/NorvexHttp.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kServer = std::string(NORVEX_BIN_DIR) + "/updateserver";
const std::string kTrustedVendor = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

std::string HashOf(const std::string& password) {
  std::string h = nettest::RunProgram(kServer, {"--hash-password", "--iterations", "1000"}, password + "\n");
  while (!h.empty() && h.back() == '\n') h.pop_back();
  return h;
}

// A server with one administrator "admin"/"Geheim 1" and its own storage.
struct Server {
  nettest::TempDir dir{"updsrv"};
  nettest::ChildServer child;
  std::string storage;
  std::string base;

  explicit Server(std::vector<std::string> extra = {}) {
    storage = dir / "storage";
    std::ofstream(dir / "srv.conf") << "# test server\nstorage = storage\nhash-iterations = 1000\nadmin = admin:"
                                    << HashOf("Geheim 1")
                                    << "\ntrusted = " << kTrustedVendor << "\n";
    std::vector<std::string> args = {"--config", dir / "srv.conf", "--port", "0", "--port-file", dir / "port", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    started = child.Start(kServer, args, dir / "port", error);
    EXPECT_TRUE(started) << error;
    base = child.Url("/NorvexSvr.dll");
  }
  bool started = false;
  std::string Url(const std::string& path) const { return base + path; }
};

// A file of the vendor's release.
std::string MakeFile(const Server& s, const std::string& name, const std::string& data) {
  fs::create_directories(s.dir.path() / "release");
  std::string path = (s.dir.path() / "release" / name).string();
  WriteFileAtomic(path, data);
  return path;
}

TEST(UpdateServer, UploadCycle) {
  Server s;
  ASSERT_TRUE(s.started);
  TNorvexClientUpload c;
  c.TimeOut = 10;
  ASSERT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1")) << c.LastText();
  EXPECT_NE(c.SessionId(), 0);

  std::string a = MakeFile(s, "1.bz2", std::string(300000, 'a'));
  std::string b = MakeFile(s, "My Prog.nvs", std::string("\0ctl\xff", 5));
  // Nothing there yet.
  EXPECT_FALSE(c.IsFileCurrent(s.Url("/CheckFileCRC"), a, "My_Prog"));
  ASSERT_TRUE(c.UploadFile(s.Url("/upload"), a, "My_Prog", "{0A}", "My Prog")) << c.LastText();
  ASSERT_TRUE(c.UploadFile(s.Url("/upload"), b, "My_Prog", "{0A}", "My Prog")) << c.LastText();
  // Staged: clients see nothing new before the reload, the checks do.
  EXPECT_FALSE(fs::exists(fs::path(s.storage) / "My_Prog" / "1.bz2"));
  EXPECT_TRUE(c.IsFileCurrent(s.Url("/CheckFileCRC"), a, "My_Prog"));
  EXPECT_TRUE(c.IsFileCurrent(s.Url("/CheckFileCRC"), b, "My_Prog"));
  WriteFileAtomic(a, std::string(300000, 'b'));  // changed locally
  EXPECT_FALSE(c.IsFileCurrent(s.Url("/CheckFileCRC"), a, "My_Prog"));
  EXPECT_FALSE(c.IsFileCurrent(s.Url("/CheckFileCRC"), b, "Other_Prog"));

  EXPECT_TRUE(c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(c.LastText(), "OK");
  EXPECT_EQ(nettest::ReadAll(fs::path(s.storage) / "My_Prog" / "1.bz2"), std::string(300000, 'a'));
  EXPECT_EQ(nettest::ReadAll(fs::path(s.storage) / "My_Prog" / "My Prog.nvs"), std::string("\0ctl\xff", 5));
  // Everything went over one connection.
  EXPECT_EQ(c.ConnectionsOpened(), 1);

  // Deleted by the program name the upload recorded.
  EXPECT_TRUE(c.DeleteProject(s.Url("/AdminProjectsDelete"), "My Prog"));
  EXPECT_FALSE(fs::exists(fs::path(s.storage) / "My_Prog"));
  EXPECT_FALSE(c.DeleteProject(s.Url("/AdminProjectsDelete"), "My Prog"));
  EXPECT_EQ(c.LastText(), "Not Found");

  int32_t old = c.SessionId();
  c.Logout(s.Url("/AdminLogout"));  // a bare GET: the session cookie names it
  EXPECT_EQ(c.SessionId(), 0);
  EXPECT_FALSE(c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(c.LastText(), kNotAuthenticated);

  // The server forgot the session, too.
  TQueueDispatcher dispatcher;
  TNorvexHttp http(dispatcher);
  int code = -1;
  http.OnRequestDone = [&](int status, bool) { code = status; };
  http.Post(s.Url("/AdminOptionsReloadScript"), "sessid=" + std::to_string(old));
  for (int i = 0; i < 200 && code < 0; ++i) dispatcher.WaitAndProcess(50ms);
  EXPECT_EQ(code, 403);
}

TEST(UpdateServer, WrongLoginsGetNoSession) {
  Server s;
  ASSERT_TRUE(s.started);
  const std::pair<std::string, std::string> cases[] = {
      {"admin", "geheim 1"}, {"admin", ""}, {"Admin", "Geheim 1"}, {"nobody", "Geheim 1"}};
  for (const auto& [user, password] : cases) {
    TNorvexClientUpload c;
    EXPECT_FALSE(c.Login(s.Url("/AdminLogin"), user, password)) << user;
    EXPECT_EQ(c.SessionId(), 0);
    EXPECT_EQ(c.LastText(), "Forbidden(HTTP Statuscode: 403)");
  }
  // A made-up session id is refused.
  TQueueDispatcher dispatcher;
  TNorvexHttp http(dispatcher);
  int code = -1;
  http.OnRequestDone = [&](int status, bool) { code = status; };
  http.Post(s.Url("/CheckFileCRC"), "sessid=12345&prj=p&file=f&crc=0");
  for (int i = 0; i < 200 && code < 0; ++i) dispatcher.WaitAndProcess(50ms);
  EXPECT_EQ(code, 403);
}

TEST(UpdateServer, NamesFromRequestsStayInsideTheStorage) {
  Server s;
  ASSERT_TRUE(s.started);
  TNorvexClientUpload c;
  ASSERT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1"));
  std::string f = MakeFile(s, "x.bin", "data");
  for (const std::string project : {"..", "../outside", ".hidden", "a/b", "a\\b", ""}) {
    EXPECT_FALSE(c.UploadFile(s.Url("/upload"), f, project, "g", "n")) << project;
    EXPECT_FALSE(c.IsFileCurrent(s.Url("/CheckFileCRC"), f, project)) << project;
  }
  // A client path names only the file, whatever its folders.
  EXPECT_TRUE(c.UploadFile(s.Url("/upload"), f, "P", "g", "n"));
  EXPECT_TRUE(c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_TRUE(fs::exists(fs::path(s.storage) / "P" / "x.bin"));
  EXPECT_FALSE(c.DeleteProject(s.Url("/AdminProjectsDelete"), ".."));
  EXPECT_TRUE(fs::exists(fs::path(s.storage) / "P" / "x.bin"));
  std::vector<std::string> top;
  for (auto& e : fs::directory_iterator(s.dir.path())) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"port", "release", "srv.conf", "storage"}));
}

TEST(UpdateServer, TrustStateAnswer) {
  Server s;
  ASSERT_TRUE(s.started);
  for (const auto& [vendor, trusted] : {std::pair<std::string, bool>{kTrustedVendor, true},
                                        {"{6b29fc40-ca47-1067-b31d-00dd010662da}", true},
                                        {"{00000000-0000-0000-0000-000000000000}", false}}) {
    TQueueDispatcher dispatcher;
    TNorvexHttp http(dispatcher);
    int code = -1;
    std::string reply;
    http.OnRequestDone = [&](int status, bool) { code = status; };
    http.Post(s.child.Url("/cgi-bin/NorvexSvr.dll/TrustState"),
              "vendorid=" + vendor + "&vendortrust=-5&prgid0={P}&prgtrust0=7&lang=1031", &reply);
    for (int i = 0; i < 200 && code < 0; ++i) dispatcher.WaitAndProcess(50ms);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(reply.find("<truststate=\"1\">") != std::string::npos, trusted) << vendor << ": " << reply;
  }
}

// A self-signed certificate for the given subject alternative name.
bool MakeCertificate(const nettest::TempDir& dir, const std::string& san) {
  int rc = -1;
  nettest::RunProgram("/usr/bin/openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=NorvexTest",
                       "-addext", "subjectAltName=" + san, "-keyout", dir / "key.pem", "-out", dir / "cert.pem"},
                      "", &rc);
  return rc == 0;
}

TEST(UpdateServer, TlsPeersAreVerified) {
  nettest::TempDir certs("tls");
  ASSERT_TRUE(MakeCertificate(certs, "IP:127.0.0.1"));
  Server s({"--cert", certs / "cert.pem", "--key", certs / "key.pem"});
  ASSERT_TRUE(s.started);
  std::string url = "https://127.0.0.1:" + std::to_string(s.child.Port()) + "/NorvexSvr.dll/AdminLogin";

  TNorvexClientUpload untrusted;  // the system's CAs only
  EXPECT_FALSE(untrusted.Login(url, "admin", "Geheim 1"));
  EXPECT_NE(untrusted.LastText().find("certificate"), std::string::npos) << untrusted.LastText();
  EXPECT_EQ(untrusted.LastText().find("Geheim"), std::string::npos);

  TNorvexClientUpload trusted;
  trusted.CaFile = certs / "cert.pem";
  EXPECT_TRUE(trusted.Login(url, "admin", "Geheim 1")) << trusted.LastText();

  TNorvexClientUpload badCa;
  badCa.CaFile = certs / "missing.pem";
  EXPECT_FALSE(badCa.Login(url, "admin", "Geheim 1"));

  // The right CA, but a certificate for another host name.
  nettest::TempDir other("tls2");
  ASSERT_TRUE(MakeCertificate(other, "DNS:other.example"));
  Server s2({"--cert", other / "cert.pem", "--key", other / "key.pem"});
  ASSERT_TRUE(s2.started);
  TNorvexClientUpload wrongHost;
  wrongHost.CaFile = other / "cert.pem";
  EXPECT_FALSE(wrongHost.Login("https://127.0.0.1:" + std::to_string(s2.child.Port()) + "/NorvexSvr.dll/AdminLogin",
                               "admin", "Geheim 1"));
}

TEST(UpdateServer, CommandLine) {
  int rc = -1;
  std::string help = nettest::RunProgram(kServer, {"--help"}, "", &rc);
  EXPECT_EQ(rc, 0);
  for (const char* option : {"--config", "--port", "--port-file", "--bind", "--storage", "--base", "--cert",
                             "--hash-password", "127.0.0.1"})
    EXPECT_NE(help.find(option), std::string::npos) << option;

  nettest::TempDir dir("updsrvcfg");
  const std::pair<std::string, std::string> bad[] = {
      {"storage = s\nadmin = admin:Klartext\n", "clear-text password"},
      {"storage = s\nfoo = 1\n", "unknown key"},
      {"storage = s\njust text\n", "no key"},
      {"storage = s\nhash-iterations = 10\n", "hash cost too low"},
  };
  for (const auto& [text, why] : bad) {
    std::ofstream(dir / "bad.conf") << text;
    nettest::RunProgram(kServer, {"--config", dir / "bad.conf", "--port", "0"}, "", &rc);
    EXPECT_EQ(rc, 2) << why;
  }
  std::string h1 = HashOf("pw"), h2 = HashOf("pw");
  EXPECT_NE(h1, h2);  // salted
  EXPECT_EQ(h1.rfind("pbkdf2-sha256$1000$", 0), 0u) << h1;
}

// A plain TCP connection to the server from a chosen loopback address.
int ConnectFrom(const std::string& source, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  timeval limit{30, 0};  // a stuck server fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Sends data and returns the status code of the reply (0 without one).
int Exchange(int fd, const std::string& data) {
  if (send(fd, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size())) return 0;
  std::string reply;
  char buf[4096];
  while (reply.find("\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

int RawLogin(const Server& s, const std::string& source, const std::string& password) {
  int fd = ConnectFrom(source, s.child.Port());
  if (fd < 0) return -1;
  std::string body = "ADMINLOGINUSER=admin&ADMINLOGINPASSWORD=" + password;
  int status = Exchange(fd, "POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\nHost: x\r\nContent-Type: text/html\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  close(fd);
  return status;
}

TEST(UpdateServer, AnUploadCutShortKeepsThePublishedRelease) {
  Server s;
  ASSERT_TRUE(s.started);
  const fs::path published = fs::path(s.storage) / "P";
  std::string payload = MakeFile(s, "app.ex_", "version 1");
  std::string control = MakeFile(s, "P.nvs", "control 1");
  {
    TNorvexClientUpload c;
    ASSERT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1"));
    ASSERT_TRUE(c.UploadFile(s.Url("/upload"), payload, "P", "{G}", "P"));
    ASSERT_TRUE(c.UploadFile(s.Url("/upload"), control, "P", "{G}", "P"));
    ASSERT_TRUE(c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  }
  WriteFileAtomic(payload, "version 2");
  WriteFileAtomic(control, "control 2");
  {
    // The payload arrives, then the connection is lost: no reload.
    TNorvexClientUpload c;
    ASSERT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1"));
    ASSERT_TRUE(c.UploadFile(s.Url("/upload"), payload, "P", "{G}", "P"));
  }
  EXPECT_EQ(nettest::ReadAll(published / "app.ex_"), "version 1");
  EXPECT_EQ(nettest::ReadAll(published / "P.nvs"), "control 1");

  // The next run need not send the staged payload again.
  TNorvexClientUpload c;
  ASSERT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1"));
  EXPECT_TRUE(c.IsFileCurrent(s.Url("/CheckFileCRC"), payload, "P"));
  ASSERT_TRUE(c.UploadFile(s.Url("/upload"), control, "P", "{G}", "P"));
  ASSERT_TRUE(c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(nettest::ReadAll(published / "app.ex_"), "version 2");
  EXPECT_EQ(nettest::ReadAll(published / "P.nvs"), "control 2");
  EXPECT_FALSE(fs::exists(fs::path(s.storage) / ".staging" / "P"));
}

TEST(UpdateServer, FailedLoginsAreThrottledPerAddress) {
  Server s;
  ASSERT_TRUE(s.started);
  // The limit comes from the configuration; the test server keeps the default of 5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RawLogin(s, "127.0.0.1", "falsch"), 403) << i;
  // That address is refused even with the right password, without a hash check...
  EXPECT_EQ(RawLogin(s, "127.0.0.1", "Geheim%201"), 429);
  // ...while another one logs in.
  EXPECT_EQ(RawLogin(s, "127.0.0.2", "Geheim%201"), 302);
}

TEST(UpdateServer, AStrangersUploadIsRefusedBeforeItsBody) {
  Server s;
  ASSERT_TRUE(s.started);
  int fd = ConnectFrom("127.0.0.1", s.child.Port());
  ASSERT_GE(fd, 0);
  // Announces 100 MB but sends only the first field and the start of the file:
  // the answer must come without the rest.
  std::string head = "XYZ\r\nContent-Disposition: form-data; name=\"sessid\"\r\n\r\n777\r\n"
                     "XYZ\r\nContent-Disposition: form-data; name=\"thefile0\"; filename=\"a.bin\"\r\n\r\n" +
                     std::string(1000, 'x');
  int status = Exchange(fd, "POST /NorvexSvr.dll/upload HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: multipart/form-data; boundary=XYZ\r\nContent-Length: 100000000\r\n\r\n" + head);
  close(fd);
  EXPECT_EQ(status, 403);
  std::vector<std::string> staged;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(fs::path(s.storage) / ".staging", ec))
    if (e.is_regular_file()) staged.push_back(e.path().string());
  EXPECT_TRUE(staged.empty()) << staged.front();
}

TEST(UpdateServer, IdleConnectionsDoNotStarveRequests) {
  Server s;
  ASSERT_TRUE(s.started);
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = ConnectFrom("127.0.0.1", s.child.Port());
    if (fd >= 0) idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), 300u);
  TNorvexClientUpload c;
  c.TimeOut = 30;
  EXPECT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1")) << c.LastText();
  for (int fd : idle) close(fd);
}

}  // namespace
