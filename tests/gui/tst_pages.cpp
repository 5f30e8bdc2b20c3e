// The settings pages and the localisation dialog, bound to a real project.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "GuiTestSupport.h"
#include "S3Server.h"
#include "SecureServerSupport.h"
#include "dialogs/LangDlg.h"
#include "model/BasePath.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/VendorFile.h"
#include "settings/Languages.h"
#include "settings/PrjCommon.h"
#include "settings/ServerSettings.h"
#include "shell/ButtonEdit.h"
#include "shell/CurrentSettings.h"
#include "shell/LanguageModules.h"
#include "shell/ShellUtil.h"
#include "system/Languages.h"

namespace {

// A new project whose program is bound to a page of type F; counts the
// modification events that reach the root.
template <class F>
using Bound = BoundPage<F>;

// Finds the top-level row whose column 2 holds the language id as decimal text. It returns nullptr
// when no row has that id.
QTreeWidgetItem* RowOfId(QTreeWidget* tree, int id) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(2) == QString::number(id)) return tree->topLevelItem(i);
  return nullptr;
}

// A port on 127.0.0.1 where nothing listens: bound once, then released.
int ClosedPort() {
  // Binding with port 0 lets the system choose a free loopback port, and getsockname reads which
  // one it chose. After close() nothing listens there, so connecting to it fails.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace

class TestPages : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a fresh temporary home, and cleanup removes it. Files copied into it, such as
  // the English module, do not leak into other tests.
  void init() { home_ = std::make_unique<TempHome>(); }
  void cleanup() { home_.reset(); }

  void projectPageBasePathSources();
  void projectPageStoresFreshIdForEmptyCode();
  void projectPageVersionControls();
  void projectPageLocalisedDescriptions();
  void languagesPageTicksAndCounts();
  void languagesPageKeepsLanguagesOfDialogs();
  void localisationDialogRows();
  void serverPageEnablingRules_data();
  void serverPageEnablingRules();
  void serverPageTypingAnFtpAddress();
  void serverPageStoresLogin();
  void serverPageGreysOnlyTheCaptions();
  void serverPageFtpTestEndsWithItsResult();
  void serverPageSftpTestWithTheProgramSettings();
  void serverPageS3TestWithTheProgramSettings();
  void serverPageScreenshots();

 private:
  std::unique_ptr<TempHome> home_;
};

void TestPages::projectPageBasePathSources() {
  Bound<TFramePrjCommon> b;
  b.Program()->SetBasePathType(ptExeName);
  b.Program()->SetBasePath("C:\\App\\app.exe");
  b.Bind();
  QCOMPARE(b.modifications, 0);
  // ptExeName is not one of the sources the combo box offers, so binding leaves no entry selected.
  QCOMPARE(b.page->ComboBoxPathType()->currentIndex(), -1);  // not offered
  // Storing without a source leaves type and path as they are.
  b.page->EditProjectName()->setText(QStringLiteral("Renamed"));
  QCOMPARE(b.Program()->Name(), std::string("Renamed"));
  QCOMPARE(b.Program()->BasePathType(), ptExeName);
  QCOMPARE(b.Program()->BasePath(), std::string("C:\\App\\app.exe"));
  b.page->UpdatePathMenu();
  QVERIFY(!b.page->ShowLocalPathAction()->isEnabled());

  // Choosing a source empties the value and stores both at once.
  b.page->ComboBoxPathType()->setCurrentIndex(4);
  QCOMPARE(b.page->ComboEditPathValue()->text(), QString());
  QCOMPARE(b.Program()->BasePathType(), ptEnvVariable);
  QCOMPARE(b.Program()->BasePath(), std::string());
  b.page->ComboEditPathValue()->setText(QStringLiteral("HOME"));
  QCOMPARE(b.Program()->BasePath(), std::string("HOME"));
  b.page->UpdatePathMenu();
  QVERIFY(b.page->ShowLocalPathAction()->isEnabled());
  PromptScript prompts;
  b.page->ShowLocalPath();
  // The path of the variable "HOME" is resolved from the environment and shown with a trailing
  // slash.
  QCOMPARE(prompts.Texts().last(), QStringLiteral("Lokaler Pfad auf diesem Computer:\n") + qEnvironmentVariable("HOME") + "/");
  // The ellipsis opens the base path import.
  QVERIFY(b.page->ComboEditPathValue()->ButtonEnabled());
}

void TestPages::projectPageStoresFreshIdForEmptyCode() {
  Bound<TFramePrjCommon> b;
  b.Program()->Version()->SetOperationSystem(TOperationSystemTypes{osWindowsXP});
  b.Bind();
  const std::string before = b.Program()->UniqueId();
  b.page->EditProductCode()->clear();
  const std::string fresh = b.Program()->UniqueId();
  QVERIFY(fresh != before);
  // A fresh id is drawn and stored while the field itself stays empty. The new id has 38
  // characters.
  QCOMPARE(fresh.size(), size_t(38));
  QCOMPARE(b.page->EditProductCode()->text(), QString());
  // Every store empties the operating systems.
  QVERIFY(b.Program()->Version()->OperationSystem().Empty());
  b.page->EditDefaultDescription()->setText(QStringLiteral("x"));
  // The field is still empty, so this unrelated store draws yet another id instead of keeping the
  // last one.
  QVERIFY(b.Program()->UniqueId() != fresh);  // still empty: another fresh id

  // "Neu erzeugen" asks; No keeps the field.
  PromptScript prompts;
  // The scripted No answers the confirmation of NewProductCode, so the field is left empty.
  prompts.Answer(QMessageBox::No);
  b.page->NewProductCode();
  QCOMPARE(b.page->EditProductCode()->text(), QString());
  prompts.Answer(QMessageBox::Yes);
  b.page->NewProductCode();
  QCOMPARE(Q(b.Program()->UniqueId()), b.page->EditProductCode()->text());
  // Without the installer helper the import refuses.
  QVERIFY_THROWS_EXCEPTION(EShellError, b.page->ImportProductCode());
}

void TestPages::projectPageVersionControls() {
  Bound<TFramePrjCommon> b;
  b.Program()->SetVersionSupport(false);
  b.Program()->Version()->SetMajor(3);
  b.Program()->Version()->SetBuild(77);
  b.Program()->SetAutoIncBuild(true);
  b.Bind();
  QVERIFY(!b.page->SpinVersion(0)->isEnabled());
  QVERIFY(!b.page->CheckBoxAutoBuild()->isEnabled());
  QCOMPARE(b.page->SpinVersion(3)->value(), 77);
  b.page->EditProjectName()->setText(QStringLiteral("Store all"));
  QCOMPARE(b.Program()->Version()->Major(), 3);
  QCOMPARE(b.Program()->Version()->Build(), 77);
  QVERIFY(b.Program()->AutoIncBuild());
  b.page->CheckBoxShowVersion()->click();
  QVERIFY(b.page->SpinVersion(0)->isEnabled());
  QVERIFY(b.Program()->VersionSupport());
  // 100001 is beyond the spin box maximum, so the value stored in the version is 100000.
  b.page->SpinVersion(1)->setValue(100001);  // clamped to the range
  QCOMPARE(b.Program()->Version()->Minor(), 100000);
}

void TestPages::projectPageLocalisedDescriptions() {
  Bound<TFramePrjCommon> b;
  b.Program()->SupportedLanguages()->Clear();
  b.Program()->SupportedLanguages()->Add(7);
  b.Program()->SupportedLanguages()->Add(9);
  b.Bind();
  PromptScript prompts;
  // Runs while the dialog is open. It checks that there is one row per supported language (7 and
  // 9), selects the second row and types its text before accepting.
  prompts.onDialog = [](QDialog* d) {
    auto* dlg = static_cast<TfrmLangDlg*>(d);
    QCOMPARE(dlg->ListViewLang()->topLevelItemCount(), 2);
    dlg->ListViewLang()->setCurrentItem(dlg->ListViewLang()->topLevelItem(1));
    QTest::keyClicks(dlg->EditText(), QStringLiteral("English text"));
    dlg->accept();
  };
  const int before = b.modifications;
  b.page->EditDescriptions();
  // Descriptions are stored as "id=text" lines. Only language 9 got a text, so there is a single
  // line.
  QCOMPARE(b.Program()->Descriptions()->Lines(), std::vector<std::string>{"9=English text"});
  QVERIFY(b.modifications > before);
  // Cancel changes nothing.
  prompts.onDialog = [](QDialog* d) { d->reject(); };
  b.page->EditDescriptions();
  QCOMPARE(b.Program()->Descriptions()->Count(), 1);
}

void TestPages::languagesPageTicksAndCounts() {
  Bound<TFrameLanguages> b;
  TIntegerList& langs = *b.Program()->SupportedLanguages();
  langs.Clear();
  langs.Add(7);
  // Binding folds 0x407 into 7 and drops the duplicate, so the list is left with {7}. The count
  // text below says one language.
  langs.Add(0x407);  // the same language as a full locale id
  b.Bind();
  QCOMPARE(langs.Values(), std::vector<int32_t>{7});
  QCOMPARE(b.page->LanguageCountText(), QStringLiteral("1 Sprache ausgewählt."));
  QCOMPARE(b.page->ListBoxSelectedLangs()->count(), 1);
  QTreeWidget* tree = b.page->ListViewLangs();
  QCOMPARE(tree->topLevelItemCount(), static_cast<int>(LanguageTable().size()));
  // The row of the user's default language is marked "<System>" in column 3.
  QTreeWidgetItem* own = RowOfId(tree, UserDefaultLanguageId());
  QVERIFY(own);
  QCOMPARE(own->text(3), QStringLiteral("<System>"));

  // Ticking a row adds its id to the program's languages at once, in tick order, and counts as a
  // modification.
  RowOfId(tree, 9)->setCheckState(0, Qt::Checked);
  QCOMPARE(langs.Values(), (std::vector<int32_t>{7, 9}));
  QCOMPARE(b.page->LanguageCountText(), QStringLiteral("2 Sprachen ausgewählt."));
  QVERIFY(b.modifications > 0);
  // Unticking both rows empties the list, and the count text switches to its "none" wording.
  RowOfId(tree, 7)->setCheckState(0, Qt::Unchecked);
  RowOfId(tree, 9)->setCheckState(0, Qt::Unchecked);
  QVERIFY(langs.Values().empty());
  QCOMPARE(b.page->LanguageCountText(), QStringLiteral("Keine Sprache ausgewählt"));
  QCOMPARE(b.page->ListBoxSelectedLangs()->count(), 0);
}

void TestPages::languagesPageKeepsLanguagesOfDialogs() {
  Bound<TFrameLanguages> b;
  b.Program()->SupportedLanguages()->Clear();
  b.Program()->SupportedLanguages()->Add(9);
  b.Program()->Dialogs()->Add()->Languages()->Add(9);
  b.Bind();
  PromptScript prompts;
  QTreeWidgetItem* english = RowOfId(b.page->ListViewLangs(), 9);
  // Language 9 is still used by a dialog, so unticking it is refused with one message. The box is
  // ticked again and the list keeps 9.
  english->setCheckState(0, Qt::Unchecked);
  QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("Bitte erst alle vorhandenen Dialoge löschen.")});
  QCOMPARE(english->checkState(0), Qt::Checked);
  QCOMPARE(b.Program()->SupportedLanguages()->Values(), std::vector<int32_t>{9});
}

void TestPages::localisationDialogRows() {
  PromptScript prompts;
  TfrmLangDlg dlg;
  dlg.SupportedLanguages()->Add(7);
  dlg.SupportedLanguages()->Add(0x409);
  dlg.SupportedLanguages()->Add(250);  // no such language: no row
  // More locales of the same languages (as the vendor dialog offers every
  // installed locale): still one row per language.
  for (int locale : {0x807, 0xC07, 0x809, 0x407}) dlg.SupportedLanguages()->Add(locale);
  const int own = UserDefaultLanguageId();
  // "12" names a language that is not supported, "9" has only blanks, and "abc" is not a number.
  dlg.LangStrings()->SetLines({"7=Hallo", "12=Bonjour", "9=   ", "abc=Eigene"});
  prompts.onDialog = [&](QDialog*) {
    QTreeWidget* rows = dlg.ListViewLang();
    // Seven ids are added but only two rows appear. 250 has no language, and the other locales
    // collapse onto 7 and 9.
    QCOMPARE(rows->topLevelItemCount(), 2);
    QVERIFY(rows->selectedItems().isEmpty());
    // With no row selected the text field is disabled. Selecting a row enables it.
    QVERIFY(!dlg.EditText()->isEnabled());
    rows->setCurrentItem(rows->topLevelItem(0));
    QVERIFY(dlg.EditText()->isEnabled());
    dlg.accept();
  };
  // Prompt::Exec runs the dialog through the scripted onDialog hook, which accepts it.
  QCOMPARE(Prompt::Exec(&dlg), int(QDialog::Accepted));
  // French is not supported (dropped), the blank English text is not
  // written, a name that is no number counts for the user's language.
  std::vector<std::string> expected;
  // The "abc" line goes to the user's language. If that is 7, "Eigene" replaces "Hallo". If it is
  // 9, it fills English. Otherwise that line is dropped.
  if (own == 7) expected = {"7=Eigene"};
  else if (own == 9) expected = {"7=Hallo", "9=Eigene"};
  else expected = {"7=Hallo"};
  QCOMPARE(dlg.LangStrings()->Lines(), expected);
}

// Each row gives an address and whether the ellipsis button, the login radios and the extra
// address fields are enabled.
void TestPages::serverPageEnablingRules_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("button");
  QTest::addColumn<bool>("radios");
  QTest::addColumn<bool>("moreAddresses");
  QTest::newRow("http") << "http://srv/NorvexSvr.dll/UpdateCheck" << true << false << true;
  // Leading spaces and an upper-case scheme still count as FTP. The stored address is the trimmed
  // text, as the last check of the test shows.
  QTest::newRow("ftp") << "  FTP://host/dir" << true << true << true;
  QTest::newRow("sftp") << "sftp://host:2222/srv/up" << true << true << true;
  QTest::newRow("ftpes") << "ftpes://host/dir" << true << true << true;
  QTest::newRow("network") << "\\\\server\\share" << true << false << true;
  QTest::newRow("s3") << "s3://updates/app" << true << false << true;
  // Local folders are uploaded into, so they are folders here too.
  QTest::newRow("relative folder") << "../home/Updates" << true << false << true;
  QTest::newRow("absolute folder") << QDir::tempPath() << true << false << true;
  // Without a known scheme or an existing path, the address enables nothing.
  QTest::newRow("unknown") << "srv/updates" << false << false << false;
  QTest::newRow("empty") << "" << false << false << false;
}

void TestPages::serverPageEnablingRules() {
  QFETCH(QString, address);
  QFETCH(bool, button);
  QFETCH(bool, radios);
  QFETCH(bool, moreAddresses);
  Bound<TFrameServerSettings> b;
  b.Bind();
  b.page->EditServerUrl(0)->setText(address);
  QCOMPARE(b.page->EditServerUrl(0)->ButtonEnabled(), button);
  QCOMPARE(b.page->RbLogonAnonymus()->isEnabled(), radios);
  QCOMPARE(b.page->RbFixedAccount()->isEnabled(), radios);
  // Address fields 1 and 2 follow the same rule as the ellipsis button.
  QCOMPARE(b.page->EditServerUrl(1)->isEnabled(), moreAddresses);
  QCOMPARE(b.page->EditServerUrl(2)->isEnabled(), moreAddresses);
  // FTP addresses say where their certificate, key and proxy are set.
  QCOMPARE(b.page->LabelSecureSettings()->isVisibleTo(b.page), radios);
  QCOMPARE(Q(b.Program()->UpdateUrl()), address.trimmed());
}

void TestPages::serverPageTypingAnFtpAddress() {
  Bound<TFrameServerSettings> b;
  b.Program()->SetUpdateUrl("");
  b.Program()->FtpSettings()->SetAuthentificationMode(amAnonymous);
  b.Bind();
  // Typing character by character goes through the same handlers as a user does. The radios and
  // button turn on once the text is an FTP address.
  QTest::keyClicks(b.page->EditServerUrl(0), QStringLiteral("ftp://host/dir"));
  QVERIFY(b.page->EditServerUrl(0)->ButtonEnabled());
  QVERIFY(b.page->RbLogonAnonymus()->isEnabled());
  QVERIFY(b.page->RbPrgUsername()->isEnabled());
  // Anonymous: no user fields, but the test is possible.
  QVERIFY(!b.page->EditUsername()->isEnabled());
  QVERIFY(b.page->BtnTest()->isEnabled());
  b.page->RbPrgUsername()->click();
  // With the program's user name chosen there is no fixed login to try, so the test button is
  // disabled.
  QVERIFY(!b.page->BtnTest()->isEnabled());
  b.page->RbFixedAccount()->click();
  QVERIFY(b.page->EditUsername()->isEnabled());
  QVERIFY(b.page->BtnTest()->isEnabled());
  // The test refuses the program's own user name.
  b.page->RbPrgUsername()->click();
  // Calling TestConnection directly in program-username mode throws EShellError instead of
  // connecting.
  QVERIFY_THROWS_EXCEPTION(EShellError, b.page->TestConnection(QStringLiteral("ftp://host/dir")));
}

void TestPages::serverPageStoresLogin() {
  Bound<TFrameServerSettings> b;
  b.Program()->SetUpdateUrl("ftp://host/dir");
  b.Program()->FtpSettings()->SetAuthentificationMode(amFixedAccount);
  b.Program()->FtpSettings()->SetUsername("user");
  b.Bind();
  // Binding fills the controls without counting as a modification.
  QCOMPARE(b.modifications, 0);
  QVERIFY(b.page->RbFixedAccount()->isChecked());
  QCOMPARE(b.page->EditUsername()->text(), QStringLiteral("user"));
  QCOMPARE(b.page->EditPassword()->echoMode(), QLineEdit::Password);
  b.page->EditPassword()->setText(QStringLiteral("secret"));
  b.page->CbPassiveMode()->click();
  // Each control stores at once. The final values are read from the program's FTP settings, not
  // from the page.
  b.page->RbLogonAnonymus()->click();
  const TFTPSettings& ftp = *b.Program()->FtpSettings();
  QCOMPARE(ftp.Password(), std::string("secret"));
  QCOMPARE(ftp.AuthentificationMode(), amAnonymous);
  // Passive mode is compared with the box after the click, whatever its starting state was.
  QCOMPARE(ftp.PassiveMode(), b.page->CbPassiveMode()->isChecked());
}

void TestPages::serverPageGreysOnlyTheCaptions() {
  Bound<TFrameServerSettings> b;
  b.Program()->SetUpdateUrl("ftp://host/dir");
  b.Program()->FtpSettings()->SetAuthentificationMode(amAnonymous);
  b.Bind();
  auto* group = b.page->findChild<QGroupBox*>(QStringLiteral("GroupBoxFtp"));
  auto* userLabel = b.page->findChild<QLabel*>(QStringLiteral("LabelFtpUser"));
  // The application palette's WindowText colour is the reference for text that is not greyed.
  const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
  // User fields off: the caption and the user label are grey, the radio
  // buttons (enabled) keep the normal text colour.
  QCOMPARE(group->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::gray));
  QCOMPARE(userLabel->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::gray));
  for (QRadioButton* rb : {b.page->RbLogonAnonymus(), b.page->RbPrgUsername(), b.page->RbFixedAccount()}) {
    QVERIFY(rb->isEnabled());
    QCOMPARE(rb->palette().color(QPalette::Active, QPalette::WindowText), normal);
  }
  QCOMPARE(b.page->CbPassiveMode()->palette().color(QPalette::Active, QPalette::WindowText), normal);
  // Choosing a fixed account enables the user fields, and the caption and label turn black.
  b.page->RbFixedAccount()->click();
  QCOMPARE(group->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
  QCOMPARE(userLabel->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
}

void TestPages::serverPageFtpTestEndsWithItsResult() {
  TAdminConfiguration config;
  // The FTP port of the admin settings points at the closed port, so every connection attempt in
  // the loop fails.
  config.ServerSettings()->SetFtpPort(std::to_string(ClosedPort()));
  SetCurrentSettings(&config);
  const QString english = home_->File(ProgramBaseName() + QStringLiteral(".ENU"));
  // The English module is placed in the temporary home under the program's base name before the
  // loop switches locales.
  QVERIFY(QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"), english));
  const struct {
    int locale;
    const char* connecting;
    const char* failed;
    const char* message;
  } cases[] = {
      {1031, "FTP Status: Verbinde mit 127.0.0.1:", "FTP Status: Verbindungstest fehlgeschlagen.",
       "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: "},
      {1033, "FTP status: Connecting to 127.0.0.1:", "FTP status: The connection test failed.",
       "The connection test failed:\r\nError message: "},
  };
  for (const auto& c : cases) {
    // The language is switched before the page is built, so both statuses and error messages come
    // out in that case's language.
    LanguageModules::Load(c.locale);
    Bound<TFrameServerSettings> b;
    b.Program()->SetUpdateUrl("ftp://127.0.0.1/dir");
    b.Program()->FtpSettings()->SetAuthentificationMode(amAnonymous);
    b.Bind();
    QStringList statuses;
    // Records every status text the page emits during the test, in order.
    connect(b.page, &TFrameBase::OnStatus, [&](TFrameBase*, const QString& text) { statuses << text; });
    QString message;
    // A failed test is expected to throw EShellError. If nothing is thrown, message stays empty
    // and the next check fails.
    try {
      b.page->TestConnection(QStringLiteral("ftp://127.0.0.1/dir"));
    } catch (const EShellError& e) {
      message = e.Message();
    }
    // Our own sentence first, then the library's text.
    QVERIFY2(message.startsWith(QString::fromUtf8(c.message)), qPrintable(message));
    // Something must follow the page's own sentence: the library's error text.
    QVERIFY(message.size() > QString::fromUtf8(c.message).size());
    QVERIFY(!statuses.isEmpty());
    QVERIFY2(statuses.first().startsWith(QString::fromUtf8(c.connecting)), qPrintable(statuses.first()));
    QCOMPARE(statuses.last(), QString::fromUtf8(c.failed));
  }
  // Restores the German module and clears the settings pointer, so later tests see the default
  // state.
  LanguageModules::Load(kGermanLocale);
  SetCurrentSettings(nullptr);
}

// The program's own SFTP login is tested with the key and the known hosts
// of the program settings, and asks about an unknown host key as the
// upload does.
void TestPages::serverPageSftpTestWithTheProgramSettings() {
  namespace fs = std::filesystem;
  testsupport::TempDir tmp;
  uploadtest::ServerProcess sshd;
  int port = 0;
  // The host key has no passphrase, while the client key is protected by "Phrase 3", which the
  // settings supply below.
  QVERIFY(securetest::MakeSshKey(tmp.path() / "hostkey", ""));
  QVERIFY(securetest::MakeSshKey(tmp.path() / "client", "Phrase 3"));
  QVERIFY(securetest::StartSshd(sshd, tmp.path(), tmp.path() / "hostkey", tmp.path() / "client", port));
  TAdminConfiguration config;
  TServerSettings* s = config.ServerSettings();
  // The FTP host name is emptied, so the address typed on the page is the one being tested.
  s->SetFtpHostname("");
  s->SetSftpKeyFile((tmp.path() / "client").string());
  s->SetSftpKeyPassphrase("Phrase 3");
  // The known_hosts file does not exist yet. The check at the end shows that accepting the host
  // key writes it.
  s->SetSftpKnownHosts((tmp.path() / "known_hosts").string());
  SetCurrentSettings(&config);
  PromptScript prompts;
  Bound<TFrameServerSettings> b;
  // The address is the loopback host, the port the server was started on, and the absolute temp
  // path.
  b.Program()->SetUpdateUrl("sftp://127.0.0.1:" + std::to_string(port) + tmp.path().string());
  b.Program()->FtpSettings()->SetAuthentificationMode(amFixedAccount);
  // The login is the user running the test.
  b.Program()->FtpSettings()->SetUsername(getpwuid(geteuid())->pw_name);
  b.Bind();
  QVERIFY(b.page->BtnTest()->isEnabled());
  // Yes answers the unknown host key question.
  prompts.Answer(QMessageBox::Yes);
  b.page->BtnTest()->click();
  // Two prompts appear: the host key confirmation, which carries the key's fingerprint, and then
  // an information box with the result.
  QCOMPARE(prompts.asked.size(), size_t{2});
  QCOMPARE(prompts.asked[0].kind, Prompt::Kind::Confirmation);
  QVERIFY(prompts.asked[0].text.contains(Q(securetest::SshFingerprint(tmp.path() / "hostkey.pub"))));
  QCOMPARE(prompts.asked[1].kind, Prompt::Kind::Information);
  QVERIFY(fs::exists(tmp.path() / "known_hosts"));
  SetCurrentSettings(nullptr);
}

// An object storage address is tested with the endpoint and keys of the
// program settings against the object store of the tests: the outcome,
// good or bad, in a message box.
void TestPages::serverPageS3TestWithTheProgramSettings() {
  s3test::S3Server server;
  server.Start();
  // A server that could not start because its program is missing ("missing:" in Missing) skips the
  // test. Any other start failure fails it.
  if (!server.Up() && server.Missing.find("missing:") != std::string::npos)
    QSKIP(qPrintable(QStringLiteral("object store not installed: ") + Q(server.Missing)));
  QVERIFY2(server.Up(), server.Missing.c_str());
  // Stops the server on every way out of the test, including the early return of a failed check.
  struct TStop {
    s3test::S3Server& s;
    ~TStop() { s.Stop(); }
  } stop{server};
  TAdminConfiguration config;
  TServerSettings* s = config.ServerSettings();
  s->SetS3Endpoint(server.Endpoint());
  s->SetS3PathStyle(true);
  s->SetS3AccessKeyId(server.Access);
  s->SetS3SecretKey(server.Secret);
  SetCurrentSettings(&config);
  PromptScript prompts;
  Bound<TFrameServerSettings> b;
  b.Program()->SetUpdateUrl("s3://" + server.Bucket + "/app");
  b.Program()->FtpSettings()->SetAuthentificationMode(amProgramUsername);
  b.Bind();
  // Object storage has no anonymous login, so that radio is disabled.
  QVERIFY(!b.page->RbLogonAnonymus()->isEnabled());
  QVERIFY(b.page->BtnTest()->isEnabled());
  b.page->BtnTest()->click();
  QCOMPARE(prompts.asked.size(), size_t{1});
  QCOMPARE(prompts.asked[0].kind, Prompt::Kind::Information);
  QCOMPARE(prompts.asked[0].text, QStringLiteral("Verbindungstest war erfolgreich."));

  // The secret is changed in the settings after binding. The next click uses the new value, which
  // shows the settings are read when the test runs.
  s->SetS3SecretKey("not-the-secret");
  b.page->BtnTest()->click();
  QCOMPARE(prompts.asked.size(), size_t{2});
  QCOMPARE(prompts.asked[1].kind, Prompt::Kind::Error);
  QVERIFY2(prompts.asked[1].text.contains(QStringLiteral("der geheime Schlüssel ist falsch")),
           qPrintable(prompts.asked[1].text));
  // The error text names the cause but does not repeat the wrong secret.
  QVERIFY(!prompts.asked[1].text.contains(QStringLiteral("not-the-secret")));
  // The ellipsis button of the address offers the same test.
  prompts.Answer(QMessageBox::Yes);
  // The ellipsis first asks for confirmation (answered Yes) and then runs the same failing test.
  // This adds two prompts, for four in all.
  b.page->EditServerUrlButtonClick(0);
  QCOMPARE(prompts.asked.size(), size_t{4});
  QCOMPARE(prompts.asked[2].kind, Prompt::Kind::Confirmation);
  QCOMPARE(prompts.asked[3].kind, Prompt::Kind::Error);
  // The picture is saved only when the screenshot folder is set in the environment.
  const QString dir = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    b.page->resize(640, 560);
    b.page->show();
    QTest::qWait(50);
    b.page->grab().save(dir + QStringLiteral("/program_server_s3.png"));
  }
  SetCurrentSettings(nullptr);
}

// Pictures of the page with an SFTP address, German and English.
void TestPages::serverPageScreenshots() {
  const QString dir = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
  // Without the folder there is nothing to write, so the test is skipped.
  if (dir.isEmpty()) QSKIP("NORVEX_SCREENSHOT_DIR not set");
  QDir().mkpath(dir);
  QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"),
              home_->File(ProgramBaseName() + QStringLiteral(".ENU")));
  // The German case (1031) and the English case (1033), matching the "_de" and "_en" file names
  // below.
  for (int lang : {1031, 1033}) {
    LanguageModules::Load(lang);
    Bound<TFrameServerSettings> b;
    b.Program()->SetUpdateUrl("sftp://files.example.com:2222/srv/updates");
    b.Program()->FtpSettings()->SetAuthentificationMode(amFixedAccount);
    b.Program()->FtpSettings()->SetUsername("anna");
    b.Bind();
    b.page->resize(640, 560);
    b.page->show();
    // A short wait lets the shown page lay out and paint before it is grabbed.
    QTest::qWait(50);
    b.page->grab().save(dir + QStringLiteral("/program_server") +
                        (lang == 1031 ? QStringLiteral("_de") : QStringLiteral("_en")) + QStringLiteral(".png"));
  }
  // Switches back to German so tests that run later expect German texts.
  LanguageModules::Load(kGermanLocale);
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
