#pragma once
// Release creation: turns the open project into the server files of every
// program (compressed payload and dialog texts) plus the control file, and
// brings the file outlines, unique ids and build numbers of the project up
// to date. Free of any user interface: questions, messages, status and
// progress go through TInteraction, so the release page and the unattended
// mode run the same code.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Interaction.h"
#include "ReleaseOutcome.h"
#include "base/FileUtil.h"
#include "codec/BZip2Blocks.h"
#include "VendorReview.h"
#include "model/Persistent.h"

class TProjectDocument;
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

class TReleaseCreate {
 public:
  // The run works on the document's project, its file (relative sources
  // lie below its folder; "Unbenannt": no control file) and its current
  // program (none: the first one, the first tab, as the upload takes it).
  TReleaseCreate(TProjectDocument& document, TInteraction& ui);
  TReleaseCreate(const TReleaseCreate&) = delete;
  TReleaseCreate& operator=(const TReleaseCreate&) = delete;

  // --- What a run takes from its surroundings (set before a run) ---
  // The output folder of the administration settings.
  std::string DestinationDirectory;
  // The save command of the end of a run; throws on failure. Empty: the
  // document is saved to its file (EProjectSaveError when that fails).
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

  // The start/cancel button: while a run is in progress it requests
  // cancellation and returns true; otherwise it runs CreateServerFiles
  // (only changed files) and returns its outcome. An error of the run is
  // shown in the status line and passed on.
  TReleaseOutcome CreateOrCancel(bool noUploadQuestion);
  // "Alle Dateien erzeugen": the same toggle, every file compressed anew.
  TReleaseOutcome CreateAllOrCancel();
  // The command line: runs CreateOrCancel without the upload question when
  // the file exists, else shows "Das angegebene Projekt konnte nicht
  // gefunden werden.".
  TReleaseOutcome CreateReleaseFromFile(const std::string& fileName);
  // The run itself; Done exactly when the control file was copied. Next
  // names what the user chose in its questions (upload, assign groups,
  // give dialog defaults).
  TReleaseOutcome CreateServerFiles(bool allFiles, bool noUploadQuestion);
  // Pre-check of the run; throws EReleaseError.
  void CheckReleaseFiles(const std::string& outputFolder);

  void RequestCancel() { cancel_ = true; }
  bool Running() const { return running_; }

  struct TProgramFigures {
    int filesChecked = 0;       // payload files looked at
    int filesCompressed = 0;    // of them written anew
    int dialogsCompressed = 0;  // dialog texts written anew
  };
  struct TFigures {
    int filesCompressed = 0;    // payload files written in the last run
    int dialogsCompressed = 0;  // dialog texts written in the last run
    // The same per program, by the program's name.
    std::map<std::string, TProgramFigures> programs;
  };
  const TFigures& Figures() const { return figures_; }

 private:
  TReleaseOutcome Toggle(bool allFiles, bool noUploadQuestion);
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
  void EndOfRun(bool copied, bool noUploadQuestion, bool errorInFlight, const std::string& outputFolder);
  // "7 Dateien geprüft, 2 komprimiert, Skriptdatei kopiert nach ..." of the
  // last run.
  TMessage Summary(const std::string& outputFolder) const;
  void DoSave();
  bool PollCancel();
  TProgram* ProgramOfPage() const;
  std::string Local(const std::string& path) const;

  TProjectDocument& document_;
  TUpdateScript& project_;
  TReleaseNext next_ = TReleaseNext::Nothing;
  TInteraction& ui_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  // The block compressions of every file of a run, shared by its workers.
  // Shared with the runner threads, which may outlive a cancelled run.
  std::shared_ptr<TWorkQueue> queue_ = std::make_shared<TWorkQueue>();
  TFigures figures_;
  // New server files of the run, written under pending names: the names
  // in their program folder (the pending name is PendingName of the path),
  // in the order written, each folder's control file last. Moved into
  // place once all are written, removed when the run does not get there.
  // One entry per run of files in one folder: a folder name per file
  // would cost more than the names themselves.
  struct TPendingFiles {
    std::string folder;
    std::vector<std::string> names;
  };
  std::vector<TPendingFiles> pending_;
  void AddPending(const std::string& folder, const std::string& name);
};
