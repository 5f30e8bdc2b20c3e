/*
 * Supplies the icons for the editors' trees and lists. Most functions ask the desktop theme for a
 * named icon and fall back to a Qt style standard icon when the theme has none. Folder and
 * LocalFile use the platform file icon provider instead, and each keeps its results in
 * function-local statics, so later calls reuse the icons built the first time. Missing paints a
 * red cross over the generic file icon.
 */
#include "EditorIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>

namespace EditorIcons {

// Returns the theme icon of that name, or the current application style's standard icon when the
// theme lacks it.
static QIcon Themed(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QLatin1String(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QIcon Folder() {
  // Built on the first call only; every later call returns this same icon.
  static QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
  return icon;
}

// Folders that play the same role share an icon; adMyPictures and adMyMusic, for example, both get
// the documents folder. Any value not listed gets the plain folder icon.
QIcon AbstractFolder(TAbstractDir dir) {
  switch (dir) {
    case adDesktop:
    case adDesktopDirectory:
    case adCommonDesktopDirectory: return Themed("user-desktop", QStyle::SP_DesktopIcon);
    case adPersonal:
    case adMyPictures:
    case adMyMusic: return Themed("folder-documents", QStyle::SP_DirHomeIcon);
    case adTemp: return Themed("folder-temp", QStyle::SP_DirIcon);
    case adApplication: return Themed("folder-open", QStyle::SP_DirOpenIcon);
    case adWindows:
    case adSystem:
    case adControls: return Themed("preferences-system", QStyle::SP_ComputerIcon);
    case adPrinters: return Themed("printer", QStyle::SP_ComputerIcon);
    case adFonts: return Themed("preferences-desktop-font", QStyle::SP_FileDialogDetailedView);
    case adFavorites:
    case adCommonFavorites: return Themed("bookmarks", QStyle::SP_DirLinkIcon);
    case adStartMenu:
    case adCommonStartMenu:
    case adPrograms:
    case adCommonProgram: return Themed("start-here", QStyle::SP_DirLinkIcon);
    default: return Folder();
  }
}

QIcon Computer() { return Themed("computer", QStyle::SP_ComputerIcon); }
QIcon DeleteRoot() { return Themed("edit-delete", QStyle::SP_TrashIcon); }

QIcon LocalFile(const QString& path) {
  // One icon per suffix: asking the provider for each of thousands of rows
  // makes large folders slow to list.
  static QHash<QString, QIcon> cache;
  // The key is the lower-cased suffix, so "a.DLL" and "b.dll" share one entry, and all files
  // without a suffix share the icon of the first such file asked for.
  QString suffix = QFileInfo(path).suffix().toLower();
  auto it = cache.find(suffix);
  if (it != cache.end()) return *it;
  QIcon icon = QFileIconProvider().icon(QFileInfo(path));
  // The generic file icon stands in when the provider has nothing for this file, and it is cached
  // under the suffix like any other.
  if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
  cache.insert(suffix, icon);
  return icon;
}

QIcon Missing() {
  // The file icon with a red cross: the entry stays, its file is gone.
  QPixmap pm = QFileIconProvider().icon(QFileIconProvider::File).pixmap(16, 16);
  // Without a file icon the cross is drawn on a transparent 16x16 canvas, so it shows alone.
  if (pm.isNull()) {
    pm = QPixmap(16, 16);
    pm.fill(Qt::transparent);
  }
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 0, 0), 2.5));
  // The two 2.5-pixel strokes run from (7,7) to (15,15) and from (15,7) to (7,15), covering only
  // the lower-right part of the 16x16 icon.
  p.drawLine(7, 7, 15, 15);
  p.drawLine(15, 7, 7, 15);
  return QIcon(pm);
}

}  // namespace EditorIcons

