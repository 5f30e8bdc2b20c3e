#include "ShellUtil.h"

#include <QDir>
#include <QFileInfo>

#include "LanguageModules.h"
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

QString FindHelpFile(const QString& name) {
  QString relative = name;
  while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
  const QString language = LanguageModules::LoadedLanguage();
  if (!language.isEmpty() && language != QStringLiteral("de")) {
    const QString translated = FindProgramResource(QStringLiteral("Help/") + language + QLatin1Char('/') + relative);
    if (!translated.isEmpty()) return translated;
  }
  return FindProgramResource(QStringLiteral("Help/") + relative);
}

bool IsXmlFile(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0;
}

QString ProductHomepage() {
  const QByteArray env = qgetenv("NORVEX_HOMEPAGE");
  return env.isEmpty() ? QStringLiteral("https://www.norvex-update.de/") : QString::fromUtf8(env);
}
