#pragma once
// Page "Release erzeugen": creates the server files of every program (the
// release run of the pipeline, on a worker thread) and, in the group
// "Dateien für Zielcomputer:", writes the vendor file and shows, checks and
// requests the trusted state of the vendor data.

#include <memory>

#include "release/TrustState.h"
#include "shell/FrameBase.h"
#include "shell/ReleaseActions.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TGuiDispatcher;
class TGuiInteraction;
class TReleaseCreate;
class TWorkerRun;

class TFrameCreateRelease : public TFrameBase, public IReleasePage, public IReleaseCreation {
  Q_OBJECT
 public:
  explicit TFrameCreateRelease(QWidget* parent = nullptr);
  ~TFrameCreateRelease() override;

  TFrameType GetFrameType() override;
  void ReleaseResources() override;
  void LoadData() override;
  void StoreData() override {}

  // IReleasePage
  void SetReleaseContext(const TReleaseContext& context) override { context_ = context; }
  bool RunInProgress() const override;
  void CancelQuietly() override;
  // IReleaseCreation
  void CreateReleaseFromFile(const std::string& projectFile, std::function<void(bool)> done) override;

  // The start/cancel button and "Alle Dateien erzeugen": start a run, or
  // request cancellation of the running one.
  void btnCreateCancelClick();
  void AlleDateienerzeugen1Click();
  // Vendor file and trusted state.
  void btnCreateVendorFileClick();
  void btnSendTrustInfoClick();
  void StartTrustCheck();
  void ImageTrustedStateClick();
  void Vertrauenswrdigkeit1Click();

  // The result of the last finished run (true: control file copied).
  bool LastResult() const { return lastResult_; }
  TTrustState TrustState() const;
  TTrustCheck* TrustCheck() const { return trust_.get(); }
  TGuiInteraction* Interaction() const { return ui_; }

  QLabel* LabelStatus() const { return labelStatus_; }
  QProgressBar* ProgressBarFile() const { return progressBarFile_; }
  QProgressBar* ProgressBarTotal() const { return progressBarTotal_; }
  QToolButton* BtnCreateCancel() const { return btnCreateCancel_; }
  QPushButton* BtnSendTrustInfo() const { return btnSendTrustInfo_; }
  QPushButton* BtnCreateVendorFile() const { return btnCreateVendorFile_; }
  QLabel* ImageTrustedState() const { return imageTrustedState_; }

 signals:
  // A run ended; result as LastResult().
  void RunFinished(bool result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartRun(bool allFiles, bool noUploadQuestion, std::function<void(bool)> done);
  void RunEnded();
  void ShowTrustState(TTrustState state);
  void SetIdleCaption();
  TVendor* FirstVendor() const;
  void AfterRun(std::function<void()> fn);

  TReleaseContext context_;
  TGuiInteraction* ui_;
  TGuiDispatcher* dispatcher_;
  std::unique_ptr<TWorkerRun> worker_;
  std::unique_ptr<TReleaseCreate> release_;
  std::unique_ptr<TTrustCheck> trust_;
  std::function<void(bool)> done_;
  std::vector<std::function<void()>> afterRun_;
  bool running_ = false;
  bool lastResult_ = false;
  TMessage runError_;

  QGroupBox* groupBoxStatus_;
  QGroupBox* groupBoxClient_;
  QLabel* labelStatus_;
  QProgressBar* progressBarFile_;
  QProgressBar* progressBarTotal_;
  QToolButton* btnCreateCancel_;
  QMenu* popupMenuCreateAll_;
  QAction* alleDateienerzeugen1_;
  QLabel* imageTrustedState_;
  QMenu* popupMenuTrustState_;
  QAction* vertrauenswrdigkeit1_;
  QAction* jetztprfen1_;
  QPushButton* btnSendTrustInfo_;
  QPushButton* btnCreateVendorFile_;
  QLabel* labelTrustInfo_;
  QLabel* labelVendorFileInfo_;
};
