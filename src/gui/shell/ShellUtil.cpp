#include "ShellUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "LanguageModules.h"
#include "system/SysUtils.h"

QString ProgramDir() { return Q(ProgramFolder()); }

QString ProgramBaseName() { return QFileInfo(Q(ExecutablePath())).completeBaseName(); }

namespace {

QStringList ResourceDirs() {
  QStringList folders;
  for (const std::string& dir : ResourceFolders()) folders << Q(dir);
  return folders;
}

}  // namespace

QString FindProgramResource(const QString& relativePath) {
  for (const QString& dir : ResourceDirs()) {
    const QString path = QDir(dir).absoluteFilePath(relativePath);
    if (QFileInfo::exists(path)) return QDir::cleanPath(path);
  }
  return QString();
}

QString FindHelpFile(const QString& name) {
  QString relative = name;
  while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
  const QString language = LanguageModules::LoadedLanguage();
  QStringList tries;
  if (!language.isEmpty() && language != QStringLiteral("de"))
    tries << QStringLiteral("Help/") + language + QLatin1Char('/') + relative;
  tries << QStringLiteral("Help/") + relative;
  // Folder by folder: the pages of one help folder belong together (the
  // German page of a folder before a translation from another one).
  for (const QString& dir : ResourceDirs()) {
    for (const QString& t : tries) {
      const QString path = QDir(dir).absoluteFilePath(t);
      if (QFileInfo::exists(path)) return QDir::cleanPath(path);
    }
  }
  return QString();
}

bool IsXmlFile(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0;
}

QString ProductHomepage() {
  const QByteArray env = qgetenv("NORVEX_HOMEPAGE");
  return env.isEmpty() ? QStringLiteral("https://www.norvex-update.de/") : QString::fromUtf8(env);
}

void FitIntoScreen(QWidget* window, QWidget* owner) {
  if (owner) owner = owner->window();
  QScreen* screen = owner ? owner->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame (title bar, borders) is known once the window manager has
  // framed the window; before that a common one is allowed for.
  window->winId();  // the native window, which may know its frame already
  QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
  if (frame.isNull() && !window->isVisible()) frame = QMargins(4, 30, 4, 4);
  // The size showing would give it (placing it here keeps Qt from doing so).
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
  if (size != window->size()) window->resize(size);
  const QSize outer = window->size().grownBy(frame);
  const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
  QPoint topLeft = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
  topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.left() + area.width() - outer.width())));
  topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.top() + area.height() - outer.height())));
  window->move(topLeft);  // the frame's top-left corner
}
