// The upload engine against real FTP servers on 127.0.0.1 (pyftpdlib, and
// pyftpdlib with an injected fault).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "UploadTestSupport.h"
#include "platform_test_support.h"
#include "net/FtpClient.h"
#include "release/FtpConnectionTest.h"
#include "release/ReleaseCreate.h"
#include "release/UploadFtp.h"
#include "system/SysUtils.h"

using namespace uploadtest;

namespace {

class FtpUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ftpRoot = tmp.path() / "ftproot";
    fs::create_directories(ftpRoot);
    release = std::make_unique<TestRelease>(tmp.path() / "release");
    release->AddFile("readme.txt", "read me\n");
    release->AddFile("app.exe", std::string(300000, 'x'));
    release->AddFile("lib.dll", "library");
    release->AddDialogFile("license.rtf", "{\\rtf1 licence}");
    release->AddInlineDialog("news.txt", "what is new");
    release->Create();
  }

  // The FTP host setting names the server; the address adds the folder.
  void UseServer(int port, const std::string& user, const std::string& password) {
    TServerSettings* s = release->config.ServerSettings();
    s->SetFtpHostname("ftp://127.0.0.1");
    s->SetFtpPort(std::to_string(port));
    s->SetFtpUsername(user);
    s->SetFtpPassword(password);
    s->SetFtpAnonymousLogin(user.empty());
    s->SetFtpPassiveMode(true);
    release->program->SetUpdateUrl("ftp://127.0.0.1/updates");
  }

  fs::path TargetDir() const { return ftpRoot / "updates" / SafeName(release->program->Name()); }

  // pyftpdlib answers a wrong password only after 3 seconds.
  bool Upload(RecordingInteraction& ui, bool allFiles = false, int timeout = 2) {
    TReleaseUpload engine(release->config, ui);
    engine.TimeoutSeconds = timeout;
    bool ok = engine.Upload(release->Project(), allFiles).Done;
    counters = engine.Counters();
    return ok;
  }

  TempDir tmp;
  fs::path ftpRoot;
  std::unique_ptr<TestRelease> release;
  TUploadCounters counters;
};

TEST_F(FtpUpload, SendsEverythingFirstThenOnlyWhatChanged) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "s3cret-pw"));
  UseServer(server.Port(), "bob", "s3cret-pw");
  const std::string control = SafeName(release->program->Name()) + ".nvs";

  RecordingInteraction first;
  ASSERT_TRUE(Upload(first));
  EXPECT_EQ(counters.Uploaded, 4);  // three payload files, the dialog
  EXPECT_EQ(counters.Current, 0);
  EXPECT_EQ(counters.ControlUploaded, 1);
  EXPECT_EQ(FileNames(TargetDir()), (std::vector<std::string>{control, "app.ex_", "lib.dl_", "license.rt_", "readme.tx_"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadAll(TargetDir() / release->ServerFile(i).filename()), ReadAll(release->ServerFile(i)));
  EXPECT_TRUE(first.Logged("Projektdatei auf Server nicht gefunden. Alle Dateien werden hochgeladen."));
  EXPECT_TRUE(first.Logged("PASS (hidden)"));
  EXPECT_FALSE(first.SaidAnywhere("s3cret-pw"));
  EXPECT_TRUE(first.Logged("4 Datei(en) gesamt, davon "));
  EXPECT_TRUE(first.Logged("Skriptdatei(en): 1 hochgeladen, 0 aktuell"));
  // The dtlInclude dialog's text went into the control file.
  EXPECT_EQ(release->program->Dialogs()->Items(1)->InlineText(), "what is new");

  RecordingInteraction second;
  ASSERT_TRUE(Upload(second));
  EXPECT_EQ(counters.Uploaded, 1);  // the dialog
  EXPECT_EQ(counters.Current, 3);
  EXPECT_EQ(counters.ControlUploaded, 1);
  EXPECT_TRUE(second.Logged("Projektdatei erfolgreich gelesen."));
  EXPECT_TRUE(second.Logged("Alte Projektdatei auf Server gelöscht."));
  EXPECT_TRUE(second.Logged("Datei 'app.ex_' ist auf Server aktuell. Kein Upload"));
  EXPECT_TRUE(fs::exists(TargetDir() / control));

  // A changed payload file goes again, the others stay current.
  const std::string lib = release->program->Files()->Items(2)->Location()->LocalSource();
  WriteAll(lib, "library v2");
  fs::last_write_time(lib, fs::last_write_time(lib) + std::chrono::seconds(4));
  release->Create();
  RecordingInteraction third;
  ASSERT_TRUE(Upload(third));
  EXPECT_EQ(counters.Uploaded, 2);  // lib.dl_ and the dialog
  EXPECT_EQ(counters.Current, 2);
  EXPECT_TRUE(third.Logged("Upload 'lib.dl_' ..."));
  EXPECT_EQ(ReadAll(TargetDir() / "lib.dl_"), "SRV:library v2");

  // "Alle Dateien hochladen" does not read the server's control file and
  // sends everything, but still removes the old one before the payload.
  RecordingInteraction all;
  ASSERT_TRUE(Upload(all, true));
  EXPECT_EQ(counters.Uploaded, 4);
  EXPECT_EQ(counters.Current, 0);
  EXPECT_FALSE(all.LoggedContaining("Download der Projektdatei."));
  ASSERT_TRUE(all.Logged("Alte Projektdatei auf Server gelöscht."));
  EXPECT_LT(std::find(all.log.begin(), all.log.end(), "Alte Projektdatei auf Server gelöscht."),
            std::find(all.log.begin(), all.log.end(), "Upload 'readme.tx_' ..."));
  EXPECT_TRUE(all.LoggedContaining("Alle Dateien werden hochgeladen in Verzeichnis /updates/"));
}

TEST_F(FtpUpload, FileRemovedFromServerIsSentAgain) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  RecordingInteraction first;
  ASSERT_TRUE(Upload(first));
  fs::remove(TargetDir() / "readme.tx_");
  RecordingInteraction second;
  ASSERT_TRUE(Upload(second));
  EXPECT_EQ(counters.Current, 2);
  EXPECT_TRUE(fs::exists(TargetDir() / "readme.tx_"));
}

TEST_F(FtpUpload, AServerCopyOfAnotherSizeIsSentAgain) {
  // Sizes from the listing (MLSD), and by SIZE from a server without it.
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "SIZE");
    fs::remove_all(ftpRoot / "updates");
    ServerProcess server;
    ASSERT_TRUE(mlsd ? StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw")
                     : StartFaultyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "nomlsd", "bob", "pw"));
    UseServer(server.Port(), "bob", "pw");
    RecordingInteraction first;
    ASSERT_TRUE(Upload(first));
    // What an upload cut short, or a second one at the same time, leaves:
    // the control file names the file, the server holds another state of it.
    WriteAll(TargetDir() / "app.ex_", "SRV:xx");
    RecordingInteraction second;
    ASSERT_TRUE(Upload(second));
    EXPECT_TRUE(second.Logged("Upload 'app.ex_' ..."));
    EXPECT_EQ(ReadAll(TargetDir() / "app.ex_"), ReadAll(release->ServerFile(1)));
    EXPECT_EQ(counters.Current, 2);
  }
}

TEST_F(FtpUpload, OneUploadIntoAFolderAtATime) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  const std::string control = SafeName(release->program->Name()) + ".nvs";
  RecordingInteraction first;
  ASSERT_TRUE(Upload(first));
  EXPECT_FALSE(fs::exists(TargetDir() / kFtpLockFolder));  // an upload leaves no lock behind
  const std::string published = ReadAll(TargetDir() / control);

  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  auto lock = [&](long long since) {
    WriteAll(TargetDir() / kFtpLockFolder / kFtpLockOwner,
             "owner=ci@build7, pid 42\nsince=" + std::to_string(since) + "\n");
  };
  // Another upload holds the folder: nothing is touched, and the message
  // names who holds it.
  lock(now);
  RecordingInteraction refused;
  EXPECT_THROW(Upload(refused), EUploadError);
  EXPECT_EQ(refused.asked, std::vector<std::string>{"UploadLocked"});
  EXPECT_NE(refused.questions.at(0).find("ci@build7, pid 42"), std::string::npos);
  EXPECT_EQ(ReadAll(TargetDir() / control), published);
  EXPECT_TRUE(fs::exists(TargetDir() / kFtpLockFolder / kFtpLockOwner));

  // The user says that upload is gone: the lock is taken over and released.
  RecordingInteraction takeOver;
  takeOver.answers["UploadLocked"] = TButton::Yes;
  ASSERT_TRUE(Upload(takeOver));
  EXPECT_FALSE(fs::exists(TargetDir() / kFtpLockFolder));

  // A lock nobody renewed for longer than its lifetime is taken over unasked.
  lock(now - std::chrono::duration_cast<std::chrono::seconds>(kFtpLockExpiry).count() - 60);
  RecordingInteraction stale;
  ASSERT_TRUE(Upload(stale));
  EXPECT_TRUE(stale.asked.empty());
  EXPECT_TRUE(stale.LoggedContaining("Abgelaufene Upload-Sperre (ci@build7, pid 42"));
  EXPECT_FALSE(fs::exists(TargetDir() / kFtpLockFolder));

  // So is a fresh one left by a run of this computer that has ended (an
  // upload killed with its server): the next run goes on.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  std::string identity = ProcessIdentity();
  identity = identity.substr(0, identity.find(", pid ")) + ", pid " + std::to_string(ended);
  WriteAll(TargetDir() / kFtpLockFolder / kFtpLockOwner, "owner=" + identity + "\nsince=" + std::to_string(now) + "\n");
  RecordingInteraction gone;
  ASSERT_TRUE(Upload(gone));
  EXPECT_TRUE(gone.asked.empty());
  EXPECT_FALSE(fs::exists(TargetDir() / kFtpLockFolder));
}

TEST_F(FtpUpload, AnonymousLoginWithTheProgramsSettings) {
  // No FTP host setting: host and port come from the address and the
  // program's own FTP settings, which default to an anonymous login.
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log"));
  release->config.ServerSettings()->SetFtpHostname("");
  release->program->SetUpdateUrl("ftp://127.0.0.1/pub/updates");
  release->program->FtpSettings()->SetPort(std::to_string(server.Port()));
  ASSERT_EQ(release->program->FtpSettings()->Username(), "anonymous");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_EQ(counters.Uploaded + counters.ControlUploaded, 5);
  EXPECT_EQ(FileNames(ftpRoot / "pub" / "updates" / SafeName(release->program->Name())).size(), 5u);
  EXPECT_TRUE(ui.LoggedContaining("Verzeichnis erzeugt: pub"));
}

// The program's own FTP account: its password logs in after a round trip
// through the project file, and no file on the server or in the output
// folder holds it.
TEST_F(FtpUpload, TheProgramsPasswordLogsInAndIsNeverPublished) {
  platform_test::ScopedEnv keys("XDG_CONFIG_HOME", (tmp.path() / "config").string());
  const std::string secret = "Programm-Geheimnis-42";
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "carol", secret));
  release->config.ServerSettings()->SetFtpHostname("");
  release->program->SetUpdateUrl("ftp://127.0.0.1/updates");
  TFTPSettings* ftp = release->program->FtpSettings();
  ftp->SetAuthentificationMode(amFixedAccount);
  ftp->SetUsername("carol");
  ftp->SetPassword(secret);
  ftp->SetPort(std::to_string(server.Port()));
  release->Create();
  ASSERT_TRUE(release->script.LoadFromFile(release->projectFile, true)) << release->script.LastError();
  release->program = release->script.Vendors()->Items(0)->Programs()->Items(0);
  ASSERT_EQ(release->program->FtpSettings()->Password(), secret);

  RecordingInteraction first, second;
  ASSERT_TRUE(Upload(first));
  EXPECT_EQ(counters.Uploaded + counters.ControlUploaded, 5);
  ASSERT_TRUE(Upload(second));  // reads the server's control file
  EXPECT_EQ(counters.Current, 3);
  EXPECT_FALSE(AnyFileHolds(ftpRoot, secret));
  EXPECT_FALSE(AnyFileHolds(tmp.path() / "release", secret));  // output folder, project file
  EXPECT_FALSE(first.SaidAnywhere(secret));
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile((TargetDir() / (SafeName(release->program->Name()) + ".nvs")).string(), true));
  const TFTPSettings& published = *control.Vendors()->Items(0)->Programs()->Items(0)->FtpSettings();
  EXPECT_EQ(published.Username(), "carol");
  EXPECT_EQ(published.Password(), "");
}

TEST_F(FtpUpload, CorruptOrTinyServerControlFile) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  const std::string control = SafeName(release->program->Name()) + ".nvs";
  struct Case {
    std::string content;
    bool reportsCorrupt;
  } cases[] = {
      {std::string(400, '\x7f') + "not a zlib stream", true},
      {"tiny", false},  // 50 bytes or less: counts as absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    WriteAll(TargetDir() / control, c.content);
    RecordingInteraction ui;
    ASSERT_TRUE(Upload(ui));
    EXPECT_EQ(ui.Logged("Projektdatei beschädigt."), c.reportsCorrupt);
    EXPECT_TRUE(ui.Logged("Alte Projektdatei auf Server gelöscht."));
    EXPECT_EQ(counters.Uploaded + counters.ControlUploaded, 5);
    TUpdateScript check;
    EXPECT_TRUE(check.LoadFromStream(ReadAll(TargetDir() / control), true));
  }
}

TEST_F(FtpUpload, LoginFailures) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "right"));
  UseServer(server.Port(), "bob", "wrong");
  RecordingInteraction ui;
  try {
    Upload(ui, false, 10);
    FAIL() << "no error";
  } catch (const EUploadError& e) {
    EXPECT_EQ(std::string(e.what()), "Login fehlgeschlagen:\r\n530");
  }
  EXPECT_FALSE(ui.SaidAnywhere("wrong"));
  EXPECT_FALSE(fs::exists(TargetDir()));

  // Nobody listening: the client's own error is passed on.
  const int port = server.Port();
  server.Stop();
  UseServer(port, "bob", "right");
  RecordingInteraction refused;
  EXPECT_THROW(Upload(refused), EFtpError);
}

TEST_F(FtpUpload, DroppedConnectionStopsBeforeTheControlFile) {
  ServerProcess server;
  ASSERT_TRUE(StartFaultyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "drop", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  // An old release on the server: its control file goes before the transfer.
  WriteAll(TargetDir() / (SafeName(release->program->Name()) + ".nvs"), "old");
  RecordingInteraction ui;
  EXPECT_THROW(Upload(ui), EFtpError);
  EXPECT_FALSE(fs::exists(TargetDir() / (SafeName(release->program->Name()) + ".nvs")));
  EXPECT_TRUE(ui.Logged("Abmeldung.."));  // the closing steps ran
  EXPECT_FALSE(ui.Logged("Skriptdatei erfolgreich hochgeladen"));
}

TEST_F(FtpUpload, CancelEndsARunningTransfer) {
  const std::string big(16 << 20, 'x');
  release->AddFile("big.bin", big);
  release->Create();
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  // One connection: the file named last in the log is the one in transfer.
  release->config.ServerSettings()->SetUploadConnections(1);
  CancelWhileSending ui("big.bi_");
  try {
    Upload(ui);
    ADD_FAILURE() << "the cancelled upload succeeded";
  } catch (const EUploadError& e) {
    EXPECT_EQ(std::string(e.what()), "Benutzerabbruch");
  }
  EXPECT_TRUE(ui.midway);
  const fs::path sent = TargetDir() / "big.bi_";
  const auto whole = fs::file_size(release->ServerFile(release->program->Files()->Count() - 1));
  EXPECT_LT(fs::exists(sent) ? fs::file_size(sent) : 0, whole);  // cut off (or not begun)
  EXPECT_FALSE(fs::exists(TargetDir() / (SafeName(release->program->Name()) + ".nvs")));
  EXPECT_TRUE(ui.Logged("Abmeldung.."));
}

// A cancel ends the transfers of every connection at once, also while
// they wait for an answer the server never gives (a cancel that waited for
// the time limit would hang this test). A file counts as uploaded once
// the server has it, not when it is handed to a connection: files still on
// their way when the upload ends are not in the closing counts.
TEST_F(FtpUpload, CancelEndsEveryParallelTransfer) {
  for (int i = 0; i < 3; ++i) release->AddFile("ok" + std::to_string(i) + ".bin", std::string(4096, 'k' + i));
  for (int i = 0; i < 6; ++i) release->AddFile("part" + std::to_string(i) + ".bin", std::string(4096, 'a' + i));
  release->Create();
  ServerProcess server;
  ASSERT_TRUE(StartFaultyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "stallfiles", "bob", "pw", "^part"));
  UseServer(server.Port(), "bob", "pw");
  release->config.ServerSettings()->SetUploadConnections(4);
  // Cancels once the server holds two connections waiting for an answer.
  struct CancelWhenStuck : RecordingInteraction {
    fs::path serverLog;
    bool CancelRequested() override {
      const std::string server = ReadAll(serverLog);
      const size_t first = server.find("stalled part");
      return first != std::string::npos && server.find("stalled part", first + 1) != std::string::npos;
    }
  } ui;
  ui.serverLog = tmp.path() / "ftpd.log";
  TReleaseUpload engine(release->config, ui);
  engine.TimeoutSeconds = 600;
  try {
    engine.Upload(release->Project(), false);
    ADD_FAILURE() << "the cancelled upload succeeded";
  } catch (const EUploadError& e) {
    EXPECT_EQ(std::string(e.what()), "Benutzerabbruch");
  }
  EXPECT_FALSE(fs::exists(TargetDir() / (SafeName(release->program->Name()) + ".nvs")));
  EXPECT_TRUE(ui.Logged("Abmeldung.."));
  int onServer = 0;
  for (const auto& e : fs::recursive_directory_iterator(ftpRoot)) onServer += e.is_regular_file();
  EXPECT_LE(engine.Counters().Uploaded, onServer);
  EXPECT_TRUE(ui.SaidAnywhere(std::to_string(engine.Counters().Uploaded) + " Datei(en) auf Server hochgeladen,"));
}

TEST_F(FtpUpload, EachProgramsOldControlFileGoesBeforeItsPayload) {
  // A second program shares the current program's folder on the server.
  TProgram* first = release->program;
  release->program = release->script.Vendors()->Items(0)->Programs()->Add();
  release->program->SetName("Tools");
  release->program->SetUniqueId("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  release->AddFile("tool.exe", "tool");
  release->Create();
  release->program = first;
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  WriteAll(TargetDir() / "Tools.nvs", "old release");

  // Cancelled once the second program's payload is on the server.
  struct CancelAtSecondControlFile : RecordingInteraction {
    int controlFiles = 0;
    void Log(const TMessage& line) override {
      RecordingInteraction::Log(line);
      if (log.back() == "Skriptdatei wird kopiert...") ++controlFiles;
    }
    bool CancelRequested() override { return controlFiles == 2; }
  } ui;
  EXPECT_THROW(Upload(ui), EUploadError);
  EXPECT_TRUE(fs::exists(TargetDir() / "tool.ex_"));
  EXPECT_TRUE(fs::exists(TargetDir() / (SafeName(first->Name()) + ".nvs")));
  EXPECT_FALSE(fs::exists(TargetDir() / "Tools.nvs"));
}

// All programs of a project share the server directory: a server name may
// stand for one file only, or one program's clients get the other's file.
TEST_F(FtpUpload, TwoProgramsFilesOfOneNameNeverOverwriteEachOther) {
  TProgram* first = release->program;
  TProgram* tools = release->script.Vendors()->Items(0)->Programs()->Add();
  tools->SetName("Tools");
  tools->SetUniqueId("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  release->program = tools;
  TFile* toolsReadme = release->AddFile("tools/readme.txt", "the tools' read me\n");
  release->AddDialogFile("license.rtf", "{\\rtf1 licence}");  // one licence text for both: fine
  release->Create();                                          // named per program, as older releases did
  release->program = first;
  ASSERT_EQ(toolsReadme->Location()->Source(), "readme.tx_");
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");

  // Such a release is refused before anything is sent.
  RecordingInteraction refused;
  try {
    Upload(refused);
    ADD_FAILURE() << "no error";
  } catch (const EUploadError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("readme.tx_ (Programm \"My App *2?\") und readme.tx_ (Programm \"Tools\")"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("license.rt_"), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists(TargetDir()));

  // Release creation gives the later program's file a name of its own.
  RecordingInteraction creating;
  creating.answers[ReleaseQuestion::kUngroupedFiles] = TButton::Ignore;
  TProjectDocument& document = release->Project();
  document.SetCurrentProgram(0);  // the first tab, as without a page
  TReleaseCreate create(document, creating);
  create.DestinationDirectory = release->config.ProjectInfo()->DestinationDirectory();
  create.VendorProfileFile = (tmp.path() / "no-profile.xml").string();
  ASSERT_TRUE(create.CreateServerFiles(false, true));
  EXPECT_EQ(toolsReadme->Location()->Source(), "readme.tx1");

  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  const fs::path out = release->config.ProjectInfo()->DestinationDirectory();
  EXPECT_EQ(ReadAll(TargetDir() / "readme.tx_"), "SRV:read me\n");
  EXPECT_EQ(ReadAll(TargetDir() / "readme.tx1"), ReadAll(out / "Tools" / "readme.tx1"));
  // The tools' clients read their control file and fetch the name it gives.
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile((TargetDir() / "Tools.nvs").string(), true));
  const TProgram* sent = control.Vendors()->FindProgram(tools->UniqueId());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->Files()->Items(0)->Location()->Source(), "readme.tx1");
  EXPECT_EQ(std::system(("bzip2 -dc '" + (TargetDir() / "readme.tx1").string() + "' | cmp -s - '" +
                         toolsReadme->Location()->LocalSource() + "'")
                            .c_str()),
            0);
}

TEST_F(FtpUpload, StalledServerTimesOut) {
  ServerProcess server;
  ASSERT_TRUE(StartFaultyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "stall", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  RecordingInteraction ui;
  EXPECT_THROW(Upload(ui), EFtpError);
  EXPECT_TRUE(ui.Logged("Abmeldung.."));
  EXPECT_FALSE(fs::exists(TargetDir() / (SafeName(release->program->Name()) + ".nvs")));
}

TEST_F(FtpUpload, EmptyDirectoryWithoutNameList) {
  ServerProcess server;
  ASSERT_TRUE(StartFaultyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "nlst550", "bob", "pw"));
  UseServer(server.Port(), "bob", "pw");
  RecordingInteraction ui;
  ASSERT_TRUE(Upload(ui));
  EXPECT_EQ(counters.Uploaded + counters.ControlUploaded, 5);
  EXPECT_EQ(FileNames(TargetDir()).size(), 5u);
}

TEST_F(FtpUpload, ConnectionTest) {
  ServerProcess server;
  ASSERT_TRUE(StartPyFtpd(server, ftpRoot, tmp.path() / "ftpd.log", "bob", "pw"));
  EXPECT_EQ(FtpTestHost("ftp://127.0.0.1/dir/sub"), "127.0.0.1");
  std::vector<std::string> status;
  auto onStatus = [&](const TMessage& s) { status.push_back(GermanText(s)); };
  TFtpConnectionTestInput in;
  in.Address = "ftp://127.0.0.1/dir/sub";
  in.Port = std::to_string(server.Port());
  in.Mode = amFixedAccount;
  in.Username = "bob";
  in.Password = "pw";
  TFtpClient ftp;
  TFtpTestResult ok = FtpConnectionTest(ftp, in, onStatus);
  EXPECT_TRUE(ok.Success);
  EXPECT_EQ(GermanText(ok.Message), "Verbindungstest war erfolgreich.");
  EXPECT_FALSE(ftp.Connected());
  EXPECT_NE(std::find(status.begin(), status.end(), "FTP Status: PASS (hidden)"), status.end());

  in.Password = "bad-pw";
  TFtpTestResult bad = FtpConnectionTest(ftp, in, onStatus);
  EXPECT_FALSE(bad.Success);
  // All lines of the login reply: the greeting and the refusal.
  const std::string badText = GermanText(bad.Message);
  EXPECT_EQ(badText.rfind("Verbindungstest fehlgeschlagen:\r\nFehlermeldung: 220", 0), 0u) << badText;
  EXPECT_NE(badText.find("\r\n530"), std::string::npos) << badText;

  in.Mode = amProgramUsername;
  EXPECT_THROW(FtpConnectionTest(ftp, in, onStatus), EUploadError);
  for (const auto& s : status) EXPECT_EQ(s.find("bad-pw"), std::string::npos) << s;

  // The anonymous mode logs in as "anonymous" whatever the user fields say.
  ServerProcess anonymous;
  ASSERT_TRUE(StartPyFtpd(anonymous, ftpRoot, tmp.path() / "anon.log"));
  in.Port = std::to_string(anonymous.Port());
  in.Mode = amAnonymous;
  EXPECT_TRUE(FtpConnectionTest(ftp, in, onStatus).Success);
}

}  // namespace
