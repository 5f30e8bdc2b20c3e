#pragma once
// "Information": program name, version and the product's home page.

#include <QDialog>

class QLabel;

class TfrmInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInfo(QWidget* parent = nullptr);
  // "%d.%d.%d.%d", or "--" when major, minor and release are all 0.
  static QString VersionText(int major, int minor, int release, int build);
  QString ShownVersion() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* lblVersion_;
};
