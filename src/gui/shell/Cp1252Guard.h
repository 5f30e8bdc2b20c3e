#pragma once
// Project and settings files hold Windows-1252 text. Editors refuse every
// character outside it the moment it is typed or pasted: the character is
// taken out again and a warning names it, so that nothing fails (or
// disappears) later at save time.
#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

class TCp1252Guard : public QObject {
  Q_OBJECT
 public:
  // Guards every text editor of the application from its first show on
  // (installed once, on the application object).
  static void Install();

  static void Guard(QLineEdit* edit);
  static void Guard(QPlainTextEdit* edit);
  static void Guard(QTextEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
