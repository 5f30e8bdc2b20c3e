#include "ShellUtil.h"

#include <QDir>
#include <QFileInfo>

#include "system/SysUtils.h"

QString ProgramDir() { return Q(ProgramFolder()); }

QString ProgramBaseName() { return QFileInfo(Q(ExecutablePath())).completeBaseName(); }

QString FindProgramResource(const QString& relativePath) {
  const QString exeDir = QFileInfo(Q(ExecutablePath())).absolutePath();
  const QString candidates[] = {
      ProgramDir(),
      exeDir,
      QDir(exeDir).absoluteFilePath(QStringLiteral("../share/NorvexAdmin")),
  };
  for (const QString& dir : candidates) {
    if (dir.isEmpty()) continue;
    const QString path = QDir(dir).absoluteFilePath(relativePath);
    if (QFileInfo::exists(path)) return QDir::cleanPath(path);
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
