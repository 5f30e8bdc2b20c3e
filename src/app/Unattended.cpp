#include "Unattended.h"

#include <filesystem>
#include <iostream>

#include "UnattendedUpload.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/FileUtil.h"
#include "release/ProjectOpen.h"
#include "release/ReleaseCreate.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

const std::vector<TUnattendedAnswer>& UnattendedAnswers() {
  static const std::vector<TUnattendedAnswer> answers = {
      {ReleaseQuestion::kCreateOutputFolder, TButton::Yes,
       "output folder missing (\"Ausgabeverzeichnis ... existiert nicht\"): Yes, it is created"},
      {ReleaseQuestion::kDialogDefaults, TButton::Ignore,
       "dialogs without default texts (\"Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen\"): Ignore"},
      {ReleaseQuestion::kUngroupedFiles, TButton::Ignore,
       "files without a group (\"Folgende Dateien sind keiner Gruppe zugeordnet\"): Ignore"},
      {ReleaseQuestion::kUploadProject, TButton::No, "upload question after the release: never asked (use -u)"},
  };
  return answers;
}

std::string ButtonCaption(TButton b) {
  switch (b) {
    case TButton::Yes: return "Ja";
    case TButton::No: return "Nein";
    case TButton::Cancel: return "Abbrechen";
    case TButton::Ignore: return "Ignorieren";
    case TButton::Ok: return "OK";
    case TButton::Retry: return "Wiederholen";
    case TButton::Abort: return "Abbrechen";
  }
  return "?";
}

std::string ConsoleText(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i];
  }
  return s;
}

TButton TConsoleInteraction::Ask(const std::string& id, const std::string& text, TMessageKind kind,
                                 const std::vector<TButton>& buttons, TButton defaultButton) {
  auto offered = [&](TButton b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  TButton answer = defaultButton;
  bool known = false;
  for (const TUnattendedAnswer& a : UnattendedAnswers())
    if (a.id == id && offered(a.answer)) {
      answer = a.answer;
      known = true;
    }
  // A question without a fixed answer gets the one that changes least.
  if (!known) {
    for (TButton b : {TButton::Cancel, TButton::No, TButton::Abort})
      if (offered(b)) {
        answer = b;
        break;
      }
  }
  std::cerr << (kind == TMessageKind::Warning ? "Warnung: " : "Frage: ") << ConsoleText(text)
            << "\n  -> " << ButtonCaption(answer) << " (unbeaufsichtigt)\n";
  return answer;
}

void TConsoleInteraction::ShowError(const std::string& text) { std::cerr << "Fehler: " << ConsoleText(text) << "\n"; }

void TConsoleInteraction::ShowWarning(const std::string& text) {
  std::cerr << "Warnung: " << ConsoleText(text) << "\n";
}

void TConsoleInteraction::ShowInformation(const std::string& text) { std::cout << ConsoleText(text) << std::endl; }

void TConsoleInteraction::Status(const std::string& text) {
  if (!text.empty()) std::cout << ConsoleText(text) << std::endl;
}

void TConsoleInteraction::Log(const std::string& line) { std::cout << ConsoleText(line) << std::endl; }

int RunUnattended(const std::string& projectArg, bool upload) {
  TConsoleInteraction ui;
  // The settings are read, never written: an unattended run on a build
  // server leaves the user's settings (recent projects, ...) alone.
  TAdminConfiguration settings;
  const std::string settingsFile = SettingsFileName("NorvexAdmin");
  std::error_code ec;
  if (fs::is_regular_file(U8Path(settingsFile), ec)) {
    try {
      settings.LoadFromFile(settingsFile);
    } catch (const std::exception& e) {
      ui.ShowError("Die Einstellungen " + settingsFile + " konnten nicht gelesen werden.\r\n" + e.what());
      return kExitFailed;
    }
    if (!settings.ServerSettings()->SecretWarning().empty())
      ui.ShowWarning(settings.ServerSettings()->SecretWarning());
  }

  if (!fs::is_regular_file(U8Path(projectArg), ec)) {
    ui.ShowError("Datei " + projectArg +
                 " kann nicht geöffnet werden.\r\nDas System kann die angegebene Datei nicht finden.");
    return kExitFailed;
  }
  const std::string projectFile = PathToU8(fs::absolute(U8Path(projectArg), ec));

  TUpdateScript project;
  try {
    std::string reason;
    if (!ApplyProjectFile(project, projectFile, reason)) {
      // The release would run on an empty template project: stop here.
      ui.ShowError(reason.empty() ? "Ungültige Projektdatei" : "Ungültige Projektdatei\r\n" + reason);
      return kExitFailed;
    }
  } catch (const std::exception& e) {
    ui.ShowError(e.what());
    return kExitFailed;
  }

  // The main window's modified flag: the save command of a run rewrites
  // the project file only when the run changed something. A project
  // opened from ".xml" counts as modified until it is saved: its ".nvs"
  // (the control file's source) may be missing or hold an older state.
  TReleaseCreate release(project, ui);
  release.DestinationDirectory = settings.ProjectInfo()->DestinationDirectory();
  release.ProjectFileName = ProjectFileNameAfterOpen(projectFile);
  bool modified = release.ProjectFileName != projectFile;
  project.OnModified = [&modified] { modified = true; };
  release.Save = [&] {
    if (!modified && fs::is_regular_file(U8Path(release.ProjectFileName), ec)) return;
    SaveProjectFile(project, release.ProjectFileName);
    modified = false;
  };
  bool created = false;
  try {
    created = release.CreateReleaseFromFile(projectFile);
  } catch (const std::exception& e) {
    ui.ShowError(e.what());
    return kExitFailed;
  }
  if (!created) {
    ui.ShowError("Die Serverdateien wurden nicht vollständig erzeugt.");
    return kExitFailed;
  }
  ui.ShowInformation("Serverdateien erzeugt in " + ResolveOutputFolder(release.DestinationDirectory) + " (" +
                     std::to_string(release.Figures().filesCompressed) + " Datei(en) komprimiert).");
  if (upload) {
    try {
      if (!RunUnattendedUpload(project, settings, release.ProjectFileName, ui)) return kExitFailed;
    } catch (const std::exception& e) {
      ui.ShowError(e.what());
      return kExitFailed;
    }
  }
  return kExitOk;
}
