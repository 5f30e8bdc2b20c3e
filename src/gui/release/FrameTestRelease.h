#pragma once
// Page "Release testen": finds the update client installed on this machine
// (App Paths, anew on every visit) and starts it, so the vendor can try the
// uploaded release.

#include "shell/FrameBase.h"

class QLabel;
class QPushButton;

class TFrameTestRelease : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameTestRelease(QWidget* parent = nullptr);

  TFrameType GetFrameType() override { return ftTestRelease; }
  void LoadData() override;
  void StoreData() override {}

  void btnTestClick();
  void LabelAppClick();
  // The client's full path (a missing file when it is not installed).
  const QString& ClientPath() const { return clientPath_; }

  QLabel* LabelApp() const { return labelApp_; }
  QPushButton* BtnTest() const { return btnTest_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString clientPath_;
  QLabel* label1_;
  QLabel* labelApp_;
  QPushButton* btnTest_;
};
