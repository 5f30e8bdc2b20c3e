// Main window: construction, menus, tool bar, status bar, start-up and the
// commands of the Options and Help menus. The project lifecycle is in
// MainProject.cpp, page management in MainFrames.cpp.
#include "MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/CompanySettings.h"
#include "CurrentSettings.h"
#include "HelpWindow.h"
#include "Icons.h"
#include "dialogs/Info.h"
#include "LanguageModules.h"
#include "Navigation.h"
#include "dialogs/Preferences.h"
#include "ReleaseActions.h"
#include "Prompt.h"
#include "ShellUtil.h"
#include "dialogs/Splash.h"
#include "base/FileUtil.h"
#include "model/BasePath.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/VendorFile.h"
#include "system/SysUtils.h"

const char* const kAdminProgramId = "{5B0E8C7A-3D41-4F6B-9A2E-7C18D4F0B963}";

namespace {

// F1 anywhere in the program: the help page of the dialog or page in front.
class THelpKey : public QObject {
 public:
  explicit THelpKey(TfrmMain* main) : QObject(main), main_(main) {}

 protected:
  // Handles only a plain F1 press; any other event or modifier combination returns false and
  // passes on unchanged. The topic is searched in order: the widget's own topic, then the shown
  // page's help file (only when the key came from the main window or from no widget), then the
  // contents page.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // The widget the key went to; taken here, so it never goes further up.
    QWidget* from = qobject_cast<QWidget*>(watched);
    // An event filter may be called with a non-widget object; the focus widget and then the active
    // modal widget stand in for it.
    if (!from) from = QApplication::focusWidget();
    if (!from) from = QApplication::activeModalWidget();
    QString topic = THelpWindow::TopicOf(from);
    // A page's help file is used only inside the main window, so a dialog without a topic falls
    // back to the contents page rather than to the page behind it.
    if (topic.isEmpty() && (!from || from->window() == main_) && main_->ShownFrame())
      topic = main_->ShownFrame()->GetHelpFileName();
    if (topic.isEmpty()) topic = QStringLiteral("/html/index.htm");
    // The help opens over the window the key came from, so it is not hidden behind a modal dialog.
    THelpWindow::ShowTopic(from ? from->window() : main_, topic);
    return true;
  }

 private:
  TfrmMain* main_;
};

}  // namespace

TfrmMain::TfrmMain(TAdminConfiguration& config, const TWindowStart& commandLine, QWidget* parent)
    : QMainWindow(parent), config_(config), commandLine_(commandLine) {
  setObjectName(QStringLiteral("frmMain"));
  // Installed on the whole application, so F1 pressed in any window, dialogs included, reaches
  // THelpKey before the widget that has focus.
  qApp->installEventFilter(new THelpKey(this));
  setWindowIcon(Icons::ProgramIcon());
  // Released again in the destructor with a null pointer; the pointer given here stays valid only
  // while this window lives.
  SetCurrentSettings(&config_);
  // 1. first activation pending; the logo is drawn into the tool bar.
  firstActivation_ = false;

  // The template reads the vendor profile: one that cannot be read is set
  // aside before, so that the start goes on without it.
  SetAsideIfUnreadable(Q(VendorProfileFileName()), [](const std::string& file) {
    // The vendor is discarded; the read is done only to see whether it throws.
    TVendor stored;
    LoadVendorInfo(stored, file);
  });

  // 2. the project from the template, not modified. Changes a release run
  // makes on its worker thread are heard on this one.
  document_ = std::make_unique<TProjectDocument>();
  // The poster queues each function on this object's thread, so document changes reported from a
  // release worker thread run in the GUI thread.
  document_->SetPoster(
      [this](std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); });
  // Kept until the destructor resets it, so DocumentChanged is never called on a destroyed window.
  documentWatch_ = document_->Subscribe([this](TDocumentChange change) { DocumentChanged(change); });
  ResetProject();

  // 3. client area, navigation; 4. one View item per group.
  CreateActions();
  // Order matters: the menus and tool bar place the actions made just before, and CreateClientArea
  // fills the View menu and calls RetranslateUi, which needs every action, menu and button to
  // exist already.
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  CreateClientArea();

  // 5. the administration settings.
  const QString settingsFile = Q(DefaultSettingsFileName());
  // Defaults come first so that a missing settings file leaves a complete configuration.
  config_.SetDefaults();
  // When the read throws, LoadFromFile may already have changed some values; setting the defaults
  // again discards that partial state.
  if (QFileInfo::exists(settingsFile)) {
    // An unreadable settings file must not keep the program from starting.
    if (!SetAsideIfUnreadable(settingsFile, [this](const std::string& file) { config_.LoadFromFile(file); }))
      config_.SetDefaults();
  }

  // 6. default vendor data for the new project.
  if (TVendor* vendor = CurrentVendor()) {
    // The defaults are written while the document's TQuiet object is held.
    TProjectDocument::TQuiet quiet(*document_);
    vendor->SetName(config_.ProjectInfo()->DefaultCompanyName());
    vendor->SetHomepage(config_.ProjectInfo()->DefaultCompanyHomepage());
  }

  // 7. nothing to save yet.
  btnSave_->setEnabled(false);
  menSave_->setEnabled(true);
  // The application name is set after the settings file has been read.
  QApplication::setApplicationName(QStringLiteral("NorvexAdmin"));
  setWindowTitle(QStringLiteral("NorvexAdmin"));
  resize(980, 700);

  // 9. command line, then the splash window.
  splashTimer_ = new QTimer(this);
  splashTimer_->setSingleShot(true);
  splashTimer_->setInterval(1000);
  // The timer is single-shot with a one second interval; FirstActivation starts it and SplashTimer
  // runs the deferred second half of the start.
  connect(splashTimer_, &QTimer::timeout, this, &TfrmMain::SplashTimer);
  EvaluateCommandLine();
  // A rejected command line sets terminating_, so no splash window is created for a program that
  // is about to close.
  if (!terminating_) {
    splash_ = new TfrmSplash();
    splash_->show();
  }
}

TfrmMain::~TfrmMain() {
  SetCurrentSettings(nullptr);
  // splash_ is a QPointer, so it is null if the splash has already been deleted and is not deleted
  // twice.
  if (splash_) delete splash_;
  FreeFrames();
  documentWatch_.Reset();
}

// The file name of a project without a file; shown translated.
QString TfrmMain::Untitled() { return QStringLiteral("Unbenannt"); }

QString TfrmMain::ProjectFileName() const { return Q(document_->FileName()); }

// Untitled documents show the translated name and named ones show their path, so the title follows
// a language switch.
QString TfrmMain::DisplayName() const { return document_->Untitled() ? tr("Unbenannt") : ProjectFileName(); }

// ---------------------------------------------------------------------------
// Construction of the visible parts

void TfrmMain::CreateActions() {
  menNewProject_ = new QAction(Icons::NewIcon(), QString(), this);
  menNewProject_->setObjectName(QStringLiteral("menNewProject"));
  menNewProject_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  // Every command that can raise an error runs through Prompt::Guarded; only Close and Homepage do
  // not.
  connect(menNewProject_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewProject(); }); });

  menNewSubproject_ = new QAction(this);
  menNewSubproject_->setObjectName(QStringLiteral("menNewSubproject"));
  menNewSubproject_->setVisible(false);  // reachable from the tool bar drop-down
  connect(menNewSubproject_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewSubProject(); }); });

  menOpenPrj_ = new QAction(Icons::OpenIcon(), QString(), this);
  menOpenPrj_->setObjectName(QStringLiteral("menOpenPrj"));
  menOpenPrj_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(menOpenPrj_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { OpenProject(); }); });

  menSave_ = new QAction(Icons::SaveIcon(), QString(), this);
  menSave_->setObjectName(QStringLiteral("menSave"));
  menSave_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(menSave_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { Save(); }); });

  menSaveAsPrj_ = new QAction(this);
  menSaveAsPrj_->setObjectName(QStringLiteral("menSaveAsPrj"));
  connect(menSaveAsPrj_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { SaveAs(); }); });

  menExportVendorfile_ = new QAction(this);
  menExportVendorfile_->setObjectName(QStringLiteral("men_ExportVendorfile"));
  connect(menExportVendorfile_, &QAction::triggered, this,
          [this] { Prompt::Guarded(this, [this] { ExportVendorFile(); }); });

  menClose_ = new QAction(this);
  menClose_->setObjectName(QStringLiteral("menClose"));
  // Close goes through QWidget::close, so it takes the same closeEvent path as the title bar
  // button, including the release-run and unsaved-changes checks.
  connect(menClose_, &QAction::triggered, this, &QWidget::close);

  menPreferences_ = new QAction(this);
  menPreferences_->setObjectName(QStringLiteral("menPreferences"));
  connect(menPreferences_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { ShowPreferences(); }); });

  menCompanySettings_ = new QAction(this);
  menCompanySettings_->setObjectName(QStringLiteral("menCompanySettings"));
  connect(menCompanySettings_, &QAction::triggered, this,
          [this] { Prompt::Guarded(this, [this] { ShowVendorSettings(); }); });

  menNorvexUpdate_ = new QAction(this);
  menNorvexUpdate_->setObjectName(QStringLiteral("menNorvexUpdate"));
  connect(menNorvexUpdate_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { StartUpdateClient(); }); });

  menHelpContents_ = new QAction(this);
  menHelpContents_->setObjectName(QStringLiteral("menHelpContents"));
  // The same fixed topic that F1 falls back to when nothing more specific is found.
  connect(menHelpContents_, &QAction::triggered, this, [this] { ShowHelpTopic(QStringLiteral("/html/index.htm")); });

  menHomepage_ = new QAction(this);
  menHomepage_->setObjectName(QStringLiteral("menHomepage"));
  connect(menHomepage_, &QAction::triggered, this, [] { ShellOpen(S(ProductHomepage())); });

  menInfo_ = new QAction(this);
  menInfo_->setObjectName(QStringLiteral("menInfo"));
  connect(menInfo_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { ShowInfo(); }); });

  popNewProject_ = new QAction(this);
  // The pop-up menu entries trigger the same commands as the File menu ones but are separate
  // actions with their own texts.
  connect(popNewProject_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewProject(); }); });
  popNewSubproject_ = new QAction(this);
  connect(popNewSubproject_, &QAction::triggered, this, [this] { Prompt::Guarded(this, [this] { NewSubProject(); }); });
}

void TfrmMain::CreateMenus() {
  menFile_ = menuBar()->addMenu(QString());
  menFile_->setObjectName(QStringLiteral("menFile"));
  menFile_->addAction(menNewProject_);
  menFile_->addAction(menNewSubproject_);
  menFile_->addAction(menOpenPrj_);
  // Left empty here; RebuildFileMenu fills it each time the File menu is about to show.
  menReOpen_ = menFile_->addMenu(QString());
  menReOpen_->setObjectName(QStringLiteral("menReOpen"));
  menFile_->addSeparator();
  menFile_->addAction(menSave_);
  menFile_->addAction(menSaveAsPrj_);
  menFile_->addSeparator();
  menExport_ = menFile_->addMenu(QString());
  menExport_->setObjectName(QStringLiteral("menExport"));
  menExport_->addAction(menExportVendorfile_);
  menFile_->addSeparator();
  menFile_->addAction(menClose_);
  connect(menFile_, &QMenu::aboutToShow, this, &TfrmMain::RebuildFileMenu);

  // Its items, one per navigation group, are added in CreateClientArea once the navigation exists.
  menView_ = menuBar()->addMenu(QString());
  menView_->setObjectName(QStringLiteral("menView"));
  connect(menView_, &QMenu::aboutToShow, this, &TfrmMain::ViewMenuAboutToShow);

  menOptions_ = menuBar()->addMenu(QString());
  menOptions_->setObjectName(QStringLiteral("menOptions"));
  menLanguage_ = menOptions_->addMenu(QString());
  menLanguage_->setObjectName(QStringLiteral("menLanguage"));
  connect(menLanguage_, &QMenu::aboutToShow, this, &TfrmMain::LanguageMenuAboutToShow);
  menOptions_->addAction(menPreferences_);
  menOptions_->addAction(menCompanySettings_);
  menOptions_->addSeparator();
  menOptions_->addAction(menNorvexUpdate_);
  connect(menOptions_, &QMenu::aboutToShow, this, &TfrmMain::OptionsMenuAboutToShow);

  menHelp_ = menuBar()->addMenu(QString());
  menHelp_->setObjectName(QStringLiteral("Hilfe1"));
  menHelp_->addAction(menHelpContents_);
  menHelp_->addAction(menHomepage_);
  menHelp_->addSeparator();
  menHelp_->addAction(menInfo_);

  popupMenuSubGroups_ = new QMenu(this);
  popupMenuSubGroups_->setObjectName(QStringLiteral("PopupMenuSubGroups"));
  popupMenuSubGroups_->addAction(popNewProject_);
  popupMenuSubGroups_->addAction(popNewSubproject_);
}

void TfrmMain::CreateToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(20, 20));
  // With the context menu prevented, right-clicking the fixed tool bar offers no way to hide it.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  // A button takes the action's icon once, when it is created, and a click triggers the action, so
  // it runs the same guarded command as the menu item.
  auto makeButton = [bar](const char* name, QAction* action) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(action->icon());
    b->setMinimumSize(25, 25);
    bar->addWidget(b);
    return b;
  };
  btnNewProject_ = makeButton("btnNewProject", menNewProject_);
  connect(btnNewProject_, &QToolButton::clicked, menNewProject_, &QAction::trigger);
  btnOpenProject_ = makeButton("btnOpenProject", menOpenPrj_);
  connect(btnOpenProject_, &QToolButton::clicked, menOpenPrj_, &QAction::trigger);
  btnSave_ = makeButton("btnSave", menSave_);
  connect(btnSave_, &QToolButton::clicked, menSave_, &QAction::trigger);
  bar->addSeparator();
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The expanding spacer pushes the logo to the right edge of the tool bar.
  bar->addWidget(spacer);
  logo_ = new QLabel(bar);
  logo_->setObjectName(QStringLiteral("Logo"));
  logo_->setPixmap(Icons::Logo());
  logo_->setContentsMargins(0, 0, 8, 0);
  bar->addWidget(logo_);
}

void TfrmMain::CreateStatusBar() {
  statusPanel0_ = new QLabel(this);
  statusPanel0_->setMinimumWidth(50);
  statusPanel1_ = new QLabel(this);
  statusPanel1_->setObjectName(QStringLiteral("StatusPanel1"));
  statusPanel1_->setMinimumWidth(50);
  statusBar()->addWidget(statusPanel0_);
  // The second panel gets stretch 1 and takes the rest of the width; SetStatus and StatusText use
  // only this panel.
  statusBar()->addWidget(statusPanel1_, 1);
}

void TfrmMain::CreateClientArea() {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("Splitter"));
  splitter->setChildrenCollapsible(false);

  navigation_ = new TFrameNavigation(splitter);
  navigation_->setObjectName(QStringLiteral("PanelLeft"));
  navigation_->setMinimumWidth(150);
  // Both navigation signals run their page changes through Prompt::Guarded.
  connect(navigation_, &TFrameNavigation::OnNewGroup, this,
          [this](int group) { Prompt::Guarded(this, [this, group] { ShowIntroduction(group); }); });
  connect(navigation_, &TFrameNavigation::OnSubGroupClick, this,
          [this](int item) { Prompt::Guarded(this, [this, item] { ShowPage(item); }); });

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  tabs_ = new QTabBar(right);
  tabs_->setObjectName(QStringLiteral("TabControlPrograms"));
  tabs_->setExpanding(false);
  // The program tabs start hidden; UpdateProgramTabs shows them, for example after the preferences
  // change the program groups.
  tabs_->setVisible(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // The document's current program is switched first, so FollowCurrentProgram binds the shown
    // page to the newly selected program.
    document_->SetCurrentProgram(index);
    Prompt::Guarded(this, [this] { FollowCurrentProgram(); });
  });
  panelClient_ = new QFrame(right);
  panelClient_->setObjectName(QStringLiteral("PanelClient"));
  panelClient_->setFrameShape(QFrame::StyledPanel);
  panelClient_->setFrameShadow(QFrame::Sunken);
  auto* clientLayout = new QVBoxLayout(panelClient_);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(tabs_);
  rightLayout->addWidget(panelClient_, 1);

  splitter->addWidget(navigation_);
  splitter->addWidget(right);
  // Only the right side stretches, so resizing the window keeps the navigation width.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // The navigation is 201 pixels wide, or as wide as its group captions.
  splitter->setSizes({std::max(201, navigation_->PreferredWidth()), 779});
  setCentralWidget(splitter);

  for (int i = 0; i < navigation_->GroupCount(); ++i) {
    QAction* item = menView_->addAction(QString());
    item->setCheckable(true);
    // The group index is stored in each item; ViewMenuAboutToShow and RetranslateUi read it back,
    // so the items need not stay in menu order.
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] { navigation_->SetGroupIndex(i); });
  }
  RetranslateUi();
}

void TfrmMain::RetranslateUi() {
  // Only an untitled caption contains translated text; a caption holding a file path does not
  // change with the language.
  if (document_->Untitled()) UpdateCaption();
  menFile_->setTitle(tr("&Datei"));
  menNewProject_->setText(tr("&Neu..."));
  menNewSubproject_->setText(tr("Neues Unterprojekt"));
  menOpenPrj_->setText(tr("Öffnen..."));
  menReOpen_->setTitle(tr("Neu öffnen"));
  menSave_->setText(tr("&Speichern"));
  menSaveAsPrj_->setText(tr("Speichern unter..."));
  menExport_->setTitle(tr("&Export"));
  menExportVendorfile_->setText(tr("Hersteller-Datei"));
  menClose_->setText(tr("Beenden"));
  menView_->setTitle(tr("&Ansicht"));
  menOptions_->setTitle(tr("Optionen"));
  menLanguage_->setTitle(tr("&Sprache"));
  menPreferences_->setText(tr("&Einstellungen"));
  menCompanySettings_->setText(tr("Herstellerdaten"));
  menNorvexUpdate_->setText(tr("&NorvexUpdate"));
  menHelp_->setTitle(tr("&Hilfe"));
  menHelpContents_->setText(tr("Inhalt"));
  menHomepage_->setText(tr("Homepage"));
  menInfo_->setText(tr("&Info"));
  popNewProject_->setText(tr("Neues Projekt"));
  popNewSubproject_->setText(tr("Neues Unterprojekt"));
  // The tool tip reuses the menu text with its mnemonic marker removed, for example "&Neu..."
  // becomes "Neu...".
  btnNewProject_->setToolTip(tr("&Neu...").remove('&'));
  btnOpenProject_->setToolTip(tr("Öffnen..."));
  btnSave_->setToolTip(tr("&Speichern").remove('&'));
  for (QAction* item : menView_->actions())
    item->setText(navigation_->GroupCaption(item->data().toInt()).replace('&', QStringLiteral("&&")));
}

void TfrmMain::changeEvent(QEvent* event) {
  // A language change can arrive before CreateMenus has run; menFile_ is still null then and
  // retranslation is skipped.
  if (event->type() == QEvent::LanguageChange && menFile_) RetranslateUi();
  QMainWindow::changeEvent(event);
}

bool TfrmMain::event(QEvent* e) {
  // Without a window manager a window may never be activated; its first
  // showing then counts as the activation.
  if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && !firstActivation_) {
    firstActivation_ = true;
    // Posted with a zero timeout so that FirstActivation runs after this event has been handled,
    // not inside it.
    QTimer::singleShot(0, this, &TfrmMain::FirstActivation);
  }
  return QMainWindow::event(e);
}

void TfrmMain::FirstActivation() {
  showMaximized();
  if (splash_) {
    // The splash window is raised again because maximizing the main window could cover it.
    splash_->raise();
    splash_->repaint();
  }
  // "-p PROJECT -u": the release runs once the deferred start has loaded
  // the project, so that nothing replaces the project under the running
  // release. Without "-p" a "-u" is ignored: "PROJECT -u" only opens it.
  if (commandLine_.upload && commandLine_.hasProject) commandLineRelease_ = Q(commandLine_.project);
  splashTimer_->start();
}

// ---------------------------------------------------------------------------
// Command line

void TfrmMain::EvaluateCommandLine() {
  // Tracing the cases: with no project nothing happens; "-p X" alone shows the error and closes;
  // "-p X -u" passes here and is taken up in FirstActivation.
  if (!commandLine_.hasProject) return;  // "-s" or "-u" alone are ignored
  // "-s" (no window at all) is handled by the program's entry point before
  // a window exists; here only the interactive forms remain.
  if (!commandLine_.upload && !commandLine_.silent) {
    Prompt::Error(this, tr("Ungültige Kommandozeilenparameter.\r\nDer Parameter \"-p\" darf nicht allein "
                           "verwendet werden.\r\nBitte überprüfen Sie Ihre Eingaben."));
    terminating_ = true;
    // The close is posted, so the constructor finishes before closeEvent runs; because
    // terminating_ is set, closeEvent skips both the close query and the writing of the settings.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TfrmMain::RunCommandLineRelease(const QString& projectPath) {
  // A missing file ends the command-line run after the error message; nothing is loaded and no
  // release starts.
  if (!QFileInfo::exists(projectPath)) {
    Prompt::Error(this, tr("Datei %1 kann nicht geöffnet werden.\r\nDas System kann die angegebene Datei "
                           "nicht finden.").arg(projectPath));
    return;
  }
  // Passing false marks the load as coming from outside the recent list.
  ApplyLoadedProject(projectPath, false);
  OpenPageOfType(ftCreateRelease);
  auto* creation = dynamic_cast<IReleaseCreation*>(GetFrame(ftCreateRelease));
  // If the release page does not provide IReleaseCreation, the project stays loaded and nothing
  // further happens.
  if (!creation) return;
  creation->CreateReleaseFromFile(S(projectPath), [this](bool created) {
    // The upload starts only after a successful creation and only while the window is not closing,
    // because closeEvent sets closing_ just before the window goes.
    if (!created || closing_) return;
    OpenPageOfType(ftUploadRelease);
    if (auto* upload = dynamic_cast<IReleaseUpload*>(ShownFrame())) upload->StartUpload();
  });
}

// ---------------------------------------------------------------------------
// Status bar and caption

void TfrmMain::SetStatus(const QString& text) { statusPanel1_->setText(text); }
QString TfrmMain::StatusText() const { return statusPanel1_->text(); }

// For example, an untitled project gives the title NorvexAdmin - "Unbenannt" in the current
// language.
void TfrmMain::UpdateCaption() { setWindowTitle(QStringLiteral("NorvexAdmin - \"%1\"").arg(DisplayName())); }

// ---------------------------------------------------------------------------
// Options and help

void TfrmMain::OptionsMenuAboutToShow() {
  const QString folder = Q(AppPathsFolder("NorvexUpdate.exe"));
  // Checked each time the Options menu opens, so a client installed or removed while the program
  // runs is picked up; the item is disabled when no folder is found or the file is missing there.
  menNorvexUpdate_->setEnabled(!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("NorvexUpdate.exe")));
}

void TfrmMain::StartUpdateClient() {
  const QString client = Q(AppPathsFolder("NorvexUpdate.exe")) + QStringLiteral("NorvexUpdate.exe");
  // Nothing waits for the client.
  StartProgram(S(client), {"/PROGID", kAdminProgramId});
}

void TfrmMain::ViewMenuAboutToShow() {
  // Marks only the item whose stored group index equals the navigation's current group.
  for (QAction* a : menView_->actions()) a->setChecked(a->data().toInt() == navigation_->GroupIndex());
}

void TfrmMain::LanguageMenuAboutToShow() {
  // The menu is rebuilt each time it opens; QMenu::clear deletes the actions it owns, which are
  // the ones added with addAction(text).
  menLanguage_->clear();
  // German is always the first entry and is not one of the language modules in the list.
  QAction* german = menLanguage_->addAction(QStringLiteral("Deutsch"));
  german->setCheckable(true);
  german->setChecked(config_.SystemLangID() == kGermanLocale);
  connect(german, &QAction::triggered, this, [this] { SwitchLanguage(kGermanLocale); });
  // The wait cursor is held while the available modules are listed.
  TWaitCursor wait;
  for (const auto& module : LanguageModules::Available()) {
    QAction* item = menLanguage_->addAction(module.nativeName);
    item->setCheckable(true);
    item->setChecked(module.localeId == config_.SystemLangID());
    const int locale = module.localeId;
    connect(item, &QAction::triggered, this, [this, locale] { SwitchLanguage(locale); });
  }
}

void TfrmMain::SwitchLanguage(int localeId) {
  // The new language is stored before anything else, even if the loading below fails.
  config_.SetSystemLangID(localeId);
  try {
    // The pages are freed before the module is loaded so that they are created again in the new
    // language.
    FreeFrames();
    if (LanguageModules::Load(localeId)) LanguageModules::ReloadForms();
  } catch (...) {
    // Whether loading succeeds or throws, the navigation returns to its first group, because the
    // pages that showed another group were freed; an exception is then passed on.
    navigation_->SetGroupIndex(0);
    throw;
  }
  navigation_->SetGroupIndex(0);
}

void TfrmMain::ShowHelpTopic(const QString& topic) { THelpWindow::ShowTopic(this, topic); }

void TfrmMain::ShowPreferences() {
  TfrmPreferences dialog(config_, this);
  connect(&dialog, &TfrmPreferences::OnProgramGroupsChanged, this, [this](bool show) {
    // The tabs and the shown page are updated each time the dialog reports a change, not only when
    // it closes.
    UpdateProgramTabs(show);
    FollowCurrentProgram();
  });
  Prompt::Exec(&dialog);
}

void TfrmMain::ShowInfo() {
  TfrmInfo dialog(this);
  Prompt::Exec(&dialog);
}

namespace {
// The dialog's vendor carries exactly one program: a copy of the current
// one (or a fresh one when no program is current).
void PrepareVendorDialog(TfrmCompanySettings& dialog, TProgram* current) {
  dialog.Vendor()->Programs()->Clear();
  TProgram* copy = dialog.Vendor()->Programs()->Add();
  // Without a current program the added program stays as Add created it.
  if (current) copy->Assign(*current);
}
}  // namespace

void TfrmMain::ShowVendorSettings() {
  TfrmCompanySettings dialog(config_, this);
  // The dialog is captured by reference; this is valid because the connection can fire only while
  // Exec runs and the dialog lives on the stack.
  connect(&dialog, &TfrmCompanySettings::OnVendorInfoChanged, this, [this, &dialog] {
    if (TVendor* vendor = CurrentVendor()) vendor->AssignVendorData(*dialog.Vendor());
  });
  // Prepared after the connection, so that the vendor's copied program is already in place when
  // the dialog starts.
  PrepareVendorDialog(dialog, CurrentProgram());
  Prompt::Exec(&dialog);
}

void TfrmMain::ExportVendorFile() {
  TfrmCompanySettings dialog(config_, this);
  connect(&dialog, &TfrmCompanySettings::OnVendorInfoChanged, this, [this, &dialog] {
    if (TVendor* vendor = CurrentVendor()) vendor->AssignVendorData(*dialog.Vendor());
  });
  PrepareVendorDialog(dialog, CurrentProgram());
  // Without a window of its own, the command says in the status bar
  // what it wrote.
  const QString file = dialog.CreateVendorFile();
  // Native separators are shown, so on Windows C:/a/v.dat appears as C:\a\v.dat.
  if (!file.isEmpty()) SetStatus(tr("Hersteller-Datei %1 wurde erzeugt.").arg(QDir::toNativeSeparators(file)));
}

// ---------------------------------------------------------------------------
// Closing

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (ReleaseRunInProgress()) {
    // The run is stopped first; the window closes when it has ended.
    event->ignore();
    // A second close request while the cancel is pending returns without asking again.
    if (closeAfterRun_) return;
    const auto answer = Prompt::Ask(this, tr("Die Serverdateien werden gerade erzeugt oder hochgeladen.\r\n"
                                             "Vorgang abbrechen und das Programm beenden?"),
                                    Prompt::Kind::Confirmation, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // From here closeAfterRun_ marks that the window is to close once the run has ended.
    closeAfterRun_ = true;
    // Every page offering IReleasePage is cancelled, not only the one shown.
    for (TFrameBase* frame : frames_)
      if (auto* release = dynamic_cast<IReleasePage*>(frame)) release->CancelQuietly();
    return;
  }
  // A close that terminating_ caused skips the unsaved-changes question, because no project work
  // has happened yet.
  if (!terminating_ && !CloseQuery()) {
    event->ignore();
    return;
  }
  if (!terminating_) WriteSettingsOnExit();
  // Set before accept so the release callback in RunCommandLineRelease sees it.
  closing_ = true;
  if (splash_) splash_->close();
  event->accept();
}

bool TfrmMain::SetAsideIfUnreadable(const QString& fileName, const std::function<void(const std::string&)>& read) {
  // A missing file is not an error and counts as read.
  if (!QFileInfo::exists(fileName)) return true;
  try {
    read(S(fileName));
    return true;
  } catch (const std::exception& e) {
    const std::string keptAs = SetAsideUnreadableFile(S(fileName));
    // A file that stays in place is never written over by this run.
    if (keptAs.empty()) keepSettingsFile_ = keepSettingsFile_ || fileName == Q(DefaultSettingsFileName());
    const QString text = tr("Die Datei %1 konnte nicht gelesen werden:\r\n%2").arg(fileName, Prompt::MessageOf(e));
    Prompt::Error(this, text + QStringLiteral("\r\n\r\n") +
                            (keptAs.empty() ? tr("NorvexAdmin startet mit den Vorgaben; die Datei bleibt unverändert.")
                                            : tr("NorvexAdmin startet mit den Vorgaben; die Datei wurde als %1 "
                                                 "aufbewahrt.")
                                                  .arg(Q(keptAs))));
    // False tells the caller to fall back to defaults; the file was either moved away or left as
    // it was.
    return false;
  }
}

void TfrmMain::WriteSettingsOnExit() {
  if (keepSettingsFile_) return;
  // An untitled project has no file, so LastProject and LastGroupIndex keep their previous values.
  if (QFileInfo::exists(ProjectFileName()) && QFileInfo(ProjectFileName()).isFile()) {
    config_.ProjectInfo()->SetLastProject(document_->FileName());
    config_.ProjectInfo()->SetLastGroupIndex(navigation_->GroupIndex());
  }
  try {
    // Any failure is swallowed, so closing always goes on.
    config_.SaveToFile(DefaultSettingsFileName());
  } catch (...) {
    // Settings that cannot be written must not keep the program open.
  }
  // A password that could not be protected was kept in its old form; the
  // rest is saved.
  const std::string warning = config_.TakeSaveWarning();
  if (!warning.empty()) Prompt::Warning(this, Q(warning));
}
