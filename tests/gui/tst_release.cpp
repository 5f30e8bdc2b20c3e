// The release pages on real files and real servers on 127.0.0.1: the run on
// its worker thread with the button toggle and a cancel during a real
// compression, the questions of a run and the page switches they fire, the
// trusted-state states against a stand-in trust service, and the upload
// page against pyftpdlib. With NORVEX_SCREENSHOT_DIR set, a whole release
// of the example project in the main window, pictured mid-run and at the end.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <filesystem>
#include <memory>
#include <random>

#include "GuiTestSupport.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "dialogs/MailByHand.h"
#include "release/FrameCreateRelease.h"
#include "release/FrameUpload.h"
#include "release/FrameTestRelease.h"
#include "release/ReleaseUpload.h"
#include "persistence/ProjectOpen.h"
#include "shell/CurrentSettings.h"
#include "shell/FrameBase.h"
#include "shell/GuiInteraction.h"
#include "shell/LanguageModules.h"
#include "shell/MainWindow.h"
#include "shell/ShellUtil.h"

namespace {

// In milliseconds, so each wait below gives up after two minutes.
constexpr int kLongWait = 120000;  // generous: a busy machine must not fail a test

// Creates the parent folders first, so callers can name files in folders that do not exist yet; an
// existing file is overwritten.
void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Fills the buffer 4 bytes at a time from a Mersenne Twister seeded with seed, so the same seed
// always gives the same bytes; when n is not a multiple of 4, the last n % 4 bytes stay zero.
QByteArray RandomBytes(qsizetype n, unsigned seed) {
  std::mt19937 rng(seed);
  QByteArray out(n, '\0');
  auto* words = reinterpret_cast<uint32_t*>(out.data());
  for (qsizetype i = 0; i < n / 4; ++i) words[i] = rng();
  return out;
}

// A project of one vendor and one program on disk, with its settings.
class ReleaseFixture {
 public:
  // Makes this configuration the current settings for the code under test, switches the trust
  // check off and points the release output at Out(). The prompt script accepts every dialog, and
  // the vendor gets one program with one hierarchy, which AddFile joins its files to as hierarchy
  // number 1.
  ReleaseFixture() {
    SetCurrentSettings(&config);
    config.ProjectInfo()->SetCheckTrustState(false);
    config.ProjectInfo()->SetDestinationDirectory(S(Out()));
    QDir().mkpath(Out());
    QDir().mkpath(home.File(QStringLiteral("project")));
    // The vendor review of a run is confirmed as it stands.
    prompts.onDialog = [](QDialog* dialog) { dialog->accept(); };
    TVendor* v = project.Vendors()->Add();
    v->SetName("Beispiel GmbH");
    program = v->Programs()->Add();
    program->SetName("Demo");
    program->Hierarchies()->Add()->SetName("Programm");
  }
  // Unregisters the settings so no later code reaches the destroyed configuration.
  ~ReleaseFixture() { SetCurrentSettings(nullptr); }

  QString Out() const { return home.File(QStringLiteral("out")); }
  QString ProjectFile() const { return home.File(QStringLiteral("project/demo.nvs")); }
  // Writes the file under the project folder and adds it to the program with that relative source
  // and a target under {app}; with grouped false it belongs to no hierarchy, which makes a run ask
  // the "Programm: Demo" question.
  TFile* AddFile(const QString& name, const QByteArray& content, bool grouped = true) {
    WriteFile(home.File(QStringLiteral("project/") + name), content);
    TFile* f = program->Files()->Add();
    f->Location()->SetLocalSource(S(name));
    f->Location()->SetTarget("{app}\\" + S(name));
    if (grouped) f->HierarchyNumber()->Add(1);
    return f;
  }
  // Writes the project file and marks the document as saved under that path; CreatePage calls it,
  // and so does the page's Save callback.
  void Save() {
    SaveProjectFile(project, S(ProjectFile()));
    document.SetSaved(S(ProjectFile()));
  }
  // Where a finished run leaves the file's server copy: the output folder, the program's name,
  // then the file's source name.
  QString ServerFile(const TFile* f) const { return Out() + QStringLiteral("/Demo/") + Q(f->Location()->Source()); }

  // The page, bound like the main window binds it; page switches recorded.
  TFrameCreateRelease* CreatePage() {
    // Saves before the page is bound, so the document already has a file name when the run starts.
    Save();
    page.reset(TFrameBase::Create<TFrameCreateRelease>(nullptr));
    page->SetDocument(&document);
    TReleaseContext context;
    context.Save = [this] { Save(); };
    // The context only records requests: page switches go to shown and running reports go to
    // runningReports, for the tests to compare after the run.
    context.ShowPage = [this](TFrameType type) { shown.push_back(type); };
    context.OnRunning = [this](bool running) { runningReports.push_back(running); };
    page->SetReleaseContext(context);
    page->AssignData(project.Vendors()->Items(0), program);
    page->show();
    return page.get();
  }
  // Keeps the event loop running until the page reports that no run is in progress; it returns
  // false if kLongWait passes first.
  bool WaitForEnd() {
    return QTest::qWaitFor([this] { return !page->RunInProgress(); }, kLongWait);
  }

  // Members are destroyed in reverse order, so the page goes before the document and configuration
  // it is bound to. project is bound to document, which is declared before it.
  TempHome home;
  PromptScript prompts;
  TAdminConfiguration config;
  TProjectDocument document;
  TUpdateScript& project = document.Project();
  TProgram* program = nullptr;
  std::unique_ptr<TFrameCreateRelease> page;
  std::vector<TFrameType> shown;
  std::vector<bool> runningReports;
};

// The maker's trust service as a stand-in on 127.0.0.1: every request gets
// the same status and body.
class TrustStandIn : public QObject {
 public:
  TrustStandIn(int status, QByteArray body) : status_(status), body_(std::move(body)) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Each connection gets its own heap buffer, because an HTTP request can arrive in several
      // readyRead chunks.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          *buffer += s->readAll();
          // The reply waits for the blank line that ends the headers, and then for the whole body.
          // For example, headers that end at offset 100 with Content-Length: 20 need at least 100
          // + 4 + 20 = 124 bytes.
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QRegularExpression len(QStringLiteral("content-length:\\s*(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
          const auto m = len.match(QString::fromLatin1(buffer->left(end)));
          const qsizetype want = m.hasMatch() ? m.captured(1).toLongLong() : 0;
          if (buffer->size() < end + 4 + want) return;
          ++requests;
          // Answers with the fixed status and body, then closes. The disconnected handler frees
          // the buffer and the socket, so a socket that never sends a full request keeps its
          // buffer until it disconnects.
          s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
                   QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
          delete buffer;
          s->deleteLater();
        });
      }
    });
  }
  QString Url() const {
    return QStringLiteral("http://127.0.0.1:%1/cgi-bin/NorvexSvr.dll/TrustState").arg(server_.serverPort());
  }
  int requests = 0;

 private:
  QTcpServer server_;
  int status_;
  QByteArray body_;
};

// pyftpdlib with a user account and write access, on a free port.
class FtpServer {
 public:
  FtpServer() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-w"), QStringLiteral("-d"), dir_.path(),
                    QStringLiteral("-u"), QStringLiteral("vendor"), QStringLiteral("-P"), QStringLiteral("ftp-Secret")});
    QByteArray out;
    const QRegularExpression started(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 150 && port_ == 0; ++i) {
      process_.waitForReadyRead(100);
      out += process_.readAll();
      const auto m = started.match(QString::fromUtf8(out));
      if (m.hasMatch()) port_ = m.captured(1).toInt();
    }
  }
  // Kills the server and waits for it, so each test gets a fresh server and the temporary root can
  // be removed.
  ~FtpServer() {
    process_.kill();
    process_.waitForFinished();
  }
  int Port() const { return port_; }
  QString Root() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};

// The upload page bound to the fixture's project.
std::unique_ptr<TFrameUpload> UploadPage(ReleaseFixture& fx, bool modified = false) {
  // Marks the document saved under the fixture's project file. With modified set it is marked
  // changed again, which makes the upload ask for a save before it sends anything.
  std::unique_ptr<TFrameUpload> page(TFrameBase::Create<TFrameUpload>(nullptr));
  fx.document.SetSaved(S(fx.ProjectFile()));
  if (modified) fx.document.MarkModified();
  page->SetDocument(&fx.document);
  TReleaseContext context;
  context.Save = [&fx] { fx.Save(); };
  context.ShowPage = [&fx](TFrameType type) { fx.shown.push_back(type); };
  // Binds the page like CreatePage does, but without an OnRunning callback.
  page->SetReleaseContext(context);
  page->AssignData(fx.project.Vendors()->Items(0), fx.program);
  page->show();
  return page;
}

// Returns the texts of the status list in display order, oldest line first.
QStringList LogOf(const TFrameUpload& page) {
  QStringList lines;
  for (int i = 0; i < page.ListViewStatus()->count(); ++i) lines << page.ListViewStatus()->item(i)->text();
  return lines;
}

// The update client's folder "client" of the home, registered under App
// Paths in a registry file the program reads through NORVEX_REGISTRY.
QString RegisterClientFolder(TempHome& home) {
  // The registry file maps the App Paths key of NorvexUpdate.exe to the folder, and
  // NORVEX_REGISTRY points HKLM at that file. The variable stays set, so callers unset it when
  // they are done.
  const QString folder = home.File(QStringLiteral("client"));
  QDir().mkpath(folder);
  home.Write(QStringLiteral("hklm.reg"),
             "Windows Registry Editor Version 5.00\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexUpdate.exe]\r\n"
             "\"Path\"=\"" + folder.toUtf8() + "\"\r\n");
  qputenv("NORVEX_REGISTRY", "HKLM=" + home.File(QStringLiteral("hklm.reg")).toUtf8());
  return folder;
}

}  // namespace

// QTest runs these slots in declaration order; each _data slot supplies the rows for the slot of
// the same name without the suffix.
class TestRelease : public QObject {
  Q_OBJECT
 private slots:
  void pipelineTextsFollowTheLanguage();
  void createPageCancelDuringCompression();
  void createPageQuestionsSwitchPages_data();
  void createPageQuestionsSwitchPages();
  void trustStates_data();
  void trustStates();
  void trustRequestWithoutAMailProgram();
  void uploadPageFtpSendsOnlyWhatChanged();
  void uploadPageCancelPublishesNoControlFile();
  void testPageFindsTheClientOnEveryVisit();
  void mainWindowStatusBarKeepsTheCreateSummary();
  void mainWindowReleaseScreenshots();
};

void TestRelease::pipelineTextsFollowTheLanguage() {
  // Without a language module the German text comes back unchanged, the
  // inserted value included.
  const TMessage compressing = Msg(TMessageId::Compressing, "a b.txt");
  // The second inserted value carries its own line break, which the English check expects to find
  // at the end of the text.
  const TMessage failed = Msg(TMessageId::CompressionFailed, "/x/y.bin", "\r\nno space");
  const TMessage cancelled = Msg(TMessageId::UserCancelled);
  QCOMPARE(MessageText(compressing), QStringLiteral("Komprimiere a b.txt"));
  QCOMPARE(MessageText(cancelled), QStringLiteral("Benutzerabbruch"));
  QCOMPARE(MessageText(TMessage()), QString());
  // With the English module the pattern is translated around the value.
  QTranslator english;
  // The English module is loaded from the build folder and removed at the end, so the tests that
  // follow see German texts again.
  QVERIFY(english.load(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU")));
  QCoreApplication::installTranslator(&english);
  QCOMPARE(MessageText(compressing), QStringLiteral("Compressing a b.txt"));
  QCOMPARE(MessageText(failed),
           QStringLiteral("An error occurred while compressing or copying the file /x/y.bin.\r\nno space"));
  QCOMPARE(MessageText(cancelled), QStringLiteral("Cancelled by the user"));
  QCoreApplication::removeTranslator(&english);
}

void TestRelease::createPageCancelDuringCompression() {
  ReleaseFixture fx;
  // Incompressible and large enough that the compression is still under
  // way when the cancel click arrives.
  TFile* big = fx.AddFile(QStringLiteral("big.bin"), RandomBytes(40 << 20, 7));
  TFrameCreateRelease* page = fx.CreatePage();
  QToolButton* button = page->BtnCreateCancel();
  QCOMPARE(button->text(), QStringLiteral("&Serverdateien erzeugen"));

  // The same button starts the run and, while the run is going, cancels it; its caption shows
  // which one a click does.
  button->click();
  QVERIFY(page->RunInProgress());
  QCOMPARE(button->text(), QStringLiteral("&Abbruch"));
  // The first action of the button's menu is disabled for as long as a run is in progress.
  QAction* createAll = button->menu()->actions().value(0);
  QVERIFY(createAll && !createAll->isEnabled());
  // Waits until the file progress bar moves, or the run ends. The check after it fails the test if
  // the run ended before the cancel could be tested.
  QVERIFY(QTest::qWaitFor(
      [&] { return page->ProgressBarFile()->value() > 0 || !page->RunInProgress(); }, kLongWait));
  QVERIFY2(page->RunInProgress(), "the compression ended before the cancel click");
  QVERIFY(page->LabelStatus()->text().startsWith(QStringLiteral("Komprimiere big.bin")));

  // The second click is the cancel. The caption changes back at once, while the worker thread only
  // stops later.
  button->click();
  // The caption returns at once, the run ends by itself.
  QCOMPARE(button->text(), QStringLiteral("&Serverdateien erzeugen"));
  QVERIFY(fx.WaitForEnd());
  QVERIFY(createAll->isEnabled());
  QVERIFY(!page->LastResult());
  // A cancelled compression leaves no partial server file behind, hidden files included.
  QVERIFY(!QFileInfo::exists(fx.ServerFile(big)));
  QVERIFY(QDir(fx.Out() + QStringLiteral("/Demo")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // The cancel is reported as a compression error that names the file, and the upload question
  // never comes.
  const QStringList texts = fx.prompts.Texts();
  QVERIFY2(std::any_of(texts.begin(), texts.end(),
                       [](const QString& t) {
                         return t.startsWith(QStringLiteral("Beim Komprimieren bzw. Kopieren der Datei")) &&
                                t.contains(QStringLiteral("big.bin"));
                       }),
           qPrintable(texts.join('|')));
  QVERIFY(!texts.contains(QStringLiteral("Möchten Sie das Projekt hochladen?")));
  // The page reports running exactly once when the run starts and once when it ends, and it clears
  // its progress bar and status label.
  QCOMPARE(fx.runningReports, (std::vector<bool>{true, false}));
  QCOMPARE(page->ProgressBarFile()->value(), 0);
  QCOMPARE(page->LabelStatus()->text(), QString());

  // A new run after the cancel compresses the file completely.
  fx.prompts.Answer(QMessageBox::No);  // the upload question
  button->click();
  QVERIFY(fx.WaitForEnd());
  QVERIFY(page->LastResult());
  QVERIFY(QFileInfo(fx.ServerFile(big)).size() > 0);
}

void TestRelease::createPageQuestionsSwitchPages_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("question");
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("result");
  // A page column of -1 means that no page switch is expected.
  const int none = -1;
  // With an ungrouped file the first question names the program. Yes opens the hierarchy page and
  // Cancel opens nothing; in both cases the run does not succeed.
  QTest::newRow("ungrouped yes") << "ungrouped" << int(QMessageBox::Yes) << "Programm: Demo" << int(ftHierarchy)
                                 << false;
  QTest::newRow("ungrouped cancel") << "ungrouped" << int(QMessageBox::Cancel) << "Programm: Demo" << none << false;
  // An active EULA dialog type makes the run ask about the dialogs first; Yes opens the dialogs
  // page instead of finishing the run.
  QTest::newRow("dialogs yes") << "dialogs" << int(QMessageBox::Yes) << "Es wurden nicht für alle Dialoge"
                               << int(ftDialogs) << false;
  // With nothing to ask about, the run succeeds and then offers the upload; only Yes switches to
  // the upload page.
  QTest::newRow("upload yes") << "plain" << int(QMessageBox::Yes) << "Möchten Sie das Projekt hochladen?"
                              << int(ftUploadRelease) << true;
  QTest::newRow("upload no") << "plain" << int(QMessageBox::No) << "Möchten Sie das Projekt hochladen?" << none
                             << true;
}

void TestRelease::createPageQuestionsSwitchPages() {
  QFETCH(QString, setup);
  QFETCH(int, answer);
  QFETCH(QString, question);
  QFETCH(int, page);
  QFETCH(bool, result);
  ReleaseFixture fx;
  // Every row has one file, which is grouped unless the row is "ungrouped".
  fx.AddFile(QStringLiteral("a.txt"), "alpha", setup != QStringLiteral("ungrouped"));
  if (setup == QStringLiteral("dialogs")) fx.program->SetActiveDialogTypes(TDialogTypes{dtEULA});
  TFrameCreateRelease* p = fx.CreatePage();
  // One queued answer serves the first question of the run, and asked.front() holds that question.
  fx.prompts.Answer(static_cast<QMessageBox::StandardButton>(answer));
  p->BtnCreateCancel()->click();
  QVERIFY(fx.WaitForEnd());
  QCOMPARE(p->LastResult(), result);
  QVERIFY(!fx.prompts.asked.empty());
  QVERIFY2(fx.prompts.asked.front().text.startsWith(question), qPrintable(fx.prompts.asked.front().text));
  // The page switch comes after the run, once the model is free again.
  if (page < 0)
    QVERIFY(fx.shown.empty());
  else
    QCOMPARE(fx.shown, (std::vector<TFrameType>{static_cast<TFrameType>(page)}));
}

void TestRelease::trustStates_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("requestEnabled");
  QTest::addColumn<bool>("errorBox");
  // A reply containing TrustState="1" confirms the vendor and disables the request button. An
  // empty reply means not confirmed. A 500 status leaves the state at testing and shows an error
  // box with the code.
  QTest::newRow("confirmed, mixed case") << 200 << QByteArray("<html><TrustState=\"1\"></html>") << int(tsConfirmed)
                                         << false << false;
  QTest::newRow("empty reply") << 200 << QByteArray() << int(tsNotConfirmed) << true << false;
  QTest::newRow("server error") << 500 << QByteArray("boom") << int(tsTesting) << true << true;
}

void TestRelease::trustStates() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(int, state);
  QFETCH(bool, requestEnabled);
  QFETCH(bool, errorBox);
  TrustStandIn service(status, body);
  ReleaseFixture fx;
  // The trust check goes to the local server, which gives every request the status and body of the
  // current row.
  fx.config.TrustServiceUrl = S(service.Url());
  // The vendor gets an id before the check runs.
  fx.project.Vendors()->Items(0)->SetUniqueId("{V}");
  TFrameCreateRelease* page = fx.CreatePage();
  QCOMPARE(page->TrustState(), tsUntested);
  QVERIFY(!page->ImageTrustedState()->toolTip().isEmpty());

  // Clicking the picture asks first; No starts nothing.
  fx.prompts.Answer(QMessageBox::No);
  page->ImageTrustedStateClick();
  QCOMPARE(page->TrustState(), tsUntested);
  fx.prompts.Answer(QMessageBox::Yes);
  page->ImageTrustedStateClick();
  // Waits for the request to arrive and the check to stop, then waits separately for the state,
  // which may be applied after the check has stopped.
  QVERIFY(QTest::qWaitFor([&] { return service.requests > 0 && !page->TrustCheck()->Running(); }, kLongWait));
  QVERIFY(QTest::qWaitFor([&] { return page->TrustState() == state; }, kLongWait));
  QCOMPARE(page->BtnSendTrustInfo()->isEnabled(), requestEnabled);
  // Only a confirmed reply sets the vendor's Trusted flag.
  QCOMPARE(fx.project.Vendors()->Items(0)->Trusted(), state == tsConfirmed);
  // The error box must appear exactly once for the 500 row and not at all for the others.
  const bool boxShown = fx.prompts.Texts().filter(QStringLiteral("Fehlercode: 500")).size() == 1;
  QCOMPARE(boxShown, errorBox);

  // Loading the page again starts from "untested" with the button enabled.
  page->AssignData(fx.project.Vendors()->Items(0), fx.program);
  QCOMPARE(page->TrustState(), tsUntested);
  QVERIFY(page->BtnSendTrustInfo()->isEnabled());
}

void TestRelease::trustRequestWithoutAMailProgram() {
  ReleaseFixture fx;
  // The trust request needs a Vendor.xml in the home folder, which the example provides.
  QVERIFY(QFile::copy(QStringLiteral(NORVEX_SOURCE_DIR "/examples/home/Vendor.xml"),
                      fx.home.File(QStringLiteral("Vendor.xml"))));
  fx.config.VendorRegistrationMail = "register@example.invalid";
  // A mail program that does not answer, and nothing else on PATH to open
  // a mailto: link with; vendor.xml goes into a temporary folder of its own.
  QTemporaryDir env;
  // The only program on PATH is an xdg-email that exits with status 3, so every way of handing the
  // mail over fails and the page falls back to the mail-by-hand dialog.
  WriteFile(env.filePath(QStringLiteral("bin/xdg-email")), "#!/bin/sh\nexit 3\n");
  QFile::setPermissions(env.filePath(QStringLiteral("bin/xdg-email")), QFile::ReadOwner | QFile::ExeOwner);
  QDir().mkpath(env.filePath(QStringLiteral("tmp")));
  // The destructor puts PATH and TMPDIR back, and removes TMPDIR if it was not set before, even
  // when a QVERIFY leaves the test early.
  struct Restore {
    QByteArray path = qgetenv("PATH"), tmp = qgetenv("TMPDIR");
    bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    ~Restore() {
      qputenv("PATH", path);
      if (hadTmp)
        qputenv("TMPDIR", tmp);
      else
        qunsetenv("TMPDIR");
    }
  } restore;
  qputenv("PATH", env.filePath(QStringLiteral("bin")).toUtf8());
  qputenv("TMPDIR", env.filePath(QStringLiteral("tmp")).toUtf8());
  // With TMPDIR moved, the attachment the page writes can be found at this path.
  const QString attachment = env.filePath(QStringLiteral("tmp/vendor.xml"));
  TFrameCreateRelease* page = fx.CreatePage();

  const struct {
    bool english;
    QString message, text;
  } languages[] = {
      {false, QStringLiteral("Kein E-Mail-Programm hat die Nachricht mit ihrer Anlage übernommen."),
       QStringLiteral("An: register@example.invalid\nBetreff: Vendor file registration\n\nAls Anlage erhalten Sie")},
      {true, QStringLiteral("No mail program took the message with its attachment."),
       QStringLiteral("To: register@example.invalid\nSubject: Vendor file registration\n\nAls Anlage erhalten Sie")},
  };
  // The same request runs once in German and once in English. The dialog's message follows the
  // language, while the clipboard text keeps its German body and only its header lines change.
  for (const auto& language : languages) {
    QTranslator english;
    if (language.english) {
      QVERIFY(english.load(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU")));
      QCoreApplication::installTranslator(&english);
    }
    const QString saved =
        env.filePath(language.english ? QStringLiteral("saved/en.xml") : QStringLiteral("saved/de.xml"));
    QDir().mkpath(QFileInfo(saved).absolutePath());
    QApplication::clipboard()->clear();
    QString message, clipboard;
    bool savedOk = false, missingFolderRefused = true;
    // The hook runs while the click is being handled. It captures the message, copies the text,
    // and tries the save twice: into a folder that does not exist, which must fail without
    // creating a file, and then to a real path.
    fx.prompts.onDialog = [&](QDialog* dialog) {
      auto* mail = qobject_cast<TfrmMailByHand*>(dialog);
      QVERIFY(mail);
      message = mail->Message()->text();
      if (const QString pictures = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR"); !pictures.isEmpty()) {
        mail->show();
        QDir().mkpath(pictures);
        mail->grab().save(pictures + (language.english ? QStringLiteral("/mail_by_hand_en.png")
                                                       : QStringLiteral("/mail_by_hand_de.png")));
      }
      mail->CopyText();
      clipboard = QApplication::clipboard()->text();
      // A folder that is not there: an error, no file.
      const QString nowhere = env.filePath(QStringLiteral("missing/vendor.xml"));
      fx.prompts.Answer(QMessageBox::Ok, nowhere);
      missingFolderRefused = !mail->SaveAttachment() && !QFileInfo::exists(nowhere);
      fx.prompts.Answer(QMessageBox::Ok, saved);
      savedOk = mail->SaveAttachment();
      dialog->accept();
    };
    // Errors are counted from here, so each language must add exactly one, the one for the missing
    // folder.
    const int errorsBefore = fx.prompts.CountOf(Prompt::Kind::Error);
    page->BtnSendTrustInfo()->click();
    // The dialog hook has already run inside the click, so the translator can go before the
    // checks.
    QCoreApplication::removeTranslator(&english);
    QVERIFY2(message.startsWith(language.message), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("vendor.xml")));
    QVERIFY(!message.contains(QStringLiteral("mailto:")));
    QVERIFY2(clipboard.startsWith(language.text), qPrintable(clipboard));
    QVERIFY(clipboard.endsWith(QStringLiteral("den Trusted-State im NorvexUpdate.")));
    QVERIFY(missingFolderRefused);
    QCOMPARE(fx.prompts.CountOf(Prompt::Kind::Error), errorsBefore + 1);  // the missing folder
    QVERIFY(savedOk);
    QFile a(attachment), b(saved);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray written = a.readAll();
    QVERIFY(written.startsWith("<?xml"));
    // The saved copy must equal the attachment the page wrote, byte for byte.
    QCOMPARE(b.readAll(), written);
  }
}

void TestRelease::uploadPageFtpSendsOnlyWhatChanged() {
  FtpServer server;
  // Skips rather than fails on machines where pyftpdlib cannot start.
  if (server.Port() == 0) QSKIP("pyftpdlib did not start");
  ReleaseFixture fx;
  fx.AddFile(QStringLiteral("a.txt"), "alpha");
  fx.AddFile(QStringLiteral("b.txt"), "beta");
  fx.program->SetUpdateUrl("ftp://127.0.0.1/updates");
  TServerSettings* ftp = fx.config.ServerSettings();
  ftp->SetFtpHostname("ftp://127.0.0.1");
  // The port goes into the settings as text.
  ftp->SetFtpPort(std::to_string(server.Port()));
  ftp->SetFtpUsername("vendor");
  ftp->SetFtpPassword("ftp-Secret");
  fx.prompts.Answer(QMessageBox::No);  // no upload question answered Yes here
  // A creation run comes first, so the upload page has server files to send.
  fx.CreatePage()->BtnCreateCancel()->click();
  QVERIFY(fx.WaitForEnd());
  QVERIFY(fx.page->LastResult());

  auto page = UploadPage(fx);
  QCOMPARE(page->LabelUploadMethod()->text(), QStringLiteral("FTP"));
  QCOMPARE(page->LabelDestinationHost()->text(), QStringLiteral("ftp://127.0.0.1/updates"));
  QCOMPARE(page->LabelStatus()->text(), QStringLiteral("--"));
  // Each upload is checked while it runs (cancel caption, cleanup disabled) and after it ends
  // (success, caption back). The failure message lists every prompt text.
  auto upload = [&] {
    page->BtnUpload()->click();
    QVERIFY(page->RunInProgress());
    QCOMPARE(page->BtnUpload()->text(), QStringLiteral("&Abbruch"));
    QVERIFY(!page->BtnCleanup()->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !page->RunInProgress(); }, kLongWait));
    QVERIFY2(page->LastResult(), qPrintable(fx.prompts.Texts().join('|')));
    QCOMPARE(page->BtnUpload()->text(), QStringLiteral("Hochladen"));
  };
  upload();
  QStringList log = LogOf(*page);
  QCOMPARE(log.first(), QStringLiteral("Upload-Methode: FTP"));
  // The log must never contain the configured password.
  QVERIFY(!log.join('\n').contains(QStringLiteral("ftp-Secret")));
  QVERIFY2(log.contains(QStringLiteral("2 Datei(en) auf Server hochgeladen,")), qPrintable(log.join('\n')));
  // The first upload sends both payload files and the one control file; the payload files are
  // stored under their compressed names, such as a.tx_.
  QVERIFY(log.contains(QStringLiteral("Skriptdatei(en): 1 hochgeladen, 0 aktuell")));
  const QString folder = server.Root() + QStringLiteral("/updates/Demo/");
  QVERIFY(QFileInfo::exists(folder + QStringLiteral("Demo.nvs")));
  QVERIFY(QFileInfo::exists(folder + QStringLiteral("a.tx_")));
  // The newest line is the one in view.
  QListWidget* list = page->ListViewStatus();
  // The list has been scrolled, so its last item overlaps the visible viewport.
  QVERIFY(list->visualItemRect(list->item(list->count() - 1)).intersects(list->viewport()->rect()));

  // A second upload sends only the control file; both payload files are current.
  upload();
  log = LogOf(*page);
  QVERIFY2(log.contains(QStringLiteral("0 Datei(en) auf Server hochgeladen,")), qPrintable(log.join('\n')));
  QVERIFY(log.contains(QStringLiteral("Skriptdatei(en): 1 hochgeladen, 0 aktuell")));
  QVERIFY(log.contains(QStringLiteral("2 Datei(en) auf Server aktuell")));
  // On the second upload the two payload files are reported current and skipped, while the control
  // file is sent again.
  QVERIFY(log.contains(QStringLiteral("Datei 'a.tx_' ist auf Server aktuell. Kein Upload")));
  QVERIFY(fx.prompts.CountOf(Prompt::Kind::Error) == 0);
}

void TestRelease::uploadPageCancelPublishesNoControlFile() {
  ReleaseFixture fx;
  fx.AddFile(QStringLiteral("a.txt"), "alpha");
  const QString target = fx.home.File(QStringLiteral("share"));
  // A local folder as the update address makes this a folder upload, with no server needed.
  fx.program->SetUpdateUrl(S(target));
  fx.prompts.Answer(QMessageBox::No);
  fx.CreatePage()->BtnCreateCancel()->click();
  QVERIFY(fx.WaitForEnd());
  QVERIFY(fx.page->LastResult());

  // The save question comes while the command runs: the cancel click
  // arrives before anything is transferred.
  auto page = UploadPage(fx, true);
  // This hook replaces the fixture's script but still records into asked. When the save question
  // comes, it clicks the button again, which cancels the run before any transfer.
  Prompt::SetHook([&](const Prompt::Request& r) {
    fx.prompts.asked.push_back(r);
    Prompt::Reply reply;
    reply.button = QMessageBox::Ok;
    if (r.text.startsWith(QStringLiteral("Projekt muss vor dem Upload zuerst gespeichert werden."))) {
      page->BtnUpload()->click();
    }
    return reply;
  });
  page->BtnUpload()->click();
  QVERIFY(QTest::qWaitFor([&] { return !page->RunInProgress(); }, kLongWait));
  // The hook is removed before the checks, so a failing check cannot leave it in place for later
  // tests.
  Prompt::SetHook(nullptr);
  QVERIFY(!page->LastResult());
  QVERIFY2(fx.prompts.Texts().contains(QStringLiteral("Benutzerabbruch")), qPrintable(fx.prompts.Texts().join('|')));
  // A cancelled upload must not publish the control file. The button returns to its upload caption
  // and cleanup is available again.
  QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Demo/Demo.nvs")));
  QCOMPARE(page->BtnUpload()->text(), QStringLiteral("Hochladen"));
  QVERIFY(page->BtnCleanup()->isEnabled());
}

void TestRelease::testPageFindsTheClientOnEveryVisit() {
  TempHome home;
  const QString folder = RegisterClientFolder(home);
  std::unique_ptr<TFrameTestRelease> page(TFrameBase::Create<TFrameTestRelease>(nullptr));
  // AssignData with no vendor or program counts as a visit; each visit looks up the client again
  // through the registry.
  auto visit = [&] { page->AssignData(nullptr, nullptr); };
  // Registered, but the program is not there.
  visit();
  QVERIFY(!page->BtnTest()->isEnabled());
  QCOMPARE(page->LabelApp()->text(), QStringLiteral("<Nicht verfügbar>"));
  // Installed meanwhile: the next visit finds it.
  home.Write(QStringLiteral("client/NorvexUpdate.exe"), "MZ");
  visit();
  QVERIFY(page->BtnTest()->isEnabled());
  QCOMPARE(page->LabelApp()->text(), folder);
  QCOMPARE(page->ClientPath(), folder + QStringLiteral("/NorvexUpdate.exe"));
  // No App Paths entry at all.
  qputenv("NORVEX_REGISTRY", "HKLM=" + home.File(QStringLiteral("missing.reg")).toUtf8());
  visit();
  QVERIFY(!page->BtnTest()->isEnabled());
  QCOMPARE(page->ClientPath(), QStringLiteral("\\NorvexUpdate.exe"));
  qunsetenv("NORVEX_REGISTRY");
}

namespace {

// Alternating megabytes of noise and of text: slow enough to compress that
// a run can be looked at while it works on this file.
QByteArray MixedBytes(int megabytes) {
  // Even-numbered blocks are random data seeded with their index. Odd-numbered blocks are text:
  // the 51-byte line repeated 20000 times is 1,020,000 bytes, so left(1 << 20) returns all of it.
  // For 48, that gives 24 random blocks and 24 text blocks.
  QByteArray out;
  out.reserve(qsizetype(megabytes) << 20);
  const QByteArray text = QByteArrayLiteral("Zeile mit Text, die sich oft wiederholt 0123456789\n").repeated(20000);
  for (int i = 0; i < megabytes; ++i)
    out += i % 2 ? text.left(1 << 20) : RandomBytes(1 << 20, static_cast<unsigned>(i));
  return out;
}

}  // namespace

void TestRelease::mainWindowStatusBarKeepsTheCreateSummary() {
  TempHome home;
  const QString demo = home.File(QStringLiteral("demo"));
  // Works on a copy, so runs never change the example project.
  std::filesystem::copy(NORVEX_SOURCE_DIR "/examples/demo", S(demo), std::filesystem::copy_options::recursive);
  const QString out = home.File(QStringLiteral("out"));
  QDir().mkpath(out);
  QStringList errors;
  // The destructor removes both hooks at scope exit, also when a check returns early.
  struct Hooks {
    ~Hooks() {
      Prompt::SetHook(nullptr);
      Prompt::SetDialogHook(nullptr);
    }
  } hooks;
  // Errors are collected so the loop can fail with their texts. The first save of the XML example
  // gets the .nvs path, and any other question gets the first of No, Ignore or Ok that it offers.
  Prompt::SetHook([&](const Prompt::Request& r) {
    if (r.kind == Prompt::Kind::Error) errors << r.text;
    Prompt::Reply reply;
    // The example is an XML file: its first save asks for the project file.
    if (r.kind == Prompt::Kind::SaveFile) return Prompt::Reply{QMessageBox::Ok, demo + QStringLiteral("/Demo.nvs")};
    for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Ignore, QMessageBox::Ok})
      if (r.buttons & b) {
        reply.button = b;
        break;
      }
    return reply;
  });
  Prompt::SetDialogHook([](QDialog* dialog) { dialog->accept(); });
  TAdminConfiguration config;
  config.ProjectInfo()->SetCheckTrustState(false);
  config.ProjectInfo()->SetDestinationDirectory(S(out));
  // The window reads its settings from the default settings file, not from the object passed in,
  // so they are written there first.
  config.SaveToFile(DefaultSettingsFileName());
  TfrmMain window(config, CommandLineOf({demo + QStringLiteral("/Demo.xml")}));
  // Called directly, so the window finishes its start-up without waiting for the splash timer.
  window.SplashTimer();
  window.show();
  QVERIFY(window.CurrentVendor());
  // Counts the files of all programs of the current vendor; the first run must compress every one
  // of them.
  int files = 0;
  for (int i = 0; i < window.CurrentVendor()->Programs()->Count(); ++i)
    files += window.CurrentVendor()->Programs()->Items(i)->Files()->Count();
  QVERIFY(files > 1);
  auto* statusBar = window.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
  QVERIFY(statusBar);

  // The first run compresses every file, the second none; each leaves its
  // figures in the window's status bar, mirrored from the page.
  window.OpenPageOfType(ftCreateRelease);
  auto* create = qobject_cast<TFrameCreateRelease*>(window.ShownFrame());
  QVERIFY(create);
  // The second run finds everything current, so it compresses 0. With 5 files, for example, the
  // summaries would begin "5 Dateien geprüft, 5 komprimiert" and then "5 Dateien geprüft, 0
  // komprimiert".
  for (int compressed : {files, 0}) {
    create->BtnCreateCancel()->click();
    QVERIFY(QTest::qWaitFor([&] { return !create->RunInProgress(); }, kLongWait));
    QVERIFY2(create->LastResult() && errors.isEmpty(), qPrintable(errors.join('|')));
    const QString summary =
        QStringLiteral("%1 Dateien geprüft, %2 komprimiert, Skriptdatei kopiert nach ").arg(files).arg(compressed);
    // The status bar is updated after the run ends, so its text is waited for; it must equal the
    // page's own status label.
    QVERIFY(QTest::qWaitFor([&] { return statusBar->text().startsWith(summary); }, kLongWait));
    QVERIFY2(statusBar->text().contains(out), qPrintable(statusBar->text()));
    QCOMPARE(create->LabelStatus()->text(), statusBar->text());
  }
}

void TestRelease::mainWindowReleaseScreenshots() {
  const QString pictures = qEnvironmentVariable("NORVEX_SCREENSHOT_DIR");
  if (pictures.isEmpty()) QSKIP("NORVEX_SCREENSHOT_DIR not set");
  QDir().mkpath(pictures);
  // German again however the test ends: the next test reads German texts.
  struct German {
    // Loads German (1031) again at scope exit.
    ~German() { LanguageModules::Load(1031); }
  } german;
  // 1031 is German and 1033 is English; each language gets its own FTP server, home folder and
  // windows, and its pictures get the _de or _en suffix.
  for (int lang : {1031, 1033}) {
    const QString tag = lang == 1031 ? QStringLiteral("_de") : QStringLiteral("_en");
    FtpServer ftp;
    QVERIFY2(ftp.Port() != 0, "pyftpdlib did not start");
    TempHome home;
    QFile::link(QStringLiteral(NORVEX_SOURCE_DIR "/help"), home.File(QStringLiteral("Help")));
    QFile::copy(QStringLiteral(NORVEX_SOURCE_DIR "/examples/home/Vendor.xml"), home.File(QStringLiteral("Vendor.xml")));
    // The English module is copied next to the program under the program's base name, where the
    // language switch below looks for it.
    QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"), home.File(ProgramBaseName() + QStringLiteral(".ENU")));
    const QString demo = home.File(QStringLiteral("demo"));
    std::filesystem::copy(NORVEX_SOURCE_DIR "/examples/demo", S(demo), std::filesystem::copy_options::recursive);
    // The large file makes each run slow enough to be pictured while it is working on that file.
    WriteFile(demo + QStringLiteral("/payload/big.bin"), MixedBytes(48));
    QDir().mkpath(home.File(QStringLiteral("out")));
    LanguageModules::Load(lang);

    // Every question of the run answered as a careful user would: nothing
    // skipped that matters, no upload straight after creation.
    QStringList asked;
    QStringList errors;
    struct Hooks {
      ~Hooks() {
        Prompt::SetHook(nullptr);
        Prompt::SetDialogHook(nullptr);
      }
    } hooks;
    // Every question is recorded for the failure messages. Save questions get the .nvs path, and
    // the others get the first of No, Ignore, Ok or Yes that they offer, so the upload question
    // right after creation is answered No.
    Prompt::SetHook([&](const Prompt::Request& r) {
      asked << r.text;
      if (r.kind == Prompt::Kind::Error) errors << r.text;
      Prompt::Reply reply;
      if (r.kind == Prompt::Kind::SaveFile)
        reply = {QMessageBox::Ok, demo + QStringLiteral("/Demo.nvs")};
      else
        for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Ignore, QMessageBox::Ok, QMessageBox::Yes})
          if (r.buttons & b) {
            reply.button = b;
            break;
          }
      return reply;
    });
    Prompt::SetDialogHook([](QDialog* dialog) { dialog->accept(); });

    TAdminConfiguration config;
    config.SetSystemLangID(lang);
    config.ProjectInfo()->SetShowSubProjects(true);
    config.ProjectInfo()->SetCheckTrustState(false);
    config.ProjectInfo()->SetDestinationDirectory(S(home.File(QStringLiteral("out"))));
    TServerSettings* server = config.ServerSettings();
    server->SetFtpHostname("ftp://127.0.0.1");
    server->SetFtpPort(std::to_string(ftp.Port()));
    server->SetFtpUsername("vendor");
    server->SetFtpPassword("ftp-Secret");
    // The window reads its settings from the program folder.
    config.SaveToFile(DefaultSettingsFileName());
    TfrmMain window(config, CommandLineOf({demo + QStringLiteral("/Demo.xml")}));
    window.SplashTimer();
    window.show();
    TProgram* program = window.CurrentProgram();
    QVERIFY(program);
    // The large file is added to the program in the window, in hierarchy 1, and the document is
    // marked changed so the run saves it.
    TFile* big = program->Files()->Add();
    big->Location()->SetLocalSource("payload/big.bin");
    big->Location()->SetTarget("{app}\\big.bin");
    big->HierarchyNumber()->Add(1);
    window.Document().MarkModified();
    auto shot = [&](const QString& name) {
      QVERIFY(window.grab().save(pictures + QLatin1Char('/') + name + tag + QStringLiteral(".png")));
    };

    // Creation: once while the large file is compressed, once at the end.
    window.OpenPageOfType(ftCreateRelease);
    auto* create = qobject_cast<TFrameCreateRelease*>(window.ShownFrame());
    QVERIFY(create);
    create->BtnCreateCancel()->click();
    // Waits until the status names big.bin and the file progress is at least 20, or until the run
    // has ended. The running picture is taken only if the run is still going.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return !create->RunInProgress() || (create->LabelStatus()->text().contains(QStringLiteral("big.bin")) &&
                                              create->ProgressBarFile()->value() >= 20);
        },
        kLongWait));
    if (create->RunInProgress()) shot(QStringLiteral("main_create_running"));
    QVERIFY(QTest::qWaitFor([&] { return !create->RunInProgress(); }, kLongWait));
    QVERIFY2(create->LastResult() && errors.isEmpty(), qPrintable(asked.join('|')));
    // A short wait so pending repaints reach the window before the grab.
    QTest::qWait(50);
    shot(QStringLiteral("main_create_done"));

    // Upload into a folder, then to the FTP server; both programs share the address.
    // Mid-run: the newest log line names the large file and its transfer is under way.
    auto upload = [&](const std::string& address, const QString& name) {
      // Every program of the vendor gets the same address, and the document is marked changed so
      // the upload saves it first.
      for (int i = 0; i < window.CurrentVendor()->Programs()->Count(); ++i)
        window.CurrentVendor()->Programs()->Items(i)->SetUpdateUrl(address);
      window.Document().MarkModified();
      window.OpenPageOfType(ftTestRelease);
      window.OpenPageOfType(ftUploadRelease);
      auto* page = qobject_cast<TFrameUpload*>(window.ShownFrame());
      QVERIFY(page);
      // Clearing the list leaves only this upload's lines, so the wait below looks at its newest
      // line.
      page->ListViewStatus()->clear();  // only this upload's lines count
      page->BtnUpload()->click();
      QVERIFY(QTest::qWaitFor(
          [&] {
            const QStringList log = LogOf(*page);
            return !page->RunInProgress() || (!log.isEmpty() && log.last().contains(QStringLiteral("big.bi_")) &&
                                              page->ProgressBarUploadFile()->value() >= 20);
          },
          kLongWait));
      if (page->RunInProgress()) shot(name + QStringLiteral("_running"));
      QVERIFY(QTest::qWaitFor([&] { return !page->RunInProgress(); }, kLongWait));
      QVERIFY2(page->LastResult() && errors.isEmpty(), qPrintable(asked.join('|')));
      QTest::qWait(50);
      shot(name + QStringLiteral("_done"));
    };
    upload(S(home.File(QStringLiteral("share"))), QStringLiteral("main_upload_folder"));
    // A QVERIFY inside the lambda only leaves the lambda, so the test checks for a failure here
    // and stops.
    if (QTest::currentTestFailed()) return;
    // The example uploads under NorvexDemo, and the large file arrives under its compressed name.
    QVERIFY(QFileInfo(home.File(QStringLiteral("share/NorvexDemo/big.bi_"))).size() > 0);
    upload("ftp://127.0.0.1/updates", QStringLiteral("main_upload_ftp"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(QFileInfo::exists(ftp.Root() + QStringLiteral("/updates/NorvexDemo/big.bi_")));

    // The test page with an installed client.
    RegisterClientFolder(home);
    home.Write(QStringLiteral("client/NorvexUpdate.exe"), "MZ");
    window.OpenPageOfType(ftTestRelease);
    QTest::qWait(50);
    shot(QStringLiteral("main_test"));
    // Unset so the registry file of this home does not reach the next language or later tests.
    qunsetenv("NORVEX_REGISTRY");
  }
}

QTEST_MAIN(TestRelease)
#include "tst_release.moc"
