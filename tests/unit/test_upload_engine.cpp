// The upload engine's rules and its folder target: method choice, FTP
// target, speed text, the consistency check before any transfer, the save
// question, folder upload and deletion.
#include <gtest/gtest.h>

#include "codec/Compression.h"
#include "UploadTestSupport.h"
#include "platform_test_support.h"
#include "release/UploadTarget.h"
#include "system/SysUtils.h"

using namespace uploadtest;

namespace {

TEST(UploadRules, MethodByAddress) {
  const struct {
    const char* url;
    TUploadMethod method;
    const char* caption;
  } cases[] = {
      {"http://host/NorvexSvr.dll/UpdateCheck", TUploadMethod::umHttp, "HTTP"},
      {"HTTPS://host/x", TUploadMethod::umHttp, "HTTP"},
      {"www.example.com/x", TUploadMethod::umHttp, "HTTP"},
      {"  FTP://host/dir", TUploadMethod::umFtp, "FTP"},
      {"\\\\server\\share", TUploadMethod::umNetwork, "Netzwerk"},
      // Local folders relative to the project file.
      {"../home/Updates", TUploadMethod::umNetwork, "Netzwerk"},
      {" ./Updates", TUploadMethod::umNetwork, "Netzwerk"},
      {"..\\Updates", TUploadMethod::umNetwork, "Netzwerk"},
      {".hidden/x", TUploadMethod::umUnknown, "Unbekannt"},
      {"updates", TUploadMethod::umUnknown, "Unbekannt"},
      {"c:updates", TUploadMethod::umUnknown, "Unbekannt"},
      {"", TUploadMethod::umUnknown, "Unbekannt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UploadMethodOf(c.url), c.method) << c.url;
    // The caption is taken from the method that UploadMethodOf returns, so a wrong method also
    // fails this line, not only a wrong caption text.
    EXPECT_EQ(GermanText(UploadMethodCaption(UploadMethodOf(c.url))), c.caption) << c.url;
  }
  // A mounted share is a network folder where paths are rooted at "/".
  if (fs::path("/srv").is_absolute()) {
    // Only checked where "/srv" counts as absolute. On platforms whose absolute paths need a drive
    // or root name, this form is not asserted.
    EXPECT_EQ(UploadMethodOf("/srv/updates"), TUploadMethod::umNetwork);
  }
  // The temp directory is absolute on every platform, so an absolute local folder must count as a
  // network folder everywhere.
  EXPECT_EQ(UploadMethodOf(fs::temp_directory_path().string()), TUploadMethod::umNetwork);
}

TEST(UploadRules, FtpTarget) {
  const struct {
    const char* hostSetting;
    const char* url;
    const char* host;
    const char* dir;
  } cases[] = {
      // The address contains the host setting: its path is the directory.
      {"ftp://host", "ftp://host/updates", "host", "updates/My_App"},
      {"FTP://Host", "ftp://host/a/b/", "Host", "a/b/My_App"},
      {"ftp://host", "ftp://host", "host", "My_App"},
      // Another host in the setting wins, without a directory.
      {"ftp://other", "ftp://host/updates", "other", "My_App"},
      // No host setting: everything from the address.
      {"", "ftp://host/updates", "host", "updates/My_App"},
      {"", "FTP://host", "host", "My_App"},
      {"  ", "host/x/", "host", "x/My_App"},
  };
  for (const auto& c : cases) {
    TFtpTarget t = FtpTargetOf(c.hostSetting, c.url, "My App");
    EXPECT_EQ(t.Host, c.host) << c.hostSetting << " | " << c.url;
    EXPECT_EQ(t.Directory, c.dir) << c.hostSetting << " | " << c.url;
  }
  // A blank host setting with an empty address has nowhere to go, so it must throw EUploadError
  // rather than return an empty target.
  try {
    FtpTargetOf(" ", "", "x");
    FAIL();
  } catch (const EUploadError& e) {
    EXPECT_STREQ(e.what(), "Keine Zieladresse angegeben.");
  }
}

// The speed is shown in KB/s with two decimals, and the remaining time is the bytes divided by
// 1024, divided by the speed. 100 KB at 12.345 KB/s is 8.1 s, shown as 0: 0: 8. 3725 KB at 1 KB/s
// is 3725 s, which is 1 h 2 min 5 s. Hours, minutes and seconds are each padded to two characters
// with spaces.
TEST(UploadRules, TransferSpeedText) {
  EXPECT_EQ(GermanText(TransferSpeedText(true, 12.345, 1024 * 100)),
            "Upload Geschwindigkeit: 12.35 KB/s; Time remaining  0: 0: 8");
  EXPECT_EQ(GermanText(TransferSpeedText(false, 1.0, 1024 * 3725)),
            "Download Geschwindigkeit: 1.00 KB/s; Time remaining  1: 2: 5");
  // At zero speed the text stops after "; ", with no remaining-time part at all.
  EXPECT_EQ(GermanText(TransferSpeedText(true, 0, 5000)), "Upload Geschwindigkeit: 0.00 KB/s; ");
}

// One transfer as the meter sees it: the reports at given milliseconds
// after the start, with the text each one yields ("" for none).
TEST(UploadRules, TransferMeterReports) {
  using namespace std::chrono;
  // A fixed point five hours past the clock's epoch, so every step's time is exact and no step
  // depends on the real clock.
  const TTransferMeter::TTime t0 = TTransferMeter::TTime{} + hours(5);
  const auto at = [&](int ms) { return t0 + milliseconds(ms); };
  // done is the cumulative byte count at that report, not the bytes added since the previous one.
  struct TStep {
    int ms;
    int64_t done;
    const char* text;
  };
  // Worked traces. 1024 bytes after 1 s is 1 KB/s with 9 KB left, so 9 s remain. In the second
  // case, 3072 bytes after 1 s is 3 KB/s. The reports at 1100 and 1249 ms fall within 250 ms of
  // the last one and stay silent, while 1250 ms reports 103 KB / 1.25 s = 82.4 KB/s. In the third
  // case, 40 KB in 2 s is 20 KB/s; 1048536 KB left takes 52426.8 s, rounded to 52427 s = 14:33:47.
  const struct {
    const char* name;
    bool upload;
    int64_t total;
    std::vector<TStep> steps;
  } cases[] = {
      // Nothing measurable yet: no time has passed, or nothing was sent.
      {"no 0.00 flash",
       true,
       10240,
       {{0, 0, ""},
        {0, 4096, ""},
        {500, 0, ""},
        {1000, 1024, "Upload Geschwindigkeit: 1.00 KB/s; Time remaining  0: 0: 9"}}},
      // A quarter of a second between reports; the remaining time is
      // rounded: 100 KB left at 3 KB/s is 33.3 s.
      {"throttled and rounded",
       true,
       1024 * 103,
       {{1000, 3072, "Upload Geschwindigkeit: 3.00 KB/s; Time remaining  0: 0:33"},
        {1100, 3072, ""},
        {1249, 3072, ""},
        {1250, 1024 * 103, "Upload Geschwindigkeit: 82.40 KB/s; Time remaining  0: 0: 0"}}},
      // Hours, minutes and seconds of a slow, long read.
      {"download hours",
       false,
       1024LL * 1024 * 1024,
       {{2000, 40960, "Download Geschwindigkeit: 20.00 KB/s; Time remaining 14:33:47"}}},
  };
  for (const auto& c : cases) {
    // A fresh meter for each case, so no throttle time or speed carries from one case into the
    // next.
    TTransferMeter meter;
    meter.Begin(c.total, t0);
    for (const TStep& step : c.steps) {
      // Update returns an empty message whenever there is nothing to report, so the test compares
      // such a message as "".
      const TMessage m = meter.Update(c.upload, step.done, at(step.ms));
      EXPECT_EQ(m.Empty() ? std::string() : GermanText(m), step.text) << c.name << " at " << step.ms << " ms";
    }
  }

  // A new transfer starts with its own clock and speed: the first report
  // of the second file neither waits for the first one's throttle nor
  // carries its speed.
  TTransferMeter meter;
  meter.Begin(2048, t0);
  // 2048 bytes after 100 ms is 20 KB/s, so the first file does produce a report.
  EXPECT_FALSE(meter.Update(true, 2048, at(100)).Empty());
  // Begin is called again at 150 ms, only 50 ms after the previous report, which resets both the
  // speed and the report clock.
  meter.Begin(4096, at(150));
  EXPECT_EQ(meter.Speed(), 0);
  EXPECT_TRUE(meter.Update(true, 0, at(150)).Empty());
  // Reported at 200 ms, only 100 ms after the first file's report, so the throttle must have
  // restarted with Begin. 1024 bytes in 50 ms is 20 KB/s, and the 3072 bytes left take 0.15 s,
  // shown as 0.
  EXPECT_EQ(GermanText(meter.Update(true, 1024, at(200))),
            "Upload Geschwindigkeit: 20.00 KB/s; Time remaining  0: 0: 0");
}

// Bypass entries are comma-separated, trimmed and compared regardless of case. A plain entry
// matches the host itself or a dot-bounded suffix, never a bare text suffix: "badexample.com" does
// not match "example.com". A leading "." or "*." matches subdomains, "<local>" matches only
// dotless hosts, "*" matches every host, and an empty list matches none.
TEST(UploadRules, ProxyExceptions) {
  const struct {
    const char* host;
    const char* bypass;
    bool bypassed;
  } cases[] = {
      {"127.0.0.1", "localhost,127.0.0.1", true},
      {"updates.example.com", ".example.com", true},
      {"updates.example.com", "*.example.com", true},
      {"example.com", "example.com", true},
      {"badexample.com", "example.com", false},
      {"server", "<local>", true},
      {"server.lan", "<local>", false},
      {"anything", "*", true},
      {"Host.Example.COM", " example.com , other", true},
      {"example.org", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxyBypassed(c.host, c.bypass), c.bypassed) << c.host << " | " << c.bypass;

  // The environment's proxy applies unless the host is an exception.
  setenv("http_proxy", "http://proxy.example:3128", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  EXPECT_EQ(ProxyForUrl("http://127.0.0.1:8080/NorvexSvr.dll").Host, "");
  TProxySetting p = ProxyForUrl("http://updates.example.com/NorvexSvr.dll");
  EXPECT_EQ(p.Host, "proxy.example");
  EXPECT_EQ(p.Port, "3128");
  // Unset again so later tests in this process do not inherit the proxy.
  unsetenv("http_proxy");
  unsetenv("no_proxy");
}

// A release with two payload files and one dialog file, created once per test. Its update address
// is a plain folder under the temp directory, so uploads take the network-folder path.
class FolderUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    release = std::make_unique<TestRelease>(tmp.path() / "release");
    release->AddFile("readme.txt", "read me\n");
    release->AddFile("app.exe", "binary");
    release->AddDialogFile("license.rtf", "{\\rtf1 licence}");
    release->Create();
    target = tmp.path() / "share" / "updates";
    release->program->SetUpdateUrl(target.string());
  }
  // Each program's files go into their own subfolder, named by the program's safe name, below the
  // target.
  fs::path ProgramFolder() const { return target / SafeName(release->program->Name()); }

  // Declared first, so it is built before and destroyed after the release, whose folder lies
  // inside it.
  TempDir tmp;
  std::unique_ptr<TestRelease> release;
  fs::path target;
};

TEST_F(FolderUpload, NoCopiedFileHoldsTheProgramsPassword) {
  // Points the configuration home into the temp folder for this test only.
  platform_test::ScopedEnv keys("XDG_CONFIG_HOME", (tmp.path() / "config").string());
  const std::string secret = "Ordner-Geheimnis-7";
  release->program->FtpSettings()->SetPassword(secret);
  // Created again after the password is set, so the output files are written while the program
  // holds the secret.
  release->Create();
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  ASSERT_TRUE(engine.Upload(release->Project()));
  // Four files: the control file, the two payload files and the dialog file.
  EXPECT_EQ(FileNames(ProgramFolder()).size(), 4u);
  EXPECT_FALSE(AnyFileHolds(target, secret));
  EXPECT_FALSE(AnyFileHolds(tmp.path() / "release", secret));  // output folder, project file
  // Uploading must not clear or change the password the program holds in memory.
  EXPECT_EQ(release->program->FtpSettings()->Password(), secret);
}

TEST_F(FolderUpload, CopiesEverythingAndDeletesPayloadAgain) {
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  ASSERT_TRUE(engine.Upload(release->Project()));
  const std::string control = SafeName(release->program->Name()) + ".nvs";
  // Server names swap the last extension character for "_", and the control file is the safe name
  // plus ".nvs". The expected list is in sorted order.
  EXPECT_EQ(FileNames(ProgramFolder()), (std::vector<std::string>{control, "app.ex_", "license.rt_", "readme.tx_"}));
  EXPECT_EQ(ReadAll(ProgramFolder() / "app.ex_"), "SRV:binary");
  TUpdateScript uploaded;
  ASSERT_TRUE(uploaded.LoadFromFile((ProgramFolder() / control).string(), true));
  // The uploaded control file lists only the two payload files. The dialog file is not among them.
  EXPECT_EQ(uploaded.Vendors()->Items(0)->Programs()->Items(0)->Files()->Count(), 2);
  EXPECT_TRUE(ui.LoggedContaining("Verzeichnis \""));
  EXPECT_TRUE(ui.Logged("3 Datei(en) gesamt, davon "));
  EXPECT_TRUE(ui.Logged("0 Datei(en) auf Server aktuell"));
  EXPECT_TRUE(ui.Logged("Skriptdatei(en): 1 hochgeladen, 0 aktuell"));
  // Three counts as uploaded: both payload files and the dialog. The control file is counted
  // separately.
  EXPECT_EQ(engine.Counters().Uploaded, 3);

  // No: nothing happens. Yes: payload and control file go, dialogs stay.
  ui.answers["DeleteProject"] = TButton::No;
  // A "No" answer returns false and leaves all four files in place.
  EXPECT_FALSE(engine.DeleteProject(release->Project()));
  EXPECT_EQ(FileNames(ProgramFolder()).size(), 4u);
  ui.answers["DeleteProject"] = TButton::Yes;
  EXPECT_TRUE(engine.DeleteProject(release->Project()));
  EXPECT_EQ(ui.questions.back(), "Projektdateien für \"" + release->program->Name() + "\" wirklich vom Server \"" +
                                      target.string() + "\" entfernen?");
  EXPECT_EQ(FileNames(ProgramFolder()), (std::vector<std::string>{"license.rt_"}));
  // The three deleted files are the control file and the two payload files. The dialog file stays.
  EXPECT_TRUE(ui.Logged("Es wurden 3 Dateien vom Server gelöscht."));

  // Once the dialog file is gone too, the empty folder goes with the next deletion.
  fs::remove(ProgramFolder() / "license.rt_");
  // With nothing left in it, the program folder itself is removed, while the shared target folder
  // stays.
  EXPECT_TRUE(engine.DeleteProject(release->Project()));
  EXPECT_FALSE(fs::exists(ProgramFolder()));
  EXPECT_TRUE(fs::exists(target));
}

// A folder per program: files of one name in two programs meet only when
// the programs' safe names do.
TEST_F(FolderUpload, FilesOfOneNameMeetOnlyInOneFolder) {
  TProgram* first = release->program;
  // The second program is added to the first vendor. AddFile attaches files to whichever program
  // is current, hence the switch to it and back.
  TProgram* second = release->script.Vendors()->Items(0)->Programs()->Add();
  release->program = second;
  release->AddFile("second/readme.txt", "the second read me\n");
  release->program = first;
  for (const char* name : {"Tools", "My_App__2_"}) {  // the second shares the first one's safe name
    SCOPED_TRACE(name);
    second->SetName(name);
    release->program = second;
    // Created with the second program current, matching the program its file was added under.
    release->Create();
    release->program = first;
    const fs::path secondFolder = target / SafeName(name);
    RecordingInteraction ui;
    TReleaseUpload engine(release->config, ui);
    // The outcome depends on whether the safe names collide, not on the display names.
    if (SafeName(name) != SafeName(first->Name())) {
      ASSERT_TRUE(engine.Upload(release->Project()));
      EXPECT_EQ(ReadAll(ProgramFolder() / "readme.tx_"), "SRV:read me\n");
      EXPECT_EQ(ReadAll(secondFolder / "readme.tx_"), "SRV:the second read me\n");
    } else {
      // The target is removed first, so the check below shows that the refused upload created
      // nothing at all.
      fs::remove_all(target);
      EXPECT_THROW(engine.Upload(release->Project()), EUploadError);
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST_F(FolderUpload, CancelEndsALargeCopyAndLeavesNothingBehind) {
  // 24 << 20 is 24 MiB, large enough that the cancel can arrive while the copy is running.
  release->AddFile("big.bin", std::string(24 << 20, 'b'));
  release->Create();
  CancelWhileSending ui("big.bi_");
  TReleaseUpload engine(release->config, ui);
  try {
    engine.Upload(release->Project());
    ADD_FAILURE() << "the cancelled upload succeeded";
  } catch (const EUploadError& e) {
    EXPECT_EQ(std::string(e.what()), "Benutzerabbruch");
  }
  EXPECT_TRUE(ui.midway);
  // No partial big.bi_ and no file with ".tmp" in its name may remain after the cancel.
  for (const std::string& name : FileNames(ProgramFolder())) {
    EXPECT_NE(name, "big.bi_");
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // The cancel comes before the control file, so clients never see a control file for a
  // half-copied release.
  EXPECT_FALSE(fs::exists(ProgramFolder() / (SafeName(release->program->Name()) + ".nvs")));
}

TEST_F(FolderUpload, AnInterruptedUploadLeavesNoControlFileOverNewPayload) {
  RecordingInteraction first;
  TReleaseUpload engine(release->config, first);
  ASSERT_TRUE(engine.Upload(release->Project()));
  const fs::path control = ProgramFolder() / (SafeName(release->program->Name()) + ".nvs");
  ASSERT_TRUE(fs::exists(control));

  // readme.tx_ changes; the upload stops once it has been copied.
  WriteAll(release->program->Files()->Items(0)->Location()->LocalSource(), "read me, version 2\n");
  // Item 0 is readme.txt, so only readme.tx_ differs from the published release.
  release->Create();
  struct StopAtSecondFile : RecordingInteraction {
    // Requests the cancel once any log line mentions app.ex_. By then readme.tx_ has already been
    // copied, as the next check requires.
    bool CancelRequested() override { return LoggedContaining("app.ex_"); }
  } stop;
  TReleaseUpload second(release->config, stop);
  EXPECT_THROW(second.Upload(release->Project()), EUploadError);
  EXPECT_EQ(ReadAll(ProgramFolder() / "readme.tx_"), "SRV:read me, version 2\n");
  // The old control file would name the old readme.tx_: clients find none.
  EXPECT_FALSE(fs::exists(control));

  RecordingInteraction third;
  TReleaseUpload engine3(release->config, third);
  ASSERT_TRUE(engine3.Upload(release->Project()));
  TUpdateScript uploaded;
  ASSERT_TRUE(uploaded.LoadFromFile(control.string(), true));
  // The control file published by the third run records the CRC32 of the readme.tx_ copy that
  // actually lies on the server.
  EXPECT_EQ(uploaded.Vendors()->Items(0)->Programs()->Items(0)->Files()->Items(0)->FileOutline()->CompressedChecksum(),
            ChecksumText(FileCrc32((ProgramFolder() / "readme.tx_").string())));
}

// A payload file the folder already holds with the recorded size and
// checksum is not copied again; a copy that differs is, and "all files"
// copies everything.
TEST_F(FolderUpload, CopiesOnlyWhatTheFolderDoesNotHoldAlready) {
  {
    RecordingInteraction ui;
    TReleaseUpload engine(release->config, ui);
    ASSERT_TRUE(engine.Upload(release->Project()));
  }
  // Same size, other bytes: only the checksum tells.
  WriteAll(ProgramFolder() / "app.ex_", "SRV:binarY");
  // The server's app.ex_ was rewritten with the same length but different bytes, so its size
  // matches and only its checksum reveals the change.
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  ASSERT_TRUE(engine.Upload(release->Project()));
  EXPECT_EQ(ReadAll(ProgramFolder() / "app.ex_"), "SRV:binary");
  EXPECT_TRUE(ui.Logged("Datei 'readme.tx_' ist auf Server aktuell. Kein Upload"));
  EXPECT_FALSE(ui.LoggedContaining("Kopieren von readme.tx_"));
  EXPECT_TRUE(ui.Logged("Kopieren von app.ex_ "));
  EXPECT_TRUE(ui.Logged("1 Datei(en) auf Server aktuell"));
  EXPECT_EQ(engine.Counters().Uploaded, 2);  // app.ex_, the dialog
  // The one current file is readme.tx_, which is unchanged since the first upload.
  EXPECT_EQ(engine.Counters().Current, 1);
  EXPECT_EQ(engine.Counters().ControlUploaded, 1);

  RecordingInteraction all;
  TReleaseUpload everything(release->config, all);
  // The second argument asks for all files, so nothing counts as current and all three files are
  // copied again.
  ASSERT_TRUE(everything.Upload(release->Project(), true));
  EXPECT_EQ(everything.Counters().Uploaded, 3);
  EXPECT_EQ(everything.Counters().Current, 0);
}

// The output folder's control file is written again only when it does not
// hold the project's document (packing a large document costs more than
// the rest of an unchanged upload).
TEST_F(FolderUpload, OutputControlFileIsWrittenOnlyWhenItDiffers) {
  // ASSERT_TRUE inside the lambda ends only the lambda on failure. The test goes on and reports
  // the failure.
  auto upload = [&] {
    RecordingInteraction ui;
    TReleaseUpload engine(release->config, ui);
    ASSERT_TRUE(engine.Upload(release->Project()));
  };
  upload();
  const fs::path control = release->ServerFolder() / fs::path(release->projectFile).filename();
  ASSERT_TRUE(fs::exists(control));
  const std::string document = ReadAll(control);
  // Backdated by 48 hours, so any rewrite of the file would show up as a changed write time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(control, old);
  upload();
  EXPECT_EQ(fs::last_write_time(control), old);

  // The stale contents are a compressed document other than the project's, bytes that are not a
  // document at all, and a file cut to its first 20 bytes. Each must be replaced by the full
  // document.
  for (const std::string& stale : {ZCompress("<UpdateScript/>"), std::string("damaged"), document.substr(0, 20)}) {
    WriteAll(control, stale);
    // The same old time as the unchanged case, so only the content tells these files apart from a
    // current one.
    fs::last_write_time(control, old);
    upload();
    EXPECT_EQ(ReadAll(control), document);
    // The program folder's control file holds exactly the same bytes as the output folder's copy.
    EXPECT_EQ(ReadAll(ProgramFolder() / (SafeName(release->program->Name()) + ".nvs")), document);
  }
}

TEST_F(FolderUpload, UncAddressIsRefusedWhereItCannotBeReached) {
  // Skipped where "\\" is the path separator, because there a UNC address is a reachable path.
  if (fs::path::preferred_separator == '\\') GTEST_SKIP();
  release->program->SetUpdateUrl("\\\\server\\share");
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  EXPECT_THROW(engine.Upload(release->Project()), EUploadError);
  // The refused address must not turn into a relative folder with that literal name.
  EXPECT_FALSE(fs::exists(fs::current_path() / "\\\\server\\share"));
}

TEST_F(FolderUpload, DeletionRefusals) {
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"  ", "Keine Update-Adresse im Projekt angegeben."},
      {"ftp://host/dir", "Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar."},
      {"srv/x", "Unbekannte Upload-Methode: srv/x"},
  };
  // Each refusal throws before anything else, with a message that names the reason. An unknown
  // method's message also names the address.
  for (const auto& c : cases) {
    release->program->SetUpdateUrl(c.url);
    try {
      engine.DeleteProject(release->Project());
      ADD_FAILURE() << c.url;
    } catch (const EUploadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // No refusal reaches the confirmation question.
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(FolderUpload, ConsistencyCheckAsksToRecreate) {
  const fs::path readme = release->program->Files()->Items(0)->Location()->LocalSource();
  // ServerFile(1) is app.ex_, the file named in the "server file" case.
  const fs::path server = release->ServerFile(1);
  const struct {
    const char* what;
    std::function<void()> change;
    std::function<void()> undo;
    std::string reason;
  } cases[] = {
      {"content", [&] { WriteAll(readme, "changed!\n"); }, [&] { WriteAll(readme, "read me\n"); },
       "Checksumme unterschiedlich: readme.txt"},
      {"missing", [&] { fs::rename(readme, readme.string() + ".x"); }, [&] { fs::rename(readme.string() + ".x", readme); },
       "Checksumme unterschiedlich: readme.txt"},
      {"date",
       [&] { fs::last_write_time(readme, fs::last_write_time(readme) + std::chrono::hours(1)); },
       [&] { fs::last_write_time(readme, fs::last_write_time(readme) - std::chrono::hours(1)); },
       "Dateidatum unterschiedlich: readme.txt"},
      {"size", [&] { release->program->Files()->Items(0)->FileOutline()->SetFileSize(1); },
       [&] { release->program->Files()->Items(0)->FileOutline()->SetFileSize(8); }, "Dateigröße unterschiedlich: readme.txt"},
      {"server file", [&] { WriteAll(server, "broken"); }, [&] { WriteAll(server, "SRV:binary"); },
       "Komprimierte Datei unterschiedlich: app.ex_ "},
  };
  // Every case changes one thing and undoes it afterward, so each case starts from a consistent
  // release. Size 8 is the length of "read me\n", and the date case subtracts the same hour it
  // added.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    RecordingInteraction ui;
    // Even a "Yes" answer only returns TReleaseNext::Recreate. Upload neither recreates the
    // release nor sends anything.
    ui.answers["RecreateBeforeUpload"] = TButton::Yes;
    TReleaseUpload engine(release->config, ui);
    const TReleaseOutcome outcome = engine.Upload(release->Project());
    EXPECT_FALSE(outcome);
    ASSERT_EQ(ui.asked, std::vector<std::string>{"RecreateBeforeUpload"});
    EXPECT_EQ(ui.questions[0], "Projekt muss vor dem Upload neu erzeugt werden.\r\nGrund: " + c.reason +
                                   "\r\nMöchten Sie das Projekt jetzt erzeugen?");
    EXPECT_EQ(outcome.Next, TReleaseNext::Recreate);
    EXPECT_FALSE(fs::exists(ProgramFolder()));
    c.undo();
  }
  // Back in order: the upload goes through.
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  EXPECT_TRUE(engine.Upload(release->Project()));
}

TEST_F(FolderUpload, UnsavedProject) {
  int saves = 0;
  // Marked modified, so every upload below first has to deal with the save question.
  TProjectDocument& project = release->Project();
  project.MarkModified();

  RecordingInteraction cancel;
  cancel.answers["SaveBeforeUpload"] = TButton::Cancel;
  TReleaseUpload engine(release->config, cancel);
  // Save is the engine's replaceable save step. Here it only counts its calls.
  engine.Save = [&] { ++saves; };
  EXPECT_FALSE(engine.Upload(project));
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(cancel.questions, std::vector<std::string>{"Projekt muss vor dem Upload zuerst gespeichert werden."});

  // The save does not clear the modified state: refused.
  RecordingInteraction ok;
  // No preset answer is given here, yet Save is still called once. The project stays modified
  // afterward, so the upload is refused.
  TReleaseUpload engine2(release->config, ok);
  engine2.Save = [&] { ++saves; };
  try {
    engine2.Upload(project);
    FAIL();
  } catch (const EUploadError& e) {
    EXPECT_STREQ(e.what(), "Projekt konnte nicht gespeichert werden.");
  }
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(fs::exists(ProgramFolder()));

  // This save marks the project saved under its own file name, which clears the modified state and
  // lets the upload through.
  engine2.Save = [&] { project.SetSaved(project.FileName()); };
  EXPECT_TRUE(engine2.Upload(project));
  EXPECT_TRUE(fs::exists(ProgramFolder()));
}

TEST_F(FolderUpload, NoAddress) {
  // An empty address is refused with the same message as a blank one in DeletionRefusals.
  release->program->SetUpdateUrl("");
  RecordingInteraction ui;
  TReleaseUpload engine(release->config, ui);
  try {
    engine.Upload(release->Project());
    FAIL();
  } catch (const EUploadError& e) {
    EXPECT_STREQ(e.what(), "Keine Update-Adresse im Projekt angegeben.");
  }
}

}  // namespace
