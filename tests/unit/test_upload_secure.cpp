// Uploads that send no password in the clear, against real servers on
// 127.0.0.1: vsftpd with TLS (explicit and implicit), sshd's internal SFTP
// server, and tinyproxy in front of an FTP server; and the FTP address and
// connection rules they share with plain FTP.
#include <gtest/gtest.h>
#include <pwd.h>

#include "SecureServerSupport.h"
#include "UploadTestSupport.h"
#include "codec/aCRC32.h"
#include "net/FtpClient.h"
#include "release/FtpConnectionTest.h"
#include "release/ServerLayout.h"
#include "release/UploadFtp.h"
#include "system/SysUtils.h"

using namespace uploadtest;
using namespace securetest;

namespace {

// Kills the server (with its client sessions) in the middle of sending one
// file: after its transfer began and its copy on the server's disk has
// grown, before all of it went.
class KillWhileSending : public RecordingInteraction {
 public:
  KillWhileSending(ServerProcess& server, fs::path serverCopy) : server_(server), copy_(std::move(serverCopy)) {}
  void Log(const TMessage& m) override {
    RecordingInteraction::Log(m);
    // Once handed out, the file stays in transfer until its copy is whole
    // (with several connections later files are named meanwhile).
    if (log.back().rfind("Upload '", 0) == 0 && log.back().find(copy_.filename().string()) != std::string::npos)
      sending_ = true;
  }
  void FileProgress(int percent) override {
    std::error_code ec;
    if (killed || !sending_ || percent <= 0 || percent >= 100) return;
    const auto size = fs::file_size(copy_, ec);
    if (ec || size == 0) return;
    server_.KillTree();
    killed = true;
  }
  bool killed = false;

 private:
  ServerProcess& server_;
  fs::path copy_;
  bool sending_ = false;
};

// What a client reading the folder would find: every control file names
// only payload files the folder holds, in the state it records.
void ExpectConsistent(const fs::path& folder) {
  for (const std::string& name : FileNames(folder)) {
    if (fs::path(name).extension() != ".nvs") continue;
    SCOPED_TRACE(name);
    TUpdateScript control;
    ASSERT_TRUE(control.LoadFromStream(ReadAll(folder / name), true));
    for (int v = 0; v < control.Vendors()->Count(); ++v)
      for (int p = 0; p < control.Vendors()->Items(v)->Programs()->Count(); ++p) {
        TFiles* files = control.Vendors()->Items(v)->Programs()->Items(p)->Files();
        for (int i = 0; i < files->Count(); ++i) {
          const TFile& f = *files->Items(i);
          const fs::path copy = folder / TServerLayout::FileName(f);
          ASSERT_TRUE(fs::exists(copy)) << copy;
          EXPECT_EQ(ChecksumText(FileCrc32(copy.string())), f.FileOutline()->CompressedChecksum()) << copy;
        }
      }
  }
}

class SecureUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() / "serverroot";
    fs::create_directories(root / "pub");
    fs::permissions(root / "pub", fs::perms::all);
    release = std::make_unique<TestRelease>(tmp.path() / "release");
    release->AddFile("readme.txt", "read me\n");
    release->AddFile("app.exe", std::string(300000, 'x'));
    release->AddFile("lib.dll", "library");
    release->AddDialogFile("license.rtf", "{\\rtf1 licence}");
    release->Create();
  }

  TServerSettings& Settings() { return *release->config.ServerSettings(); }

  // The host field names scheme, host and port; the address the folder.
  void UseAddress(const std::string& host, const std::string& url) {
    Settings().SetFtpHostname(host);
    Settings().SetFtpPort("21");
    Settings().SetFtpPassiveMode(true);
    release->program->SetUpdateUrl(url);
  }

  bool Upload(RecordingInteraction& ui) {
    TReleaseUpload engine(release->config, ui);
    engine.TimeoutSeconds = 10;
    const bool ok = engine.Upload(release->Project(), false).Done;
    counters = engine.Counters();
    return ok;
  }

  // A changed payload file after an upload.
  void ChangeLibrary() {
    const std::string lib = release->program->Files()->Items(2)->Location()->LocalSource();
    WriteAll(lib, "library v" + std::to_string(++version));
    fs::last_write_time(lib, fs::last_write_time(lib) + std::chrono::seconds(4));
    release->Create();
  }

  // First upload, nothing changed, one file changed: what went and what stayed.
  void UploadThreeTimes(const fs::path& targetDir) {
    RecordingInteraction first;
    ASSERT_TRUE(Upload(first));
    EXPECT_EQ(counters.Uploaded, 4);  // payload files and the dialog
    EXPECT_EQ(counters.ControlUploaded, 1);
    EXPECT_TRUE(ReadAll(targetDir / "app.ex_") == ReadAll(release->ServerFile(1)));
    RecordingInteraction second;
    ASSERT_TRUE(Upload(second));
    EXPECT_EQ(counters.Current, 3);
    EXPECT_EQ(counters.Uploaded, 1);  // the dialog
    ChangeLibrary();
    RecordingInteraction third;
    ASSERT_TRUE(Upload(third));
    EXPECT_EQ(counters.Current, 2);
    EXPECT_TRUE(third.Logged("Upload 'lib.dl_' ..."));
    EXPECT_EQ(ReadAll(targetDir / "lib.dl_"), "SRV:library v" + std::to_string(version));
    EXPECT_TRUE(fs::exists(targetDir / (SafeName(release->program->Name()) + ".nvs")));
  }

  // A server that dies while a large new payload file is on its way: the
  // upload fails, and the folder holds no control file (the old one went
  // before the payload did). restart brings the server back; the next
  // upload completes the release.
  void ServerKilledMidUpload(ServerProcess& server, const fs::path& targetDir, const std::function<bool()>& restart) {
    RecordingInteraction first;
    ASSERT_TRUE(Upload(first));
    ExpectConsistent(targetDir);
    ASSERT_EQ(FileNames(targetDir).size(), 5u);

    release->AddFile("media.dat", std::string(size_t{48} << 20, 'm'));
    release->Create();
    KillWhileSending killer(server, targetDir / release->ServerFile(3).filename());
    bool done = false;
    try {
      done = Upload(killer);
    } catch (const std::exception& e) {
      killer.log.push_back(std::string("failed: ") + e.what());
    }
    ASSERT_TRUE(killer.killed);
    EXPECT_FALSE(done);
    EXPECT_FALSE(killer.SaidAnywhere("Skriptdatei erfolgreich hochgeladen"));
    for (const std::string& name : FileNames(targetDir)) EXPECT_NE(fs::path(name).extension(), ".nvs") << name;
    ExpectConsistent(targetDir);

    ASSERT_TRUE(restart()) << server.Log();
    RecordingInteraction again;
    ASSERT_TRUE(Upload(again));
    EXPECT_TRUE(again.asked.empty());
    EXPECT_TRUE(ReadAll(targetDir / release->ServerFile(3).filename()) == ReadAll(release->ServerFile(3)));
    EXPECT_TRUE(fs::exists(targetDir / (SafeName(release->program->Name()) + ".nvs")));
    EXPECT_FALSE(fs::exists(targetDir / kFtpLockFolder));
    ExpectConsistent(targetDir);
  }

  TempDir tmp;
  fs::path root;
  std::unique_ptr<TestRelease> release;
  TUploadCounters counters;
  int version = 1;
};

TEST(FtpAddress, SchemesPortsAndTheSecureChoice) {
  const struct {
    const char* hostSetting;
    const char* url;
    TFtpProtocol protocol;
    const char* host;
    int port;
    const char* dir;
  } cases[] = {
      {"ftp://127.0.0.1:2121", "ftp://127.0.0.1/updates", TFtpProtocol::Ftp, "127.0.0.1", 2121, "updates/My_App"},
      {"", "ftp://host:2121/u", TFtpProtocol::Ftp, "host", 2121, "u/My_App"},
      {"ftpes://host", "ftp://host/u", TFtpProtocol::ExplicitTls, "host", 0, "u/My_App"},
      {"FTPS://host", "", TFtpProtocol::ImplicitTls, "host", 0, "My_App"},
      {"", "sftp://[::1]:2222/srv/up", TFtpProtocol::Sftp, "::1", 2222, "srv/up/My_App"},
      // A secure scheme in the program's address is never dropped by a
      // plain host setting.
      {"ftp://host", "sftp://host/u", TFtpProtocol::Sftp, "host", 0, "u/My_App"},
      {"ftp://host", "ftp://host:21/u", TFtpProtocol::Ftp, "host", 21, "u/My_App"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hostSetting) + " | " + c.url);
    const TFtpTarget t = FtpTargetOf(c.hostSetting, c.url, "My App");
    EXPECT_EQ(t.Protocol, c.protocol);
    EXPECT_EQ(t.Host, c.host);
    EXPECT_EQ(t.Port, c.port);
    EXPECT_EQ(t.Directory, c.dir);
  }
  // The port setting's usual 21 belongs to FTP only.
  EXPECT_EQ(FtpPortOf(0, "21", TFtpProtocol::ImplicitTls), 990);
  EXPECT_EQ(FtpPortOf(0, "21", TFtpProtocol::Sftp), 22);
  EXPECT_EQ(FtpPortOf(0, "2222", TFtpProtocol::Sftp), 2222);
  EXPECT_EQ(FtpPortOf(4000, "2222", TFtpProtocol::Ftp), 4000);
  EXPECT_EQ(UploadMethodOf("sftp://host/x"), TUploadMethod::umFtp);
  EXPECT_EQ(UploadMethodOf("ftpes://host/x"), TUploadMethod::umFtp);
}

// A port in the host field, and one login per upload: an existing folder
// (MKD answered 550) does not cost a second connection.
TEST_F(SecureUpload, PlainFtpWithAPortInTheHostFieldLogsInOnce) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, root, tmp.path() / "ftpd.log", "bob", "pw"));
  UseAddress("ftp://127.0.0.1:" + std::to_string(server.Port()), "ftp://127.0.0.1/updates");
  Settings().SetFtpUsername("bob");
  Settings().SetFtpPassword("pw");
  Settings().SetFtpAnonymousLogin(false);
  Settings().SetUploadConnections(1);  // no further connections for parallel transfers
  RecordingInteraction first;
  ASSERT_TRUE(Upload(first));
  RecordingInteraction second;
  ASSERT_TRUE(Upload(second));
  EXPECT_TRUE(second.LoggedContaining("550"));  // the folder existed
  EXPECT_TRUE(second.Logged("Upload-Methode: FTP"));
  const std::string log = server.Log();
  size_t logins = 0;
  for (size_t at = log.find("USER 'bob' logged in"); at != std::string::npos;
       at = log.find("USER 'bob' logged in", at + 1))
    ++logins;
  EXPECT_EQ(logins, 2u) << log;  // one per upload
}

TEST_F(SecureUpload, FtpsExplicitAndImplicit) {
  ASSERT_TRUE(MakeCertificate(tmp.path()));
  for (const bool implicit : {false, true}) {
    SCOPED_TRACE(implicit ? "implicit" : "explicit");
    fs::remove_all(root / "pub" / "updates");
    ServerProcess server;
    int port = 0;
    ASSERT_TRUE(StartVsftpd(server, tmp.path(), root, implicit, port));
    const std::string host = std::string(implicit ? "ftps" : "ftpes") + "://127.0.0.1:" + std::to_string(port);
    UseAddress(host, host + "/pub/updates");
    Settings().SetFtpAnonymousLogin(true);
    Settings().SetFtpCaFile((tmp.path() / "cert.pem").string());
    UploadThreeTimes(root / "pub" / "updates" / SafeName(release->program->Name()));
    // Data connections were protected too.
    const std::string log = ReadAll(tmp.path() / (implicit ? "vsftpd-implicit.log" : "vsftpd.log"));
    EXPECT_NE(log.find("PROT P"), std::string::npos);
  }
}

TEST_F(SecureUpload, FtpsRefusesAnUntrustedCertificate) {
  ASSERT_TRUE(MakeCertificate(tmp.path()));
  ASSERT_TRUE(MakeCertificate(tmp.path(), "other"));
  ServerProcess server;
  int port = 0;
  ASSERT_TRUE(StartVsftpd(server, tmp.path(), root, false, port));
  const std::string host = "ftpes://127.0.0.1:" + std::to_string(port);
  UseAddress(host, host + "/pub/updates");
  Settings().SetFtpAnonymousLogin(true);
  const std::string fingerprint = CertFingerprint(tmp.path() / "cert.pem");
  const std::string other = CertFingerprint(tmp.path() / "other.pem");
  ASSERT_EQ(fingerprint.size(), 95u);

  const struct {
    const char* what;
    std::string caFile;
    std::string pin;
    bool accepted;
  } cases[] = {
      {"system trust store only", "", "", false},
      {"another CA", (tmp.path() / "other.pem").string(), "", false},
      {"another pin", "", other, false},
      {"the pinned certificate", "", fingerprint, true},
      {"its CA file", (tmp.path() / "cert.pem").string(), "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().SetFtpCaFile(c.caFile);
    Settings().SetFtpCertFingerprint(c.pin);
    RecordingInteraction ui;
    if (c.accepted) {
      EXPECT_TRUE(Upload(ui));
      continue;
    }
    try {
      Upload(ui);
      ADD_FAILURE() << "accepted";
    } catch (const EFtpError& e) {
      // The message shows what to pin.
      EXPECT_NE(std::string(e.what()).find("nicht vertrauenswürdig (SHA-256-Fingerabdruck " + fingerprint),
                std::string::npos)
          << e.what();
    }
  }
  // The clear-text login is refused by this server: the upload above was
  // encrypted.
  UseAddress("ftp://127.0.0.1:" + std::to_string(port), "ftp://127.0.0.1/pub/updates");
  RecordingInteraction plain;
  EXPECT_THROW(Upload(plain), EUploadError);
}

TEST_F(SecureUpload, FtpsServerKilledMidUpload) {
  ASSERT_TRUE(MakeCertificate(tmp.path()));
  ServerProcess server;
  int port = 0;
  ASSERT_TRUE(StartVsftpd(server, tmp.path(), root, false, port));
  const std::string host = "ftpes://127.0.0.1:" + std::to_string(port);
  UseAddress(host, host + "/pub/updates");
  Settings().SetFtpAnonymousLogin(true);
  Settings().SetFtpCaFile((tmp.path() / "cert.pem").string());
  ServerKilledMidUpload(server, root / "pub" / "updates" / SafeName(release->program->Name()),
                        [&] { return StartVsftpd(server, tmp.path(), root, false, port); });
}

class SftpUpload : public SecureUpload {
 protected:
  void SetUp() override {
    SecureUpload::SetUp();
    ASSERT_TRUE(MakeSshKey(tmp.path() / "hostkey", ""));
    ASSERT_TRUE(MakeSshKey(tmp.path() / "otherhostkey", ""));
    ASSERT_TRUE(MakeSshKey(tmp.path() / "client", "pass phrase"));
    ASSERT_TRUE(StartSshd(sshd, tmp.path(), tmp.path() / "hostkey", tmp.path() / "client", port));
    const std::string host = "sftp://127.0.0.1:" + std::to_string(port);
    UseAddress(host, host + (root / "pub").string() + "/updates");
    Settings().SetFtpAnonymousLogin(false);
    Settings().SetFtpUsername(getpwuid(geteuid())->pw_name);
    Settings().SetSftpKeyFile((tmp.path() / "client").string());
    Settings().SetSftpKeyPassphrase("pass phrase");
    Settings().SetSftpKnownHosts(knownHosts.string());
  }
  fs::path TargetDir() const { return root / "pub" / "updates" / SafeName(release->program->Name()); }

  ServerProcess sshd;
  int port = 0;
  fs::path knownHosts = tmp.path() / "ssh" / "known_hosts";
};

TEST_F(SftpUpload, ServerKilledMidUpload) {
  Settings().SetSftpHostKey(SshFingerprint(tmp.path() / "hostkey.pub"));
  ServerKilledMidUpload(sshd, TargetDir(), [&] {
    return StartSshd(sshd, tmp.path(), tmp.path() / "hostkey", tmp.path() / "client", port);
  });
}

TEST_F(SftpUpload, UnknownHostKeyIsRefusedUnattendedAndTrustedWhenTheUserSaysSo) {
  const std::string fingerprint = SshFingerprint(tmp.path() / "hostkey.pub");
  ASSERT_FALSE(fingerprint.empty());
  // Unattended: the question's answer is No; the error names the key and
  // the setting that trusts it; nothing is sent.
  RecordingInteraction refused;
  try {
    Upload(refused);
    ADD_FAILURE() << "accepted an unknown host key";
  } catch (const EUploadError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(fingerprint), std::string::npos) << text;
    EXPECT_NE(text.find("SftpHostKey"), std::string::npos) << text;
  }
  EXPECT_EQ(refused.asked, std::vector<std::string>{"UnknownHostKey"});
  EXPECT_NE(refused.questions.at(0).find(fingerprint), std::string::npos);
  EXPECT_FALSE(fs::exists(TargetDir()));
  EXPECT_FALSE(fs::exists(knownHosts));

  // Trusted: written to the known hosts, asked no more.
  RecordingInteraction trusting;
  trusting.answers["UnknownHostKey"] = TButton::Yes;
  ASSERT_TRUE(Upload(trusting));
  EXPECT_TRUE(fs::exists(knownHosts));
  EXPECT_TRUE(trusting.Logged("Upload-Methode: SFTP"));
  fs::remove_all(TargetDir());
  UploadThreeTimes(TargetDir());

  // The pass phrase is stored protected, never in the clear.
  EXPECT_EQ(release->config.SaveToString().find("pass phrase"), std::string::npos);
}

TEST_F(SftpUpload, AChangedHostKeyIsAlwaysRefused) {
  RecordingInteraction trusting;
  trusting.answers["UnknownHostKey"] = TButton::Yes;
  ASSERT_TRUE(Upload(trusting));
  // Another server behind the same address and port.
  sshd.Stop();
  ServerProcess impostor;
  ASSERT_TRUE(StartSshd(impostor, tmp.path(), tmp.path() / "otherhostkey", tmp.path() / "client", port));
  RecordingInteraction ui;
  ui.answers["UnknownHostKey"] = TButton::Yes;
  try {
    Upload(ui);
    ADD_FAILURE() << "accepted a changed host key";
  } catch (const EFtpError& e) {
    EXPECT_NE(std::string(e.what()).find("hat sich geändert"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(ui.asked.empty());
}

// A key trusted for a server on another port than 22 is written as
// OpenSSH writes it, "[host]:port", and found there again; what the file
// held stays.
TEST_F(SftpUpload, ATrustedHostKeyIsWrittenWithItsPort) {
  const std::string other = ReadAll(tmp.path() / "otherhostkey.pub");
  const std::string kept = "example.org " + other.substr(0, other.find(' ', other.find(' ') + 1));
  WriteAll(knownHosts, kept);  // no line end after the last line
  RecordingInteraction trusting;
  trusting.answers["UnknownHostKey"] = TButton::Yes;
  ASSERT_TRUE(Upload(trusting));
  EXPECT_EQ(trusting.asked, std::vector<std::string>{"UnknownHostKey"});
  const std::string written = ReadAll(knownHosts);
  EXPECT_EQ(written.rfind(kept + "\n[127.0.0.1]:" + std::to_string(port) + " ssh-ed25519 ", 0), 0u) << written;

  // What ssh itself finds in the file.
  auto sshFinds = [&](const std::string& name) {
    int rc = 0;
    const std::string out =
        testsupport::Shell("ssh-keygen -l -E sha256 -F '" + name + "' -f '" + knownHosts.string() + "'", &rc);
    return rc == 0 ? out : std::string();
  };
  EXPECT_NE(sshFinds("[127.0.0.1]:" + std::to_string(port)).find(SshFingerprint(tmp.path() / "hostkey.pub")),
            std::string::npos);
  EXPECT_EQ(sshFinds("127.0.0.1"), "");
  EXPECT_NE(sshFinds("example.org"), "");

  RecordingInteraction again;
  ASSERT_TRUE(Upload(again));
  EXPECT_TRUE(again.asked.empty());
}

TEST(KnownHosts, PortTwentyTwoIsTheBareHost) {
  TempDir tmp;
  ASSERT_TRUE(MakeSshKey(tmp.path() / "key", ""));
  const std::string blob = testsupport::Shell("cut -d' ' -f2 '" + (tmp.path() / "key.pub").string() + "' | base64 -d");
  const std::string fingerprint = SshFingerprint(tmp.path() / "key.pub");
  const struct {
    const char* host;
    int port;
    const char* name;
  } cases[] = {{"files.example.com", 22, "files.example.com"},
               {"files.example.com", 2222, "[files.example.com]:2222"},
               {"::1", 22, "::1"},
               {"::1", 8022, "[::1]:8022"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KnownHostsName(c.host, c.port), c.name);
    const fs::path file = tmp.path() / "ssh" / (std::to_string(c.port) + c.host) / "known_hosts";
    ASSERT_EQ(AddKnownHost(file.string(), c.host, c.port, blob), "");
    int rc = 0;
    const std::string out =
        testsupport::Shell("ssh-keygen -l -E sha256 -F '" + std::string(c.name) + "' -f '" + file.string() + "'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find(fingerprint), std::string::npos) << out;
    // The folder made for the file is the user's alone.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_NE(AddKnownHost((tmp.path() / "x").string(), "h", 22, "not a key"), "");
}

TEST_F(SftpUpload, APinnedHostKeyNeedsNoKnownHostsAndTheConnectionTestWorks) {
  Settings().SetSftpHostKey(SshFingerprint(tmp.path() / "hostkey.pub"));
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(FileNames(TargetDir()).size(), 5u);

  TFtpConnectionTestInput in;
  in.Address = Settings().FtpHostname();
  in.Port = "21";
  in.Mode = amFixedAccount;
  in.Username = Settings().FtpUsername();
  in.Settings = &Settings();
  TFtpClient ftp;
  EXPECT_TRUE(FtpConnectionTest(ftp, in, {}).Success);
  Settings().SetSftpKeyPassphrase("wrong");
  EXPECT_FALSE(FtpConnectionTest(ftp, in, {}).Success);
}

// The connection test of the settings pages puts the upload's question
// for an unknown host key; a key trusted there is where the upload looks.
TEST_F(SftpUpload, ConnectionTestAsksForAnUnknownHostKey) {
  const std::string fingerprint = SshFingerprint(tmp.path() / "hostkey.pub");
  TFtpConnectionTestInput in;
  in.Address = Settings().FtpHostname();
  in.Port = "21";
  in.Mode = amFixedAccount;
  in.Username = Settings().FtpUsername();
  in.Settings = &Settings();
  std::vector<std::string> asked;
  bool answer = false;
  in.TrustHostKey = [&](const TMessage& question) {
    asked.push_back(std::string(MessageName(question.Id)) + ": " + GermanText(question));
    return answer;
  };
  TFtpClient ftp;
  try {
    FtpConnectionTest(ftp, in, {});
    ADD_FAILURE() << "accepted an unknown host key";
  } catch (const EUploadError& e) {
    EXPECT_NE(std::string(e.what()).find(fingerprint), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("SftpHostKey"), std::string::npos) << e.what();
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("UnknownHostKey: ", 0), 0u) << asked[0];
  EXPECT_NE(asked[0].find(fingerprint), std::string::npos);
  EXPECT_FALSE(fs::exists(knownHosts));

  answer = true;
  EXPECT_TRUE(FtpConnectionTest(ftp, in, {}).Success);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_NE(ReadAll(knownHosts).find("[127.0.0.1]:" + std::to_string(port) + " "), std::string::npos);
  EXPECT_TRUE(FtpConnectionTest(ftp, in, {}).Success);
  EXPECT_EQ(asked.size(), 2u);
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(SecureUpload, ConnectionTestOverFtps) {
  ASSERT_TRUE(MakeCertificate(tmp.path()));
  for (const bool implicit : {false, true}) {
    SCOPED_TRACE(implicit ? "implicit" : "explicit");
    ServerProcess server;
    int port = 0;
    ASSERT_TRUE(StartVsftpd(server, tmp.path(), root, implicit, port));
    TFtpConnectionTestInput in;
    in.Address = std::string(implicit ? "ftps" : "ftpes") + "://127.0.0.1:" + std::to_string(port);
    in.Port = "21";
    in.Mode = amAnonymous;
    in.Settings = &Settings();
    TFtpClient ftp;
    Settings().SetFtpCaFile("");
    try {
      FtpConnectionTest(ftp, in, {});
      ADD_FAILURE() << "accepted an untrusted certificate";
    } catch (const EFtpError& e) {
      // The fingerprint and the setting that trusts it.
      EXPECT_NE(std::string(e.what()).find("FtpCertFingerprint = " + CertFingerprint(tmp.path() / "cert.pem")),
                std::string::npos)
          << e.what();
    }
    Settings().SetFtpCaFile((tmp.path() / "cert.pem").string());
    const TFtpTestResult result = FtpConnectionTest(ftp, in, {});
    EXPECT_TRUE(result.Success) << GermanText(result.Message);
    EXPECT_FALSE(ftp.Connected());
    // Logged in over TLS: vsftpd refuses anonymous logins in the clear.
    EXPECT_EQ(ftp.CertFingerprint(), CertFingerprint(tmp.path() / "cert.pem"));
  }
}

TEST_F(SecureUpload, FtpThroughAProxyThatWantsALogin) {
  ServerProcess ftpd;
  ASSERT_TRUE(StartPyFtpd(ftpd, root, tmp.path() / "ftpd.log", "bob", "pw"));
  ServerProcess proxy;
  int proxyPort = 0;
  ASSERT_TRUE(StartTinyproxy(proxy, tmp.path(), "alice", "proxy-pw", proxyPort));
  UseAddress("ftp://127.0.0.1:" + std::to_string(ftpd.Port()), "ftp://127.0.0.1/updates");
  Settings().SetFtpUsername("bob");
  Settings().SetFtpPassword("pw");
  Settings().SetProxyHost("127.0.0.1");
  Settings().SetProxyPort(std::to_string(proxyPort));
  Settings().SetProxyUsername("alice");
  Settings().SetProxyPassword("wrong");
  RecordingInteraction refused;
  try {
    Upload(refused);
    ADD_FAILURE() << "no proxy login";
  } catch (const EFtpError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Proxy-Anmeldung fehlgeschlagen (", 0), 0u) << e.what();
  }

  Settings().SetProxyPassword("proxy-pw");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_EQ(counters.Uploaded + counters.ControlUploaded, 5);
  EXPECT_TRUE(ui.Logged("Proxy: 127.0.0.1:" + std::to_string(proxyPort)));
  EXPECT_FALSE(ui.SaidAnywhere("proxy-pw"));
  // The proxy carried the control and the data connections.
  EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos);
  EXPECT_EQ(release->config.SaveToString().find("proxy-pw"), std::string::npos);

  // Hosts on the exception list are reached directly.
  Settings().SetProxyBypass("localhost,127.0.0.1");
  Settings().SetProxyPassword("wrong");
  RecordingInteraction direct;
  EXPECT_TRUE(Upload(direct));
  EXPECT_FALSE(direct.LoggedContaining("Proxy:"));
}

// A program's own login (no FTP host in the settings): the scheme of its
// address chooses the transport, the settings give the certificate, key
// and host key, which the published control file never carries.
TEST_F(SecureUpload, AProgramsOwnLoginOverFtps) {
  ASSERT_TRUE(MakeCertificate(tmp.path()));
  ServerProcess server;
  int port = 0;
  ASSERT_TRUE(StartVsftpd(server, tmp.path(), root, true, port));
  Settings().SetFtpHostname("");
  Settings().SetFtpCaFile((tmp.path() / "cert.pem").string());
  release->program->SetUpdateUrl("ftps://127.0.0.1:" + std::to_string(port) + "/pub/updates");
  ASSERT_EQ(release->program->FtpSettings()->AuthentificationMode(), amAnonymous);
  UploadThreeTimes(root / "pub" / "updates" / SafeName(release->program->Name()));
}

TEST_F(SftpUpload, AProgramsOwnLogin) {
  Settings().SetFtpHostname("");
  Settings().SetFtpUsername("someone else");
  Settings().SetSftpHostKey(SshFingerprint(tmp.path() / "hostkey.pub"));
  release->program->SetUpdateUrl("sftp://127.0.0.1:" + std::to_string(port) + (root / "pub").string() + "/updates");
  TFTPSettings* ftp = release->program->FtpSettings();
  ftp->SetAuthentificationMode(amFixedAccount);
  ftp->SetUsername(getpwuid(geteuid())->pw_name);
  ftp->SetPassword("");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_TRUE(ui.Logged("Upload-Methode: SFTP"));
  EXPECT_TRUE(ui.asked.empty());
  fs::remove_all(TargetDir());
  UploadThreeTimes(TargetDir());
  EXPECT_FALSE(AnyFileHolds(TargetDir(), "pass phrase"));
  EXPECT_FALSE(AnyFileHolds(TargetDir(), (tmp.path() / "client").string()));
}

// squid refuses a wrong proxy login as the standard has it, with 407; the
// message says so, and nothing reaches the server. The right login
// carries the control and data connections by CONNECT.
TEST_F(SecureUpload, FtpThroughSquidNamesARefusedProxyLogin) {
  ServerProcess ftpd;
  ASSERT_TRUE(StartPyFtpd(ftpd, root, tmp.path() / "ftpd.log", "bob", "pw"));
  ServerProcess proxy;
  int proxyPort = 0;
  ASSERT_TRUE(StartSquid(proxy, tmp.path(), "alice", "proxy-pw", proxyPort));
  UseAddress("ftp://127.0.0.1:" + std::to_string(ftpd.Port()), "ftp://127.0.0.1/updates");
  Settings().SetFtpUsername("bob");
  Settings().SetFtpPassword("pw");
  Settings().SetProxyHost("127.0.0.1");
  Settings().SetProxyPort(std::to_string(proxyPort));
  Settings().SetProxyUsername("alice");
  Settings().SetProxyPassword("wrong");
  RecordingInteraction refused;
  try {
    Upload(refused);
    ADD_FAILURE() << "no proxy login";
  } catch (const EFtpError& e) {
    EXPECT_STREQ(e.what(), "Proxy-Anmeldung fehlgeschlagen (407)");
  }
  EXPECT_FALSE(fs::exists(root / "updates"));

  Settings().SetProxyPassword("proxy-pw");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_EQ(counters.Uploaded, 4);  // payload and dialogs; the control file apart
  EXPECT_FALSE(ui.SaidAnywhere("proxy-pw"));
  const std::string access = ReadAll(tmp.path() / "squid" / "access.log");
  EXPECT_NE(access.find("CONNECT 127.0.0.1:" + std::to_string(ftpd.Port())), std::string::npos) << access;
  EXPECT_NE(access.find("TCP_DENIED/407"), std::string::npos) << access;
}

}  // namespace
