#pragma once
// The one main window: owns the open project, the navigation bar, the
// editor pages and the project lifecycle (new, open, reopen, save, save
// as, close query), the menus, the tool bar and the status bar.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "shell/WindowStart.h"

#include "FrameBase.h"
#include "persistence/ProjectDocument.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTabBar;
class QTimer;
class QToolButton;
class TAdminConfiguration;
class TFrameNavigation;
class TfrmSplash;
class TProgram;
class TUpdateScript;
class TVendor;

// The identifier under which the administration program is registered
// with the update client ("/PROGID").
extern const char* const kAdminProgramId;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // `commandLine`: the program's command line, parsed by its entry point.
  TfrmMain(TAdminConfiguration& config, const TWindowStart& commandLine, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // True when the command line asked for nothing the window can do (the
  // error was shown); the caller ends the program without showing it.
  bool Terminating() const { return terminating_; }

  // --- project -----------------------------------------------------------
  TProjectDocument& Document() const { return *document_; }
  TUpdateScript* Project() const { return &document_->Project(); }
  TVendor* CurrentVendor() const { return document_->Vendor(); }
  TProgram* CurrentProgram() const { return document_->CurrentProgram(); }
  QString ProjectFileName() const;
  bool ProjectModified() const { return document_->Modified(); }
  static QString Untitled();
  // The file name as shown: the untitled name in the interface language.
  QString DisplayName() const;

  // The title bar names the document's file.
  void UpdateCaption();
  void UpdateProgramTabs(bool show);
  void UpdateProgramTab();
  // The shown page edits the program of the selected tab: after a tab
  // change it stores what it holds for the program it was bound to and is
  // bound to the current program at once.
  void FollowCurrentProgram();
  void SetStatus(const QString& text);
  QString StatusText() const;

  // The deferred second half of the start (normally run by the splash
  // timer about one second after the first activation).
  void SplashTimer();

  void NewProject();
  void NewSubProject();
  void OpenProject();
  // Open/Reopen/command line: loads `path` and assigns it into the project.
  void ApplyLoadedProject(const QString& path, bool fromRecentList);
  void Reopen(int index);
  void Save();
  void SaveAs();
  // The question about unsaved changes; true when the window may close.
  bool CloseQuery();
  // Rebuilds "Neu öffnen" from the recent list (done when the File menu opens).
  void RebuildFileMenu();
  QMenu* ReopenMenu() const { return menReOpen_; }

  // --- pages ---------------------------------------------------------------
  TFrameNavigation* Navigation() const { return navigation_; }
  TFrameBase* GetFrame(TFrameType type);
  void ShowFrame(TFrameBase* frame);
  void HideFrames();
  void ShowPage(int itemIndex);
  void ShowIntroduction(int groupIndex);
  void UpdatePageState();
  // Opens a group and selects one of its items.
  void OpenPage(int group, int item);
  // Opens the navigation item that shows a page of this type.
  void OpenPageOfType(TFrameType type);
  // True while a release page runs the pipeline.
  bool ReleaseRunInProgress() const;
  const std::vector<TFrameBase*>& Frames() const { return frames_; }
  TFrameType CurrentFrameType() const { return currentFrameType_; }
  TFrameBase* ShownFrame() const;
  void FreeFrames();

  // --- options ---------------------------------------------------------------
  void SwitchLanguage(int localeId);
  void ShowVendorSettings();
  void ExportVendorFile();
  void ShowPreferences();
  void ShowInfo();
  void StartUpdateClient();
  void ShowHelpTopic(const QString& topic);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateClientArea();
  void RetranslateUi();
  void EvaluateCommandLine();
  // Reads a file the start needs; one that cannot be read is set aside
  // (SetAsideUnreadableFile) and reported. False when it could not be read.
  bool SetAsideIfUnreadable(const QString& fileName, const std::function<void(const std::string&)>& read);
  void FirstActivation();
  void ResetProject();
  void DocumentChanged(TDocumentChange change);
  static QString SaveErrorText(const std::exception& e);
  bool SaveForQuestion();
  bool SaveAsInternal();
  void CheckVendorProfile();
  // A stored FTP password this user's key cannot open: said once at opening.
  void WarnOfUnreadablePasswords();
  void WriteSettingsOnExit();
  void ConnectFrame(TFrameBase* frame);
  void OptionsMenuAboutToShow();
  void ViewMenuAboutToShow();
  void LanguageMenuAboutToShow();
  void RunCommandLineRelease(const QString& projectPath);
  void ReleaseRunning(bool running);

  TAdminConfiguration& config_;
  TWindowStart commandLine_;
  std::unique_ptr<TProjectDocument> document_;
  TSubscription documentWatch_;
  bool firstActivation_ = false;
  bool terminating_ = false;
  // The settings file could not be read nor set aside: it is not written.
  bool keepSettingsFile_ = false;
  bool closing_ = false;
  int runsInProgress_ = 0;
  QString commandLineRelease_;  // the project of "-u", run after the deferred start
  bool closeAfterRun_ = false;
  TFrameType currentFrameType_ = ftBase;
  std::vector<TFrameBase*> frames_;

  TFrameNavigation* navigation_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QFrame* panelClient_ = nullptr;
  QLabel* statusPanel0_ = nullptr;
  QLabel* statusPanel1_ = nullptr;
  QLabel* logo_ = nullptr;
  QPointer<TfrmSplash> splash_;
  QTimer* splashTimer_ = nullptr;

  QMenu* menFile_ = nullptr;
  QMenu* menReOpen_ = nullptr;
  QMenu* menExport_ = nullptr;
  QMenu* menView_ = nullptr;
  QMenu* menOptions_ = nullptr;
  QMenu* menLanguage_ = nullptr;
  QMenu* menHelp_ = nullptr;
  QMenu* popupMenuSubGroups_ = nullptr;
  QAction* menNewProject_ = nullptr;
  QAction* menNewSubproject_ = nullptr;
  QAction* menOpenPrj_ = nullptr;
  QAction* menSave_ = nullptr;
  QAction* menSaveAsPrj_ = nullptr;
  QAction* menExportVendorfile_ = nullptr;
  QAction* menClose_ = nullptr;
  QAction* menPreferences_ = nullptr;
  QAction* menCompanySettings_ = nullptr;
  QAction* menNorvexUpdate_ = nullptr;
  QAction* menHelpContents_ = nullptr;
  QAction* menHomepage_ = nullptr;
  QAction* menInfo_ = nullptr;
  QAction* popNewProject_ = nullptr;
  QAction* popNewSubproject_ = nullptr;
  QToolButton* btnNewProject_ = nullptr;
  QToolButton* btnOpenProject_ = nullptr;
  QToolButton* btnSave_ = nullptr;
};
