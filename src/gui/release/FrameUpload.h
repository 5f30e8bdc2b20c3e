#pragma once
// Page "Release hochladen": uploads the server files of the release over
// FTP, HTTP or into a folder and removes a project from the server. The
// upload engine runs on a worker thread; its reports fill the status line,
// the log and both progress bars, and a click on the running command's
// button cancels it.

#include <memory>

#include "base/Messages.h"
#include "shell/FrameBase.h"
#include "shell/ReleaseActions.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TGuiInteraction;
class TReleaseRun;
class TReleaseUpload;
struct TReleaseOutcome;

class TFrameUpload : public TFrameBase, public IReleasePage, public IReleaseUpload {
  Q_OBJECT
 public:
  explicit TFrameUpload(QWidget* parent = nullptr);
  ~TFrameUpload() override;

  TFrameType GetFrameType() override;
  void ReleaseResources() override;
  void LoadData() override;
  void StoreData() override {}

  // IReleasePage
  void SetReleaseContext(const TReleaseContext& context) override;
  bool RunInProgress() const override;
  void CancelQuietly() override;
  // IReleaseUpload
  void StartUpload() override { btnUploadClick(false); }

  // "Hochladen" / "Alle Dateien hochladen"; while a command runs: cancel.
  void btnUploadClick(bool allFiles);
  void btnCleanupClick();
  void LabelDestinationHostClick();

  // True when the last command ran to its end.
  bool LastResult() const;
  TReleaseUpload* Engine() const { return engine_.get(); }

  QLabel* LabelUploadMethod() const { return labelUploadMethod_; }
  QLabel* LabelDestinationHost() const { return labelDestinationHost_; }
  QLabel* LabelStatus() const { return labelStatus_; }
  QProgressBar* ProgressBarUploadFile() const { return progressBarUploadFile_; }
  QProgressBar* ProgressBarUploadTotal() const { return progressBarUploadTotal_; }
  QListWidget* ListViewStatus() const { return listViewStatus_; }
  QToolButton* BtnUpload() const { return btnUpload_; }
  QPushButton* BtnCleanup() const { return btnCleanup_; }

 signals:
  void RunFinished(bool result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Start(std::function<TReleaseOutcome()> command);
  void RunIdle(const QString& error);
  void SetIdle();

  TReleaseRun* run_;
  std::unique_ptr<TReleaseUpload> engine_;

  QLabel* labelUploadMethod_;
  QLabel* labelDestinationHost_;
  QLabel* labelStatus_;
  QProgressBar* progressBarUploadFile_;
  QProgressBar* progressBarUploadTotal_;
  QListWidget* listViewStatus_;
  QToolButton* btnUpload_;
  QMenu* popupMenuUploadAll_;
  QAction* menUploadAll_;
  QPushButton* btnCleanup_;
};
