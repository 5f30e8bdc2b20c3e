// The HTTP worker and the update server client against real peers on
// 127.0.0.1: a recording HTTP peer (exact request bodies, redirections,
// status codes) and raw sockets that stall or drop the connection.
#include <gtest/gtest.h>

#include <fstream>

#include <chrono>

#include "NetTestSupport.h"
#include "base/FileUtil.h"
#include "codec/aCRC32.h"
#include "net/ClientUpload.h"
#include "net/MsMultiPartFormData.h"
#include "net/NorvexHttp.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Fields parsed from one recorded request.
struct Recorded {
  std::string method, target, contentType, userAgent, body;
};

class HttpPeer : public ::testing::Test {
 protected:
  // One peer process serves the whole suite; it writes its port to a file and records each request
  // in rec as N.head and N.body, with their number in rec/count.
  static void SetUpTestSuite() {
    dir_ = new nettest::TempDir("httppeer");
    fs::create_directories(dir_->path() / "rec");
    peer_ = new nettest::ChildServer;
    std::string error;
    ASSERT_TRUE(peer_->Start(std::string(NORVEX_BIN_DIR) + "/nvx_httppeer",
                             {"--dir", *dir_ / "rec", "--port-file", *dir_ / "port"}, *dir_ / "port", error))
        << error;
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete dir_;
  }
  // Remembers the count so Requests returns only the requests of the running test.
  void SetUp() override { mark_ = Count(); }

  // atoi gives 0 while the count file is empty or absent.
  static int Count() { return std::atoi(nettest::ReadAll(dir_->path() / "rec" / "count").c_str()); }
  // The requests since the test began.
  static std::vector<Recorded> Requests() {
    std::vector<Recorded> r;
    for (int i = mark_; i < Count(); ++i) {
      std::string head = nettest::ReadAll(dir_->path() / "rec" / (std::to_string(i) + ".head"));
      std::istringstream lines(head);
      Recorded rec;
      std::string line;
      std::getline(lines, line);
      // The first line is split at its first space: the method before it, everything after it as
      // target.
      rec.method = line.substr(0, line.find(' '));
      rec.target = line.substr(line.find(' ') + 1);
      while (std::getline(lines, line)) {
        // rfind(prefix, 0) == 0 is a starts-with test; 14 and 12 are the lengths of the two
        // prefixes.
        if (line.rfind("Content-Type: ", 0) == 0) rec.contentType = line.substr(14);
        if (line.rfind("User-Agent: ", 0) == 0) rec.userAgent = line.substr(12);
      }
      rec.body = nettest::ReadAll(dir_->path() / "rec" / (std::to_string(i) + ".body"));
      r.push_back(rec);
    }
    return r;
  }
  static std::string Url(const std::string& path) { return peer_->Url(path); }
  std::string MakeFile(const std::string& name, const std::string& data) {
    std::string path = *dir_ / name;
    WriteFileAtomic(path, data);
    return path;
  }
  // A client with a session at the peer.
  void LogIn(TNorvexClientUpload& c) {
    ASSERT_TRUE(c.Login(Url("/login/redirect"), "admin", "pw")) << c.LastText();
    mark_ = Count();
  }

  static inline nettest::TempDir* dir_ = nullptr;
  static inline nettest::ChildServer* peer_ = nullptr;
  static inline int mark_ = 0;
};

// Runs the dispatcher until the request is done (at most 10 s).
struct HttpRun {
  TQueueDispatcher dispatcher;
  TNorvexHttp http{dispatcher};
  std::vector<std::string> statuses;
  int doneCode = -1;
  int doneCount = 0;
  std::string reply;
  HttpRun() {
    http.OnStatus = [this](const TMessage& s) { statuses.push_back(GermanText(s)); };
    // doneCount lets tests check that the done event came exactly once.
    http.OnRequestDone = [this](int code, bool) {
      doneCode = code;
      ++doneCount;
    };
  }
  void Post(const std::string& url, const std::string& form) {
    http.Post(url, form, &reply);
    auto end = std::chrono::steady_clock::now() + 10s;
    while (doneCount == 0 && std::chrono::steady_clock::now() < end) dispatcher.WaitAndProcess(50ms);
  }
  int Count(const std::string& status) const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), status)); }
};

TEST_F(HttpPeer, FormRequestsOfTheClient) {
  TNorvexClientUpload c;
  // User and password hold a space, "&", "=" and a non-ASCII letter, so the body shows them
  // percent-encoded as UTF-8.
  ASSERT_TRUE(c.Login(Url("/login/redirect"), "a b&c", "p=w ü"));
  EXPECT_EQ(c.SessionId(), 4711);  // "SESSID=" in the redirection target
  std::string file = MakeFile("Data File.bin", "some payload");
  int32_t crc = FileCrc32(file);
  EXPECT_TRUE(c.IsFileCurrent(Url("/body/" + std::to_string(crc)), file, "My Prog"));
  EXPECT_TRUE(c.ReloadScript(Url("/reload")));
  EXPECT_EQ(c.LastText(), "OK");
  EXPECT_TRUE(c.DeleteProject(Url("/delete"), "Prog 1"));
  c.Logout(Url("/logout?sessid=4711"));
  EXPECT_EQ(c.SessionId(), 0);

  auto r = Requests();
  // Six requests: the login, the GET it was redirected to, the checksum query, the reload, the
  // delete and the logout.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].method, "POST");
  EXPECT_EQ(r[0].body, "ADMINLOGINUSER=a%20b%26c&ADMINLOGINPASSWORD=p%3Dw%20%C3%BC");
  EXPECT_EQ(r[0].contentType, "text/html");
  EXPECT_EQ(r[0].userAgent, kNorvexUserAgent);
  EXPECT_EQ(r[1].method + " " + r[1].target, "GET /menu?SESSID=4711");
  EXPECT_EQ(r[1].body, "");
  EXPECT_EQ(r[2].body, "sessid=4711&prj=My%20Prog&file=" + NorvexUrlEncode(file) + "&crc=" + std::to_string(crc));
  EXPECT_EQ(r[2].contentType, "text/html");
  EXPECT_EQ(r[3].body, "sessid=4711");
  EXPECT_EQ(r[4].body, "sessid=4711&project=Prog%201");
  EXPECT_EQ(r[5].method + " " + r[5].target, "GET /logout?sessid=4711");
  // One connection served all of them.
  EXPECT_EQ(c.ConnectionsOpened(), 1);
}

TEST_F(HttpPeer, UploadBodyIsTheMultipartLayoutWithUnencodedValues) {
  TNorvexClientUpload c;
  LogIn(c);
  // Seven bytes including a NUL and a CR LF, so the body must carry the file byte for byte.
  std::string data("\0\x01zip\r\n", 7);
  std::string file = MakeFile("srv 1.bz2", data);
  std::vector<int> progress;
  c.OnProgress = [&](int p) { progress.push_back(p); };
  ASSERT_TRUE(c.UploadFile(Url("/upload"), file, "My_Prog", "{A1-B2}", "My Prog & Co"));
  auto r = Requests();
  ASSERT_EQ(r.size(), 1u);
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(r[0].contentType.rfind(prefix, 0), 0u) << r[0].contentType;
  // The expected body reuses the boundary read from the request header, so the comparison covers
  // every byte of the multipart layout, with values such as "My Prog & Co" unencoded.
  TMsMultiPartFormDataStream expected(r[0].contentType.substr(prefix.size()));
  expected.AddFormField("sessid", "4711");
  expected.AddFormField("prj0", "My_Prog");
  expected.AddFormField("prjguid0", "{A1-B2}");
  expected.AddFormField("prjorg0", "My Prog & Co");
  expected.AddFormField("crc0", std::to_string(FileCrc32(file)));
  expected.AddStream("thefile0", file, data, "application/octet-stream");
  expected.Finish();
  EXPECT_EQ(r[0].body, expected.Data());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 0);  // back to 0 at the end
  // A file that cannot be read is the caller's error, not a network one.
  EXPECT_THROW(c.UploadFile(Url("/upload"), *dir_ / "missing.bin", "p", "g", "n"), EFileError);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(HttpPeer, ChecksumRepliesAndLoginOutcomes) {
  TNorvexClientUpload c;
  LogIn(c);
  std::string file = MakeFile("f.txt", "abc");
  int32_t crc = FileCrc32(file);
  struct Case {
    std::string path;
    bool current;
  };
  const Case cases[] = {
      {"/body/" + std::to_string(crc), true},
      {"/body/" + std::to_string(crc + 1), false},
      {"/body/nicht%20vorhanden", false},  // the server does not have the file
      {"/status/404", false},
  };
  for (const Case& k : cases) EXPECT_EQ(c.IsFileCurrent(Url(k.path), file, "p"), k.current) << k.path;
  // A file that cannot be read has the checksum 0, and a reply that is no
  // number must not pass for it.
  EXPECT_FALSE(c.IsFileCurrent(Url("/body/x"), *dir_ / "missing", "p"));

  TNorvexClientUpload d;
  EXPECT_TRUE(d.Login(Url("/login/location"), "u", "p"));  // from the final reply's Location header
  EXPECT_EQ(d.SessionId(), 99);
  // A login whose replies yield no session fails, leaves the id 0 and no text.
  EXPECT_FALSE(d.Login(Url("/login/none"), "u", "p"));
  EXPECT_EQ(d.SessionId(), 0);
  EXPECT_EQ(d.LastText(), "");
  EXPECT_FALSE(d.Login(Url("/status/403"), "u", "wrong"));
  // The reason phrase and the status code make up the last text.
  EXPECT_EQ(d.LastText(), "Forbidden(HTTP Statuscode: 403)");
}

TEST_F(HttpPeer, OperationsNeedASession) {
  TNorvexClientUpload c;
  std::string file = MakeFile("g.txt", "x");
  EXPECT_FALSE(c.UploadFile(Url("/upload"), file, "p", "g", "n"));
  EXPECT_EQ(c.LastText(), kNotAuthenticated);
  // A failed login leaves no session, so the operations below fail without sending a request.
  c.Login(Url("/status/500"), "u", "p");
  EXPECT_FALSE(c.IsFileCurrent(Url("/body/1"), file, "p"));
  EXPECT_EQ(c.LastText(), kNotAuthenticated);
  EXPECT_FALSE(c.ReloadScript(Url("/reload")));
  EXPECT_EQ(c.LastText(), kNotAuthenticated);
  EXPECT_FALSE(c.DeleteProject(Url("/delete"), "p"));
  EXPECT_EQ(c.LastText(), kNotAuthenticated);
  EXPECT_EQ(Requests().size(), 1u);  // only the failed login reached the peer
}

TEST_F(HttpPeer, ErrorRepliesBecomeTheLastTextAndAreReported) {
  TNorvexClientUpload c;
  LogIn(c);
  std::vector<std::string> statuses;
  c.OnStatus = [&](const TMessage& s) { statuses.push_back(GermanText(s)); };
  EXPECT_FALSE(c.UploadFile(Url("/status/500"), MakeFile("h.txt", "x"), "p", "g", "n"));
  EXPECT_EQ(c.LastText(), "Internal Server Error");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Internal Server Error");
  EXPECT_FALSE(c.ReloadScript(Url("/status/503")));
  EXPECT_EQ(c.LastText(), "Service Unavailable");
  // Only a login follows redirections: an upload or reload answered with
  // one did not reach its endpoint, whatever the final reply says.
  EXPECT_FALSE(c.ReloadScript(Url("/redirect/0/1")));
  EXPECT_EQ(c.LastStatusCode(), 302);
  EXPECT_FALSE(c.UploadFile(Url("/redirect/0/1"), MakeFile("r.txt", "x"), "p", "g", "n"));
  EXPECT_EQ(c.LastStatusCode(), 302);
  // Two status replies and two redirections that were not followed, one request each.
  EXPECT_EQ(Requests().size(), 2u + 2u);
  // A login's redirections end after ten.
  TNorvexClientUpload other;
  EXPECT_FALSE(other.Login(Url("/redirect/0/20"), "u", "p"));
  // The first request and ten redirections make 11.
  EXPECT_EQ(Requests().size(), 4u + 11u);
  // A handler error ends the request with its message.
  c.OnProgress = [](int) { throw std::runtime_error("Abbruch durch den Benutzer"); };
  // 1 MiB of data so the progress handler runs during the transfer.
  EXPECT_FALSE(c.UploadFile(Url("/upload"), MakeFile("big.bin", std::string(1 << 20, 'x')), "p", "g", "n"));
  EXPECT_EQ(c.LastText(), "Abbruch durch den Benutzer");
}

TEST_F(HttpPeer, AFileChangedWhileItIsSentFailsTheUpload) {
  TNorvexClientUpload c;
  LogIn(c);
  // 8 MiB so the rewrite lands while the upload is still reading the file.
  std::string file = MakeFile("growing.bin", std::string(8 << 20, 'a'));
  bool changed = false;
  // The progress report comes from inside the transfer, after the first
  // pieces were read and before the last: the rest of the file is new.
  c.OnProgress = [&](int percent) {
    if (percent > 0 && !changed) {
      changed = true;
      std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8 << 20, 'b');
    }
  };
  EXPECT_FALSE(c.UploadFile(Url("/upload"), file, "p", "g", "n"));
  EXPECT_TRUE(changed);
  EXPECT_NE(c.LastText().find("verändert"), std::string::npos) << c.LastText();
}

TEST_F(HttpPeer, WorkerPostFollowsRedirectionsWithGet) {
  HttpRun run;
  // The form goes out as a POST; the two redirections are then fetched with GET and no body.
  run.Post(Url("/redirect/0/2"), "vendorid=%7BX%7D&lang=1031");
  EXPECT_EQ(run.doneCode, 200);
  EXPECT_EQ(run.reply, "final");
  EXPECT_EQ(run.http.ReplyBody(), "final");
  EXPECT_EQ(run.Count("Location changed"), 2);
  EXPECT_EQ(run.http.ReasonString(), "OK");
  auto r = Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].method + " " + r[0].target, "POST /redirect/0/2");
  EXPECT_EQ(r[0].body, "vendorid=%7BX%7D&lang=1031");
  EXPECT_EQ(r[0].contentType, "application/x-www-form-urlencoded");
  // The worker sends its own user agent and form type, unlike the client.
  EXPECT_EQ(r[0].userAgent, "Mozilla/4.0 (compatible; NorvexUpdate)");
  EXPECT_EQ(r[1].method + " " + r[1].target, "GET /redirect/1/2");
  EXPECT_EQ(r[2].method + " " + r[2].target, "GET /redirect/2/2");
  EXPECT_EQ(r[2].body, "");

  HttpRun abs;
  // A redirection to an absolute location is followed too, ending at "/final".
  abs.Post(Url("/absredirect"), "a=1");
  EXPECT_EQ(abs.doneCode, 200);
  EXPECT_EQ(Requests().back().target, "/final");
}

TEST_F(HttpPeer, WorkerStopsAfterTenRedirections) {
  HttpRun run;
  run.Post(Url("/redirect/0/50"), "a=1");
  // After ten redirections the eleventh reply, still a 302, ends the request as done, once, and
  // the worker is free again.
  EXPECT_EQ(run.doneCode, 302);
  EXPECT_EQ(run.Count("Location changed"), 10);
  EXPECT_EQ(Requests().size(), 11u);
  EXPECT_EQ(run.doneCount, 1);
  EXPECT_FALSE(run.http.Busy());
}

// A TLS peer (a test certificate for 127.0.0.1) that redirects to clear
// text on the recording peer: neither client follows, so nothing of the
// request (the session id, the form) reaches the clear-text peer. A
// redirection that stays on TLS is still followed.
TEST_F(HttpPeer, NoRedirectionFromTlsToClearText) {
  nettest::TempDir tls("tlspeer");
  int rc = -1;
  nettest::RunProgram("/usr/bin/openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                       "2", "-subj", "/CN=NorvexTest", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       tls / "key.pem", "-out", tls / "cert.pem"},
                      "", &rc);
  ASSERT_EQ(rc, 0);
  nettest::ChildServer secure;
  std::string error;
  ASSERT_TRUE(secure.Start(std::string(NORVEX_BIN_DIR) + "/nvx_httppeer",
                           {"--port-file", tls / "port", "--cert", tls / "cert.pem", "--key", tls / "key.pem"},
                           tls / "port", error))
      << error;
  const std::string https = "https://127.0.0.1:" + std::to_string(secure.Port());
  const std::string toClear = https + "/tohttp/" + std::to_string(peer_->Port());

  TNorvexClientUpload login;
  login.CaFile = tls / "cert.pem";
  // The login's result is not checked; only that nothing of it reaches the clear-text peer.
  login.Login(toClear + "/menu?SESSID=4711", "admin", "pw");

  HttpRun worker;
  worker.http.CaFile = tls / "cert.pem";
  worker.Post(toClear + "/final", "vendorid=%7BX%7D");
  EXPECT_EQ(worker.doneCode, 302);
  EXPECT_EQ(worker.Count("Location changed"), 0);

  // Counted from SetUp on, so neither client's request reached the recording peer.
  EXPECT_EQ(Requests().size(), 0u);

  HttpRun onTls;
  onTls.http.CaFile = tls / "cert.pem";
  onTls.Post(https + "/redirect/0/1", "a=1");
  EXPECT_EQ(onTls.doneCode, 200);
  EXPECT_EQ(onTls.reply, "final");
}

TEST(HttpWorker, NoReplyEndsWithStatusZero) {
  int port;
  {
    // The peer is destroyed at the end of the block, so nothing accepts connections on the port.
    nettest::RawPeer closed(nettest::RawPeer::Mode::Stall);
    port = closed.Port();
  }  // nobody listens there any more
  HttpRun run;
  run.Post("http://127.0.0.1:" + std::to_string(port) + "/x", "a=1");
  EXPECT_EQ(run.doneCode, 0);
  bool coded = false;
  // At least one status message carries the status code text.
  for (auto& s : run.statuses) coded |= s.find("(Statuscode: ") != std::string::npos;
  EXPECT_TRUE(coded);
}

TEST(HttpWorker, DestroyedClientGetsNoEvents) {
  nettest::RawPeer stall(nettest::RawPeer::Mode::Stall);
  TQueueDispatcher dispatcher;
  int events = 0;
  {
    TNorvexHttp http(dispatcher);
    http.OnStatus = [&](const TMessage&) { ++events; };
    http.OnRequestDone = [&](int, bool) { ++events; };
    http.Post(stall.Url("/x"), "a=1");
    EXPECT_TRUE(http.Busy());
    while (stall.BytesReceived() == 0) dispatcher.WaitAndProcess(20ms);
    // Events before this point are not counted.
    events = 0;
  }
  // Any event still queued for the destroyed client would raise the count.
  for (int i = 0; i < 10; ++i) dispatcher.WaitAndProcess(20ms);
  EXPECT_EQ(events, 0);
}

TEST_F(HttpPeer, StalledServerEndsWithTimeout) {
  nettest::RawPeer stall(nettest::RawPeer::Mode::Stall);
  TNorvexClientUpload c;
  c.TimeOut = 1;
  int timeouts = 0;
  c.OnTimeout = [&] { ++timeouts; };
  // The stalled peer never answers, so the login times out, calls OnTimeout once and sets the text
  // with status code 0.
  EXPECT_FALSE(c.Login(stall.Url("/AdminLogin"), "u", "p"));
  EXPECT_EQ(c.LastText(), "Timeout!(HTTP Statuscode: 0)");
  EXPECT_EQ(timeouts, 1);

  LogIn(c);
  // The handler of the upload page raises the error itself.
  c.OnTimeout = [&] {
    ++timeouts;
    throw std::runtime_error("Timeout!");
  };
  // The exception from the handler ends the upload, and its message becomes the last text.
  EXPECT_FALSE(c.UploadFile(stall.Url("/upload"), MakeFile("s.bin", "data"), "p", "g", "n"));
  EXPECT_EQ(c.LastText(), "Timeout!");
  EXPECT_EQ(timeouts, 2);
  // The client is still usable.
  EXPECT_TRUE(c.ReloadScript(Url("/reload")));
}

TEST_F(HttpPeer, DroppedConnectionFailsTheUploadOnly) {
  // A peer in Drop mode, which the upload reaches while sending its data.
  nettest::RawPeer drop(nettest::RawPeer::Mode::Drop, 64 * 1024);
  TNorvexClientUpload c;
  c.TimeOut = 5;
  LogIn(c);
  int timeouts = 0;
  c.OnTimeout = [&] { ++timeouts; };
  EXPECT_FALSE(c.UploadFile(drop.Url("/upload"), MakeFile("d.bin", std::string(4 << 20, 'd')), "p", "g", "n"));
  EXPECT_FALSE(c.LastText().empty());
  // The drop fails the upload without a timeout event and with status code 0, and the client still
  // serves the reload after it.
  EXPECT_EQ(timeouts, 0);
  EXPECT_EQ(c.LastStatusCode(), 0);
  EXPECT_TRUE(c.ReloadScript(Url("/reload")));
}

}  // namespace
