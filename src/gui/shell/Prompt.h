#pragma once
// Every message box, question, file dialog, input box and modal dialog of
// the shell goes through here, so that tests can answer them without a
// blocking event loop: install a hook and every request is handed to it
// instead of the real dialog.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QDialog;
class QWidget;

namespace Prompt {

enum class Kind { Information, Warning, Error, Confirmation, OpenFile, SaveFile, Input, Directory };

struct Request {
  Kind kind = Kind::Information;
  QString title;
  QString text;              // message, prompt or proposed file name
  QString extra;             // file filter, initial folder or input value
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  int filterIndex = -1;      // file dialogs: the filter shown first (0-based)
};

struct Reply {
  QMessageBox::StandardButton button = QMessageBox::Cancel;
  QString text;              // chosen file name or entered text
};

using Hook = std::function<Reply(const Request&)>;
// A modal dialog about to be shown: the hook may drive it (click buttons,
// fill fields); whatever result the dialog has afterwards is returned.
using DialogHook = std::function<void(QDialog*)>;

// Installs hooks; an empty function restores the real dialogs.
void SetHook(Hook hook);
void SetDialogHook(DialogHook hook);

QMessageBox::StandardButton Ask(QWidget* parent, const QString& text, Kind kind,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton);
void Error(QWidget* parent, const QString& text);
void Warning(QWidget* parent, const QString& text);
void Information(QWidget* parent, const QString& text);

// Empty text when cancelled.
QString OpenFileName(QWidget* parent, const QString& title, const QString& proposal,
                     const QString& filter, const QString& defaultSuffix, int filterIndex = -1);
QString SaveFileName(QWidget* parent, const QString& title, const QString& proposal,
                     const QString& filter, const QString& defaultSuffix);
QString DirectoryName(QWidget* parent, const QString& title, const QString& start);
// False when cancelled.
bool InputText(QWidget* parent, const QString& title, const QString& prompt, QString& value);

// Shows a dialog modally and returns its result code.
int Exec(QDialog* dialog);

// Turns a Delphi-style filter "Text (*.a)|*.a|Alle (*.*)|*.*" into a Qt one.
QString QtFilter(const QString& pipeFilter);

// Runs an action and shows any exception it raises in the error box, as
// the application's exception handler would.
void Guarded(QWidget* parent, const std::function<void()>& action);
QString MessageOf(const std::exception& e);

}  // namespace Prompt

// The error type of the shell: carries a user-visible message.
class EShellError : public std::exception {
 public:
  explicit EShellError(QString message);
  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& Message() const { return message_; }

 private:
  QString message_;
  QByteArray utf8_;
};
