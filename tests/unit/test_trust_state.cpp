// The trusted state: query, completion rules, the check against the
// reference server's trust service on 127.0.0.1, and the request mail
// (handed to a stand-in "xdg-email" that records its arguments).
#include <gtest/gtest.h>

#include <cstdlib>

#include "NetTestSupport.h"
#include "UploadTestSupport.h"
#include "persistence/ProjectFile.h"
#include "net/EventDispatcher.h"
#include "release/TrustState.h"

using namespace uploadtest;

namespace {

// The reference server binary; SetUp runs it once to hash a password and again as the trust
// service.
const std::string kServer = std::string(NORVEX_BIN_DIR) + "/updateserver";
// SetUp lists this id as trusted in the server's configuration, so a vendor made with it is
// expected to come back confirmed.
const std::string kTrusted = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// Gives v a name containing an ampersand and two programs, A then B; the query test relies on that
// order for the prgid0 and prgid1 indices.
void MakeVendor(TVendor& v, const std::string& id) {
  v.SetName("Vendor & Co");
  v.SetUniqueId(id);
  TProgram* a = v.Programs()->Add();
  a->SetName("A");
  a->SetUniqueId("{00000000-0000-0000-0000-00000000000A}");
  TProgram* b = v.Programs()->Add();
  b->SetName("B");
  b->SetUniqueId("{00000000-0000-0000-0000-00000000000B}");
}

TEST(TrustState, QueryEncodesValuesInProgramOrder) {
  TVendors vendors;
  TVendor& v = *vendors.Add();
  MakeVendor(v, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  // The id with its braces and hyphens percent-encoded, as the expected query demands: '{' becomes
  // %7B, '-' becomes %2D and '}' becomes %7D.
  const std::string enc = "%7B6B29FC40%2DCA47%2D1067%2DB31D%2D00DD010662DA%7D";
  EXPECT_EQ(TrustQuery(v), "vendorid=" + enc + "&vendortrust=" + std::to_string(v.VendorTrustChecksum()) +
                               "&prgid0=%7B00000000%2D0000%2D0000%2D0000%2D00000000000A%7D&prgtrust0=" +
                               std::to_string(v.Programs()->Items(0)->ProgramTrustChecksum()) +
                               "&prgid1=%7B00000000%2D0000%2D0000%2D0000%2D00000000000B%7D&prgtrust1=" +
                               std::to_string(v.Programs()->Items(1)->ProgramTrustChecksum()) + "&lang=1031");
  // An id cannot add fields to the query.
  v.SetUniqueId("x&vendortrust=1");
  // rfind at position 0 checks a prefix: the id's '&' and '=' arrive as %26 and %3D, so the first
  // vendortrust field is still the real one.
  EXPECT_EQ(TrustQuery(v).rfind("vendorid=x%26vendortrust%3D1&vendortrust=", 0), 0u);
}

TEST(TrustState, CompletionRules) {
  // Each case maps an HTTP status and reply body to whether TrustCompletion reports an error and,
  // if it does not, the state expected.
  const struct {
    int status;
    const char* reply;
    bool error;
    TTrustState state;
  } cases[] = {
      {200, "<html><TrustState=\"1\"></html>", false, tsConfirmed},
      {200, "<truststate=\"1\">", false, tsConfirmed},
      {0, "<TRUSTSTATE=\"1\">", false, tsConfirmed},
      {200, "<truststate=\"0\">", false, tsNotConfirmed},
      {200, "", false, tsNotConfirmed},
      {0, "", false, tsNotConfirmed},  // no reply at all
      {404, "<truststate=\"1\">", true, tsUntested},
      {500, "", true, tsUntested},
  };
  // Statuses 404 and 500 are errors whatever the body; with 200 or 0, the marker is expected in
  // any letter case, and an empty reply or a marker of 0 gives tsNotConfirmed.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.reply);
    TTrustCompletion r = TrustCompletion(c.status, c.reply);
    EXPECT_EQ(r.Error, c.error);
    if (c.error) {
      // The error text ends with the status, so a 404 reply must end in "Fehlercode: 404".
      EXPECT_EQ(GermanText(r.ErrorText),
                "Die Vertrauenswürdigkeit der Update-Informationen konnte nicht überprüft werden.\r\n"
                "Fehlercode: " +
                    std::to_string(c.status));
    } else {
      EXPECT_EQ(r.State, c.state);
      EXPECT_EQ(r.StatusText, TrustStateHint(c.state));
    }
  }
  // A request mail is offered only while the vendor is not confirmed.
  EXPECT_FALSE(TrustRequestEnabled(tsConfirmed));
  EXPECT_TRUE(TrustRequestEnabled(tsNotConfirmed));
  EXPECT_TRUE(TrustRequestEnabled(tsUntested));
}

// A check against the reference server's trust service.
class TrustCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server reads the password from stdin and prints its hash; trailing newlines are stripped
    // before it goes into the admin line.
    std::string hash = nettest::RunProgram(kServer, {"--hash-password", "--iterations", "1000"}, "pw\n");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    // The low hash-iterations value keeps hashing quick, and the trusted line makes kTrusted the
    // one vendor expected to be confirmed.
    std::ofstream(dir / "srv.conf") << "storage = storage\nhash-iterations = 1000\nadmin = admin:" << hash << "\ntrusted = " << kTrusted << "\n";
    std::string error;
    // Port 0 lets the server pick a free port, which Start reads back from the port file.
    ASSERT_TRUE(server.Start(kServer, {"--config", dir / "srv.conf", "--port", "0", "--port-file", dir / "port", "--quiet"},
                             dir / "port", error))
        << error;
    config.TrustServiceUrl = server.Url("/cgi-bin/NorvexSvr.dll/TrustState");
  }

  // Runs the check to its end; the states it went through.
  std::vector<TTrustState> Check(TVendor* vendor, int timeoutSeconds = 30) {
    // The lambda hands the check the vendor to test, so vendor must stay alive until Check
    // returns.
    TTrustCheck check(config, dispatcher, [vendor] { return vendor; });
    check.TimeoutSeconds = timeoutSeconds;
    std::vector<TTrustState> states;
    check.OnStateChanged = [&](TTrustState s) { states.push_back(s); };
    check.OnError = [&](const TMessage& e) { errors.push_back(GermanText(e)); };
    check.Start();
    // If this second Start restarted the check, states would hold tsTesting twice and the expected
    // sequences would fail.
    check.Start();  // ignored while the first one runs
    // Generous: the limits under test are the request's own, not this loop's.
    for (int i = 0; i < 1200 && check.Running(); ++i) dispatcher.WaitAndProcess(std::chrono::milliseconds(100));
    // Recorded before pending events are drained, so a test can see whether the check ended within
    // the loop.
    running = check.Running();
    dispatcher.ProcessPending();
    return states;
  }

  nettest::TempDir dir{"trust"};
  nettest::ChildServer server;
  TAdminConfiguration config;
  TQueueDispatcher dispatcher;
  std::vector<std::string> errors;
  bool running = false;
};

TEST_F(TrustCheck, ConfirmedNotConfirmedAndServiceError) {
  TVendors vendors;
  TVendor& trusted = *vendors.Add();
  MakeVendor(trusted, kTrusted);
  // A confirmed reply also sets the vendor's Trusted flag.
  EXPECT_EQ(Check(&trusted), (std::vector<TTrustState>{tsTesting, tsConfirmed}));
  EXPECT_TRUE(trusted.Trusted());

  TVendor& other = *vendors.Add();
  MakeVendor(other, "{6B29FC40-CA47-1067-B31D-000000000000}");
  // Trusted is set beforehand to show that a not-confirmed reply clears it.
  other.SetTrusted(true);
  EXPECT_EQ(Check(&other), (std::vector<TTrustState>{tsTesting, tsNotConfirmed}));
  EXPECT_FALSE(other.Trusted());

  // A wrong service address: the error box, the state stays "testing".
  config.TrustServiceUrl = server.Url("/cgi-bin/nothing-here");
  // The 404 goes to OnError instead of a state change, so only tsTesting is recorded and the
  // vendor keeps Trusted true.
  EXPECT_EQ(Check(&trusted), (std::vector<TTrustState>{tsTesting}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Fehlercode: 404"), std::string::npos);
  EXPECT_TRUE(trusted.Trusted());
}

TEST_F(TrustCheck, ServiceThatNeverAnswersEndsAsNotConfirmed) {
  // It accepts and reads the request, then stays silent: the stall limit
  // ends the check as a network failure, and the next check runs again.
  nettest::RawPeer silent(nettest::RawPeer::Mode::Stall);
  config.TrustServiceUrl = silent.Url("/cgi-bin/NorvexSvr.dll/TrustState");
  TVendors vendors;
  TVendor& vendor = *vendors.Add();
  MakeVendor(vendor, kTrusted);
  vendor.SetTrusted(true);
  // A one-second timeout: the check must end on its own with tsNotConfirmed and no error, long
  // before the outer loop's two minutes.
  EXPECT_EQ(Check(&vendor, 1), (std::vector<TTrustState>{tsTesting, tsNotConfirmed}));
  EXPECT_FALSE(running);
  EXPECT_FALSE(vendor.Trusted());
  EXPECT_TRUE(errors.empty());
  // Shows the peer received the request, so the stall came after sending.
  EXPECT_GT(silent.BytesReceived(), 0u);
  config.TrustServiceUrl = server.Url("/cgi-bin/NorvexSvr.dll/TrustState");
  // Pointed back at the real server, the same vendor is confirmed again.
  EXPECT_EQ(Check(&vendor), (std::vector<TTrustState>{tsTesting, tsConfirmed}));
}

TEST(TrustRequest, WritesVendorXmlAndHandsItToTheMailProgram) {
  TempDir tmp;
  // The stored vendor profile with a program of its own.
  TVendor stored;
  stored.SetName("Stored Vendor");
  stored.SetUniqueId(kTrusted);
  // The stored profile carries a program "Old"; the written file is later expected to hold only
  // the current program.
  stored.Programs()->Add()->SetName("Old");
  const fs::path profile = tmp.path() / "Vendor.xml";
  // Written under kVendorInfoRoot; the file produced for the mail is read back below under
  // kVendorRoot.
  WriteAll(profile, SaveVendorDocument(stored, kVendorInfoRoot));

  TProgram current;
  current.SetName("Current Program");
  current.SetUniqueId("{00000000-0000-0000-0000-00000000000C}");

  // A stand-in mail program on PATH that records its arguments.
  const fs::path bin = tmp.path() / "bin";
  const fs::path record = tmp.path() / "mail.txt";
  // The script writes each argument followed by a "--" line to the record file, so the checks
  // below look for an argument between those separators.
  WriteAll(bin / "xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" + record.string() + "'\n");
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string oldTmpText = oldTmp ? oldTmp : "";
  // bin goes first on PATH so this script is found before any system one; TMPDIR points at tmp,
  // where vendor.xml is expected to be written.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  setenv("TMPDIR", tmp.path().c_str(), 1);

  TAdminConfiguration config;
  config.VendorRegistrationMail = "register@example.invalid";
  const TTrustRequestMail mail = PrepareTrustRequest(config, &current, profile.string());
  const bool sent = SendTrustRequest(mail);
  // Restored before the ASSERT so a failed send does not leave the environment changed for later
  // tests.
  setenv("PATH", oldPath.c_str(), 1);
  if (oldTmp)
    setenv("TMPDIR", oldTmpText.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_TRUE(sent);

  // Lowercase vendor.xml in TMPDIR, a different file from the stored Vendor.xml profile.
  const fs::path written = tmp.path() / "vendor.xml";
  EXPECT_EQ(mail.Attachment, written.string());
  EXPECT_EQ(mail.To, "register@example.invalid");
  ASSERT_TRUE(fs::exists(written));
  TVendor back;
  LoadVendorDocument(back, ReadAll(written), kVendorRoot);
  EXPECT_EQ(back.Name(), "Stored Vendor");
  // The name comes from the stored profile, but the program list holds only the current program,
  // not "Old".
  ASSERT_EQ(back.Programs()->Count(), 1);
  EXPECT_EQ(back.Programs()->Items(0)->Name(), "Current Program");

  const std::string args = ReadAll(record);
  EXPECT_NE(args.find("--subject\n--\nVendor file registration\n--\n"), std::string::npos) << args;
  EXPECT_NE(args.find("Als Anlage erhalten Sie unsere Herstellerinformationen als XML-Datei."), std::string::npos);
  EXPECT_NE(args.find("--attach\n--\n" + written.string() + "\n--\n"), std::string::npos) << args;
  EXPECT_NE(args.find("register@example.invalid\n--\n"), std::string::npos) << args;
}

}  // namespace
