// The main window's project lifecycle and page management.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "GuiTestSupport.h"
#include "shell/Cp1252Guard.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "persistence/VendorFile.h"
#include "release/FrameCreateRelease.h"
#include "shell/ButtonEdit.h"
#include "settings/FrameIntroduction.h"
#include "shell/HelpWindow.h"
#include "dialogs/PreferencePages.h"
#include "dialogs/Preferences.h"
#include "shell/LanguageModules.h"
#include "settings/Languages.h"
#include "shell/MainWindow.h"
#include "editors/FrameDialogs.h"
#include "editors/FrameFiles.h"
#include "shell/Navigation.h"
#include "settings/PrjCommon.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

// A window after its deferred start, with a "Vendor.xml" in place so that
// the vendor dialog does not open on its own.
struct Shell {
  // `activated`: shown first, as a user's start goes, so that the first
  // activation's steps (the command-line release among them) run too.
  explicit Shell(const QStringList& args = {}, bool activated = false) : window(config, CommandLineOf(args)) {
    // A command line the window refuses leaves it terminating while still being constructed; the
    // activation and the splash step are then skipped, so a test can still read Terminating() and
    // the prompts.
    if (window.Terminating()) return;
    // Showing the window and draining the event queue runs the first-activation handling before
    // the splash step, in the same order as an interactive start.
    if (activated) {
      window.show();
      QCoreApplication::processEvents();
    }
    // Calling the splash handler directly runs the deferred start at once, so every test sees a
    // fully started window without waiting for a timer.
    window.SplashTimer();
  }
  // Members are constructed in declaration order, so `config` exists before `window` receives it
  // in the constructor's initializer list; swapping these two lines would hand the window an
  // unconstructed configuration.
  TAdminConfiguration config;
  TfrmMain window;

  // The button is looked up by object name. A null result is not checked here, so callers
  // dereference it directly.
  QToolButton* SaveButton() const { return window.findChild<QToolButton*>(QStringLiteral("btnSave")); }
  // Each comparison adds 0 or 1, so the result is the number of live frames of that type. Tests
  // use it to prove that a page is built once, or not at all.
  int FramesOfType(TFrameType type) const {
    int n = 0;
    for (TFrameBase* f : window.Frames()) n += f->FrameType() == type;
    return n;
  }
};

// Builds a script with one vendor and `programs` programs. The first program gets `name` as is and
// later ones get their index appended: for programs=2 and "Alpha" that is "Alpha" and "Alpha1".
// Each program gets a fresh unique id.
QString WriteProject(const QString& path, int programs = 1, const std::string& name = "Alpha") {
  TUpdateScript script;
  TVendor* vendor = script.Vendors()->Add();
  vendor->SetName("Vendor");
  for (int i = 0; i < programs; ++i) {
    TProgram* p = vendor->Programs()->Add();
    p->SetName(name + (i ? std::to_string(i) : std::string()));
    p->SetUniqueId(NewGuidString());
  }
  // Non-XML paths are written compressed, and XML paths as plain XML. A fixture that cannot be
  // written ends the whole test run, because every later check would rest on it.
  if (!script.SaveToFile(S(path), !IsXmlFile(path))) qFatal("cannot write fixture project");
  return path;
}

// Returns the first `n` bytes, to tell a compressed file from XML by its start. The open is not
// checked: a missing file yields an empty array, so the comparison that follows fails.
QByteArray Head(const QString& path, int n) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.read(n);
}

}  // namespace

// Each slot builds its own Shell inside a fresh temporary home, so settings, the vendor profile
// and projects written by one test are not seen by the next.
class TestShell : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test. It replaces the temporary home, writes a readable vendor profile and
  // loads the German texts that the expected strings below are written in.
  void init() {
    home_ = std::make_unique<TempHome>();
    // Write creates the profile through the test home first. The atomic write further down then
    // replaces its empty content with a real document.
    home_->Write(QStringLiteral("Vendor.xml"), QByteArray());
    // An empty profile is unreadable: write a real one.
    TVendor vendor;
    vendor.SetName("Profile Vendor");
    vendor.SetUniqueId("{11111111-2222-3333-4444-555555555555}");
    WriteFileAtomic(S(home_->File(QStringLiteral("Vendor.xml"))), SaveVendorProfileDocument(vendor));
    // The language is reset for every test, because the language tests switch the interface away
    // from it.
    LanguageModules::Load(kGermanLocale);
  }
  // Dropping the home after each test also drops any settings file written at exit, so those
  // settings cannot reach the next test.
  void cleanup() { home_.reset(); }

  void startsUntitledWithPreferenceDefaults();
  void introductionAndStatusForEachGroup();
  void framesAreCreatedOnceAndBindingNeverModifies();
  void pageStateFollowsTheDescription();
  void xmlOpenSavesCompressedAndXmlSaveAsIsAnExport();
  void invalidProjectLeavesTheProjectAlone();
  void passwordOfAnotherUserIsNamedAtOpening();
  void failedSaveNamesItsReason();
  void editorsRefuseCharactersTheFileCannotHold();
  void twoProgramsSurviveOpening();
  void recentListNumbersByPosition();
  void closeQueryAnswers_data();
  void closeQueryAnswers();
  void newOnModifiedUntitledProjectRunsSaveAs();
  void projectParameterAloneEndsTheProgram();
  void languageSwitchRecreatesFrames();
  void helpPagesFollowTheInterfaceLanguage();
  void exitRemembersProjectAndGroup();
  void newSubProjectAddsATab();
  void pageEditsTheProgramOfTheSelectedTab();
  void vendorDialogAppliesToTheProject();
  void vendorFileExportNamesTheFile();
  void pagesFitASmallWindow();
  void contentPagesFollowTheWindow();
  void unreadableStartFilesAreSetAside();
  void xmlProjectOnTheCommandLineOpensAsOpenDoes();
  void dialogEditsStayWithTheirProgram();
  void dialogTextsFollowTheProjectFolder();
  void f1ShowsTheHelpOfWhatIsInFront();

 private:
  static std::string SaveVendorProfileDocument(TVendor& vendor);
  std::unique_ptr<TempHome> home_;
};

#include "persistence/ProjectFile.h"
// Serializes the vendor under the profile's own root element; init writes the result as
// "Vendor.xml".
std::string TestShell::SaveVendorProfileDocument(TVendor& vendor) { return SaveVendorDocument(vendor, kVendorInfoRoot); }

void TestShell::startsUntitledWithPreferenceDefaults() {
  PromptScript prompts;
  Shell s;
  // With no project opened, the window uses the German placeholder name for the file and puts the
  // same name in its title.
  QCOMPARE(s.window.ProjectFileName(), QStringLiteral("Unbenannt"));
  QCOMPARE(s.window.windowTitle(), QStringLiteral("NorvexAdmin - \"Unbenannt\""));
  QVERIFY(!s.window.ProjectModified());
  QVERIFY(!s.SaveButton()->isEnabled());
  // The preference defaults replace the profile's name and home page.
  QCOMPARE(s.window.CurrentVendor()->Name(), s.config.ProjectInfo()->DefaultCompanyName());
  // The profile written in init names a different vendor. After the start, the preference defaults
  // are in the current vendor instead.
  QCOMPARE(s.window.CurrentVendor()->Homepage(), std::string("http://www."));
  QVERIFY(prompts.dialogs.isEmpty());

  // Without "Vendor.xml" the vendor dialog opens after the splash.
  QFile::remove(home_->File(QStringLiteral("Vendor.xml")));
  // A second window is started with the profile removed. The prompt recorder lists dialogs by
  // object name, and only the vendor dialog is expected.
  Shell bare;
  QCOMPARE(prompts.dialogs, QStringList{QStringLiteral("frmCompanySettings")});
}

void TestShell::introductionAndStatusForEachGroup() {
  PromptScript prompts;
  Shell s;
  // Choosing a group without an item shows that group's introduction page, and the status bar
  // carries its caption.
  s.window.Navigation()->SetGroupIndex(2);
  auto* intro = qobject_cast<TFrameIntroduction*>(s.window.ShownFrame());
  QVERIFY(intro);
  QCOMPARE(intro->IntroductionType(), itDialogs);
  QVERIFY(intro->Text().startsWith(QStringLiteral("Hier werden Meldungen und Lizenzvereinbarungen")));
  QCOMPARE(s.window.StatusText(), QStringLiteral("Einführung: Dialoge"));
  QCOMPARE(intro->Title(), QStringLiteral("Einführung: Dialoge"));

  // Items of the open group; an index outside them has no caption.
  QCOMPARE(s.window.Navigation()->SubGroupCaption(0), QStringLiteral("Dialoge"));
  // Group 2 has a single item, so both index 1 and a negative index give an empty string rather
  // than failing.
  QCOMPARE(s.window.Navigation()->SubGroupCaption(1), QString());
  QCOMPARE(s.window.Navigation()->SubGroupCaption(-1), QString());

  // OpenPage takes a group and an item index. Item 1 of group 3 is expected to be the upload page.
  s.window.OpenPage(3, 1);
  QCOMPARE(s.window.CurrentFrameType(), ftUploadRelease);
  QCOMPARE(s.window.StatusText(), QStringLiteral("Release - Serverdateien hochladen"));

  // Every group and item has its page (placeholders for later editors).
  for (int g = 0; g < s.window.Navigation()->GroupCount(); ++g)
    for (size_t i = 0; i < TFrameNavigation::ItemsOf(g).size(); ++i) {
      // Every pair is opened in turn. The shown frame's type must match the static navigation
      // table, so the table and the pages cannot drift apart.
      s.window.OpenPage(g, static_cast<int>(i));
      QCOMPARE(s.window.CurrentFrameType(), TFrameNavigation::FrameTypeOf(g, static_cast<int>(i)));
      QVERIFY(s.window.ShownFrame());
    }
  // Asking for the base type throws. The modules type still has no frame after every page was
  // opened, so GetFrame returns null for it.
  QVERIFY_THROWS_EXCEPTION(EShellError, s.window.GetFrame(ftBase));
  QCOMPARE(s.window.GetFrame(ftModules), nullptr);
}

void TestShell::framesAreCreatedOnceAndBindingNeverModifies() {
  PromptScript prompts;
  // A project that stores a language twice: the languages page tidies the
  // list while it is bound, which must not count as a change.
  TUpdateScript script;
  TProgram* stored = script.Vendors()->Add()->Programs()->Add();
  stored->SupportedLanguages()->Add(7);
  stored->SupportedLanguages()->Add(0x407);
  const QString file = home_->File(QStringLiteral("dup.nvs"));
  // `true` selects the compressed form, the same value WriteProject passes for non-XML paths.
  QVERIFY(script.SaveToFile(S(file), true));

  Shell s;
  // The file name is set up to hold a language twice, and binding the pages below must not mark
  // the project as changed.
  s.window.ApplyLoadedProject(file, false);
  s.window.OpenPage(0, 1);
  auto* first = qobject_cast<TFramePrjCommon*>(s.window.ShownFrame());
  QVERIFY(first);
  // Showing item 0 binds the page that reduces the stored list. The check right after expects a
  // single entry, 7, to remain.
  s.window.OpenPage(0, 0);
  QCOMPARE(s.window.CurrentProgram()->SupportedLanguages()->Values(), std::vector<int32_t>{7});
  s.window.OpenPage(0, 2);
  // Coming back to item 1 returns the very frame shown first: frames are cached per type, not
  // rebuilt on each visit.
  s.window.OpenPage(0, 1);
  QCOMPARE(s.window.ShownFrame(), first);
  QCOMPARE(s.FramesOfType(ftProjectSettings), 1);
  QCOMPARE(s.FramesOfType(ftLanguages), 1);
  QVERIFY(!s.window.ProjectModified());
  QVERIFY(!s.SaveButton()->isEnabled());
  // A real edit does count.
  first->CheckBoxShowVersion()->click();
  QVERIFY(s.window.ProjectModified());
  QVERIFY(s.SaveButton()->isEnabled());
}

void TestShell::pageStateFollowsTheDescription() {
  PromptScript prompts;
  Shell s;
  TProgram* program = s.window.CurrentProgram();
  // The description is set on the model before the page is opened, so the state shown in the
  // navigation is computed from the stored value.
  program->SetDefaultDescription("Beschreibung");
  s.window.OpenPage(0, 1);
  // With a description the item's state index is 3. Clearing the edit writes through to the
  // program and moves the index to 1.
  QCOMPARE(s.window.Navigation()->SubGroupStateIndex(), 3);
  auto* page = qobject_cast<TFramePrjCommon*>(s.window.ShownFrame());
  page->EditDefaultDescription()->setText(QString());
  QCOMPARE(program->DefaultDescription(), std::string());
  QCOMPARE(s.window.Navigation()->SubGroupStateIndex(), 1);
  QVERIFY(s.window.ProjectModified());
  QVERIFY(s.SaveButton()->isEnabled());
}

void TestShell::xmlOpenSavesCompressedAndXmlSaveAsIsAnExport() {
  PromptScript prompts;
  Shell s;
  const QString xml = WriteProject(home_->File(QStringLiteral("x.xml")));
  // The page is opened before the load, so the test shows that a page already on screen is bound
  // again to the new program.
  s.window.OpenPage(0, 1);
  // Loading "x.xml" makes the window's file name "x.nvs" in the same folder, and the title follows
  // it.
  s.window.ApplyLoadedProject(xml, false);
  const QString nvs = home_->File(QStringLiteral("x.nvs"));
  QCOMPARE(s.window.ProjectFileName(), nvs);
  QCOMPARE(s.window.windowTitle(), QStringLiteral("NorvexAdmin - \"%1\"").arg(nvs));
  // The shown page is bound to the loaded program at once.
  auto* page = qobject_cast<TFramePrjCommon*>(s.window.ShownFrame());
  QCOMPARE(page->EditProjectName()->text(), QStringLiteral("Alpha"));
  QVERIFY(!s.window.ProjectModified());

  // Save goes to x.nvs through Save as (it does not exist yet) ...
  page->EditProjectName()->setText(QStringLiteral("Beta"));
  QVERIFY(s.window.ProjectModified());
  // Answers are consumed in order by the next prompts: here the save-file dialog receives `nvs`.
  prompts.Answer(QMessageBox::Ok, nvs);
  s.window.Save();
  // That file does not exist yet, so Save fell through to the save-file dialog.
  QCOMPARE(prompts.asked.back().kind, Prompt::Kind::SaveFile);
  QCOMPARE(Head(nvs, 1), QByteArray("\x78"));  // one zlib stream
  // The first real save puts the file on the recent list.
  QCOMPARE(s.config.MRUList()->Count(), 1);
  // ... and then directly, without a dialog.
  page->EditProjectName()->setText(QStringLiteral("Gamma"));
  // The prompt count is recorded so that the second Save can be shown to ask nothing.
  const size_t asked = prompts.asked.size();
  s.window.Save();
  QCOMPARE(prompts.asked.size(), asked);
  TUpdateScript reread;
  // The file is reread in compressed form to prove that the direct save wrote the last edit.
  QVERIFY(reread.LoadFromFile(S(nvs), true));
  QCOMPARE(reread.Vendors()->Items(0)->Programs()->Items(0)->Name(), std::string("Gamma"));

  // Save as y.xml is an export: name, caption and recent list stay.
  page->EditProjectName()->setText(QStringLiteral("Delta"));
  const QString y = home_->File(QStringLiteral("y.xml"));
  prompts.Answer(QMessageBox::Ok, y);
  // Saving as XML writes "y.xml" but keeps the window on "x.nvs", and it still clears the modified
  // flag.
  s.window.SaveAs();
  QCOMPARE(s.window.ProjectFileName(), nvs);
  QCOMPARE(s.config.MRUList()->Count(), 1);
  QVERIFY(!s.window.ProjectModified());
  QVERIFY(Head(y, 5).startsWith("<"));
}

void TestShell::invalidProjectLeavesTheProjectAlone() {
  PromptScript prompts;
  Shell s;
  s.window.CurrentProgram()->SetName("Kept");
  // Plain text that is no project at all is written under a project extension.
  home_->Write(QStringLiteral("broken.nvs"), QByteArray("not a project"));
  s.window.ApplyLoadedProject(home_->File(QStringLiteral("broken.nvs")), false);
  // The loader's reason follows on a line of its own.
  QVERIFY(prompts.Texts().last().startsWith(QStringLiteral("Ungültige Projektdatei\r\n")));
  // After the error the earlier program and the untitled name are both unchanged, so a failed load
  // never replaces the open project.
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Kept"));
  QCOMPARE(s.window.ProjectFileName(), QStringLiteral("Unbenannt"));
}

// A project whose FTP password another user's key protects opens all the
// same; the user hears which password cannot be used, never its text.
void TestShell::passwordOfAnotherUserIsNamedAtOpening() {
  // Restores the key store location when the test leaves, including on an early return from a
  // failed check. isNull tells an unset variable apart from an empty one, so an unset variable is
  // unset again rather than set to empty.
  struct KeyStoreBack {
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    ~KeyStoreBack() {
      if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
      else
        qputenv("XDG_CONFIG_HOME", old);
    }
  } keyStoreBack;
  const QString file = home_->File(QStringLiteral("shared.nvs"));
  // The project is saved while the key store lives under "key-a", so its password is protected
  // with that store's key.
  qputenv("XDG_CONFIG_HOME", home_->File(QStringLiteral("key-a")).toUtf8());
  {
    TUpdateScript script;
    TProgram* p = script.Vendors()->Add()->Programs()->Add();
    p->SetName("Geteilt");
    p->FtpSettings()->SetPassword("Kollegen-Geheimnis");
    QVERIFY(script.SaveToFile(S(file), true));
  }
  // Switching to "key-b" before opening is what makes the key another user's.
  qputenv("XDG_CONFIG_HOME", home_->File(QStringLiteral("key-b")).toUtf8());
  {
    PromptScript prompts;
    Shell s;
    s.window.ApplyLoadedProject(file, false);
    QCOMPARE(s.window.ProjectFileName(), file);
    QCOMPARE(s.window.Project()->Vendors()->Items(0)->Programs()->Items(0)->Name(), std::string("Geteilt"));
    // The project still opens, with its data, and exactly one warning that names the program by
    // its quoted name.
    QCOMPARE(prompts.CountOf(Prompt::Kind::Warning), 1);
    const QString warning = prompts.Texts().last();
    QVERIFY2(warning.contains(QStringLiteral("\"Geteilt\"")), qPrintable(warning));
    QVERIFY(!warning.contains(QStringLiteral("Geheimnis")));
  }
}

void TestShell::failedSaveNamesItsReason() {
  PromptScript prompts;
  Shell s;
  // The folder "missing" is never created, so the write has to fail.
  const QString target = home_->File(QStringLiteral("missing/x.nvs"));
  prompts.Answer(QMessageBox::Ok, target);
  QString message;
  // Save reports the failure by throwing. The message is taken from the exception; if Save does
  // not throw, `message` stays empty and the checks below fail.
  try {
    s.window.Save();
  } catch (const std::exception& e) {
    message = Prompt::MessageOf(e);
  }
  // The headline, then why: here the folder that does not exist.
  QVERIFY2(message.startsWith(QStringLiteral("Fehler beim Speichern des Projekts.\r\n")), qPrintable(message));
  QVERIFY2(message.contains(target), qPrintable(message));
  // A failed save leaves no partial file at the target.
  QVERIFY(!QFileInfo::exists(target));
}

void TestShell::editorsRefuseCharactersTheFileCannotHold() {
  PromptScript prompts;
  // The guard is installed before the window, so that every editor it creates is covered.
  TCp1252Guard::Install();
  Shell s;
  s.window.OpenPage(0, 1);
  auto* page = qobject_cast<TFramePrjCommon*>(s.window.ShownFrame());
  QLineEdit* name = page->EditProjectName();
  name->ensurePolished();
  name->clear();
  // Omega typed between A and B (keyClicks takes Latin-1 only).
  QTest::keyClicks(name, QStringLiteral("A"));
  // A key event that carries the text directly delivers a character outside Latin-1, which
  // keyClicks cannot type.
  QKeyEvent omega(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u03A9"));
  QApplication::sendEvent(name, &omega);
  QTest::keyClicks(name, QStringLiteral("B"));
  // insert() acts like a paste. The check mark is refused, while the two characters the file can
  // hold are kept.
  name->insert(QStringLiteral("\u2713\u00E4\u20AC"));   // check mark: pasted; a-umlaut and Euro stay
  QCoreApplication::processEvents();
  QCOMPARE(name->text(), QStringLiteral("AB\u00E4\u20AC"));
  // The model stores the name as UTF-8, the same four characters that the line edit shows.
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("AB\xC3\xA4\xE2\x82\xAC"));
  // One warning for each refused character, in input order: first the typed one, then the pasted
  // one.
  QCOMPARE(prompts.CountOf(Prompt::Kind::Warning), 2);
  QVERIFY(prompts.Texts().at(prompts.Texts().size() - 2).contains(QStringLiteral("\u03A9")));
  QVERIFY(prompts.Texts().last().contains(QStringLiteral("\u2713")));
  // Saving it works: nothing left that the file cannot hold.
  const QString target = home_->File(QStringLiteral("ok.nvs"));
  prompts.Answer(QMessageBox::Ok, target);
  s.window.Save();
  QVERIFY(QFileInfo::exists(target));
}

void TestShell::twoProgramsSurviveOpening() {
  PromptScript prompts;
  const QString two = WriteProject(home_->File(QStringLiteral("two.nvs")), 2);
  {
    Shell s;
    s.window.ApplyLoadedProject(two, false);
    QCOMPARE(s.window.Project()->Vendors()->Items(0)->Programs()->Count(), 2);
    // Two programs with tabs hidden leave no current program at all.
    QCOMPARE(s.window.CurrentProgram(), nullptr);  // no tab selected
  }
  // At start as the last project, and with program tabs shown.
  TAdminConfiguration stored;
  stored.ProjectInfo()->SetLastProject(S(two));
  stored.ProjectInfo()->SetShowSubProjects(true);
  // The settings are written before the window starts, because the start reads the last project
  // and the tab setting from them.
  stored.SaveToFile(DefaultSettingsFileName());
  Shell s;
  QCOMPARE(s.window.ProjectFileName(), two);
  QCOMPARE(s.window.Project()->Vendors()->Items(0)->Programs()->Count(), 2);
  auto* tabs = s.window.findChild<QTabBar*>();
  QCOMPARE(tabs->count(), 2);
  // The second tab carries the name WriteProject gave the second program.
  QCOMPARE(tabs->tabText(1), QStringLiteral("Alpha1"));
  tabs->setCurrentIndex(1);
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Alpha1"));
  // Renaming the program on its page renames its tab at once.
  s.window.OpenPage(0, 1);
  qobject_cast<TFramePrjCommon*>(s.window.ShownFrame())->EditProjectName()->setText(QStringLiteral("Renamed"));
  // The tab is renamed as soon as the edit changes, before anything is saved.
  QCOMPARE(tabs->tabText(1), QStringLiteral("Renamed"));
}

void TestShell::recentListNumbersByPosition() {
  PromptScript prompts;
  Shell s;
  const QString a = WriteProject(home_->File(QStringLiteral("a.nvs")));
  const QString b = WriteProject(home_->File(QStringLiteral("b.nvs")), 1, "Bravo");
  const QString gone = home_->File(QStringLiteral("gone.nvs"));
  // The list holds three entries, the last of which does not exist.
  s.config.MRUList()->SetLines({S(a), S(b), S(gone)});
  s.window.ApplyLoadedProject(a, true);
  s.window.RebuildFileMenu();
  QStringList captions;
  for (QAction* item : s.window.ReopenMenu()->actions()) captions << item->text();
  // The open project ("a", at position 1) is left out of the menu, but the others keep their
  // numbers by position: "2:" and "3:".
  QCOMPARE(captions, (QStringList{QStringLiteral("2: %1").arg(b), QStringLiteral("3: %1").arg(gone)}));

  // The first action in the menu is "b", which then becomes the open project.
  s.window.ReopenMenu()->actions().first()->trigger();
  QCOMPARE(s.window.ProjectFileName(), b);
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Bravo"));

  // A missing file: the question, "No" changes nothing.
  prompts.Answer(QMessageBox::No);
  // Index 2 is the missing file whichever way the first two entries are ordered after "b" was
  // opened.
  s.window.Reopen(2);
  QVERIFY(prompts.Texts().last().startsWith(QStringLiteral("Projekt %1 konnte nicht gefunden werden.").arg(gone)));
  QCOMPARE(s.window.ProjectFileName(), b);
}

void TestShell::closeQueryAnswers_data() {
  // `titled`: a saved project is open; `answer`: the reply to the save question; `saveAsChosen`: a
  // path is queued for the save-file dialog; `closes` and `saved`: the expected results.
  QTest::addColumn<bool>("titled");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("saveAsChosen");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<bool>("saved");
  QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << false << false << false;
  QTest::newRow("no") << true << int(QMessageBox::No) << false << true << false;
  QTest::newRow("yes titled") << true << int(QMessageBox::Yes) << false << true << true;
  QTest::newRow("yes untitled, saved as") << false << int(QMessageBox::Yes) << true << true << true;
  // This row queues nothing for the file dialog and expects the window to stay open with nothing
  // written, as for a cancelled Save as.
  QTest::newRow("yes untitled, save as cancelled") << false << int(QMessageBox::Yes) << false << false << false;
}

void TestShell::closeQueryAnswers() {
  QFETCH(bool, titled);
  QFETCH(int, answer);
  QFETCH(bool, saveAsChosen);
  QFETCH(bool, closes);
  QFETCH(bool, saved);
  PromptScript prompts;
  Shell s;
  const QString file = home_->File(QStringLiteral("p.nvs"));
  // Untitled rows keep the placeholder name. For them `file` exists only if Save as writes it.
  if (titled) s.window.ApplyLoadedProject(WriteProject(file), false);
  // An untouched project closes without any question.
  QVERIFY(s.window.CloseQuery());  // nothing changed: no question
  QVERIFY(prompts.asked.empty());

  // A change made directly on the model still counts as a change that is asked about.
  s.window.CurrentProgram()->SetName("Changed");
  prompts.Answer(static_cast<QMessageBox::StandardButton>(answer));
  if (saveAsChosen) prompts.Answer(QMessageBox::Ok, file);
  QCOMPARE(s.window.CloseQuery(), closes);
  // The first prompt names the file, or the placeholder name when the project is untitled.
  QCOMPARE(prompts.asked.front().text,
           QStringLiteral("Änderungen an Projekt \"%1\" speichern?").arg(titled ? file : QStringLiteral("Unbenannt")));
  TUpdateScript reread;
  // A titled project that was not saved still has "Alpha" on disk, so `onDisk` is true only when
  // the change itself was written.
  const bool onDisk = QFileInfo::exists(file) && reread.LoadFromFile(S(file), true) &&
                      reread.Vendors()->Items(0)->Programs()->Items(0)->Name() == "Changed";
  QCOMPARE(onDisk, saved);
  // The modified flag is cleared only when the change was actually saved.
  QCOMPARE(s.window.ProjectModified(), !saved);
}

void TestShell::newOnModifiedUntitledProjectRunsSaveAs() {
  PromptScript prompts;
  Shell s;
  s.window.CurrentProgram()->SetName("Work");
  const QString file = home_->File(QStringLiteral("work.nvs"));
  // Yes to the save question, then a path for the Save as that an untitled project needs.
  prompts.Answer(QMessageBox::Yes);
  prompts.Answer(QMessageBox::Ok, file);
  s.window.NewProject();
  QCOMPARE(prompts.asked[1].kind, Prompt::Kind::SaveFile);
  QVERIFY(QFileInfo::exists(file));
  QCOMPARE(s.window.ProjectFileName(), QStringLiteral("Unbenannt"));
  // The new project has the default German program name, an unmodified state and the first group.
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Programm #1"));
  QVERIFY(!s.window.ProjectModified());
  QVERIFY(!s.SaveButton()->isEnabled());
  QCOMPARE(s.window.Navigation()->GroupIndex(), 0);
}

void TestShell::projectParameterAloneEndsTheProgram() {
  PromptScript prompts;
  // This command line ends the window during its start, with an error about the parameters.
  Shell alone({QStringLiteral("-p"), home_->File(QStringLiteral("x.nvs"))});
  QVERIFY(alone.window.Terminating());
  QVERIFY(prompts.Texts().last().startsWith(QStringLiteral("Ungültige Kommandozeilenparameter.")));

  // "-s" or "-u" without "-p" are ignored; a project path alone opens it
  // and nothing is released.
  const QString file = WriteProject(home_->File(QStringLiteral("start.nvs")));
  {
    // `activated` lets the first-activation steps run, where a release would start, and none is
    // expected.
    Shell started({file, QStringLiteral("-u")}, true);
    QVERIFY(!started.window.Terminating());
    QCOMPARE(started.window.ProjectFileName(), file);
    // Opening from the command line also records the project as the last one in the settings.
    QCOMPARE(started.config.ProjectInfo()->LastProject(), S(file));
    QCOMPARE(started.FramesOfType(ftCreateRelease), 0);
  }
  // With "-p" the same start runs the release of the project.
  Shell release({QStringLiteral("-p"), file, QStringLiteral("-u")}, true);
  QCOMPARE(release.FramesOfType(ftCreateRelease), 1);
  TFrameBase* page = nullptr;
  for (TFrameBase* f : release.window.Frames())
    if (f->FrameType() == ftCreateRelease) page = f;
  auto* create = qobject_cast<TFrameCreateRelease*>(page);
  QVERIFY(create);
  // The test waits up to a minute for the release run to finish, so the window is not destroyed in
  // the middle of it.
  QVERIFY(QTest::qWaitFor([&] { return !create->RunInProgress(); }, 60000));
}

void TestShell::languageSwitchRecreatesFrames() {
  PromptScript prompts;
  const QString module = QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU");
  QVERIFY2(QFileInfo::exists(module), "the English module is built with the GUI");
  // The module is copied into the test home under the program's base name, after which the list of
  // available modules has to include its locale.
  QFile::copy(module, home_->File(ProgramBaseName() + QStringLiteral(".ENU")));
  Shell s;
  const auto modules = LanguageModules::Available();
  QVERIFY(std::any_of(modules.begin(), modules.end(), [](const auto& m) { return m.localeId == 1033; }));
  s.window.OpenPage(0, 1);
  TFrameBase* german = s.window.ShownFrame();
  const QString germanName = german->findChild<QCheckBox*>(QStringLiteral("CheckBoxShowVersion"))->text();
  QCOMPARE(germanName, QStringLiteral("Versionsinfo bei Update anzeigen"));

  QCOMPARE(s.window.ShownFrame()->Title(), QStringLiteral("Allgemeine Einstellungen - Projektdaten"));

  // The switch records the locale in the settings, goes back to group 0 and drops every page
  // except a new introduction.
  s.window.SwitchLanguage(1033);
  QCOMPARE(s.config.SystemLangID(), 1033);
  QCOMPARE(s.window.Navigation()->GroupIndex(), 0);
  // Every navigation caption follows: group headers, items, View menu.
  QCOMPARE(s.window.findChild<QToolButton*>(QStringLiteral("GroupHeader1"))->text(),
           QStringLiteral("Files && components"));
  QCOMPARE(s.window.Navigation()->SubGroups()->item(1)->text(), QStringLiteral("Project data"));
  QCOMPARE(s.window.findChild<QMenu*>(QStringLiteral("menView"))->actions().value(0)->text(),
           QStringLiteral("General settings"));
  QCOMPARE(s.window.Frames().size(), size_t(1));  // only the new introduction page
  auto* intro = qobject_cast<TFrameIntroduction*>(s.window.ShownFrame());
  QVERIFY(intro->Text().startsWith(QStringLiteral("Here you")));
  s.window.OpenPage(0, 1);
  QCOMPARE(s.window.ShownFrame()->findChild<QCheckBox*>(QStringLiteral("CheckBoxShowVersion"))->text(),
           QStringLiteral("Show version information during the update"));
  QCOMPARE(s.window.ShownFrame()->Title(), QStringLiteral("General settings - Project data"));
  QCOMPARE(s.window.findChild<QMenu*>(QStringLiteral("menFile"))->title(), QStringLiteral("&File"));
  // A new project takes its default texts in the interface language.
  s.window.NewProject();
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Program #1"));
  QCOMPARE(s.window.CurrentProgram()->Hierarchies()->Items(0)->Name(), std::string("Program"));
  // Language names too, on the languages page and in the dialogs tables.
  auto names = [&s] {
    s.window.OpenPageOfType(ftLanguages);
    QStringList out;
    QTreeWidget* list = qobject_cast<TFrameLanguages*>(s.window.ShownFrame())->ListViewLangs();
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    s.window.CurrentProgram()->SupportedLanguages()->Clear();
    s.window.CurrentProgram()->SupportedLanguages()->Add(7);
    s.window.OpenPageOfType(ftDialogs);
    out << qobject_cast<TFrameDialogs2*>(s.window.ShownFrame())->FrameEula()->Tree()->Model()->item(1, 0)->text();
    return out;
  };
  const QStringList english = names();
  QVERIFY(english.contains(QStringLiteral("German")) && english.contains(QStringLiteral("Arabic")));
  QVERIFY(!english.contains(QStringLiteral("Deutsch")));
  QCOMPARE(english.last(), QStringLiteral("German"));

  // "Deutsch" brings the built-in texts back.
  s.window.SwitchLanguage(kGermanLocale);
  s.window.OpenPage(0, 1);
  QCOMPARE(s.window.ShownFrame()->findChild<QCheckBox*>(QStringLiteral("CheckBoxShowVersion"))->text(), germanName);
  QCOMPARE(s.window.findChild<QMenu*>(QStringLiteral("menFile"))->title(), QStringLiteral("&Datei"));
  QCOMPARE(s.window.ShownFrame()->Title(), QStringLiteral("Allgemeine Einstellungen - Projektdaten"));
  QCOMPARE(s.window.findChild<QToolButton*>(QStringLiteral("GroupHeader1"))->text(),
           QStringLiteral("Dateien && Komponenten"));
  const QStringList inGerman = names();
  QVERIFY(inGerman.contains(QStringLiteral("Deutsch")) && inGerman.contains(QStringLiteral("Arabisch")));
  QCOMPARE(inGerman.last(), QStringLiteral("Deutsch"));
}

void TestShell::helpPagesFollowTheInterfaceLanguage() {
  PromptScript prompts;
  QFile::copy(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU"), home_->File(ProgramBaseName() + QStringLiteral(".ENU")));
  QDir(home_->Path()).mkpath(QStringLiteral("Help/en/html"));
  QDir(home_->Path()).mkpath(QStringLiteral("Help/html"));
  // German pages sit directly under "Help"; the English ones under "Help/en".
  for (const char* page : {"Help/General_Options-Project_data.html", "Help/en/General_Options-Project_data.html",
                           "Help/default.htm", "Help/html/index.htm", "Help/en/html/index.htm"})
    home_->Write(QString::fromLatin1(page), "<p>page</p>");  // no English default.htm: the German one stands in
  // Both sides are cleaned, so separators and relative parts do not decide the comparison.
  const auto help = [this](const char* relative) { return QDir::cleanPath(home_->File(QString::fromLatin1(relative))); };
  Shell s;
  const auto shownHelp = [&s] {
    return QDir::cleanPath(s.window.ShownFrame()->HelpPanel()->Viewer()->source().toLocalFile());
  };
  struct Case {
    int localeId;
    const char* project;
    const char* introduction;
    const char* index;
  };
  // The built-in locale is checked again after English, to prove that switching back brings back
  // the German help paths.
  const Case cases[] = {
      {kGermanLocale, "Help/General_Options-Project_data.html", "Help/default.htm", "Help/html/index.htm"},
      {1033, "Help/en/General_Options-Project_data.html", "Help/default.htm", "Help/en/html/index.htm"},
      {kGermanLocale, "Help/General_Options-Project_data.html", "Help/default.htm", "Help/html/index.htm"},
  };
  for (const Case& c : cases) {
    s.window.SwitchLanguage(c.localeId);
    s.window.OpenPageOfType(ftIntroduction);
    QCOMPARE(shownHelp(), help(c.introduction));
    s.window.OpenPageOfType(ftProjectSettings);
    QCOMPARE(shownHelp(), help(c.project));
    // The index is resolved against the help folder of the active language.
    QCOMPARE(FindHelpFile(QStringLiteral("/html/index.htm")), help(c.index));
  }
}

void TestShell::exitRemembersProjectAndGroup() {
  PromptScript prompts;
  const QString file = WriteProject(home_->File(QStringLiteral("last.nvs")));
  {
    Shell s;
    s.window.ApplyLoadedProject(file, false);
    // Group 1, item 2, so the group is remembered while a page inside it is shown.
    s.window.OpenPage(1, 2);
    s.window.CurrentProgram()->SetName("Unsaved");
    // No at the save question: the renamed program is thrown away, and the close goes on.
    prompts.Answer(QMessageBox::No);
    QVERIFY(s.window.close());
  }
  TAdminConfiguration stored;
  // The settings written at exit are read back from the default file.
  stored.LoadFromFile(DefaultSettingsFileName());
  QCOMPARE(stored.ProjectInfo()->LastProject(), S(file));
  QCOMPARE(stored.ProjectInfo()->LastGroupIndex(), 1);
  // The next start opens it again, in that group.
  Shell again;
  QCOMPARE(again.window.ProjectFileName(), file);
  QCOMPARE(again.window.Navigation()->GroupIndex(), 1);
  // The next start shows the name from disk, because the change was not saved.
  QCOMPARE(again.window.CurrentProgram()->Name(), std::string("Alpha"));
}

void TestShell::newSubProjectAddsATab() {
  PromptScript prompts;
  Shell s;
  // Sub-project tabs are switched on first; the dialog answer below supplies the new name.
  s.config.ProjectInfo()->SetShowSubProjects(true);
  prompts.Answer(QMessageBox::Ok, QStringLiteral("Zweites"));
  s.window.NewSubProject();
  QCOMPARE(prompts.asked.back().title, QStringLiteral("Neues Unterprojekt"));
  QCOMPARE(prompts.asked.back().text, QStringLiteral("Geben Sie einen Name an:"));
  auto* tabs = s.window.findChild<QTabBar*>();
  QCOMPARE(tabs->count(), 2);
  QCOMPARE(tabs->tabText(1), QStringLiteral("Zweites"));
  QVERIFY(s.window.ProjectModified());
  // In this mode the new-project button carries a menu.
  QVERIFY(s.window.findChild<QToolButton*>(QStringLiteral("btnNewProject"))->menu());
}

void TestShell::pageEditsTheProgramOfTheSelectedTab() {
  PromptScript prompts;
  const QString file = WriteProject(home_->File(QStringLiteral("two.nvs")), 2);
  Shell s;
  s.config.ProjectInfo()->SetShowSubProjects(true);
  s.window.ApplyLoadedProject(file, false);
  TPrograms* programs = s.window.CurrentVendor()->Programs();
  auto* tabs = s.window.findChild<QTabBar*>();
  QCOMPARE(tabs->count(), 2);
  s.window.OpenPage(0, 1);
  auto* page = qobject_cast<TFramePrjCommon*>(s.window.ShownFrame());
  QVERIFY(page);
  // Proggi() is the program the page is bound to; at first that is the program of tab 0.
  QCOMPARE(page->Proggi(), programs->Items(0));
  QVERIFY(!s.window.ProjectModified());

  // Another tab binds the shown page at once.
  tabs->setCurrentIndex(1);
  // Changing the tab rebinds the page without marking the project as changed.
  QCOMPARE(page->Proggi(), programs->Items(1));
  QCOMPARE(page->EditProjectName()->text(), QStringLiteral("Alpha1"));
  QVERIFY(!s.window.ProjectModified());
  page->EditProjectName()->setText(QStringLiteral("Beta"));
  QCOMPARE(programs->Items(1)->Name(), std::string("Beta"));
  QCOMPARE(programs->Items(0)->Name(), std::string("Alpha"));
  QCOMPARE(tabs->tabText(1), QStringLiteral("Beta"));
  QCOMPARE(tabs->tabText(0), QStringLiteral("Alpha"));

  // A new sub-project selects its own tab, and the page edits it.
  prompts.Answer(QMessageBox::Ok, QStringLiteral("Gamma"));
  s.window.NewSubProject();
  QCOMPARE(tabs->count(), 3);
  // The new sub-project becomes the current tab, the current program and the page's program
  // together.
  QCOMPARE(tabs->currentIndex(), 2);
  QCOMPARE(s.window.CurrentProgram(), programs->Items(2));
  QCOMPARE(page->Proggi(), programs->Items(2));
  QCOMPARE(page->EditProjectName()->text(), QStringLiteral("Gamma"));
  page->EditProjectName()->setText(QStringLiteral("Gamma 2"));
  QCOMPARE(tabs->tabText(2), QStringLiteral("Gamma 2"));
  QCOMPARE(tabs->tabText(1), QStringLiteral("Beta"));

  // Back to the first tab: the page shows the first program again.
  tabs->setCurrentIndex(0);
  QCOMPARE(page->EditProjectName()->text(), QStringLiteral("Alpha"));
}

void TestShell::vendorDialogAppliesToTheProject() {
  PromptScript prompts;
  Shell s;
  // The callback fills in the company name and closes the dialog as a user would, while
  // ShowVendorSettings is running.
  prompts.onDialog = [](QDialog* d) {
    d->findChild<QLineEdit*>(QStringLiteral("EditCompanyName"))->setText(QStringLiteral("Neue Firma"));
    d->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
  };
  s.window.ShowVendorSettings();
  QCOMPARE(s.window.CurrentVendor()->Name(), std::string("Neue Firma"));
  // Only the vendor's own data is taken from the dialog; the project's program list is kept.
  QCOMPARE(s.window.CurrentVendor()->Programs()->Count(), 1);  // programs stay the project's
  QVERIFY(s.window.ProjectModified());
  TVendor profile;
  // The change is also written to the profile file in the test home.
  QVERIFY(LoadVendorInfo(profile, S(home_->File(QStringLiteral("Vendor.xml")))));
  QCOMPARE(profile.Name(), std::string("Neue Firma"));
}

void TestShell::vendorFileExportNamesTheFile() {
  PromptScript prompts;
  Shell s;
  const QString target = home_->File(QStringLiteral("export.vnd"));
  prompts.Answer(QMessageBox::Ok, target);
  s.window.ExportVendorFile();
  QVERIFY(QFileInfo(target).isFile());
  // The status names the written file with native separators.
  QVERIFY2(s.window.StatusText().contains(QDir::toNativeSeparators(target)), qPrintable(s.window.StatusText()));
  // Cancelled: nothing written, nothing claimed.
  s.window.SetStatus(QString());
  s.window.ExportVendorFile();
  QVERIFY(s.window.StatusText().isEmpty());
}

void TestShell::pagesFitASmallWindow() {
  PromptScript prompts;
  Shell s;
  // The window is shown and its events are handled before it is resized, so the pages are laid out
  // in a visible window.
  s.window.show();
  QCoreApplication::processEvents();
  s.window.showNormal();
  s.window.resize(800, 600);
  // The settings pages scroll vertically at most: every field follows the
  // width and nothing is cut off at the right.
  for (int item = 0; item < 3; ++item) {
    // Items 0 to 2 of group 0 are the settings pages checked for horizontal scrolling.
    s.window.OpenPage(0, item);
    QCoreApplication::processEvents();
    for (QScrollArea* area : s.window.ShownFrame()->findChildren<QScrollArea*>())
      QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(s.window.ShownFrame()->Title()));
  }
}

void TestShell::contentPagesFollowTheWindow() {
  PromptScript prompts;
  const QString demo = home_->File(QStringLiteral("demo"));
  // The demo example is copied recursively, so the project can find the files it refers to.
  std::filesystem::copy(NORVEX_SOURCE_DIR "/examples/demo", S(demo), std::filesystem::copy_options::recursive);
  {
    // The example's two programs on tabs of their own.
    TAdminConfiguration settings;
    settings.ProjectInfo()->SetShowSubProjects(true);
    settings.SaveToFile(DefaultSettingsFileName());
  }
  // Started with the example's XML on the command line and activated, as a user's start would be.
  Shell s({demo + QStringLiteral("/Demo.xml")}, true);
  s.window.show();
  QCoreApplication::processEvents();
  s.window.showNormal();
  // The pages are first shown in the small window, then it grows.
  for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
    // A label such as "800x600" is added to each failure message, to show which size failed.
    const QByteArray where = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
    s.window.resize(size);
    // The files page: its trees keep at least a third of the width and show
    // the installation folder's caption whole.
    s.window.OpenPageOfType(ftFiles);
    auto* files = qobject_cast<TFrameFiles*>(s.window.ShownFrame());
    QVERIFY(files && files->Proggi());
    QCoreApplication::processEvents();  // the page spreads its trees once it has its size
    QTreeWidget* tree = files->TreeViewDest();
    QTreeWidgetItem* app = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !app; ++it)
      if ((*it)->text(0).startsWith(QStringLiteral("< Installationsverzeichnis"))) app = *it;
    QVERIFY(app);
    // The tree must keep a third of the parent's width, with 10 pixels of slack: for a parent 900
    // wide, 3 x 297 = 891 passes and 3 x 296 = 888 fails.
    QVERIFY2(tree->width() * 3 >= tree->parentWidget()->width() - 10, where);
    // The caption's right edge, item indent plus text width, must lie within the viewport, so the
    // caption is never cut off.
    QVERIFY2(tree->visualItemRect(app).left() + tree->fontMetrics().horizontalAdvance(app->text(0)) <=
                 tree->viewport()->width(),
             where);
    // The dialogs page: every table shows its header and all its rows,
    // and its columns fill its width.
    s.window.OpenPageOfType(ftDialogs);
    auto* dialogs = qobject_cast<TFrameDialogs2*>(s.window.ShownFrame());
    QVERIFY(dialogs);
    QCoreApplication::processEvents();
    for (TFrameDialogDetails* panel : {dialogs->FrameWhatsNew(), dialogs->FrameEula(), dialogs->FrameFinalNotes()}) {
      TDialogsTreeView* table = panel->Tree();
      QVERIFY2(table && table->Model()->rowCount() > 0, table ? "no rows" : "no table");
      // Only up to four rows have to be visible. A table with six rows needs room for four rows
      // and scrolls for the rest.
      const int rows = std::min(table->Model()->rowCount(), 4);  // more scroll
      QVERIFY2(table->viewport()->height() >= rows * table->sizeHintForRow(0),
               where + ": " + QByteArray::number(table->viewport()->height()) + " for " + QByteArray::number(rows));
      int columns = 0;
      for (int c = 0; c < table->header()->count(); ++c)
        if (!table->header()->isSectionHidden(c)) columns += table->header()->sectionSize(c);
      // Visible columns must fill between 90 and 100 percent of the viewport: a viewport 500 wide
      // allows 450 to 500.
      QVERIFY2(columns >= table->viewport()->width() * 9 / 10 && columns <= table->viewport()->width(),
               where + ": " + QByteArray::number(columns) + " of " + QByteArray::number(table->viewport()->width()));
    }
  }
}

void TestShell::unreadableStartFilesAreSetAside() {
  PromptScript prompts;
  const QString settingsFile = Q(DefaultSettingsFileName());
  const QString profile = home_->File(QStringLiteral("Vendor.xml"));
  // Both files start with a broken XML declaration, so neither can be read.
  const QByteArray brokenSettings("<?xml version=\"one\"?>\r\n<AdminConfiguration/>");
  const QByteArray brokenProfile("<?xml version=\"1;0\"?>\r\n<VendorInfo/>");
  home_->Write(QFileInfo(settingsFile).fileName(), brokenSettings);
  home_->Write(QStringLiteral("Vendor.xml"), brokenProfile);
  {
    Shell s;
    QVERIFY(!s.window.Terminating());
    // One error for each file, each naming the path it was moved to with ".unreadable" appended.
    QCOMPARE(prompts.CountOf(Prompt::Kind::Error), 2);
    QVERIFY(prompts.Texts().join('|').contains(QStringLiteral("Vendor.xml.unreadable")));
    QVERIFY(prompts.Texts().join('|').contains(settingsFile + QStringLiteral(".unreadable")));
    // Started with defaults; without a profile the vendor dialog opens.
    QCOMPARE(s.window.ProjectFileName(), QStringLiteral("Unbenannt"));
    // With the profile moved away, the start behaves as if there were none and opens the vendor
    // dialog.
    QCOMPARE(prompts.dialogs, QStringList{QStringLiteral("frmCompanySettings")});
    // Closing writes new settings in place of the broken file that was moved aside.
    QVERIFY(s.window.close());
  }
  // The files are kept as they were; the settings written at exit are new.
  QCOMPARE(Head(settingsFile + QStringLiteral(".unreadable"), 1000), brokenSettings);
  QCOMPARE(Head(profile + QStringLiteral(".unreadable"), 1000), brokenProfile);
  TAdminConfiguration written;
  // The settings written at exit load without throwing.
  QVERIFY_THROWS_NO_EXCEPTION(written.LoadFromFile(S(settingsFile)));
  // A second bad file never replaces the first one kept.
  home_->Write(QFileInfo(settingsFile).fileName(), brokenSettings + "2");
  Shell again;
  QCOMPARE(Head(settingsFile + QStringLiteral(".unreadable"), 1000), brokenSettings);
  // The second broken file gets a numbered name, so the first kept copy is left as it was.
  QCOMPARE(Head(settingsFile + QStringLiteral(".unreadable.2"), 1000), brokenSettings + "2");
}

void TestShell::xmlProjectOnTheCommandLineOpensAsOpenDoes() {
  PromptScript prompts;
  const QString xml = WriteProject(home_->File(QStringLiteral("Demo.xml")));
  Shell s({xml});
  // Saved as the compressed project beside it, never as plain XML.
  QCOMPARE(s.window.ProjectFileName(), home_->File(QStringLiteral("Demo.nvs")));
  QCOMPARE(s.window.CurrentProgram()->Name(), std::string("Alpha"));
}

void TestShell::dialogEditsStayWithTheirProgram() {
  PromptScript prompts;
  QTemporaryDir texts;
  const QString news = texts.filePath(QStringLiteral("news.txt"));
  {
    QFile f(news);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Neu in A\n");
  }
  Shell s;
  s.config.ProjectInfo()->SetShowSubProjects(true);
  // The setting is changed after the start, so the tabs are shown explicitly.
  s.window.UpdateProgramTabs(true);
  // Two new programs: neither has an id from a release yet.
  for (const char* name : {"B", "C"}) {
    prompts.Answer(QMessageBox::Ok, QString::fromLatin1(name));
    s.window.NewSubProject();
  }
  TPrograms* programs = s.window.CurrentVendor()->Programs();
  QCOMPARE(programs->Count(), 3);
  // Two programs without an id from a release still have distinct ids, which keeps their dialog
  // edits apart.
  QVERIFY(programs->Items(1)->UniqueId() != programs->Items(2)->UniqueId());
  auto* tabs = s.window.findChild<QTabBar*>();

  // An edit on B's What's new table ...
  tabs->setCurrentIndex(1);
  s.window.OpenPageOfType(ftDialogs);
  auto* page = qobject_cast<TFrameDialogs2*>(s.window.ShownFrame());
  QVERIFY(page);
  // A guarded pointer is used because the table may be destroyed when the tab changes; it turns
  // null instead of dangling.
  QPointer<TDialogsTreeView> bTable = page->FrameWhatsNew()->Tree();
  bTable->Rows()[0].sourceFile = S(news);
  bTable->Rows()[0].title = "Neu";
  bTable->UpdateCells(0);
  // The row is edited directly in the table. UpdateCells refreshes it, and MarkModified makes the
  // page treat it as a pending edit.
  bTable->MarkModified();
  // ... is not shown on C's page, and C's edits never write B's files.
  tabs->setCurrentIndex(2);
  QCOMPARE(page->Proggi(), programs->Items(2));
  // B's table is gone, because the page builds new tables for C.
  QVERIFY(bTable.isNull());
  QVERIFY(page->FrameWhatsNew()->Tree()->Rows()[0].sourceFile.empty());
  QCOMPARE(programs->Items(2)->Dialogs()->Count(), 0);
  // Switching the tab committed B's pending edit to B, and nothing reached C.
  QCOMPARE(programs->Items(1)->Dialogs()->Count(), 1);  // B's edit went to B

  // Edit C, leave the page, switch to A, save: C's edit reaches C.
  TDialogsTreeView* cTable = page->FrameWhatsNew()->Tree();
  cTable->Rows()[0].sourceFile = S(news);
  cTable->Rows()[0].title = "Neu in C";
  cTable->UpdateCells(0);
  cTable->MarkModified();
  // Leaving the page and then selecting tab 0 means that C's edit is committed only by leaving the
  // page, not by Save.
  s.window.OpenPage(0, 1);
  tabs->setCurrentIndex(0);
  const QString file = home_->File(QStringLiteral("three.nvs"));
  prompts.Answer(QMessageBox::Ok, file);
  // The project is still untitled, so Save asks for the queued path.
  s.window.Save();
  QVERIFY(!s.window.ProjectModified());
  TUpdateScript saved;
  QVERIFY(saved.LoadFromFile(S(file), true));
  TPrograms* back = saved.Vendors()->Items(0)->Programs();
  // Program A never had a dialog edit, so it has to stay empty after the save.
  QCOMPARE(back->Items(0)->Dialogs()->Count(), 0);
  QCOMPARE(back->Items(1)->Dialogs()->Count(), 1);
  QCOMPARE(back->Items(1)->Dialogs()->Items(0)->Title(), std::string("Neu"));
  QCOMPARE(back->Items(2)->Dialogs()->Count(), 1);
  QCOMPARE(back->Items(2)->Dialogs()->Items(0)->Title(), std::string("Neu in C"));
}

void TestShell::dialogTextsFollowTheProjectFolder() {
  PromptScript prompts;
  QDir(home_->Path()).mkpath(QStringLiteral("project/texts"));
  home_->Write(QStringLiteral("project/texts/lizenz.rtf"), "{\\rtf1 Lizenz}");
  const QString file = home_->File(QStringLiteral("project/demo.nvs"));
  {
    TUpdateScript script;
    TProgram* p = script.Vendors()->Add()->Programs()->Add();
    p->SetName("Demo");
    p->SupportedLanguages()->Add(7);
    TDialog* d = p->Dialogs()->Add();
    d->SetDialogType(dtEULA);
    d->SetSourceFile("texts/lizenz.rtf");
    d->SetInlineText("{\\rtf1 Lizenz}\r\n");
    d->Languages()->Add(7);
    QVERIFY(script.SaveToFile(S(file), true));
  }
  // The working folder is not the project's.
  QVERIFY(QDir::current().absolutePath() != QFileInfo(file).absolutePath());
  Shell s;
  s.window.ApplyLoadedProject(file, false);
  s.window.OpenPageOfType(ftDialogs);
  auto* page = qobject_cast<TFrameDialogs2*>(s.window.ShownFrame());
  QVERIFY(page);
  TDialogsTreeView* eula = page->FrameEula()->Tree();
  TDialogRow* row = nullptr;
  // The row is found by its source path, independent of row order.
  for (TDialogRow& r : eula->Rows())
    if (r.sourceFile == "texts/lizenz.rtf") row = &r;
  QVERIFY(row);
  row->title = "Lizenzvertrag";
  eula->MarkModified();
  // The project already has a file name, so Save writes directly without a dialog.
  s.window.Save();
  TUpdateScript saved;
  QVERIFY(saved.LoadFromFile(S(file), true));
  TDialogs* dialogs = saved.Vendors()->Items(0)->Programs()->Items(0)->Dialogs();
  QCOMPARE(dialogs->Count(), 1);
  QCOMPARE(dialogs->Items(0)->Title(), std::string("Lizenzvertrag"));
  // The source path stays relative to the project folder after the save.
  QCOMPARE(dialogs->Items(0)->SourceFile(), std::string("texts/lizenz.rtf"));
  // No warnings, because the text file was found next to the project.
  QCOMPARE(prompts.CountOf(Prompt::Kind::Warning), 0);
}

void TestShell::f1ShowsTheHelpOfWhatIsInFront() {
  PromptScript prompts;
  Shell s;
  // Every page: F1 on any of its controls shows its own help page.
  for (const auto& [group, item] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 1}}) {
    s.window.OpenPage(group, item);
    TFrameBase* page = s.window.ShownFrame();
    QVERIFY(page);
    // The last child widget is a control deep inside the page, so F1 has to travel up to the page
    // to find its help.
    QWidget* control = page->findChildren<QWidget*>().last();
    QTest::keyClick(control, Qt::Key_F1);
    QCOMPARE(THelpWindow::ShownTopic(), page->GetHelpFileName());
  }
  // A dialog in front: its own page.
  TfrmPreferences dialog(s.config, &s.window);
  dialog.show();
  // F1 on a field of a dialog opens the dialog's help page, not the help of the page behind it.
  QTest::keyClick(dialog.ServerPage()->EditFtpHost(), Qt::Key_F1);
  QCOMPARE(THelpWindow::ShownTopic(), QStringLiteral("Dialog-Preferences.html"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
