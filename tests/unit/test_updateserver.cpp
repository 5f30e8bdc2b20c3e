// The update server client against the reference server (tools/
// updateserver) on 127.0.0.1: accounts, sessions, storage, checksums,
// reload, deletion, the trusted-state answer and TLS verification; and the
// server against abuse: slow or surplus connections, big bodies from
// strangers, login floods, a server stopped in the middle of a reload.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "NetTestSupport.h"
#include "base/FileUtil.h"
#include "net/ClientUpload.h"
#include "net/NorvexHttp.h"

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
  std::vector<std::string> args;
  bool started = false;

  // extra: more options; config: more configuration lines.
  explicit Server(std::vector<std::string> extra = {}, const std::string& config = "") {
    storage = dir / "storage";
    std::ofstream(dir / "srv.conf") << "# test server\nstorage = storage\nhash-iterations = 1000\nadmin = admin:"
                                    << HashOf("Geheim 1") << "\ntrusted = " << kTrustedVendor << "\n"
                                    << config;
    args = {"--config", dir / "srv.conf", "--port", "0", "--port-file", dir / "port", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    started = Start();
  }
  // Starts the server (again) on the same storage. stopAt names a point of
  // a reload at which the server kills itself.
  bool Start(const std::string& stopAt = "") {
    child.Stop();
    if (!stopAt.empty()) setenv("UPDATESERVER_STOP_AT", stopAt.c_str(), 1);
    std::string error;
    bool ok = child.Start(kServer, args, dir / "port", error);
    unsetenv("UPDATESERVER_STOP_AT");
    EXPECT_TRUE(ok) << error;
    base = child.Url("/NorvexSvr.dll");
    return ok;
  }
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
                             "--hash-password", "127.0.0.1", "header-timeout", "connections-per-address"})
    EXPECT_NE(help.find(option), std::string::npos) << option;

  nettest::TempDir dir("updsrvcfg");
  const std::pair<std::string, std::string> bad[] = {
      {"storage = s\nadmin = admin:Klartext\n", "clear-text password"},
      {"storage = s\nfoo = 1\n", "unknown key"},
      {"storage = s\njust text\n", "no key"},
      {"storage = s\nhash-iterations = 10\n", "hash cost too low"},
      {"storage = s\nheader-timeout = 0\n", "no time for headers"},
      {"storage = s\nconnections-per-address = -1\n", "no connections"},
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

// The status code of the reply on fd (0 without one).
int ReplyStatus(int fd) {
  std::string reply;
  char buf[4096];
  while (reply.find("\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

// Whether the server ends the connection (reads and drops what comes first).
bool ServerCloses(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;  // the 30 s limit
  }
}

// Sends data and returns the status code of the reply (0 without one).
int Exchange(int fd, const std::string& data) {
  if (send(fd, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size())) return 0;
  return ReplyStatus(fd);
}

int RawLogin(const Server& s, const std::string& source, const std::string& password,
             const std::string& user = "admin") {
  int fd = ConnectFrom(source, s.child.Port());
  if (fd < 0) return -1;
  std::string body = "ADMINLOGINUSER=" + user + "&ADMINLOGINPASSWORD=" + password;
  int status = Exchange(fd, "POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\nHost: x\r\nContent-Type: text/html\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  close(fd);
  return status;
}

// The files below root (relative paths) whose content is data.
std::vector<std::string> FilesHolding(const fs::path& root, const std::string& data) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file() && nettest::ReadAll(e.path()) == data)
      found.push_back(fs::relative(e.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

// One administration session of its own.
struct Admin {
  TNorvexClientUpload c;
  explicit Admin(const Server& s) {
    c.TimeOut = 30;
    EXPECT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1")) << c.LastText();
  }
};

TEST(UpdateServer, AnUploadCutShortKeepsThePublishedRelease) {
  Server s;
  ASSERT_TRUE(s.started);
  const fs::path published = fs::path(s.storage) / "P";
  std::string payload = MakeFile(s, "app.ex_", "version 1");
  std::string control = MakeFile(s, "P.nvs", "control 1");
  {
    Admin a(s);
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), payload, "P", "{G}", "P"));
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), control, "P", "{G}", "P"));
    ASSERT_TRUE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  }
  WriteFileAtomic(payload, "version 2");
  WriteFileAtomic(control, "control 2");
  {
    // The payload arrives, then the connection is lost: no reload.
    Admin a(s);
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), payload, "P", "{G}", "P"));
  }
  EXPECT_EQ(nettest::ReadAll(published / "app.ex_"), "version 1");
  EXPECT_EQ(nettest::ReadAll(published / "P.nvs"), "control 1");

  // The next run's reload would not publish that session's payload, so
  // the checksum check does not count it.
  Admin b(s);
  EXPECT_FALSE(b.c.IsFileCurrent(s.Url("/CheckFileCRC"), payload, "P"));
  ASSERT_TRUE(b.c.UploadFile(s.Url("/upload"), payload, "P", "{G}", "P"));
  EXPECT_TRUE(b.c.IsFileCurrent(s.Url("/CheckFileCRC"), payload, "P"));
  ASSERT_TRUE(b.c.UploadFile(s.Url("/upload"), control, "P", "{G}", "P"));
  ASSERT_TRUE(b.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(nettest::ReadAll(published / "app.ex_"), "version 2");
  EXPECT_EQ(nettest::ReadAll(published / "P.nvs"), "control 2");
}

TEST(UpdateServer, AReloadPublishesOnlyWhatItsSessionUploaded) {
  Server s;
  ASSERT_TRUE(s.started);
  const fs::path storage = s.storage;
  std::string a1 = MakeFile(s, "a.dat", "A version 1"), actl = MakeFile(s, "A.nvs", "A control 1");
  {
    Admin a(s);
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), a1, "A", "{A}", "A"));
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), actl, "A", "{A}", "A"));
    ASSERT_TRUE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  }
  // A's next payload is staged by a session that is still open...
  WriteFileAtomic(a1, "A version 2");
  Admin a(s);
  ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), a1, "A", "{A}", "A"));

  // ...while another session publishes project B.
  std::string b1 = MakeFile(s, "b.dat", "B version 1");
  Admin b(s);
  EXPECT_FALSE(b.c.IsFileCurrent(s.Url("/CheckFileCRC"), a1, "A"));
  ASSERT_TRUE(b.c.UploadFile(s.Url("/upload"), b1, "B", "{B}", "B"));
  ASSERT_TRUE(b.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(nettest::ReadAll(storage / "B" / "b.dat"), "B version 1");
  EXPECT_EQ(nettest::ReadAll(storage / "A" / "a.dat"), "A version 1");  // under A's control file 1

  // A session that ends without a reload leaves nothing behind.
  EXPECT_EQ(FilesHolding(storage, "A version 2").size(), 1u);
  a.c.Logout(s.Url("/AdminLogout"));
  EXPECT_EQ(FilesHolding(storage, "A version 2"), std::vector<std::string>{});
  EXPECT_EQ(nettest::ReadAll(storage / "A" / "a.dat"), "A version 1");
}

// Project P1 and P2 published with version 1 of their two files, then one
// session uploads version 2 of both.
void PublishTwoVersions(Server& s, const std::string& stopAt, bool& reloaded) {
  for (const std::string version : {"1", "2"}) {
    if (version == "2") {
      ASSERT_TRUE(s.Start(stopAt));
    }
    Admin a(s);
    for (const std::string project : {"P1", "P2"})
      for (const std::string& file : {std::string("app.ex_"), project + ".nvs"})
        ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), MakeFile(s, file, project + " " + file + " " + version), project,
                                   "{G}", project));
    reloaded = a.c.ReloadScript(s.Url("/AdminOptionsReloadScript"));
  }
}

TEST(UpdateServer, AStoppedReloadLeavesWholeReleasesAfterTheRestart) {
  // Where the server dies during the reload; which version each project
  // shows after the restart. P1 is switched before P2.
  const struct {
    const char* stopAt;
    const char* p1;
    const char* p2;
  } cases[] = {
      {"built", "1", "1"},         // P1's next release complete, not in place
      {"switched", "2", "1"},      // P1 in place, P2 not begun
      {"renamed-away", "2", "1"},  // P1's old release aside, the new one not yet in place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAt);
    Server s;
    ASSERT_TRUE(s.started);
    bool reloaded = true;
    PublishTwoVersions(s, c.stopAt, reloaded);
    EXPECT_FALSE(reloaded);  // the server died
    ASSERT_TRUE(s.Start());
    for (const auto& [project, version] : {std::pair{"P1", c.p1}, std::pair{"P2", c.p2}})
      for (const std::string& file : {std::string("app.ex_"), std::string(project) + ".nvs"})
        EXPECT_EQ(nettest::ReadAll(fs::path(s.storage) / project / file),
                  std::string(project) + " " + file + " " + version);
    // Nothing staged survives the restart.
    std::vector<std::string> left;
    for (const char* project : {"P1", "P2"})
      for (const std::string& file : {std::string("app.ex_"), std::string(project) + ".nvs"})
        for (const std::string& f : FilesHolding(s.storage, std::string(project) + " " + file + " 2"))
          if (f.rfind(std::string(project) + "/", 0) != 0) left.push_back(f);
    EXPECT_EQ(left, std::vector<std::string>{});
    Admin a(s);
    EXPECT_TRUE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  }
}

TEST(UpdateServer, AReloadThatFailsLeavesTheWholeOldRelease) {
  Server s;
  ASSERT_TRUE(s.started);
  const fs::path live = fs::path(s.storage) / "P";
  {
    Admin a(s);
    for (const std::string file : {"a.dat", "z.dat"})
      ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), MakeFile(s, file, file + " 1"), "P", "{G}", "P"));
    ASSERT_TRUE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  }
  // Something on the server blocks the second file of the next release.
  fs::remove(live / "z.dat");
  fs::create_directories(live / "z.dat");
  std::ofstream(live / "z.dat" / "x") << "x";
  Admin a(s);
  for (const std::string file : {"a.dat", "z.dat"})
    ASSERT_TRUE(a.c.UploadFile(s.Url("/upload"), MakeFile(s, file, file + " 2"), "P", "{G}", "P"));
  EXPECT_FALSE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(nettest::ReadAll(live / "a.dat"), "a.dat 1");
  // Once the obstacle is gone, the same session publishes without sending again.
  fs::remove_all(live / "z.dat");
  EXPECT_TRUE(a.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
  EXPECT_EQ(nettest::ReadAll(live / "a.dat"), "a.dat 2");
  EXPECT_EQ(nettest::ReadAll(live / "z.dat"), "z.dat 2");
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

TEST(UpdateServer, AnAddressGetsOneLoginCheckAtATime) {
  // An unknown user costs a hash of a few million rounds: the logins sent
  // together below all arrive while the first one is checked.
  Server s({}, "hash-iterations = 2000000\n");
  ASSERT_TRUE(s.started);
  std::vector<int> fds;
  const std::string body = "ADMINLOGINUSER=nobody&ADMINLOGINPASSWORD=x";
  for (int i = 0; i < 6; ++i) {
    int fd = ConnectFrom("127.0.0.3", s.child.Port());
    ASSERT_GE(fd, 0);
    std::string request =
        "POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    fds.push_back(fd);
  }
  std::map<int, int> statuses;
  for (int fd : fds) {
    ++statuses[ReplyStatus(fd)];
    close(fd);
  }
  // One is checked; those that come while it runs are refused before their
  // hash (without the gate all six are checked side by side and refused
  // with 403; how many come in time does not matter).
  EXPECT_GE(statuses[403], 1);
  EXPECT_GE(statuses[429], 1);
  EXPECT_EQ(statuses[403] + statuses[429], 6);
  EXPECT_EQ(RawLogin(s, "127.0.0.2", "Geheim%201"), 302);
}

TEST(UpdateServer, AStrangersUploadIsRefusedBeforeItsBody) {
  Server s;
  ASSERT_TRUE(s.started);
  // Each announces 100 MB but sends only its start: the answer must come
  // without the rest. A wrong session field first, then the file...
  const std::string wrongSession =
      "XYZ\r\nContent-Disposition: form-data; name=\"sessid\"\r\n\r\n777\r\n"
      "XYZ\r\nContent-Disposition: form-data; name=\"thefile0\"; filename=\"a.bin\"\r\n\r\n" +
      std::string(1000, 'x');
  // ...or fields piling up before any session field.
  std::string fields;
  for (int i = 0; i < 64; ++i)
    fields += "XYZ\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\n" +
              std::string(1000, 'f') + "\r\n";
  for (const std::string& start : {wrongSession, fields}) {
    int fd = ConnectFrom("127.0.0.1", s.child.Port());
    ASSERT_GE(fd, 0);
    int status = Exchange(fd,
                          "POST /NorvexSvr.dll/upload HTTP/1.1\r\nHost: x\r\n"
                          "Content-Type: multipart/form-data; boundary=XYZ\r\nContent-Length: 100000000\r\n\r\n" +
                              start);
    EXPECT_EQ(status, 403) << start.size();
    EXPECT_TRUE(ServerCloses(fd));
    close(fd);
  }
  std::vector<std::string> staged;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(fs::path(s.storage) / ".staging", ec))
    if (e.is_regular_file()) staged.push_back(e.path().string());
  EXPECT_EQ(staged, std::vector<std::string>{});
}

TEST(UpdateServer, SmallRequestsRefuseBigBodiesUnread) {
  Server s;
  ASSERT_TRUE(s.started);
  Admin admin(s);
  const std::string sessid = "sessid=" + std::to_string(admin.c.SessionId());
  // Each announces far more than a form needs and sends only its start.
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\nContent-Length: 200000000\r\n\r\nADMINLOGINUSER=a", 413},
      {"POST /NorvexSvr.dll/CheckFileCRC HTTP/1.1\r\nContent-Length: 200000000\r\n\r\n" + sessid, 413},
      {"POST /NorvexSvr.dll/AdminOptionsReloadScript HTTP/1.1\r\nContent-Length: 70000\r\n\r\n" + sessid, 413},
      {"POST /NorvexSvr.dll/nothing HTTP/1.1\r\nContent-Length: 200000000\r\n\r\nxyz", 413},
      {"POST /cgi-bin/NorvexSvr.dll/TrustState HTTP/1.1\r\nContent-Length: 200000000\r\n\r\nvendorid=", 413},
      {"POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\nADMIN", 413},
      {"POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\n\r\nADMINLOGINUSER=a", 411},  // read to the end otherwise
      {"POST /NorvexSvr.dll/upload HTTP/1.1\r\nContent-Length: 900000000\r\n\r\nXYZ", 413},  // over --max-upload
  };
  for (const auto& c : cases) {
    int fd = ConnectFrom("127.0.0.1", s.child.Port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, c.request), c.status) << c.request;
    EXPECT_TRUE(ServerCloses(fd)) << c.request;
    close(fd);
  }
  // A body within the limit is still read.
  EXPECT_TRUE(admin.c.ReloadScript(s.Url("/AdminOptionsReloadScript")));
}

// Connections that send a request's headers one line at a time and never
// finish them: each keeps a worker busy for as long as it goes on.
class SlowClients {
 public:
  SlowClients(int port, const std::vector<std::string>& sources, int each) {
    for (const std::string& source : sources)
      for (int i = 0; i < each; ++i) {
        int fd = ConnectFrom(source, port);
        if (fd >= 0) fds.push_back(fd);
        Send(fd, "POST /NorvexSvr.dll/AdminLogin HTTP/1.1\r\n");
      }
    trickle_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      for (int n = 0; !stop_.wait_for(lock, 500ms, [this] { return stopping_; }); ++n)
        for (int fd : fds) Send(fd, "X-Line-" + std::to_string(n) + ": x\r\n");
    });
  }
  ~SlowClients() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    trickle_.join();
    for (int fd : fds) close(fd);
  }
  std::vector<int> fds;

 private:
  static void Send(int fd, const std::string& line) { (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL); }
  std::thread trickle_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

TEST(UpdateServer, SlowClientsOfOneAddressLeaveWorkersForOthers) {
  // Eight workers; the header deadline is out of reach here.
  Server s({"--threads", "8"}, "connections-per-address = 4\nheader-timeout = 300\n");
  ASSERT_TRUE(s.started);
  SlowClients slow(s.child.Port(), {"127.0.0.3"}, 20);
  ASSERT_EQ(slow.fds.size(), 20u);
  Admin a(s);  // from 127.0.0.1
  EXPECT_NE(a.c.SessionId(), 0);
  // All but four of the slow ones were turned away at once.
  int refused = 0;
  for (int fd : slow.fds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && ReplyStatus(fd) == 503) ++refused;
  }
  EXPECT_EQ(refused, 16);
}

TEST(UpdateServer, SlowHeadersAreCutAtTheDeadline) {
  // Workers to spare: only the deadline ends them.
  Server s({"--threads", "8"}, "header-timeout = 1\n");
  ASSERT_TRUE(s.started);
  SlowClients slow(s.child.Port(), {"127.0.0.3"}, 4);
  ASSERT_EQ(slow.fds.size(), 4u);
  for (int fd : slow.fds) EXPECT_TRUE(ServerCloses(fd));
}

TEST(UpdateServer, SlowClientsGiveWayWhenOthersWaitForAWorker) {
  // More slow connections than workers, from addresses within their limit;
  // the header deadline is out of reach.
  Server s({"--threads", "4"}, "header-timeout = 300\n");
  ASSERT_TRUE(s.started);
  SlowClients slow(s.child.Port(), {"127.0.0.3", "127.0.0.4", "127.0.0.5"}, 4);
  ASSERT_EQ(slow.fds.size(), 12u);
  Admin a(s);
  EXPECT_NE(a.c.SessionId(), 0);
}

TEST(UpdateServer, IdleConnectionsDoNotStarveRequests) {
  Server s;
  ASSERT_TRUE(s.started);
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = ConnectFrom("127.0.0." + std::to_string(10 + i % 20), s.child.Port());
    if (fd >= 0) idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), 300u);
  TNorvexClientUpload c;
  c.TimeOut = 30;
  EXPECT_TRUE(c.Login(s.Url("/AdminLogin"), "admin", "Geheim 1")) << c.LastText();
  for (int fd : idle) close(fd);
}

}  // namespace
