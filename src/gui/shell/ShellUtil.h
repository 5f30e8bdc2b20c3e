#pragma once
// Small helpers shared by the shell: text conversion between the model's
// UTF-8 std::string and QString, the hourglass cursor, program files.

#include <QApplication>
#include <QString>
#include <string>

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Shows the hourglass for its lifetime; restores the previous cursor also
// when an exception leaves the scope.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The program's folder for settings, "Vendor.xml" and language modules.
QString ProgramDir();
// Program file name without folder and extension ("NorvexAdmin").
QString ProgramBaseName();
// A read-only resource (language module, help page) by its name relative
// to the program: the program's folder, the executable's folder, then the
// installation's share/NorvexAdmin. Empty when none exists.
QString FindProgramResource(const QString& relativePath);
// A help page ("default.htm", "/html/index.htm"): "Help/<language>/<name>"
// for the language of the loaded user-interface module, else "Help/<name>".
QString FindHelpFile(const QString& name);
// True when the path's extension is ".xml" (case-insensitive).
bool IsXmlFile(const QString& path);
// Places a window that is about to be shown inside the available area of
// its owner's screen: centred over the owner (or the screen), no larger
// than the area, frame included.
void FitIntoScreen(QWidget* window, QWidget* owner);
// A percentage bar (0..100, at 0) named for the tests and the style sheet.
class QProgressBar;
QProgressBar* NewPercentBar(const QString& objectName, QWidget* parent);
// The product's home page ("Homepage", info dialog); the environment
// variable NORVEX_HOMEPAGE replaces the built-in address.
QString ProductHomepage();
