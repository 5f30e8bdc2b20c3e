/*
 * Runs a release without a window: it opens the project, creates the server files, may upload
 * them, and can write a JSON report of what happened. SIGINT and SIGTERM only store a number,
 * which the run polls through CancelRequested and which FailedExit turns into an exit code.
 * TConsoleInteraction stands in for the dialogs. It answers questions from a fixed table, prints
 * to the console, and collects warnings and errors for the report. On a terminal it also draws one
 * progress line between BeginPhase and EndPhase. The call chain is RunUnattended, then RunRelease,
 * then the create and upload steps.
 */
#include "Unattended.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "RunReport.h"
#include "UnattendedUpload.h"
#include "codec/aCRC32.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseCreate.h"
#include "release/ReleaseUpload.h"
#include "release/ServerLayout.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Written by the handler, read by the run's cancel checks; a lock-free
// atomic is safe to store from a signal handler.
std::atomic<int> gCancelSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// FailedExit reads the stored number: SIGINT yields kExitInterrupted and SIGTERM yields
// kExitTerminated.
extern "C" void OnCancelSignal(int sig) {
  gCancelSignal.store(sig);
  // The run may take a while to wind down; asked again, the user means it.
  std::signal(sig, SIG_DFL);
}

}  // namespace

// Clearing the flag first means a signal from an earlier run in the same process does not cancel
// this one. The handlers must be in place before the run starts polling.
void InstallCancelSignals() {
  gCancelSignal.store(0);
  std::signal(SIGINT, OnCancelSignal);
  std::signal(SIGTERM, OnCancelSignal);
}

int CancelSignal() { return gCancelSignal.load(); }

bool TConsoleInteraction::CancelRequested() { return gCancelSignal.load() != 0; }

// The table is built once, on the first call. Ask uses an entry only if its button is among those
// offered.
const std::vector<TUnattendedAnswer>& UnattendedAnswers() {
  static const std::vector<TUnattendedAnswer> answers = {
      {ReleaseQuestion::kCreateOutputFolder, TButton::Yes,
       "output folder missing (\"Ausgabeverzeichnis ... existiert nicht\"): Yes, it is created"},
      {ReleaseQuestion::kDialogDefaults, TButton::Ignore,
       "dialogs without default texts (\"Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen\"): Ignore"},
      {ReleaseQuestion::kUngroupedFiles, TButton::Ignore,
       "files without a group (\"Folgende Dateien sind keiner Gruppe zugeordnet\"): Ignore"},
      {ReleaseQuestion::kUploadProject, TButton::No, "upload question after the release: never asked (use -u)"},
      {MessageName(TMessageId::UploadLocked), TButton::No,
       "another upload holds the FTP folder (\"Ein anderer Upload in das Verzeichnis ... läuft\"): No, the\n"
       "      upload stops (a lock left by an ended run of this computer, or older than 30 minutes, is\n"
       "      taken over without asking)"},
      {"UnknownHostKey", TButton::No,
       "an SFTP server's host key is not in the known-hosts file (\"Der Host-Schlüssel des Servers ... ist\n"
       "      unbekannt\"): No, the upload stops with its fingerprint; trust it with SftpHostKey in NorvexAdmin.xml"},
  };
  return answers;
}

// Cancel and Abort share one caption. A value outside the enum gives "?".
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

// Only a CR that is directly followed by LF is dropped, so "a\r\nb" becomes "a\nb" while "a\rb"
// stays as it is.
std::string ConsoleText(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i];
  }
  return s;
}

// The answer comes from the table if its button is offered. Otherwise it is the first offered of
// Cancel, No and Abort, and failing those the default button. For example, an unlisted Yes/No
// question gets No. Every question is echoed to stderr, even when quiet, and is kept as a warning
// with its answer.
TButton TConsoleInteraction::Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
                                 TButton defaultButton) {
  const std::string id = MessageName(question.Id);
  const std::string text = GermanText(question);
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
  // This erases the progress line first so the message does not run into it; Draw repaints it at
  // the next update.
  ClearLine();
  std::cerr << (kind == TMessageKind::Warning ? "Warnung: " : "Frage: ") << ConsoleText(text)
            << "\n  -> " << ButtonCaption(answer) << " (unbeaufsichtigt)\n";
  warnings_.push_back(ConsoleText(text) + " -> " + ButtonCaption(answer));
  return answer;
}

// Errors go to stderr and into errors_ regardless of quiet, so the report always lists them.
void TConsoleInteraction::ShowError(const TMessage& message) {
  const std::string text = GermanText(message);
  ClearLine();
  std::cerr << "Fehler: " << ConsoleText(text) << "\n";
  errors_.push_back(ConsoleText(text));
}

void TConsoleInteraction::ShowWarning(const TMessage& message) {
  const std::string text = GermanText(message);
  ClearLine();
  std::cerr << "Warnung: " << ConsoleText(text) << "\n";
  warnings_.push_back(ConsoleText(text));
}

void TConsoleInteraction::ShowInformation(const TMessage& message) {
  const std::string text = GermanText(message);
  if (quiet_) return;
  ClearLine();
  std::cout << ConsoleText(text) << std::endl;
}

// Empty text is dropped. During a phase on a terminal, the text replaces the status shown on the
// progress line instead of adding a line.
void TConsoleInteraction::Status(const TMessage& message) {
  const std::string text = GermanText(message);
  if (quiet_ || text.empty()) return;
  if (terminal_ && !phase_.empty()) {
    // On a terminal the progress line carries the latest status.
    status_ = ConsoleText(text);
    Draw();
    return;
  }
  ClearLine();
  std::cout << ConsoleText(text) << std::endl;
}

// Unlike Status, an empty line is not filtered out: during a phase it clears the shown status, and
// otherwise it prints a blank line.
void TConsoleInteraction::Log(const TMessage& message) {
  const std::string line = GermanText(message);
  if (quiet_) return;
  if (terminal_ && !phase_.empty()) {
    status_ = ConsoleText(line);
    Draw();
    return;
  }
  ClearLine();
  std::cout << ConsoleText(line) << std::endl;
}

// This is ignored outside a phase or without a max. When a program's range ends, its files
// (lastMax_/units_) are moved into filesBase_. For example, with 100 units, program A ends at 300
// of 300; B then starts at 0 of 200, so filesBase_ becomes 3 and B's positions count from there.
void TConsoleInteraction::Progress(int position, int max) {
  if (phase_.empty() || max <= 0) return;
  // The pipelines report per program; a new program starts again at 0.
  if (position < lastPosition_ || max != lastMax_) {
    // If max changes while the last position is still 0, nothing is added, so a range that never
    // advanced adds no files.
    if (lastMax_ > 0 && (position < lastPosition_ || lastPosition_ > 0)) filesBase_ += lastMax_ / units_;
    lastMax_ = max;
  }
  lastPosition_ = position;
  Draw();
}

// Each phase starts from zero. units_ is at least 1 so the divisions in Progress and Draw stay
// defined. Resetting lastDraw_ lets the first Draw through the throttle.
void TConsoleInteraction::BeginPhase(const std::string& name, int files, uint64_t bytes, int unitsPerFile) {
  phase_ = name;
  phaseFiles_ = files;
  phaseBytes_ = bytes;
  units_ = std::max(1, unitsPerFile);
  filesBase_ = lastMax_ = lastPosition_ = 0;
  status_.clear();
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = {};
}

// Once phase_ is empty, Progress and Draw do nothing, and Status and Log print whole lines again.
void TConsoleInteraction::EndPhase() {
  ClearLine();
  phase_.clear();
}

// The units are binary. Below 1 MiB the value is rounded up to whole KB: 1 byte gives "1 KB" and 0
// gives "0 KB". 1,572,864 bytes gives "1.5 MB".
std::string TConsoleInteraction::ByteText(uint64_t bytes) {
  if (bytes >= (1ull << 30)) return FormatFixed(static_cast<double>(bytes) / (1ull << 30), 1) + " GB";
  if (bytes >= (1ull << 20)) return FormatFixed(static_cast<double>(bytes) / (1ull << 20), 1) + " MB";
  return std::to_string((bytes + 1023) / 1024) + " KB";
}

// Rate and time left are added only after a second and some bytes. The min keeps the subtraction
// from wrapping if bytesDone exceeds bytes. Example: 50 MB of 200 MB after 10 s gives 5 MB/s and
// 150/5 = 30 s, shown as "noch 0:30".
std::string TConsoleInteraction::ProgressLine(const std::string& phase, int filesDone, int files, uint64_t bytesDone,
                                              uint64_t bytes, double seconds, const std::string& status) {
  std::string line = phase + ": " + std::to_string(filesDone) + "/" + std::to_string(files) + " Dateien, " +
                     ByteText(bytesDone) + " von " + ByteText(bytes);
  if (seconds >= 1 && bytesDone > 0) {
    double rate = static_cast<double>(bytesDone) / seconds;
    auto left = static_cast<long long>(static_cast<double>(bytes - std::min(bytes, bytesDone)) / rate + 0.5);
    char tail[64];
    std::snprintf(tail, sizeof tail, ", %s/s, noch %lld:%02lld", ByteText(static_cast<uint64_t>(rate)).c_str(),
                  left / 60, left % 60);
    line += tail;
  }
  if (!status.empty()) line += " - " + status;
  return line;
}

// Bytes are estimated in proportion to the files done, not measured: 2.5 of 10 files in a 100 MB
// phase shows 25 MB. "\r\033[K" returns to the line start and erases it before the line is
// redrawn.
void TConsoleInteraction::Draw() {
  if (!terminal_ || phase_.empty()) return;
  auto now = std::chrono::steady_clock::now();
  // A terminal needs no more than ten pictures a second.
  if (lineShown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double within = lastMax_ > 0 ? static_cast<double>(lastPosition_) / units_ : 0;
  double done = std::min<double>(phaseFiles_, filesBase_ + within);
  auto bytesDone = phaseFiles_ > 0 ? static_cast<uint64_t>(static_cast<double>(phaseBytes_) * done / phaseFiles_) : 0;
  double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = ProgressLine(phase_, static_cast<int>(done), phaseFiles_, bytesDone, phaseBytes_, seconds, status_);
  // Lines are cut to 116 characters plus "...", so none exceeds 119.
  if (line.size() > 119) line = line.substr(0, 116) + "...";
  std::cerr << "\r\033[K" << line << std::flush;
  lineShown_ = true;
}

// This emits nothing until a line has been drawn, so output that is not a terminal never gets
// escape codes.
void TConsoleInteraction::ClearLine() {
  if (!lineShown_) return;
  std::cerr << "\r\033[K" << std::flush;
  lineShown_ = false;
}

namespace {

// Files and bytes of every program's payload, as a phase of the run sees
// them: the sources before creating, the server files before uploading.
struct TVolume {
  int files = 0;
  uint64_t bytes = 0;
};

// Programs are visited vendor by vendor, in list order.
template <class F>
void ForEachProgram(TUpdateScript& project, F&& f) {
  for (int v = 0; v < project.Vendors()->Count(); ++v)
    for (int p = 0; p < project.Vendors()->Items(v)->Programs()->Count(); ++p)
      f(*project.Vendors()->Items(v)->Programs()->Items(p));
}

// Relative sources are resolved against the project file's folder. A file that cannot be sized
// still counts as a file, but adds no bytes.
TVolume SourceVolume(TUpdateScript& project, const std::string& projectFile) {
  TVolume v;
  const fs::path folder = U8Path(projectFile).parent_path();
  ForEachProgram(project, [&](TProgram& program) {
    std::error_code ec;
    TFiles* files = program.Files();
    for (int i = 0; i < files->Count(); ++i) {
      fs::path source = U8Path(files->Items(i)->Location()->LocalSource());
      if (source.is_relative()) source = folder / source;
      uintmax_t size = fs::file_size(source, ec);
      v.bytes += ec ? 0 : size;
      ++v.files;
    }
  });
  return v;
}

// Each file adds its compressed size, cut to 32 bits. Each dialog counts as a file with no bytes,
// matching what the upload phase reports per file.
TVolume ServerVolume(TUpdateScript& project) {
  TVolume v;
  ForEachProgram(project, [&](TProgram& program) {
    TFiles* files = program.Files();
    for (int i = 0; i < files->Count(); ++i) {
      v.bytes += static_cast<uint32_t>(files->Items(i)->FileOutline()->CompressedSize());
      ++v.files;
    }
    v.files += program.Dialogs()->Count();
  });
  return v;
}

}  // namespace

namespace {

// A failed run that a signal cancelled says so in its exit code.
int FailedExit() {
  // Only SIGINT and SIGTERM change the code; without a signal the run is simply failed.
  switch (CancelSignal()) {
    case SIGINT:
      return kExitInterrupted;
    case SIGTERM:
      return kExitTerminated;
    default:
      return kExitFailed;
  }
}

}  // namespace

namespace {

// Fills report as it goes, so a run that fails partway still reports what was done. It returns
// kExitOk or a failure code from FailedExit or kExitFailed.
int RunRelease(const std::string& projectArg, bool upload, TConsoleInteraction& ui, TRunReport& report) {
  const auto started = std::chrono::steady_clock::now();
  // The settings are read, never written: an unattended run on a build
  // server leaves the user's settings (recent projects, ...) alone.
  TAdminConfiguration settings;
  const std::string settingsFile = SettingsFileName("NorvexAdmin");
  std::error_code ec;
  // A missing settings file is not an error; the defaults are then used.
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
  // The absolute path keeps the report and the control file name independent of the working
  // directory.
  const std::string projectFile = PathToU8(fs::absolute(U8Path(projectArg), ec));
  report.project = projectFile;

  TProjectDocument document;
  TUpdateScript& project = document.Project();
  try {
    std::string reason;
    if (!OpenProjectDocument(document, projectFile, reason)) {
      // The release would run on an empty template project: stop here.
      ui.ShowError(reason.empty() ? "Ungültige Projektdatei" : "Ungültige Projektdatei\r\n" + reason);
      return kExitFailed;
    }
    // Unreadable passwords only warn; the run continues.
    if (const std::string w = project.UnreadablePasswordsWarning(); !w.empty()) ui.ShowWarning(w);
  } catch (const std::exception& e) {
    ui.ShowError(e.what());
    return kExitFailed;
  }

  // The save command of a run rewrites the project file only when the run
  // changed something. A project opened from ".xml" counts as modified
  // until it is saved: its ".nvs" (the control file's source) may be
  // missing or hold an older state.
  if (document.FileName() != projectFile) document.MarkModified();
  TReleaseCreate release(document, ui);
  release.DestinationDirectory = settings.ProjectInfo()->DestinationDirectory();
  // This skips the write only when nothing changed and the file exists, so a vanished project file
  // is written again.
  release.Save = [&] {
    if (!document.Modified() && fs::is_regular_file(U8Path(document.FileName()), ec)) return;
    SaveProjectDocument(document);
  };
  bool created = false;
  const TVolume sources = SourceVolume(project, projectFile);
  // Creation reports 100 progress units per source file.
  ui.BeginPhase("Erzeugen", sources.files, sources.bytes, 100);
  try {
    // A false Done fails just like an exception does. Through FailedExit, a Ctrl+C during creation
    // exits as interrupted.
    created = release.CreateReleaseFromFile(projectFile).Done;
  } catch (const std::exception& e) {
    ui.EndPhase();
    ui.ShowError(e.what());
    return FailedExit();
  }
  ui.EndPhase();
  if (!created) {
    ui.ShowError("Die Serverdateien wurden nicht vollständig erzeugt.");
    return FailedExit();
  }
  report.created = true;
  const std::string outputFolder = ResolveOutputFolder(release.DestinationDirectory);
  ForEachProgram(project, [&](TProgram& program) {
    TRunReport::TProgram entry;
    entry.name = program.Name();
    entry.folder = TServerLayout::ProgramFolder(outputFolder, program);
    // Figures are looked up by program name; a program without figures reports zeros.
    if (auto it = release.Figures().programs.find(program.Name()); it != release.Figures().programs.end()) {
      entry.filesChecked = it->second.filesChecked;
      entry.filesCompressed = it->second.filesCompressed;
      entry.dialogsCompressed = it->second.dialogsCompressed;
    }
    entry.controlFile = PathToU8(U8Path(entry.folder) / U8Path(TServerLayout::ControlFileName(projectFile)));
    // The checksum is read back from the written control file in the program's folder.
    entry.controlChecksum = FileCrc32(entry.controlFile);
    report.programs.push_back(std::move(entry));
  });
  ui.ShowInformation("Serverdateien erzeugt in " + ResolveOutputFolder(release.DestinationDirectory) + " (" +
                     std::to_string(release.Figures().filesCompressed) + " Datei(en) komprimiert).");
  const TVolume server = ServerVolume(project);
  std::string summary = "Zusammenfassung: " + std::to_string(release.Figures().filesCompressed) +
                        " Datei(en) komprimiert, " + TConsoleInteraction::ByteText(sources.bytes) + " in " +
                        std::to_string(sources.files) + " Quelldatei(en), " + TConsoleInteraction::ByteText(server.bytes) +
                        " Serverdateien";
  if (upload) {
    // A signal that arrived after creation finished still stops the run before the upload.
    if (CancelSignal()) return FailedExit();
    TUploadCounters counters;
    std::map<std::string, TUploadCounters> perProgram;
    bool uploaded = false;
    report.uploadAsked = true;
    ui.BeginPhase("Hochladen", server.files, server.bytes, 1);
    try {
      uploaded = RunUnattendedUpload(document, settings, ui, &counters, &perProgram);
    } catch (const std::exception& e) {
      ui.EndPhase();
      ui.ShowError(e.what());
      return FailedExit();
    }
    ui.EndPhase();
    // The per-program counts are filled in before the success check, so a failed upload still
    // reports what moved.
    for (TRunReport::TProgram& entry : report.programs)
      if (auto it = perProgram.find(entry.name); it != perProgram.end()) {
        // What the run moved for the program, its control file included.
        entry.uploaded = it->second.Uploaded + it->second.ControlUploaded;
        entry.current = it->second.Current + it->second.ControlCurrent;
      }
    if (!uploaded) return FailedExit();
    report.uploaded = true;
    summary += "; " + std::to_string(counters.Uploaded) + " Datei(en) hochgeladen, " +
               std::to_string(counters.Current) + " aktuell";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ui.ShowInformation(summary + "; " + FormatFixed(seconds, 1) + " s.");
  return kExitOk;
}

}  // namespace

// The progress line is drawn only if stderr is a terminal. report.project starts as the argument
// and becomes the absolute path once the file is found. An exception escaping RunRelease leaves
// kExitFailed.
int RunUnattended(const std::string& projectArg, bool upload, bool quiet, const std::string& reportFile) {
  InstallCancelSignals();
  TConsoleInteraction ui(quiet, isatty(2) == 1);
  const auto started = std::chrono::steady_clock::now();
  TRunReport report;
  report.project = projectArg;
  int code = kExitFailed;
  try {
    code = RunRelease(projectArg, upload, ui, report);
  } catch (const std::exception& e) {
    ui.ShowError(e.what());
  }
  // Without a report file, nothing more is collected.
  if (reportFile.empty()) return code;
  report.exitCode = code;
  report.exitReason = code == kExitOk              ? "ok"
                      : code == kExitInterrupted   ? "interrupted"
                      : code == kExitTerminated    ? "terminated"
                                                   : "failed";
  report.warnings = ui.Warnings();
  report.errors = ui.Errors();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  try {
    WriteFileAtomic(reportFile, RunReportJson(report));
  } catch (const std::exception& e) {
    ui.ShowError("Der Bericht " + reportFile + " kann nicht geschrieben werden: " + e.what());
    // Failing to write the report turns success into failure but keeps an interrupted or
    // terminated code.
    if (code == kExitOk) code = kExitFailed;
  }
  return code;
}
