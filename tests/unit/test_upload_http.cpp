// The upload engine over HTTP against the reference update server
// (tools/updateserver) on 127.0.0.1, directly and through a forwarder that
// drops or stalls the connection in the middle of an upload.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetTestSupport.h"
#include "SecureServerSupport.h"
#include "UploadTestSupport.h"
#include "net/ClientUpload.h"
#include "release/UploadHttp.h"
#include "system/SysUtils.h"

using namespace uploadtest;

namespace {

const std::string kServer = std::string(NORVEX_BIN_DIR) + "/updateserver";

// The reference server with the administrator "admin" / "Geheim 1".
struct UpdateServer {
  nettest::TempDir dir{"upload_http"};
  nettest::ChildServer child;
  fs::path storage;
  bool started = false;

  // tls: serves HTTPS only, with a test certificate for 127.0.0.1 (Cert()).
  explicit UpdateServer(bool tls = false) {
    std::string hash = nettest::RunProgram(kServer, {"--hash-password", "--iterations", "1000"}, "Geheim 1\n");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    storage = dir.path() / "storage";
    std::ofstream(dir / "srv.conf") << "storage = storage\nhash-iterations = 1000\nadmin = admin:" << hash << "\n";
    std::vector<std::string> args{"--config", dir / "srv.conf", "--port", "0", "--port-file", dir / "port", "--quiet"};
    if (tls) {
      int rc = -1;
      nettest::RunProgram("/usr/bin/openssl",
                          {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-days", "2", "-subj", "/CN=NorvexTest", "-addext", "subjectAltName=IP:127.0.0.1",
                           "-keyout", dir / "key.pem", "-out", Cert()},
                          "", &rc);
      EXPECT_EQ(rc, 0);
      args.insert(args.end(), {"--cert", Cert(), "--key", dir / "key.pem"});
    }
    std::string error;
    started = child.Start(kServer, args, dir / "port", error);
    EXPECT_TRUE(started) << error;
  }
  std::string Cert() const { return dir / "cert.pem"; }
};

// Forwards one port to another and breaks the connection that carries an
// upload: Drop closes both sides once 64 KiB of the upload went through,
// Stall stops passing anything on from then on.
class FaultyForwarder {
 public:
  enum class Mode { Drop, Stall };
  FaultyForwarder(int upstreamPort, Mode mode) : upstream_(upstreamPort), mode_(mode) {
    fd_ = testsupport::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~FaultyForwarder() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }

 private:
  struct Pair {
    int client = -1, server = -1;
    std::string seen;  // what the client sent, until the upload shows
    size_t uploadBytes = 0;
    bool broken = false;
  };
  void Run() {
    std::vector<Pair> pairs;
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (auto& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      // Only the pairs polled above have entries in fds.
      const size_t polled = pairs.size();
      if (fds[0].revents & POLLIN) {
        int c = accept(fd_, nullptr, nullptr);
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(upstream_));
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        Pair pair;
        pair.client = c;
        pair.server = s;
        pairs.push_back(pair);
      }
      for (size_t i = 0; i < polled; ++i) {
        Pair& p = pairs[i];
        bool closed = false;
        for (int side = 0; side < 2 && !closed; ++side) {
          const pollfd& f = fds[1 + 2 * i + side];
          if (!(f.revents & (POLLIN | POLLHUP))) continue;
          if (p.broken) continue;  // stalled: nothing moves any more
          char buf[8192];
          ssize_t n = read(f.fd, buf, sizeof buf);
          if (n <= 0) {
            closed = true;
            break;
          }
          if (side == 0) {
            if (p.uploadBytes == 0 && p.seen.size() < (1u << 20)) p.seen.append(buf, static_cast<size_t>(n));
            if (p.seen.find("/upload ") != std::string::npos) p.uploadBytes += static_cast<size_t>(n);
            if (p.uploadBytes > 65536) {
              if (mode_ == Mode::Drop) {
                closed = true;
                break;
              }
              p.broken = true;
              continue;
            }
            (void)!write(p.server, buf, static_cast<size_t>(n));
          } else {
            (void)!write(p.client, buf, static_cast<size_t>(n));
          }
        }
        if (closed) {
          close(p.client);
          close(p.server);
          pairs.erase(pairs.begin() + static_cast<long>(i));
          break;
        }
      }
    }
    for (auto& p : pairs) {
      close(p.client);
      close(p.server);
    }
  }
  int upstream_;
  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HttpUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started);
    release = std::make_unique<TestRelease>(tmp.path() / "release");
    release->AddFile("readme.txt", "read me\n");
    release->AddFile("app.exe", std::string(400000, 'x'));
    release->AddFile("lib.dll", "library");
    release->AddDialogFile("license.rtf", "{\\rtf1 licence}");
    release->Create();
    release->program->SetUpdateUrl("http://127.0.0.1/NorvexSvr.dll/UpdateCheck");
    UsePort(server.child.Port());
    release->config.ServerSettings()->SetAdminUserName("admin");
    release->config.ServerSettings()->SetAdminUserPassword("Geheim 1");
  }
  void UsePort(int port) {
    release->config.ProjectInfo()->SetDefaultServerPath("http://127.0.0.1:" + std::to_string(port) + "/NorvexSvr.dll");
  }
  fs::path ProjectStorage() const { return server.storage / SafeName(release->program->Name()); }

  TempDir tmp;
  UpdateServer server;
  std::unique_ptr<TestRelease> release;
};

TEST_F(HttpUpload, SendsOnlyWhatTheServerDoesNotHave) {
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  ASSERT_TRUE(engine.Upload(release->Project()));
  EXPECT_EQ(engine.Counters().LookedAt, 3);
  EXPECT_EQ(engine.Counters().Uploaded, 4);  // three payload files, the dialog
  EXPECT_EQ(engine.Counters().Current, 0);
  EXPECT_EQ(engine.Counters().ControlUploaded, 1);
  EXPECT_EQ(FileNames(ProjectStorage()),
            (std::vector<std::string>{"app.ex_", "lib.dl_", "license.rt_", "project.nvs", "readme.tx_"}));
  EXPECT_EQ(ReadAll(ProjectStorage() / "app.ex_"), ReadAll(release->ServerFile(1)));
  EXPECT_TRUE(ui.Logged("Logon (User: admin)"));
  EXPECT_TRUE(ui.Logged("Skriptdatei erfolgreich hochgeladen"));
  EXPECT_TRUE(ui.Logged("4 Datei(en) gesamt, davon "));
  EXPECT_TRUE(ui.Logged("4 Datei(en) auf Server hochgeladen,"));
  EXPECT_TRUE(ui.Logged("Skriptdatei(en): 1 hochgeladen, 0 aktuell"));
  EXPECT_FALSE(ui.SaidAnywhere("Geheim"));
  EXPECT_FALSE(engine.Client().LoggedIn());
  // The page's speed display is fed for HTTP as for FTP.
  EXPECT_TRUE(std::any_of(ui.statuses.begin(), ui.statuses.end(), [](const std::string& s) {
    return s.rfind("Upload Geschwindigkeit: ", 0) == 0 && s.find(" KB/s") != std::string::npos;
  }));

  // Unchanged: every file is confirmed by its checksum, nothing is sent,
  // and all requests share one connection.
  RecordingInteraction again;
  TReleaseUpload second(release->config, again);
  ASSERT_TRUE(second.Upload(release->Project()));
  EXPECT_EQ(second.Counters().Uploaded, 0);
  EXPECT_EQ(second.Counters().Current, 4);
  EXPECT_EQ(second.Counters().ControlCurrent, 1);
  EXPECT_TRUE(again.Logged("Datei app.ex_ aktuell auf Server"));
  EXPECT_EQ(second.Client().ConnectionsOpened(), 1);

  // A changed payload file is sent again.
  const std::string lib = release->program->Files()->Items(2)->Location()->LocalSource();
  WriteAll(lib, "library v2");
  release->Create();
  RecordingInteraction third;
  TReleaseUpload engine3(release->config, third);
  ASSERT_TRUE(engine3.Upload(release->Project()));
  EXPECT_EQ(engine3.Counters().Current, 3);  // the other two payload files and the dialog
  EXPECT_EQ(engine3.Counters().Uploaded, 1);  // lib.dl_
  EXPECT_EQ(engine3.Counters().ControlUploaded, 1);
  EXPECT_EQ(ReadAll(ProjectStorage() / "lib.dl_"), "SRV:library v2");

  // Deletion removes the project's files from the server.
  third.answers["DeleteProject"] = TButton::Yes;
  ASSERT_TRUE(engine3.DeleteProject(release->Project()));
  EXPECT_FALSE(fs::exists(ProjectStorage()));
  EXPECT_TRUE(third.Logged("Projekt \"" + release->program->Name() + "\" erfolgreich vom Server gelöscht"));
  EXPECT_TRUE(third.Logged("Abmeldung OK"));
}

TEST_F(HttpUpload, WrongPasswordAndMissingSources) {
  release->config.ServerSettings()->SetAdminUserPassword("falsch");
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  try {
    engine.Upload(release->Project());
    FAIL() << "no error";
  } catch (const EUploadError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Serveranmeldung fehlgeschlagen:\r\n", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(ProjectStorage()));
  ui.answers["DeleteProject"] = TButton::Yes;
  EXPECT_THROW(engine.DeleteProject(release->Project()), EUploadError);

  // A local source gone after creation: the consistency check stops first.
  release->config.ServerSettings()->SetAdminUserPassword("Geheim 1");
  fs::remove(release->program->Files()->Items(2)->Location()->LocalSource());
  RecordingInteraction missing;
  TReleaseUpload engine2(release->config, missing);
  EXPECT_FALSE(engine2.Upload(release->Project()));
  EXPECT_EQ(missing.asked, std::vector<std::string>{"RecreateBeforeUpload"});
}

// A proxy that refuses the login (squid answers 407): the upload stops at
// the login and says why; with the right login it goes through the proxy.
TEST_F(HttpUpload, ProxyLoginRefusedWith407) {
  ServerProcess proxy;
  int proxyPort = 0;
  ASSERT_TRUE(securetest::StartSquid(proxy, tmp.path(), "alice", "proxy-pw", proxyPort));
  TServerSettings* s = release->config.ServerSettings();
  s->SetProxyHost("127.0.0.1");
  s->SetProxyPort(std::to_string(proxyPort));
  s->SetProxyUsername("alice");
  s->SetProxyPassword("wrong");
  RecordingInteraction refused;
  TReleaseUpload engine(release->config, refused);
  try {
    engine.Upload(release->Project());
    FAIL() << "no error";
  } catch (const EUploadError& e) {
    EXPECT_NE(std::string(e.what()).find("Proxy-Anmeldung fehlgeschlagen (407)"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(ProjectStorage()));

  s->SetProxyPassword("proxy-pw");
  RecordingInteraction ui;
  TReleaseUpload second(release->config, ui);
  ASSERT_TRUE(second.Upload(release->Project()));
  EXPECT_EQ(second.Counters().Uploaded, 4);  // payload and dialogs; the control file apart
  EXPECT_FALSE(ui.SaidAnywhere("proxy-pw"));
  const std::string access = ReadAll(tmp.path() / "squid" / "access.log");
  EXPECT_NE(access.find("/NorvexSvr.dll"), std::string::npos) << access;
}

TEST(HttpUploadTls, UseSslSendsTheAdministrationOverVerifiedTls) {
  UpdateServer secure(true);
  ASSERT_TRUE(secure.started);
  TempDir tmp;
  TestRelease release(tmp.path() / "release");
  release.AddFile("readme.txt", "read me\n");
  release.Create();
  release.program->SetUpdateUrl("http://127.0.0.1/NorvexSvr.dll/UpdateCheck");
  // The path as users type it; "SSL verwenden" decides.
  const std::string path = "http://127.0.0.1:" + std::to_string(secure.child.Port()) + "/NorvexSvr.dll";
  release.config.ProjectInfo()->SetDefaultServerPath(path);
  TServerSettings* s = release.config.ServerSettings();
  s->SetAdminUserName("admin");
  s->SetAdminUserPassword("Geheim 1");
  EXPECT_TRUE(AdminPasswordInClear(path, false));
  EXPECT_FALSE(AdminPasswordInClear(path, true));
  EXPECT_EQ(AdminServerUrl(path + "/", true), "https://127.0.0.1:" + std::to_string(secure.child.Port()) + "/NorvexSvr.dll");

  // Without it the login goes in clear and the TLS server refuses it.
  RecordingInteraction clear;
  TReleaseUpload plain(release.config, clear);
  EXPECT_THROW(plain.Upload(release.Project()), EUploadError);
  // With it, over TLS; an unknown certificate is refused.
  s->SetUseSSL(true);
  RecordingInteraction untrusted;
  TReleaseUpload refused(release.config, untrusted);
  EXPECT_THROW(refused.Upload(release.Project()), EUploadError);
  EXPECT_FALSE(fs::exists(secure.storage / SafeName(release.program->Name())));
  s->CaFile = secure.Cert();
  RecordingInteraction ui;
  TReleaseUpload engine(release.config, ui);
  ASSERT_TRUE(engine.Upload(release.Project()));
  EXPECT_TRUE(fs::exists(secure.storage / SafeName(release.program->Name()) / "readme.tx_"));
}

// Every control file a client can read names server files that are there,
// with the recorded checksum.
void ExpectClientsSeeAConsistentRelease(const fs::path& storage) {
  int controlFiles = 0;
  for (const auto& e : fs::directory_iterator(storage)) {
    if (e.path().extension() != ".nvs") continue;
    ++controlFiles;
    TUpdateScript published;
    ASSERT_TRUE(published.LoadFromFile(e.path().string(), true)) << e.path();
    TPrograms* programs = published.Vendors()->Items(0)->Programs();
    for (int p = 0; p < programs->Count(); ++p)
      for (int i = 0; i < programs->Items(p)->Files()->Count(); ++i) {
        const TFile* f = programs->Items(p)->Files()->Items(i);
        const fs::path file = storage / ExtractFileName(f->Location()->Source());
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(ChecksumText(FileCrc32(file.string())), f->FileOutline()->CompressedChecksum()) << file;
      }
  }
  EXPECT_GT(controlFiles, 0);
}

TEST_F(HttpUpload, NoControlFileGoesLiveBeforeEveryProgramsPayload) {
  // A second program under the same address: both go into one server project.
  TProgram* alpha = release->program;
  TProgram* beta = release->script.Vendors()->Items(0)->Programs()->Add();
  beta->SetName("Beta");
  beta->SetUniqueId("{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}");
  release->program = beta;
  TFile* betaFile = release->AddFile("beta.dat", std::string(400000, 'b'));
  auto create = [&] {
    release->program = beta;
    release->Create();
    release->program = alpha;
    release->Create();
  };
  create();
  RecordingInteraction first;
  TReleaseUpload engine(release->config, first);
  ASSERT_TRUE(engine.Upload(release->Project()));
  ExpectClientsSeeAConsistentRelease(ProjectStorage());

  // Both programs change; the upload stops while the second one's file is
  // on its way.
  WriteAll(alpha->Files()->Items(2)->Location()->LocalSource(), "library v2");
  WriteAll(betaFile->Location()->LocalSource(), std::string(400000, 'c'));
  create();
  CancelWhileSending cancel(ExtractFileName(betaFile->Location()->Source()));
  TReleaseUpload second(release->config, cancel);
  EXPECT_THROW(second.Upload(release->Project()), EUploadError);
  EXPECT_TRUE(cancel.midway);
  EXPECT_FALSE(cancel.Logged("Skriptdatei erfolgreich hochgeladen"));
  ExpectClientsSeeAConsistentRelease(ProjectStorage());

  // The next upload completes it, with one reload after all control files.
  RecordingInteraction third;
  TReleaseUpload engine3(release->config, third);
  ASSERT_TRUE(engine3.Upload(release->Project()));
  EXPECT_EQ(std::count(third.log.begin(), third.log.end(), "Skriptdatei auf Server aktualisieren"), 1);
  ExpectClientsSeeAConsistentRelease(ProjectStorage());
  EXPECT_EQ(ReadAll(ProjectStorage() / "lib.dl_"), "SRV:library v2");
}

// The closing lines of a run, read back from its log: every file counted
// once, uploaded + current = total, the control files apart.
struct TClosingCounts {
  int total = -1, uploaded = -1, current = -1, controlUploaded = -1, controlCurrent = -1;
};
TClosingCounts ClosingCountsOf(const RecordingInteraction& ui) {
  TClosingCounts c;
  for (const std::string& line : ui.log) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"((\d+) Datei\(en\) gesamt, davon )")))
      c.total = std::stoi(m[1]);
    else if (std::regex_match(line, m, std::regex(R"((\d+) Datei\(en\) auf Server hochgeladen,)")))
      c.uploaded = std::stoi(m[1]);
    else if (std::regex_match(line, m, std::regex(R"((\d+) Datei\(en\) auf Server aktuell)")))
      c.current = std::stoi(m[1]);
    else if (std::regex_match(line, m, std::regex(R"(Skriptdatei\(en\): (\d+) hochgeladen, (\d+) aktuell)"))) {
      c.controlUploaded = std::stoi(m[1]);
      c.controlCurrent = std::stoi(m[2]);
    }
  }
  return c;
}

TEST_F(HttpUpload, ClosingCountsAddUpWithDialogsAndTwoPrograms) {
  // Alpha: three payload files and a dialog text (the fixture); Beta: one
  // payload file and a dialog text of its own.
  TProgram* alpha = release->program;
  TProgram* beta = release->script.Vendors()->Items(0)->Programs()->Add();
  beta->SetName("Beta");
  beta->SetUniqueId("{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}");
  release->program = beta;
  release->AddFile("beta.dat", "beta");
  release->AddDialogFile("notes.txt", "beta notes");
  auto create = [&] {
    release->program = beta;
    release->Create();
    release->program = alpha;
    release->Create();
  };
  create();
  const struct {
    const char* run;
    const char* change;  // a payload file of Alpha written anew first
    int uploaded, current, controlUploaded;
  } runs[] = {
      // Both programs go into one server project, where their control
      // files (the whole project, under one name) are one file: the second
      // is current once the first is there.
      {"first", nullptr, 6, 0, 1},
      {"unchanged", nullptr, 0, 6, 0},
      {"one changed", "library v2", 1, 5, 1},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.run);
    if (r.change) {
      WriteAll(alpha->Files()->Items(2)->Location()->LocalSource(), r.change);
      create();
    }
    RecordingInteraction ui;
    TReleaseUpload engine(release->config, ui);
    ASSERT_TRUE(engine.Upload(release->Project()));
    const TClosingCounts c = ClosingCountsOf(ui);
    EXPECT_EQ(c.uploaded, r.uploaded);
    EXPECT_EQ(c.current, r.current);
    EXPECT_EQ(c.total, c.uploaded + c.current);
    EXPECT_EQ(c.total, 6);  // four payload files, two dialog texts
    // One control file per program, counted apart from the total.
    EXPECT_EQ(c.controlUploaded, r.controlUploaded);
    EXPECT_EQ(c.controlUploaded + c.controlCurrent, 2);
    EXPECT_EQ(engine.Counters().ControlUploaded, c.controlUploaded);
    EXPECT_EQ(engine.Counters().Total(), c.total);
  }
}

TEST_F(HttpUpload, BrokenConnectionStopsBeforeTheControlFile) {
  for (auto mode : {FaultyForwarder::Mode::Drop, FaultyForwarder::Mode::Stall}) {
    SCOPED_TRACE(mode == FaultyForwarder::Mode::Drop ? "drop" : "stall");
    FaultyForwarder forwarder(server.child.Port(), mode);
    UsePort(forwarder.Port());
    RecordingInteraction ui;
    TReleaseUpload engine(release->config, ui);
    // Room for every request before the broken one on a busy machine; the
    // stall is only noticed after it.
    engine.TimeoutSeconds = 10;
    try {
      engine.Upload(release->Project());
      FAIL() << "no error";
    } catch (const EUploadError& e) {
      if (mode == FaultyForwarder::Mode::Stall) {
        EXPECT_STREQ(e.what(), "Timeout!");
        EXPECT_TRUE(ui.Logged("Timeout"));
      } else {
        EXPECT_EQ(std::string(e.what()).rfind("Hochladen der Datei fehlgeschlagen:\r\n", 0), 0u) << e.what();
      }
    }
    EXPECT_FALSE(fs::exists(ProjectStorage() / "project.nvs"));
    EXPECT_FALSE(fs::exists(ProjectStorage() / "app.ex_"));
    EXPECT_TRUE(ui.Logged("Abmeldung OK"));
    EXPECT_FALSE(ui.Logged("Skriptdatei erfolgreich hochgeladen"));
  }
}

}  // namespace
