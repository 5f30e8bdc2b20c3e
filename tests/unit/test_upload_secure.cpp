// Uploads that send no password in the clear, against real servers on
// 127.0.0.1: vsftpd with TLS (explicit and implicit), sshd's internal SFTP
// server, and tinyproxy in front of an FTP server; and the FTP address and
// connection rules they share with plain FTP.
#include <gtest/gtest.h>
#include <pwd.h>

#include "SecureServerSupport.h"
#include "UploadTestSupport.h"
#include "net/FtpClient.h"
#include "release/FtpConnectionTest.h"
#include "release/UploadFtp.h"
#include "system/SysUtils.h"

using namespace uploadtest;
using namespace securetest;

namespace {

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
  int otherPort = 0;
  ASSERT_TRUE(StartSshd(impostor, tmp.path(), tmp.path() / "otherhostkey", tmp.path() / "client", otherPort));
  const std::string host = "sftp://127.0.0.1:" + std::to_string(otherPort);
  UseAddress(host, host + (root / "pub").string() + "/updates");
  // Known under the host's name for every port.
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

}  // namespace
