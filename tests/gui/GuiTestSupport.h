#pragma once
// Shared pieces of the GUI tests: a private program folder (NORVEX_HOME)
// and scripted answers to every message box, file dialog and modal dialog.

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "persistence/VendorFile.h"
#include "AdminCommandLine.h"
#include "WindowStartOf.h"
#include "shell/FrameBase.h"
#include "shell/Prompt.h"

// A fresh program folder for settings, "Vendor.xml" and language modules.
class TempHome {
 public:
  TempHome() { qputenv("NORVEX_HOME", dir_.path().toUtf8()); }
  ~TempHome() { qunsetenv("NORVEX_HOME"); }
  QString Path() const { return dir_.path(); }
  QString File(const QString& name) const { return QDir(dir_.path()).absoluteFilePath(name); }
  void Write(const QString& name, const QByteArray& content) const {
    QFile f(File(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
  }

 private:
  QTemporaryDir dir_;
};

// Answers prompts from a queue; with an empty queue questions are
// cancelled, file dialogs cancelled and messages acknowledged. Modal
// dialogs are handed to `onDialog` (rejected when it is empty).
class PromptScript {
 public:
  PromptScript() {
    Prompt::SetHook([this](const Prompt::Request& r) {
      asked.push_back(r);
      if (!replies.empty()) {
        Prompt::Reply reply = replies.front();
        replies.pop_front();
        return reply;
      }
      Prompt::Reply reply;
      const bool message = r.kind == Prompt::Kind::Information || r.kind == Prompt::Kind::Error ||
                           r.kind == Prompt::Kind::Warning;
      reply.button = message ? QMessageBox::Ok : QMessageBox::Cancel;
      return reply;
    });
    Prompt::SetDialogHook([this](QDialog* dialog) {
      dialogs.push_back(dialog->objectName());
      if (onDialog) onDialog(dialog);
    });
  }
  ~PromptScript() {
    Prompt::SetHook(nullptr);
    Prompt::SetDialogHook(nullptr);
  }
  void Answer(QMessageBox::StandardButton button, const QString& text = QString()) {
    replies.push_back({button, text});
  }
  // Texts of all messages and questions asked so far.
  QStringList Texts() const {
    QStringList out;
    for (const auto& r : asked) out << r.text;
    return out;
  }
  int CountOf(Prompt::Kind kind) const {
    int n = 0;
    for (const auto& r : asked) n += r.kind == kind;
    return n;
  }

  std::deque<Prompt::Reply> replies;
  std::vector<Prompt::Request> asked;
  QStringList dialogs;
  std::function<void(QDialog*)> onDialog;
};

// The main window's command line as the entry point parses it from these
// parameters (without the program name).
inline TWindowStart CommandLineOf(const QStringList& parameters) {
  std::vector<std::string> args{"NorvexAdmin"};
  for (const QString& p : parameters) args.push_back(p.toStdString());
  return WindowStartOf(ParseAdminCommandLine(args));
}

// A page of class F on a fresh template project, bound to its first
// program by Bind(), which also restarts the count of the project's
// modification events.
template <class F>
struct BoundPage {
  BoundPage() {
    InitNewProject(script);
    script.OnModified = [this] { ++modifications; };
    page = TFrameBase::Create<F>(nullptr);
  }
  ~BoundPage() { TFrameBase::Destroy(page); }
  BoundPage(const BoundPage&) = delete;
  BoundPage& operator=(const BoundPage&) = delete;
  TVendor* Vendor() const { return script.Vendors()->Items(0); }
  TProgram* Program() const { return Vendor()->Programs()->Items(0); }
  void Bind() {
    modifications = 0;
    page->AssignData(Vendor(), Program());
  }

  TUpdateScript script;
  F* page = nullptr;
  int modifications = 0;
};
