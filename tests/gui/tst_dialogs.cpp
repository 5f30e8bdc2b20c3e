// The vendor settings, preferences and info dialogs.
#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "GuiTestSupport.h"
#include "SecureServerSupport.h"
#include "base/FileUtil.h"
#include "dialogs/CompanySettings.h"
#include "dialogs/Info.h"
#include "dialogs/LangDlg.h"
#include "dialogs/PreferencePages.h"
#include "dialogs/Preferences.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/VendorFile.h"
#include "shell/ButtonEdit.h"
#include "shell/HelpWindow.h"
#include "shell/LanguageModules.h"
#include "shell/ShellUtil.h"

namespace {

// Saves a vendor holding only a name and an id as Vendor.xml in the test's temporary home, so each
// vendor test starts from a known profile on disk; the id "0" is used where a profile without a
// usable id is wanted.
void WriteProfile(const TempHome& home, const std::string& name, const std::string& id) {
  TVendor v;
  v.SetName(name);
  v.SetUniqueId(id);
  SaveVendorInfo(v, S(home.File(QStringLiteral("Vendor.xml"))));
}

// The result of open is not checked: a missing file gives an empty array, which then fails the
// byte comparisons and prefix checks that use it.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// A real FTP server on 127.0.0.1 that allows anonymous log-ins only.
class FtpServer {
 public:
  // Port 0 lets the system pick a free port, and merged channels put the server's start-up line
  // into the readable output; the loop below reads that output for the chosen port.
  FtpServer() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-d"), dir_.path()});
    QByteArray out;
    const QRegularExpression started(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    // Polls at most 100 times with a 100 ms wait each, about ten seconds; if no match appears,
    // port_ stays 0 and the calling test skips.
    for (int i = 0; i < 100 && port_ == 0; ++i) {
      process_.waitForReadyRead(100);
      out += process_.readAll();
      const auto m = started.match(QString::fromUtf8(out));
      if (m.hasMatch()) port_ = m.captured(1).toInt();
    }
  }
  // Kills the server and waits for it to end before the members go; process_ is destroyed before
  // dir_, so the served directory outlives the process.
  ~FtpServer() {
    process_.kill();
    process_.waitForFinished();
  }
  int Port() const { return port_; }

 private:
  // Root directory the server serves; its path is passed on the command line in the constructor.
  QTemporaryDir dir_;
  QProcess process_;
  // Stays 0 until the start-up output has shown the port.
  int port_ = 0;
};

}  // namespace

// Each private slot is one test; Qt Test calls init before and cleanup after every test function,
// so each test gets a fresh TempHome and nothing written by one test is seen by the next.
class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  void init() { home_ = std::make_unique<TempHome>(); }
  void cleanup() { home_.reset(); }

  void vendorProfileWithoutIdGetsOne();
  void vendorApplyNeedsNameAndId();
  void vendorOkWritesOnlyChanges();
  void vendorLocalisedTextsAreSaved();
  void vendorIdMenu();
  void vendorLogoIsCutToSize();
  void vendorFileProposalAndWriting();
  void preferencesPortAndTestButton();
  void preferencesS3Fields();
  void preferencesOkWithoutChangeAppliesNothing();
  void preferencesProgramGroupsAtOnce();
  void preferencesFtpTestAgainstRealServer();
  void preferencesSecureFieldsRoundTrip();
  void preferencesHostKeyQuestion();
  void preferencesServerPageScreenshots();
  void infoVersionText();
  void inputBoxIsWideEnough();
  void windowsStayInsideTheScreen();
  void qtDialogsSpeakTheInterfaceLanguage();

 private:
  // Held by pointer so init can build a new temporary home for each test and cleanup can drop it.
  std::unique_ptr<TempHome> home_;
};

// A stored id of "0" is replaced when the dialog opens: the id field then holds 38 characters, the
// length of the braced form used in the other tests (32 hex digits, four dashes, two braces), and
// the enabled Apply button shows that the new id counts as a pending change.
void TestDialogs::vendorProfileWithoutIdGetsOne() {
  WriteProfile(*home_, "Firma", "0");
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmCompanySettings dialog(config);
  // The checks run inside the callback, while the dialog is executing; the test relies on
  // Prompt::Exec calling it with the shown dialog.
  prompts.onDialog = [&](QDialog*) {
    QCOMPARE(dialog.EditUniqueID()->text().size(), 38);
    QVERIFY(dialog.BtnApply()->isEnabled());
  };
  Prompt::Exec(&dialog);
}

// With an unchanged profile, Apply starts disabled; the vendor-file button is enabled but hidden.
// A name of only blanks disables both buttons, so blanks count as no name; a real name enables
// Apply again.
void TestDialogs::vendorApplyNeedsNameAndId() {
  WriteProfile(*home_, "Firma", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmCompanySettings dialog(config);
  // One program is added before the dialog runs, which is what the enabled vendor-file button at
  // the start is checked against.
  dialog.Vendor()->Programs()->Add();
  prompts.onDialog = [&](QDialog*) {
    QVERIFY(!dialog.BtnApply()->isEnabled());
    QVERIFY(dialog.BtnCreateVendorFile()->isEnabled());
    QVERIFY(dialog.BtnCreateVendorFile()->isHidden());
    dialog.EditCompanyName()->setText(QStringLiteral("  "));
    QVERIFY(!dialog.BtnApply()->isEnabled());
    QVERIFY(!dialog.BtnCreateVendorFile()->isEnabled());
    dialog.EditCompanyName()->setText(QStringLiteral("Neu"));
    QVERIFY(dialog.BtnApply()->isEnabled());
  };
  Prompt::Exec(&dialog);
}

// OK without an edit must neither emit OnVendorInfoChanged nor change the file's bytes; one edited
// field gives exactly one signal and a file whose unedited id survives the rewrite.
void TestDialogs::vendorOkWritesOnlyChanges() {
  const QString file = home_->File(QStringLiteral("Vendor.xml"));
  WriteProfile(*home_, "Firma", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  const QByteArray before = ReadAll(file);
  PromptScript prompts;
  TAdminConfiguration config;
  {
    TfrmCompanySettings dialog(config);
    QSignalSpy changed(&dialog, &TfrmCompanySettings::OnVendorInfoChanged);
    prompts.onDialog = [&](QDialog*) { dialog.BtnClose()->click(); };
    QCOMPARE(Prompt::Exec(&dialog), int(QDialog::Accepted));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ReadAll(file), before);
  }
  TfrmCompanySettings dialog(config);
  QSignalSpy changed(&dialog, &TfrmCompanySettings::OnVendorInfoChanged);
  prompts.onDialog = [&](QDialog*) {
    dialog.EditSupportEmail()->setText(QStringLiteral("support@firma.example"));
    dialog.BtnClose()->click();
  };
  Prompt::Exec(&dialog);
  QCOMPARE(changed.count(), 1);
  TVendor reread;
  QVERIFY(LoadVendorInfo(reread, S(file)));
  QCOMPARE(reread.SupportEmail(), std::string("support@firma.example"));
  QCOMPARE(reread.UniqueId(), std::string("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
}

// The description field's button opens the language dialog; the chosen entry and typed text must
// end up in Vendor.xml as the single line "9=Our company", keyed by the entry's user-role number.
void TestDialogs::vendorLocalisedTextsAreSaved() {
  const QString file = home_->File(QStringLiteral("Vendor.xml"));
  WriteProfile(*home_, "Firma", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1}");
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmCompanySettings dialog(config);
  prompts.onDialog = [&](QDialog* d) {
    // One callback serves both dialogs: for the vendor dialog it triggers the description button
    // and then closes; any other dialog is handled below as the language dialog.
    if (d == &dialog) {
      dialog.EditDescription()->Button()->trigger();
      dialog.BtnClose()->click();
      return;
    }
    auto* lang = static_cast<TfrmLangDlg*>(d);
    // Every locale is offered, so English appears once per English locale.
    QVERIFY(lang->ListViewLang()->topLevelItemCount() > 10);
    // Selects the first entry whose user-role data is 9; that number becomes the key of the stored
    // line.
    for (int i = 0; i < lang->ListViewLang()->topLevelItemCount(); ++i)
      if (lang->ListViewLang()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == 9) {
        lang->ListViewLang()->setCurrentItem(lang->ListViewLang()->topLevelItem(i));
        break;
      }
    QTest::keyClicks(lang->EditText(), QStringLiteral("Our company"));
    lang->accept();
  };
  Prompt::Exec(&dialog);
  TVendor reread;
  QVERIFY(LoadVendorInfo(reread, S(file)));
  QCOMPARE(reread.Descriptions()->Lines(), std::vector<std::string>{"9=Our company"});
}

// With an id already set, NewId must throw EShellError. PasteId asks a warning question first:
// Cancel keeps the old id, Yes takes the clipboard text. The field stays read-only throughout.
void TestDialogs::vendorIdMenu() {
  WriteProfile(*home_, "Firma", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE2}");
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmCompanySettings dialog(config);
  dialog.show();
  // Passes only if NewId throws an EShellError; a return without a throw fails the test.
  QVERIFY_THROWS_EXCEPTION(EShellError, dialog.NewId());
  QApplication::clipboard()->setText(QStringLiteral("{PASTED}"));
  dialog.EditUniqueID()->selectAll();
  prompts.Answer(QMessageBox::Cancel);
  // Answered Cancel, so the warning is recorded and the id must be unchanged.
  dialog.PasteId();
  QCOMPARE(prompts.asked.back().kind, Prompt::Kind::Warning);
  QCOMPARE(dialog.EditUniqueID()->text(), QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE2}"));
  prompts.Answer(QMessageBox::Yes);
  dialog.PasteId();
  QCOMPARE(dialog.EditUniqueID()->text(), QStringLiteral("{PASTED}"));
  QVERIFY(dialog.EditUniqueID()->isReadOnly());
  dialog.hide();
}

// A 300 by 200 blue picture with ten red pixels at the start of the top row is loaded as logo; the
// result must be 120 by 60, 8-bit indexed, red at the top-left pixel and blue at the bottom-right
// one, so the source's top-left corner ends at the logo's top-left.
void TestDialogs::vendorLogoIsCutToSize() {
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmCompanySettings dialog(config);
  dialog.show();
  QImage big(300, 200, QImage::Format_RGB32);
  big.fill(Qt::blue);
  for (int x = 0; x < 10; ++x) big.setPixel(x, 0, qRgb(255, 0, 0));
  const QString png = home_->File(QStringLiteral("logo.png"));
  QVERIFY(big.save(png));
  QVERIFY(dialog.LoadLogo(png));
  QCOMPARE(dialog.LogoImage().size(), QSize(120, 60));
  QCOMPARE(dialog.LogoImage().format(), QImage::Format_Indexed8);
  QCOMPARE(QColor(dialog.LogoImage().pixel(0, 0)), QColor(Qt::red));
  QCOMPARE(QColor(dialog.LogoImage().pixel(119, 59)), QColor(Qt::blue));
  // A file that is no picture keeps the logo.
  home_->Write(QStringLiteral("not.gif"), "GIF89a but broken");
  // A file that only starts like a GIF fails to load, and the previously loaded 120 by 60 logo is
  // kept.
  QVERIFY(!dialog.LoadLogo(home_->File(QStringLiteral("not.gif"))));
  QCOMPARE(dialog.LogoImage().size(), QSize(120, 60));
  // Applied, it is stored as a bitmap of that size.
  dialog.EditCompanyName()->setText(QStringLiteral("Firma"));
  // Apply needs a company name, set just above; the vendor's stored logo then has the same 120 by
  // 60 size.
  dialog.Apply();
  QCOMPARE(dialog.Vendor()->Logo()->Width(), 120);
  QCOMPARE(dialog.Vendor()->Logo()->Height(), 60);
  dialog.hide();
}

// The last vendor file lies in a directory that does not exist, so the save prompt proposes
// MergeModule/Vendor.vnd in the home instead, and that directory is created even when the save is
// cancelled.
void TestDialogs::vendorFileProposalAndWriting() {
  WriteProfile(*home_, "Firma", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE3}");
  PromptScript prompts;
  TAdminConfiguration config;
  config.SetLastVendorFile(S(home_->File(QStringLiteral("gone/Vendor.vnd"))));
  TfrmCompanySettings dialog(config);
  TProgram* program = dialog.Vendor()->Programs()->Add();
  program->SetName("Prog");
  program->Files()->Add();
  dialog.CreateVendorFile();  // the save dialog is cancelled
  QCOMPARE(prompts.asked.back().kind, Prompt::Kind::SaveFile);
  // The recorded text of the save prompt is the proposed path.
  QCOMPARE(prompts.asked.back().text, home_->File(QStringLiteral("MergeModule/Vendor.vnd")));
  QVERIFY(QFileInfo(home_->File(QStringLiteral("MergeModule"))).isDir());

  QSignalSpy changed(&dialog, &TfrmCompanySettings::OnVendorInfoChanged);
  const QString target = home_->File(QStringLiteral("out.vnd"));
  prompts.Answer(QMessageBox::Ok, target);
  // With a target answered, the file is written: one change signal, content starting with the
  // begin marker, the program's file list emptied, and the target kept as the last vendor file.
  dialog.CreateVendorFile();
  QCOMPARE(changed.count(), 1);
  QVERIFY(ReadAll(target).startsWith("--- begin ---"));
  QCOMPARE(program->Files()->Count(), 0);  // shipped without file lists
  QCOMPARE(config.LastVendorFile(), S(target));
  TAdminConfiguration saved;
  // Reading the default settings file back shows that the last vendor file was saved to disk, not
  // only set in memory.
  saved.LoadFromFile(DefaultSettingsFileName());
  QCOMPARE(saved.LastVendorFile(), S(target));
}

// An empty stored FTP port is shown as 21. The test button needs a host and a numeric port of at
// least 0; after the edits Apply is enabled, and Apply followed by reject keeps the applied
// values.
void TestDialogs::preferencesPortAndTestButton() {
  PromptScript prompts;
  TAdminConfiguration config;
  config.ServerSettings()->SetFtpPort("");
  TfrmPreferences dialog(config);
  TPrefServerPage* server = dialog.ServerPage();
  prompts.onDialog = [&](QDialog*) {
    QCOMPARE(server->EditFtpPort()->text(), QStringLiteral("21"));
    QVERIFY(!dialog.BtnApply()->isEnabled());
    // Each case sets host and port and names the expected state of the test button: text, an empty
    // host and a negative port disable it.
    const struct {
      const char* host;
      const char* port;
      bool enabled;
    } cases[] = {{"ftp://host", "abc", false}, {"ftp://host", "2121", true}, {"", "2121", false},
                 {"ftp://host", "-1", false}, {"ftp://host", "21", true}};
    for (const auto& c : cases) {
      server->EditFtpHost()->setText(QString::fromLatin1(c.host));
      server->EditFtpPort()->setText(QString::fromLatin1(c.port));
      QVERIFY2(server->BtnTestFtp()->isEnabled() == c.enabled, c.port);
    }
    QVERIFY(dialog.BtnApply()->isEnabled());
    // Anonymous log-in disables the user name field, and the setting is applied below.
    server->CbAnonymousFtp()->click();
    QVERIFY(!server->EditFtpUsername()->isEnabled());
    // The page says when the administration password would travel in clear.
    server->EditServerPath()->setText(QStringLiteral("http://updates.example.com/NorvexSvr.dll"));
    QVERIFY(server->CheckBoxUseSSL()->isChecked() || server->LabelClearPassword()->isVisibleTo(server));
    if (server->CheckBoxUseSSL()->isChecked()) server->CheckBoxUseSSL()->click();
    QVERIFY(server->LabelClearPassword()->isVisibleTo(server));
    server->CheckBoxUseSSL()->click();
    QVERIFY(!server->LabelClearPassword()->isVisibleTo(server));
    server->CheckBoxUseSSL()->click();
    server->EditServerPath()->setText(QStringLiteral("https://updates.example.com/NorvexSvr.dll"));
    QVERIFY(!server->LabelClearPassword()->isVisibleTo(server));
    dialog.BtnApply()->click();
    dialog.reject();
  };
  Prompt::Exec(&dialog);
  QCOMPARE(config.ServerSettings()->FtpPort(), std::string("21"));
  QVERIFY(config.ServerSettings()->FtpAnonymousLogin());
}

void TestDialogs::preferencesS3Fields() {
  PromptScript prompts;
  TAdminConfiguration config;
  TServerSettings& s = *config.ServerSettings();
  s.SetFtpHostname("s3://updates/app");
  s.SetS3Endpoint("https://s3.example.com");
  s.SetS3PathStyle(true);
  s.SetS3AccessKeyId("AKID");
  s.SetS3SecretKey("old secret");
  s.SetUploadConnections(0);  // a settings file without the value
  TfrmPreferences dialog(config);
  TPrefServerPage* page = dialog.ServerPage();
  prompts.onDialog = [&](QDialog*) {
    QCOMPARE(page->EditS3Endpoint()->text(), QStringLiteral("https://s3.example.com"));
    QCOMPARE(page->ComboS3Style()->currentIndex(), 1);
    QCOMPARE(page->EditS3SecretKey()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->SpinUploadConnections()->value(), 4);
    const QString shots = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
    if (!shots.isEmpty()) page->grab().save(shots + QStringLiteral("/preferences-server.png"));
    // The test button tries the object storage with the fields as they
    // stand (nothing listens on the port).
    int closed = 0;
    // The port gets a listener that is closed at once, so nothing answers there and the connection
    // test must fail with an error naming that endpoint.
    close(testsupport::ListenOnLoopback(closed));
    page->EditS3Endpoint()->setText(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    QVERIFY(page->BtnTestFtp()->isEnabled());
    page->BtnTestFtp()->click();
    QCOMPARE(prompts.asked.back().kind, Prompt::Kind::Error);
    QVERIFY2(prompts.asked.back().text.contains(QStringLiteral("Verbindung zum S3-Server http://127.0.0.1:%1").arg(closed)),
             qPrintable(prompts.asked.back().text));
    page->EditS3Endpoint()->setText(QStringLiteral("https://s3.example.com"));
    page->ComboS3Style()->setCurrentIndex(0);
    // The blanks around the region are dropped on apply: the stored region is "eu-central-1".
    page->EditS3Region()->setText(QStringLiteral(" eu-central-1 "));
    page->EditS3SecretKey()->setText(QStringLiteral("new secret"));
    page->EditS3CaFile()->setText(QStringLiteral("/etc/ca.pem"));
    page->SpinUploadConnections()->setValue(1);
    QVERIFY(dialog.BtnApply()->isEnabled());
    dialog.BtnApply()->click();
    dialog.reject();
  };
  Prompt::Exec(&dialog);
  QVERIFY(!s.S3PathStyle());
  QCOMPARE(s.S3Region(), std::string("eu-central-1"));
  QCOMPARE(s.S3SecretKey(), std::string("new secret"));
  QCOMPARE(s.S3CaFile(), std::string("/etc/ca.pem"));
  QCOMPARE(s.UploadConnections(), 1);
  // The secret is stored protected, never as it was typed.
  QVERIFY(config.SaveToString().find("new secret") == std::string::npos);
}

// The configuration is changed while the dialog is open; OK without an edit in the dialog must not
// write the dialog's older values back over that change.
void TestDialogs::preferencesOkWithoutChangeAppliesNothing() {
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmPreferences dialog(config);
  prompts.onDialog = [&](QDialog*) {
    // Changed behind the dialog's back: OK without a change keeps it.
    config.ProjectInfo()->SetDefaultCompanyName("Elsewhere");
    dialog.BtnOk()->click();
  };
  QCOMPARE(Prompt::Exec(&dialog), int(QDialog::Accepted));
  QCOMPARE(config.ProjectInfo()->DefaultCompanyName(), std::string("Elsewhere"));
}

// Clicking the program-groups box emits OnProgramGroupsChanged(true) at once, before Apply or OK,
// while cancelling still leaves ShowSubProjects false in the configuration.
void TestDialogs::preferencesProgramGroupsAtOnce() {
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmPreferences dialog(config);
  QSignalSpy groups(&dialog, &TfrmPreferences::OnProgramGroupsChanged);
  prompts.onDialog = [&](QDialog*) {
    QVERIFY(dialog.GeneralPage()->GroupProgramGroups()->isHidden());
    dialog.GeneralPage()->CbShowProgramGroups()->click();
    QCOMPARE(groups.count(), 1);
    QCOMPARE(groups.first().first().toBool(), true);
    dialog.reject();
  };
  Prompt::Exec(&dialog);
  QVERIFY(!config.ProjectInfo()->ShowSubProjects());  // cancelled
}

// Runs against a real local FTP server that allows only anonymous log-ins, and skips if it could
// not be started. Anonymous mode succeeds whatever user and password are entered; without it the
// named log-in fails, and the error text must not contain the password.
void TestDialogs::preferencesFtpTestAgainstRealServer() {
  FtpServer server;
  if (server.Port() == 0) QSKIP("pyftpdlib did not start");
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmPreferences dialog(config);
  dialog.show();
  TPrefServerPage* page = dialog.ServerPage();
  page->EditFtpHost()->setText(QStringLiteral("ftp://127.0.0.1"));
  page->EditFtpPort()->setText(QString::number(server.Port()));
  page->EditFtpUsername()->setText(QStringLiteral("nobody"));
  page->EditFtpPassword()->setText(QStringLiteral("wrong"));
  // Anonymous log-in whatever the user field holds.
  if (!page->CbAnonymousFtp()->isChecked()) page->CbAnonymousFtp()->click();
  page->TestFtp();
  QCOMPARE(prompts.asked.back().kind, Prompt::Kind::Information);
  QCOMPARE(prompts.asked.back().text, QStringLiteral("Verbindungstest war erfolgreich."));
  // The server knows no user "nobody".
  page->CbAnonymousFtp()->click();
  page->TestFtp();
  QCOMPARE(prompts.asked.back().kind, Prompt::Kind::Error);
  QVERIFY(prompts.asked.back().text.startsWith(QStringLiteral("Verbindungstest fehlgeschlagen:\r\nFehlermeldung: ")));
  // The typed password must not be echoed in the error message.
  QVERIFY(!prompts.asked.back().text.contains(QStringLiteral("wrong")));
  dialog.hide();
}

namespace {

// The encryption and proxy fields of the server page with a value each.
const struct {
  // Object name of the line edit on the server page.
  const char* name;
  const char* value;
  // True where the field must mask its text as a password.
  bool secret;
} kSecureFields[] = {
    {"EditFtpCaFile", "/etc/norvex/ca.pem", false},
    {"EditFtpCertFingerprint", "6B:76:5F:21:4B:D9:C2:D6:AC:A6:D2:6F:EF:25:C1:34", false},
    {"EditSftpKeyFile", "/home/anna/.ssh/id_ed25519", false},
    {"EditSftpPassphrase", "Schlüssel Phrase 1", true},
    {"EditSftpKnownHosts", "/home/anna/.ssh/known_hosts", false},
    {"EditSftpHostKey", "SHA256:uLDDUqgbR5gpjwDrvf9skiuFMfFBF0QeNWvmGKiIAm4", false},
    {"EditProxyHost", "proxy.example.com", false},
    {"EditProxyPort", "3128", false},
    {"EditProxyUsername", "anna", false},
    {"EditProxyPassword", "Proxy-Geheim", true},
    {"EditProxyBypass", "localhost,.intern.example.com", false},
};

// Finds the line edit by object name; it returns null when no such child exists, which the callers
// check before using it.
QLineEdit* Field(QWidget* page, const char* name) { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }

}  // namespace

// What the page's encryption and proxy fields hold goes into
// NorvexAdmin.xml and comes back from it; the pass phrase and the proxy
// password are stored protected and shown as dots.
void TestDialogs::preferencesSecureFieldsRoundTrip() {
  // OK applies all fields; the file written afterwards must not contain either secret, and a
  // configuration loaded from it must show every value again.
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmPreferences dialog(config);
  prompts.onDialog = [&](QDialog*) {
    for (const auto& f : kSecureFields) {
      QLineEdit* edit = Field(dialog.ServerPage(), f.name);
      QVERIFY2(edit, f.name);
      QCOMPARE(edit->echoMode() == QLineEdit::Password, f.secret);
      edit->setText(QString::fromUtf8(f.value));
    }
    dialog.BtnOk()->click();
  };
  QCOMPARE(Prompt::Exec(&dialog), int(QDialog::Accepted));
  const std::string file = S(home_->File(QStringLiteral("NorvexAdmin.xml")));
  config.SaveToFile(file);
  const QByteArray stored = ReadAll(Q(file));
  QVERIFY(!stored.contains("Proxy-Geheim"));
  // Checks the ASCII end of the pass phrase, so the result does not depend on how the umlaut is
  // encoded.
  QVERIFY(!stored.contains("Phrase 1"));

  TAdminConfiguration loaded;
  loaded.LoadFromFile(file);
  TfrmPreferences again(loaded);
  prompts.onDialog = [&](QDialog*) {
    for (const auto& f : kSecureFields) QCOMPARE(Field(again.ServerPage(), f.name)->text(), QString::fromUtf8(f.value));
    again.reject();
  };
  Prompt::Exec(&again);
}

// The connection test of the page asks about an unknown SFTP host key as
// the upload does: No stops, Yes writes the key to the known hosts.
void TestDialogs::preferencesHostKeyQuestion() {
  namespace fs = std::filesystem;
  // A local SSH server with its own host key and a client key protected by a pass phrase; the
  // fingerprint of the host key is what the question must show.
  testsupport::TempDir tmp;
  uploadtest::ServerProcess sshd;
  int port = 0;
  QVERIFY(securetest::MakeSshKey(tmp.path() / "hostkey", ""));
  QVERIFY(securetest::MakeSshKey(tmp.path() / "client", "Phrase 2"));
  QVERIFY(securetest::StartSshd(sshd, tmp.path(), tmp.path() / "hostkey", tmp.path() / "client", port));
  const QString fingerprint = Q(securetest::SshFingerprint(tmp.path() / "hostkey.pub"));
  const fs::path knownHosts = tmp.path() / "known_hosts";
  PromptScript prompts;
  TAdminConfiguration config;
  TfrmPreferences dialog(config);
  TPrefServerPage* page = dialog.ServerPage();
  page->EditFtpHost()->setText(QStringLiteral("sftp://127.0.0.1:%1").arg(port));
  // The port field says 21, but the host URL carries the server's port; the successful test below
  // shows the URL's port is the one used.
  page->EditFtpPort()->setText(QStringLiteral("21"));
  if (page->CbAnonymousFtp()->isChecked()) page->CbAnonymousFtp()->click();
  // The log-in name is that of the effective user running the test.
  page->EditFtpUsername()->setText(Q(getpwuid(geteuid())->pw_name));
  Field(page, "EditSftpKeyFile")->setText(Q((tmp.path() / "client").string()));
  Field(page, "EditSftpPassphrase")->setText(QStringLiteral("Phrase 2"));
  Field(page, "EditSftpKnownHosts")->setText(Q(knownHosts.string()));
  QVERIFY(page->BtnTestFtp()->isEnabled());

  // No: two prompts, the host-key question with the fingerprint and an error naming "SftpHostKey =
  // " with it, and the known-hosts file is not created.
  prompts.Answer(QMessageBox::No);
  page->BtnTestFtp()->click();
  QCOMPARE(prompts.asked.size(), size_t{2});
  QCOMPARE(prompts.asked[0].kind, Prompt::Kind::Confirmation);
  QVERIFY2(prompts.asked[0].text.contains(fingerprint), qPrintable(prompts.asked[0].text));
  QCOMPARE(prompts.asked[1].kind, Prompt::Kind::Error);
  QVERIFY2(prompts.asked[1].text.contains(QStringLiteral("SftpHostKey = ") + fingerprint),
           qPrintable(prompts.asked[1].text));
  QVERIFY(!fs::exists(knownHosts));

  // Yes: a question and a success message, and the known-hosts file starts with the bracketed host
  // and port and the key type.
  prompts.Answer(QMessageBox::Yes);
  page->BtnTestFtp()->click();
  QCOMPARE(prompts.asked.size(), size_t{4});
  QCOMPARE(prompts.asked[2].kind, Prompt::Kind::Confirmation);
  QCOMPARE(prompts.asked[3].kind, Prompt::Kind::Information);
  QCOMPARE(prompts.asked[3].text, QStringLiteral("Verbindungstest war erfolgreich."));
  QVERIFY(QString::fromUtf8(ReadAll(Q(knownHosts.string())))
              .startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(port)));

  // Known now: no question.
  page->BtnTestFtp()->click();
  QCOMPARE(prompts.asked.size(), size_t{5});
  QCOMPARE(prompts.asked[4].kind, Prompt::Kind::Information);
}

// Pictures of the server page, German and English, to look at.
void TestDialogs::preferencesServerPageScreenshots() {
  // Writes pictures of the dialog and of the server page only when the screenshot directory is
  // set; otherwise the test is skipped.
  const QString dir = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
  if (dir.isEmpty()) QSKIP("NORVEX_SCREENSHOT_DIR not set");
  QDir().mkpath(dir);
  PromptScript prompts;
  // Copies the English language module next to the program's base name in the home so that loading
  // 1033 below finds it.
  QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"),
              home_->File(ProgramBaseName() + QStringLiteral(".ENU")));
  // 1031 is saved with the suffix _de and 1033 with _en.
  for (int lang : {1031, 1033}) {
    LanguageModules::Load(lang);
    const QString suffix = lang == 1031 ? QStringLiteral("_de") : QStringLiteral("_en");
    TAdminConfiguration config;
    TServerSettings* s = config.ServerSettings();
    s->SetFtpHostname("sftp://files.example.com:2222");
    s->SetFtpUsername("anna");
    s->SetSftpKeyFile("/home/anna/.ssh/id_ed25519");
    s->SetSftpKeyPassphrase("Phrase");
    s->SetSftpHostKey("SHA256:uLDDUqgbR5gpjwDrvf9skiuFMfFBF0QeNWvmGKiIAm4");
    TfrmPreferences dialog(config);
    dialog.show();
    // The last page is shown, and the short wait lets the dialog lay out and paint before it is
    // grabbed.
    dialog.Pages()->setCurrentIndex(dialog.Pages()->count() - 1);
    QTest::qWait(50);
    dialog.grab().save(dir + QStringLiteral("/preferences_server") + suffix + QStringLiteral(".png"));
    dialog.ServerPage()->grab().save(dir + QStringLiteral("/preferences_server_page") + suffix +
                                     QStringLiteral(".png"));
    dialog.reject();
  }
  // Switches back to 1031, because other tests compare German texts.
  LanguageModules::Load(1031);
}

void TestDialogs::infoVersionText() {
  QCOMPARE(TfrmInfo::VersionText(0, 0, 0, 5), QStringLiteral("--"));
  QCOMPARE(TfrmInfo::VersionText(0, 1, 0, 0), QStringLiteral("0.1.0.0"));
  TfrmInfo info;
  info.show();
  QVERIFY(!info.ShownVersion().isEmpty());
  info.hide();
}

void TestDialogs::inputBoxIsWideEnough() {
  // The real input box: looked at once it is up, then cancelled.
  QSize seen;
  // A zero-interval timer fires whenever the event loop is idle, also inside the input box's own
  // modal loop; it records the size of the visible input dialog and rejects it, so InputText
  // returns false.
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QInputDialog*>(w);
      if (!box || !box->isVisible()) continue;
      seen = box->size();
      box->reject();
    }
  });
  poll.start(0);
  QString value;
  QVERIFY(!Prompt::InputText(nullptr, QStringLiteral("Neues Unterprojekt"), QStringLiteral("Geben Sie einen Name an:"),
                             value));
  // The recorded width must be at least 340; the message gives the width measured.
  QVERIFY2(seen.width() >= 340, qPrintable(QString::number(seen.width())));
}

void TestDialogs::windowsStayInsideTheScreen() {
  PromptScript prompts;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  // An owner in the bottom right corner: centred over it, the windows
  // would reach beyond the screen.
  QWidget owner;
  // The owner sits 160 by 100 pixels in from the bottom-right corner; for an area of 1920 by 1040
  // at the origin it lands at 1759, 939, so a window centred over it would run off the screen.
  owner.setGeometry(area.right() - 160, area.bottom() - 100, 150, 90);
  owner.show();
  // The help window is found among the top-level widgets by its object name and must lie wholly
  // inside the available area.
  THelpWindow::ShowTopic(&owner, QStringLiteral("/html/index.htm"));
  QWidget* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("HelpWindow")) help = w;
  QVERIFY(help);
  QVERIFY2(area.contains(help->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(help->x()).arg(help->y())
                                                               .arg(help->width()).arg(help->height())));
  help->close();

  QDialog dialog(&owner);
  // The dialog is 100 pixels wider than the area, and its frame must still fit inside it when
  // shown.
  dialog.resize(area.width() + 100, 300);  // larger than the screen, too
  QRect shown;
  prompts.onDialog = [&](QDialog* d) { shown = d->frameGeometry(); };
  Prompt::Exec(&dialog);
  QVERIFY(area.contains(shown));
}

void TestDialogs::qtDialogsSpeakTheInterfaceLanguage() {
  // Qt's own dialogs (file dialogs) in German with the built-in texts.
  LanguageModules::Load(1031);
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
  QCOMPARE(LanguageModules::LanguageId(), 7);
}

// Creates the application object and runs every private slot of TestDialogs as a test.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
