#include "GuiMain.h"

#include <QApplication>
#include <QFileInfo>

#include "persistence/AdminConfig.h"
#include "release/AdminCommandLine.h"
#include "shell/Cp1252Guard.h"
#include "shell/Icons.h"
#include "shell/LanguageModules.h"
#include "shell/MainWindow.h"
#include "shell/ShellUtil.h"
#include "system/MsiHelper.h"

int RunGui(int argc, char** argv, const TAdminCommandLine& commandLine) {
  QApplication app(argc, argv);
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
