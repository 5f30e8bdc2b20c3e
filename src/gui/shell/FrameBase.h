#pragma once
// The base of every editor page: a title bar, the page content and a help
// panel below it. The main window creates a frame once, binds it to the
// current vendor and program with AssignData on every visit, and the frame
// writes each change into the model at once through Changed/StoreData.

#include <QString>
#include <QWidget>
#include <functional>

#include "persistence/ProjectDocument.h"

class QLabel;
class QSplitter;
class QTextBrowser;
class QVBoxLayout;
class TProgram;
class TVendor;

enum TFrameType {
  ftBase, ftIntroduction, ftProjectSettings, ftLanguages, ftServerSettings, ftFiles,
  ftRegistry, ftDialogs, ftModules, ftHierarchy, ftCreateSetup, ftCreateRelease,
  ftUploadRelease, ftTestRelease
};

// The help viewer under a page. Links are followed by the viewer itself.
class THHPanel : public QWidget {
  Q_OBJECT
 public:
  explicit THHPanel(QWidget* parent = nullptr);
  QTextBrowser* Viewer() const { return viewer_; }

 signals:
  void OnHotSpotClick(const QString& target);

 private:
  QTextBrowser* viewer_;
};

class TFrameBase : public QWidget {
  Q_OBJECT
 public:
  // Builds a frame of class F and runs its one-time set-up (GetFrameType),
  // which a constructor cannot do through a virtual call.
  template <class F, class... Args>
  static F* Create(QWidget* parent, Args&&... args) {
    auto* frame = new F(std::forward<Args>(args)..., parent);
    static_cast<TFrameBase*>(frame)->Init();
    return frame;
  }
  // ReleaseResources, then the frame itself.
  static void Destroy(TFrameBase* frame);

  TFrameType FrameType() const { return frameType_; }
  TVendor* Vendor() const { return vendor_; }
  TProgram* Proggi() const { return program_; }
  bool HelpVisible() const;
  void SetHelpVisible(bool visible);
  // Shown with two leading blanks; read back trimmed.
  QString Title() const;
  void SetTitle(const QString& title);
  THHPanel* HelpPanel() const { return helpPanel_; }
  bool Loading() const { return loading_; }

  // Binds the frame and fills its controls (Loading is set meanwhile).
  void AssignData(TVendor* vendor, TProgram* program);
  // The common change handler: stores the controls unless loading.
  void Changed();
  // Loads the help page GetHelpFileName() (FindHelpFile) into the help panel if it exists.
  void LoadHelp();
  void Status(const QString& text) { DoStatus(text); }
  // The open project, given by the main window when it creates the frame;
  // none for a frame shown on its own.
  TProjectDocument* Document() const { return document_; }
  void SetDocument(TProjectDocument* document);
  // The open project's file name: relative paths of the project (local
  // sources, dialog texts) lie below its folder. Empty without a document.
  QString ProjectFileName() const;
  // The open project was replaced (new, opened): nothing the frame keeps
  // may point into the programs of the old one.
  virtual void ProjectReplaced() {}

  virtual TFrameType GetFrameType() = 0;
  virtual void ReleaseResources() {}
  virtual void LoadData() = 0;
  virtual void StoreData() = 0;
  virtual void AdjustLayout() {}
  // The help page of the frame's row in the page table.
  virtual QString GetHelpFileName();
  virtual void DoStatus(const QString& text) { emit OnStatus(this, text); }

 signals:
  void OnStatus(TFrameBase* sender, const QString& text);
  // Asks the main window to open navigation group `group` and select its
  // item `item` (for example "go to the languages page").
  void OnOpenPage(int group, int item);

 protected:
  explicit TFrameBase(QWidget* parent = nullptr);
  // Concrete frames put their controls in here.
  QWidget* BaseClient() const { return content_; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Init();

  TFrameType frameType_ = ftBase;
  TVendor* vendor_ = nullptr;
  TProgram* program_ = nullptr;
  TProjectDocument* document_ = nullptr;
  TSubscription replaced_;
  bool loading_ = false;
  bool built_ = false;
  bool splitterSized_ = false;
  QLabel* labelTitle_;
  QLabel* imageHelp_;
  QWidget* content_;
  QSplitter* splitter_;
  QWidget* panelHelp_;
  THHPanel* helpPanel_;
};
