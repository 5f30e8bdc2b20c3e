// Uploads to S3 object storage against a real object store on 127.0.0.1:
// what goes up on the first, an unchanged and a changed run (over one and
// over several connections, a file in parts), a cancelled run, parts left
// by an interrupted one, refused logins and an untrusted certificate, an
// upload through a proxy; the remote check reading the storage back; the
// connection test of the settings pages; and the address rules that pick
// the method.
#include <gtest/gtest.h>

#include "S3ServerSupport.h"
#include "SecureServerSupport.h"
#include "UploadTestSupport.h"
#include "release/RemoteRelease.h"
#include "release/S3ConnectionTest.h"
#include "release/UploadS3.h"
#include "system/SysUtils.h"

using namespace uploadtest;
using s3test::Server;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new s3test::S3Environment);

std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  uint32_t x = 88172645u + static_cast<uint32_t>(seed);
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Cancels once the transfers report progress after the big file's line:
// while its parts are on their way, or at the latest before the control file.
class CancelAfterBigFile : public RecordingInteraction {
 public:
  void Log(const TMessage& m) override {
    RecordingInteraction::Log(m);
    armed = armed || log.back() == "Upload 'big.bi_' ...";
  }
  void FileProgress(int percent) override { cancel = cancel || (armed && percent > 0); }
  bool CancelRequested() override { return cancel; }
  bool armed = false, cancel = false;
};

class S3Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    NVX_REQUIRE_S3();
    release = std::make_unique<TestRelease>(tmp.path() / "release");
    release->AddFile("readme.txt", "read me\n");
    release->AddFile("big.bin", Pattern(2 * kS3MinPartSize + 4321, 1));
    release->AddFile("app.exe", Pattern(300000, 2));
    release->AddFile("lib.dll", "library");
    release->AddDialogFile("license.rtf", "{\\rtf1 licence}");
    release->Create();
    prefix = std::string("releases/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    UseStorage(prefix, 3);
  }

  TServerSettings& Settings() { return *release->config.ServerSettings(); }

  void UseStorage(const std::string& keyPrefix, int connections) {
    Settings().SetFtpHostname("s3://" + Server().Bucket + "/" + keyPrefix);
    Settings().SetS3Endpoint(Server().Endpoint());
    Settings().SetS3PathStyle(true);
    Settings().SetS3Region("us-east-1");
    Settings().SetS3AccessKeyId(Server().Access);
    Settings().SetS3SecretKey(Server().Secret);
    Settings().SetUploadConnections(connections);
    // The clients read the files from a web server in front of the bucket.
    release->program->SetUpdateUrl("https://cdn.example.com/" + keyPrefix + "/");
    folder = keyPrefix + "/" + SafeName(release->program->Name()) + "/";
  }

  bool Upload(RecordingInteraction& ui, bool allFiles = false) {
    TReleaseUpload engine(release->config, ui);
    engine.TimeoutSeconds = 20;
    engine.S3Limits.MultipartThreshold = kS3MinPartSize;
    engine.S3Limits.PartSize = kS3MinPartSize;
    const bool ok = engine.Upload(release->Project(), allFiles).Done;
    counters = engine.Counters();
    return ok;
  }

  void ChangeLibrary() {
    const std::string lib = release->program->Files()->Items(3)->Location()->LocalSource();
    WriteAll(lib, "library v" + std::to_string(++version));
    fs::last_write_time(lib, fs::last_write_time(lib) + std::chrono::seconds(4));
    release->Create();
  }

  std::string ControlName() const { return SafeName(release->program->Name()) + ".nvs"; }

  // Every payload and dialog file and the control file on the storage,
  // as the local server folder has them; nothing half-done left.
  void ExpectPublished(TS3Client& c) {
    for (int i = 0; i < release->program->Files()->Count(); ++i) {
      const fs::path local = release->ServerFile(i);
      EXPECT_EQ(c.Get(folder + local.filename().string(), 64 << 20), ReadAll(local)) << local;
    }
    EXPECT_EQ(c.Get(folder + "license.rt_", 1000), ReadAll(release->ServerFolder() / "license.rt_"));
    // The control file the engine wrote into the program's output folder.
    EXPECT_EQ(c.Get(folder + ControlName(), 1 << 20), ReadAll(release->ServerFolder() / "project.nvs"));
    EXPECT_TRUE(c.ListMultipartUploads(folder).empty());
  }

  testsupport::TempDir tmp;
  std::unique_ptr<TestRelease> release;
  std::string prefix, folder;
  TUploadCounters counters;
  int version = 0;
};

TEST_F(S3Upload, FirstUnchangedAndChangedRunsOnOneAndOnSeveralConnections) {
  for (int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    UseStorage(prefix + "/c" + std::to_string(connections), connections);
    TS3Client c(Server().Login());

    RecordingInteraction first;
    ASSERT_TRUE(Upload(first));
    EXPECT_TRUE(first.Logged("Upload-Methode: S3"));
    EXPECT_EQ(counters.Uploaded, 5);  // four files and the dialog; the control file is counted apart
    EXPECT_TRUE(first.Logged("'big.bi_' hochgeladen"));
    ExpectPublished(c);

    // Nothing changed: only the dialog and the control file go, as by FTP.
    RecordingInteraction second;
    ASSERT_TRUE(Upload(second));
    EXPECT_EQ(counters.Current, 4);
    EXPECT_EQ(counters.Uploaded, 1);
    EXPECT_TRUE(second.Logged("Datei 'big.bi_' ist auf Server aktuell. Kein Upload"));

    ChangeLibrary();
    RecordingInteraction third;
    ASSERT_TRUE(Upload(third));
    EXPECT_EQ(counters.Current, 3);
    EXPECT_EQ(counters.Uploaded, 2);
    EXPECT_TRUE(third.Logged("Upload 'lib.dl_' ..."));
    ExpectPublished(c);

    // An object that differs from what the control file says goes again.
    c.Put(folder + "app.ex_", "cut short");
    RecordingInteraction fourth;
    ASSERT_TRUE(Upload(fourth));
    EXPECT_TRUE(fourth.Logged("Upload 'app.ex_' ..."));
    ExpectPublished(c);
  }
}

// A file that cannot be read once its turn comes: the run fails in the
// middle of its payload.
// What clients will find, read back from the storage: the release as
// uploaded passes; a removed and a cut object are named.
TEST_F(S3Upload, RemoteCheckFindsMissingAndCutObjects) {
  const std::string keyPrefix = prefix + "/verify";
  UseStorage(keyPrefix, 2);
  // Real bzip2 streams, so that the deep check can decode them.
  release->compress = true;
  release->Create();
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  const std::string address = "s3://" + Server().Bucket + "/" + keyPrefix;
  auto problems = [&](const TRemoteCheckResult& r) {
    std::string all;
    for (const TRemoteProblem& p : r.Problems) all += p.Where + ": " + p.What + "\n";
    return all;
  };
  auto check = [&](bool deep) {
    TRemoteCheckOptions options;
    options.Deep = deep;
    return CheckRemoteRelease(*OpenRemotePlace(address, Settings(), {}), &release->script, "", options);
  };
  TRemoteCheckResult r = check(false);
  EXPECT_TRUE(r.Ok()) << problems(r);
  EXPECT_EQ(r.ControlFiles, 1);
  // The deep check reads every object, the one uploaded in parts too
  // (larger than a part), streamed.
  r = check(true);
  EXPECT_TRUE(r.Ok()) << problems(r);
  EXPECT_EQ(r.Files, 5);

  // One byte changed in the middle of the large object, its size kept:
  // only reading it finds that.
  TS3Client c(Server().Login());
  std::string big = c.Get(folder + "big.bi_", 64 << 20);
  ASSERT_GT(big.size(), static_cast<size_t>(kS3MinPartSize));
  big[big.size() / 2] ^= 0x20;
  c.Put(folder + "big.bi_", big);
  r = check(false);
  EXPECT_TRUE(r.Ok()) << problems(r);
  r = check(true);
  EXPECT_FALSE(r.Ok());
  // The read ends at the damage: the rest of the object is not fetched.
  EXPECT_NE(problems(r).find("big.bi_: server file does not decode as cmBZip2"), std::string::npos) << problems(r);

  c.Delete(folder + "lib.dl_");
  c.Put(folder + "app.ex_", "cut short");
  r = CheckRemoteRelease(*OpenRemotePlace(address, Settings(), {}), &release->script, "", {});
  EXPECT_FALSE(r.Ok());
  const std::string found = problems(r);
  EXPECT_NE(found.find("lib.dl_: server file missing"), std::string::npos) << found;
  EXPECT_NE(found.find("app.ex_: CompressedSize is"), std::string::npos) << found;
}

class LoseFileAfterBigFile : public RecordingInteraction {
 public:
  explicit LoseFileAfterBigFile(fs::path victim) : victim_(std::move(victim)) {}
  void Log(const TMessage& m) override {
    RecordingInteraction::Log(m);
    if (log.back() == "Upload 'big.bi_' ...") fs::remove(victim_);
  }

 private:
  fs::path victim_;
};

TEST_F(S3Upload, CancelOrFailureLeavesNoControlFileAndNoParts) {
  TS3Client c(Server().Login());
  RecordingInteraction first;
  ASSERT_TRUE(Upload(first));
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    // The library and the big file change, so that parts are on their way.
    ChangeLibrary();
    const std::string big = release->program->Files()->Items(1)->Location()->LocalSource();
    WriteAll(big, Pattern(3 * kS3MinPartSize, cancelled ? 9 : 10));
    fs::last_write_time(big, fs::last_write_time(big) + std::chrono::seconds(4));
    release->Create();

    CancelAfterBigFile cancel;
    LoseFileAfterBigFile lose(release->ServerFile(3));
    RecordingInteraction& ui = cancelled ? static_cast<RecordingInteraction&>(cancel) : lose;
    try {
      Upload(ui);
      FAIL() << "the upload ended as done";
    } catch (const EMessageError& e) {
      EXPECT_EQ(e.Message().Id, cancelled ? TMessageId::UserCancelled : TMessageId::S3FileUnreadable) << e.what();
    }
    EXPECT_EQ(c.Head(folder + ControlName()), -1) << "a control file naming files that did not arrive";
    EXPECT_TRUE(c.ListMultipartUploads(folder).empty());

    release->Create();
    RecordingInteraction again;
    ASSERT_TRUE(Upload(again));
    ExpectPublished(c);
  }
}

TEST_F(S3Upload, PartsLeftByAnInterruptedRunAreRemovedByTheNext) {
  TS3Client c(Server().Login());
  const std::string id = c.CreateMultipart(folder + "big.bi_");
  c.UploadPart(folder + "big.bi_", id, 1, Pattern(1000, 3));
  ASSERT_EQ(c.ListMultipartUploads(folder).size(), 1u);
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_TRUE(ui.Logged("1 abgebrochene Teil-Uploads unter " + folder + " entfernt."));
  ExpectPublished(c);
}

TEST_F(S3Upload, RefusedLoginsAndUntrustedCertificates) {
  struct Case {
    const char* name;
    std::function<void(TServerSettings&)> change;
    TMessageId expected;
  } cases[] = {
      {"wrong secret", [](TServerSettings& s) { s.SetS3SecretKey("wrong-secret-value"); },
       TMessageId::S3SignatureRefused},
      {"unknown key id", [](TServerSettings& s) { s.SetS3AccessKeyId("NOSUCHKEY"); }, TMessageId::S3AccessKeyUnknown},
      {"untrusted certificate", [](TServerSettings& s) { s.SetS3Endpoint(Server().TlsEndpoint()); },
       TMessageId::S3CertificateUntrusted},
      {"no endpoint", [](TServerSettings& s) { s.SetS3Endpoint(""); }, TMessageId::S3EndpointMissing},
      {"endpoint with a path", [](TServerSettings& s) { s.SetS3Endpoint(Server().Endpoint() + "/x"); },
       TMessageId::S3EndpointInvalid},
      {"no secret", [](TServerSettings& s) { s.SetS3SecretKey(""); }, TMessageId::S3CredentialsMissing},
      {"bad bucket", [](TServerSettings& s) { s.SetFtpHostname("s3://No_Bucket/x"); }, TMessageId::S3AddressInvalid},
      {"prefix leaving its place", [](TServerSettings& s) { s.SetFtpHostname("s3://updates/a/../b"); },
       TMessageId::S3AddressInvalid},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseStorage(prefix, 2);
    k.change(Settings());
    RecordingInteraction ui;
    try {
      Upload(ui);
      FAIL() << "accepted";
    } catch (const EMessageError& e) {
      EXPECT_EQ(e.Message().Id, k.expected) << e.what();
    }
    EXPECT_FALSE(ui.SaidAnywhere(Server().Secret));
    EXPECT_FALSE(ui.SaidAnywhere("wrong-secret-value"));
  }
  // With its certificate trusted, the TLS endpoint takes the upload.
  UseStorage(prefix, 2);
  Settings().SetS3Endpoint(Server().TlsEndpoint());
  Settings().SetS3CaFile(Server().Cert);
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  TS3Client c(Server().Login());
  ExpectPublished(c);
}

// The settings pages' test: one signed request with the settings as they
// stand; the reason of a failure in the user's words, never the secret.
TEST_F(S3Upload, ConnectionTestNamesWhatIsWrong) {
  const int closedPort = securetest::FreePort();
  struct Case {
    const char* name;
    std::function<void(TServerSettings&)> change;
    TMessageId reason;  // None: success
  } cases[] = {
      {"as set", [](TServerSettings&) {}, TMessageId::None},
      {"empty prefix", [](TServerSettings& s) { s.SetFtpHostname("s3://" + Server().Bucket); }, TMessageId::None},
      {"trusted certificate",
       [](TServerSettings& s) {
         s.SetS3Endpoint(Server().TlsEndpoint());
         s.SetS3CaFile(Server().Cert);
       },
       TMessageId::None},
      {"wrong secret", [](TServerSettings& s) { s.SetS3SecretKey("wrong-secret-value"); },
       TMessageId::S3SignatureRefused},
      {"unknown key id", [](TServerSettings& s) { s.SetS3AccessKeyId("NOSUCHKEY"); }, TMessageId::S3AccessKeyUnknown},
      {"missing bucket", [](TServerSettings& s) { s.SetFtpHostname("s3://no-such-bucket/app"); },
       TMessageId::S3NoSuchBucket},
      {"untrusted certificate",
       [](TServerSettings& s) {
         s.SetS3Endpoint(Server().TlsEndpoint());
         s.SetS3CaFile("");
       },
       TMessageId::S3CertificateUntrusted},
      {"no server", [closedPort](TServerSettings& s) { s.SetS3Endpoint("http://127.0.0.1:" + std::to_string(closedPort)); },
       TMessageId::S3ConnectionFailed},
      {"no endpoint", [](TServerSettings& s) { s.SetS3Endpoint(""); }, TMessageId::S3EndpointMissing},
      {"not an address", [](TServerSettings& s) { s.SetFtpHostname("s3://Up_Dates"); }, TMessageId::S3AddressInvalid},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseStorage(prefix, 1);
    k.change(Settings());
    std::vector<TMessage> said;
    const TFtpTestResult r = S3ConnectionTest(Settings().FtpHostname(), Settings(), 20,
                                              [&said](const TMessage& m) { said.push_back(m); });
    const std::string text = GermanText(r.Message);
    EXPECT_EQ(r.Success, k.reason == TMessageId::None) << text;
    if (k.reason == TMessageId::None) {
      EXPECT_EQ(r.Message.Id, TMessageId::ConnectionTestOk);
    } else {
      EXPECT_EQ(r.Message.Id, TMessageId::ConnectionTestFailed);
      ASSERT_EQ(r.Message.Nested.size(), 1u) << text;
      EXPECT_EQ(r.Message.Nested[0].Id, k.reason) << text;
    }
    EXPECT_EQ(text.find(Server().Secret), std::string::npos);
    EXPECT_EQ(text.find("wrong-secret-value"), std::string::npos);
    for (const TMessage& m : said) EXPECT_EQ(GermanText(m).find(Server().Secret), std::string::npos);
  }
  // The test wrote nothing.
  TS3Client c(Server().Login());
  EXPECT_TRUE(c.List(prefix + "/").empty());
}

// Through the settings' proxy: tinyproxy carries every request of an
// upload (its log names them); squid answers a wrong proxy password with
// 407, and the message says that the proxy refused the login.
TEST_F(S3Upload, ThroughAProxyThatWantsALogin) {
  for (const char* tool : {"/usr/bin/tinyproxy", "/usr/sbin/squid"})
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
  ServerProcess tinyproxy, squid;
  int tinyPort = 0, squidPort = 0;
  ASSERT_TRUE(securetest::StartTinyproxy(tinyproxy, tmp.path(), "alice", "proxy-pw", tinyPort));
  ASSERT_TRUE(securetest::StartSquid(squid, tmp.path(), "alice", "proxy-pw", squidPort));
  Settings().SetProxyHost("127.0.0.1");
  Settings().SetProxyPort(std::to_string(tinyPort));
  Settings().SetProxyUsername("alice");
  Settings().SetProxyPassword("proxy-pw");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_TRUE(ui.Logged("Proxy: 127.0.0.1"));
  EXPECT_FALSE(ui.SaidAnywhere("proxy-pw"));
  TS3Client c(Server().Login());
  ExpectPublished(c);
  // The listing, the parts of the large file and the control file went
  // through the proxy.
  const std::string log = tinyproxy.Log();
  const std::string bucket = Server().Endpoint() + "/" + Server().Bucket;
  for (const std::string& request : {"GET " + bucket + "?list-type=2", "POST " + bucket + "/" + S3Encode(folder + "big.bi_", true),
                                     "PUT " + bucket + "/" + S3Encode(folder + ControlName(), true)})
    EXPECT_NE(log.find(request), std::string::npos) << request << "\n" << log;

  Settings().SetProxyPort(std::to_string(squidPort));
  Settings().SetProxyPassword("wrong");
  for (const bool connectionTest : {false, true}) {
    SCOPED_TRACE(connectionTest ? "connection test" : "upload");
    TMessage reason;
    if (connectionTest) {
      const TFtpTestResult r = S3ConnectionTest(Settings().FtpHostname(), Settings(), 20, {});
      EXPECT_FALSE(r.Success);
      if (!r.Message.Nested.empty()) reason = r.Message.Nested[0];
    } else {
      RecordingInteraction refused;
      try {
        Upload(refused);
        ADD_FAILURE() << "no proxy login";
      } catch (const EMessageError& e) {
        reason = e.Message();
      }
    }
    EXPECT_EQ(reason.Id, TMessageId::S3ProxyLoginFailed) << GermanText(reason);
    EXPECT_EQ(GermanText(reason).rfind("Proxy-Anmeldung fehlgeschlagen (407)", 0), 0u) << GermanText(reason);
  }
  const std::string access = ReadAll(tmp.path() / "squid" / "access.log");
  EXPECT_NE(access.find("TCP_DENIED/407"), std::string::npos) << access;
}

TEST(S3Method, AddressesPickTheMethod) {
  struct Case {
    const char* url;
    const char* host;
    TUploadMethod method;
  } cases[] = {
      {"https://cdn.example.com/app/", "s3://bucket/app", TUploadMethod::umS3},
      {"ftp://files.example.com/app/", "s3://bucket/app", TUploadMethod::umS3},
      {"s3://bucket/app", "", TUploadMethod::umS3},
      {"https://cdn.example.com/app/", "ftp://files.example.com", TUploadMethod::umHttp},
      {"/srv/updates", "s3://bucket/app", TUploadMethod::umNetwork},
  };
  for (const Case& k : cases) EXPECT_EQ(UploadMethodOf(k.url, k.host), k.method) << k.url << " " << k.host;

  EXPECT_EQ(ParseS3Address("s3://bucket/a/b/").Prefix, "a/b");
  EXPECT_EQ(ParseS3Address(" S3://my.bucket-1 ").Bucket, "my.bucket-1");
  EXPECT_EQ(ParseS3Address("s3://bucket").Prefix, "");
  for (const char* bad : {"s3://", "s3://ab", "s3://Bucket/x", "s3://bucket/./x", "s3://bucket/a//b", "ftp://b"})
    EXPECT_THROW(ParseS3Address(bad), EUploadError) << bad;
}

}  // namespace
