#include "GuiMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextStream>
#include <clocale>
#include <iostream>

#include "persistence/AdminConfig.h"
#include "shell/Cp1252Guard.h"
#include "shell/PageTable.h"
#include "shell/Icons.h"
#include "shell/LanguageModules.h"
#include "shell/MainWindow.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "shell/WindowStart.h"
#include "system/MsiHelper.h"

int RunGui(int argc, char** argv, const TWindowStart& commandLine) {
  QApplication app(argc, argv);
  // Qt takes the desktop's locale for the C library too; the core writes
  // its numbers without it, and libraries below it (curl, the C runtime)
  // get the "." they expect. Qt's own formatting follows QLocale.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("NorvexAdmin"));
  QApplication::setApplicationVersion(QStringLiteral(NORVEX_VERSION));
  QApplication::setWindowIcon(Icons::ProgramIcon());

  TAdminConfiguration settings;
  // The interface language of the last run (its default is the user's
  // locale), so that the window is built in it from the start.
  const QString settingsFile = Q(DefaultSettingsFileName());
  if (QFileInfo::exists(settingsFile)) {
    try {
      TAdminConfiguration stored;
      stored.LoadFromFile(S(settingsFile));
      if (stored.SystemLangID() != 0) settings.SetSystemLangID(stored.SystemLangID());
    } catch (...) {
      // The main window reports an unreadable settings file.
    }
  }
  LanguageModules::Load(settings.SystemLangID());
  LoadMsiHelper();
  TCp1252Guard::Install();

  int result = 0;
  {
    TfrmMain window(settings, commandLine);
    if (window.Terminating()) return 1;
    window.show();
    result = QApplication::exec();
  }
  UnloadMsiHelper();
  return result;
}

namespace {

// The help pages of the dialogs (the pages' own come from HelpFileNameOf).
const char* const kDialogHelpPages[] = {"Dialog-Vendor_Settings.html", "Dialog-Preferences.html",
                                        "Dialog-File_Properties.html", "Dialog-Registry_Value.html",
                                        "Dialog-Base_Path_Import.html"};

// Pictures a help page embeds that are not there.
QStringList MissingPictures(const QString& page) {
  QFile f(page);
  if (!f.open(QIODevice::ReadOnly)) return {page};
  const QString html = QString::fromUtf8(f.readAll());
  QStringList missing;
  static const QRegularExpression img(QStringLiteral("<img[^>]*\\ssrc=\"([^\"]+)\""));
  for (auto it = img.globalMatch(html); it.hasNext();) {
    const QString picture = QFileInfo(page).dir().absoluteFilePath(it.next().captured(1));
    if (!QFileInfo(picture).isFile()) missing << QDir::cleanPath(picture);
  }
  return missing;
}

}  // namespace

int RunGuiSelfTest(int argc, char** argv, const std::string& reportFile) {
  // Runs on a display when there is one, else without.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("NorvexAdmin"));
  QStringList lines{QStringLiteral("NorvexAdmin %1 self test").arg(QStringLiteral(NORVEX_VERSION))};
  QStringList problems;
  // Nothing may wait for an answer: questions are cancelled, messages noted.
  Prompt::SetHook([&problems](const Prompt::Request& r) {
    const bool message = r.kind == Prompt::Kind::Information || r.kind == Prompt::Kind::Error ||
                         r.kind == Prompt::Kind::Warning;
    if (r.kind == Prompt::Kind::Error) problems << QStringLiteral("message: ") + r.text.simplified();
    Prompt::Reply reply;
    reply.button = message ? QMessageBox::Ok : QMessageBox::Cancel;
    return reply;
  });
  Prompt::SetDialogHook([](QDialog* dialog) { dialog->reject(); });

  lines << QStringLiteral("program folder: ") + ProgramDir();
  constexpr int kEnglish = 1033;
  LanguageModules::Load(kEnglish);
  if (LanguageModules::LoadedFile().isEmpty())
    problems << QStringLiteral("language module: the English module (%1.ENU) was not found").arg(ProgramBaseName());
  else
    lines << QStringLiteral("language module: ") + LanguageModules::LoadedFile();

  {
    // The settings are read, never written: the window is not closed.
    TAdminConfiguration settings;
    TfrmMain window(settings, {});
    QCoreApplication::processEvents();
    TFrameBase* first = window.ShownFrame();
    if (!first) {
      window.OpenPage(0, 0);
      first = window.ShownFrame();
    }
    if (!first) {
      problems << QStringLiteral("help: no page is shown");
    } else {
      const QString topic = first->GetHelpFileName();
      const QString help = FindHelpFile(topic);
      const QString shown = first->HelpPanel()->Viewer()->source().toLocalFile();
      if (help.isEmpty())
        problems << QStringLiteral("help: the page %1 was not found").arg(topic);
      else if (QDir::cleanPath(shown) != QDir::cleanPath(help))
        problems << QStringLiteral("help: the panel shows \"%1\" instead of %2").arg(shown, help);
      else
        lines << QStringLiteral("help: ") + help;
    }
  }

  // Every page and dialog has its help page in this language, with its pictures.
  QStringList topics{QStringLiteral("/html/index.htm")};
  for (int type = ftIntroduction; type <= ftTestRelease; ++type) {
    const QString topic = HelpFileNameOf(static_cast<TFrameType>(type));
    if (!topic.isEmpty() && !topics.contains(topic)) topics << topic;
  }
  for (const char* topic : kDialogHelpPages) topics << QLatin1String(topic);
  int found = 0, pictures = 0;
  const QString languageFolder = QStringLiteral("/Help/") + LanguageModules::LoadedLanguage() + QLatin1Char('/');
  for (const QString& topic : topics) {
    const QString page = FindHelpFile(topic);
    if (page.isEmpty() || (!LanguageModules::LoadedLanguage().isEmpty() && !page.contains(languageFolder))) {
      problems << QStringLiteral("help page missing: ") + topic;
      continue;
    }
    ++found;
    const QStringList missing = MissingPictures(page);
    for (const QString& m : missing) problems << QStringLiteral("help picture missing: ") + m;
    QFile f(page);
    if (f.open(QIODevice::ReadOnly)) pictures += static_cast<int>(QString::fromUtf8(f.readAll()).count(QStringLiteral("<img")));
  }
  lines << QStringLiteral("help pages: %1 of %2").arg(found).arg(topics.size());
  lines << QStringLiteral("help pictures: %1").arg(pictures);
  Prompt::SetHook(nullptr);
  Prompt::SetDialogHook(nullptr);

  lines << problems;
  lines << (problems.isEmpty() ? QStringLiteral("result: ok") : QStringLiteral("result: failed"));
  QFile out(QString::fromStdString(reportFile));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    std::cerr << "NorvexAdmin --selftest: cannot write " << reportFile << "\n";
    return 1;
  }
  out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  out.close();
  for (const QString& p : problems) std::cerr << "NorvexAdmin --selftest: " << p.toStdString() << "\n";
  return problems.isEmpty() && out.error() == QFileDevice::NoError ? 0 : 1;
}
