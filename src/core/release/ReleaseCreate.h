#pragma once
// Release creation: turns the open project into the server files of every
// program (compressed payload and dialog texts) plus the control file, and
// brings the file outlines, unique ids and build numbers of the project up
// to date. Free of any user interface: questions, messages, status and
// progress go through TInteraction, so the release page and the unattended
// mode run the same code.
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Interaction.h"
#include "base/FileUtil.h"
#include "codec/BZip2Blocks.h"
#include "VendorReview.h"
#include "model/Persistent.h"

class TUpdateScript;
class TVendor;
class TProgram;
class TDialog;

// An error that ends a run with a message for the user.
class EReleaseError : public EMessageError {
 public:
  explicit EReleaseError(TMessage message) : EMessageError(std::move(message)) {}
};

// Names of the questions a run asks (MessageName of the message passed to
// TInteraction::Ask), the keys of the unattended answer table.
namespace ReleaseQuestion {
// "Ausgabeverzeichnis %s existiert nicht. Verzeichnis anlegen?" Yes/Cancel
inline constexpr const char* kCreateOutputFolder = "CreateOutputFolder";
// "Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen. ..." Yes/Ignore
inline constexpr const char* kDialogDefaults = "DialogDefaults";
// "Programm: %s Folgende Dateien sind keiner Gruppe zugeordnet ..." Yes/Cancel/Ignore
inline constexpr const char* kUngroupedFiles = "UngroupedFiles";
// "Möchten Sie das Projekt hochladen?" Yes/No
inline constexpr const char* kUploadProject = "UploadProject";
}  // namespace ReleaseQuestion


// The output folder of the settings; a relative one lies below
// ProgramFolder(), where the default "Output" lies too. Empty and "\"
// (not set) stay as they are.
std::string ResolveOutputFolder(const std::string& destinationDirectory);

// Every program's server folder must be a single folder inside the output
// folder: throws EReleaseError for names that are empty after trimming,
// "." or "..", contain a path separator or ':', or name the same folder as
// another program's.
void CheckProgramNames(const TVendor& vendor);

// Throws EReleaseError naming both dialogs when two dialog texts kept in
// files of one program would get the same server file.
void CheckDialogServerNames(const TVendor& vendor);

// The server file of a dialog text kept in a file: "license.rtf" gives
// "license.rt_".
std::string DialogServerName(const TDialog& dialog);

class TReleaseCreate {
 public:
  TReleaseCreate(TUpdateScript& project, TInteraction& ui);
  TReleaseCreate(const TReleaseCreate&) = delete;
  TReleaseCreate& operator=(const TReleaseCreate&) = delete;

  // --- What a run takes from its surroundings (set before a run) ---
  // The output folder of the administration settings.
  std::string DestinationDirectory;
  // The main window's project file ("Unbenannt" for an untitled project).
  std::string ProjectFileName;
  // The program the page is bound to; none: the first program (the first
  // tab), as the upload takes it.
  TProgram* CurrentProgram = nullptr;
  // The main window's save command; throws on failure. Empty: save the
  // project to ProjectFileName (EProjectSaveError when that fails).
  std::function<void()> Save;
  // The vendor review dialog; empty: the project's vendor data are kept.
  TVendorReviewHook ReviewVendor;
  // The stored vendor profile; empty: VendorProfileFileName().
  std::string VendorProfileFile;
  // Worker threads that measure and compress the payload files and their
  // blocks; 0: one per processor (at most 4). Whatever the number,
  // questions, messages, status lines and model changes come in the order
  // of the files.
  unsigned Workers = 0;

  TNotifyEvent OnUpload;        // the user agreed to upload after a run
  TNotifyEvent OnSelectGroups;  // the user wants to assign files to groups
  TNotifyEvent OnSelectDialogs; // the user wants to define dialog defaults

  // The start/cancel button: while a run is in progress it requests
  // cancellation and returns true; otherwise it runs CreateServerFiles
  // (only changed files) and returns its result. An error of the run is
  // shown in the status line and passed on.
  bool CreateOrCancel(bool noUploadQuestion);
  // "Alle Dateien erzeugen": the same toggle, every file compressed anew.
  bool CreateAllOrCancel();
  // The command line: runs CreateOrCancel without the upload question when
  // the file exists, else shows "Das angegebene Projekt konnte nicht
  // gefunden werden.".
  bool CreateReleaseFromFile(const std::string& fileName);
  // The run itself; true exactly when the control file was copied.
  bool CreateServerFiles(bool allFiles, bool noUploadQuestion);
  // Pre-check of the run; throws EReleaseError.
  void CheckReleaseFiles(const std::string& outputFolder);

  void RequestCancel() { cancel_ = true; }
  bool Running() const { return running_; }

  struct TFigures {
    int filesCompressed = 0;    // payload files written in the last run
    int dialogsCompressed = 0;  // dialog texts written in the last run
  };
  const TFigures& Figures() const { return figures_; }

 private:
  bool Toggle(bool allFiles, bool noUploadQuestion);
  bool Run(bool allFiles, const std::string& outputFolder, bool& modified);
  bool CompressProgramFiles(TProgram& program, const std::string& folder, bool allFiles, bool& modified);
  void CompressDialogs(TProgram& program, const std::string& folder, bool& modified);
  bool CopyControlFile(const std::string& outputFolder);
  // Moves the run's new server files of `folder` over the old ones, the
  // control file last; false (and said) when one could not be moved.
  bool PublishServerFiles(const std::string& folder, const std::string& controlFile);
  void DiscardServerFiles();
  // The project file's name with ".nvs".
  std::string ControlFileName() const;
  void EndOfRun(bool copied, bool noUploadQuestion, bool errorInFlight);
  void DoSave();
  bool PollCancel();
  TProgram* ProgramOfPage() const;
  std::string Local(const std::string& path) const { return ResolveProjectPath(path, ProjectFileName); }

  TUpdateScript& project_;
  TInteraction& ui_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  // The block compressions of every file of a run, shared by its workers.
  // Shared with the runner threads, which may outlive a cancelled run.
  std::shared_ptr<TWorkQueue> queue_ = std::make_shared<TWorkQueue>();
  TFigures figures_;
  // New server files of the run, written under pending names: program
  // folder -> (pending, final) paths, each folder's control file last.
  // Moved into place once all are written, removed when the run does not
  // get there.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pending_;
};
