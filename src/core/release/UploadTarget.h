#pragma once
// One transport of the upload engine (FTP, HTTP, a folder). The engine
// (TReleaseUpload) asks the questions, walks the programs in their order
// (payload files, dialogs, then the control file), checks for cancel,
// counts and writes the summary; a target moves the files and reports its
// own transfer lines. A new transport is one more class of this kind and
// one row in TReleaseUpload's MakeTarget.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Interaction.h"

class TAdminConfiguration;
class TChecksumCache;
class TFile;
class TProgram;
class TUpdateScript;
struct TUploadCounters;
struct TUploadProject;

// One file of the local server folder as the engine hands it on.
struct TServerFile {
  const TFile* File = nullptr;  // the payload file; none for dialogs and the control file
  std::string Local;            // the file in the output folder
  std::string Name;             // its name on the server
  const TProgram* Program = nullptr;  // whose file it is
};

// What a target works with during one command.
struct TUploadContext {
  TAdminConfiguration& Config;
  TInteraction& Ui;
  const TUploadProject& Project;
  const TProgram& Current;  // the program whose address decides the method
  int TimeoutSeconds = 30;
  // Checksums of files that did not change since they were last read.
  TChecksumCache* Checksums = nullptr;

  // Status line and log, then pending events.
  void Report(const TMessage& text) const;
  // Status line only, then pending events.
  void ReportQuiet(const TMessage& text) const;
  // Throws "Benutzerabbruch" when the user asked to cancel.
  void CheckCancel() const;
};

// How a transport's log and bars have always shown the dialogs.
struct TDialogStyle {
  bool Heading = true;    // "Dialoge werden hochgeladen..."
  bool Progress = false;  // the total bar walks the dialogs as well
};

class TUploadTarget {
 public:
  explicit TUploadTarget(const TUploadContext& context) : ctx_(context) {}
  virtual ~TUploadTarget() = default;
  TUploadTarget(const TUploadTarget&) = delete;
  TUploadTarget& operator=(const TUploadTarget&) = delete;

  // The log's "Upload-Methode: ..." line.
  virtual TMessage MethodLine() const = 0;
  // Which place on the server a program's files go to; programs of one
  // place must not have two files of one name. The default: every program
  // shares one place (an FTP directory, a server project over HTTP).
  virtual std::string PlaceOf(const TProgram&) const { return {}; }
  virtual TDialogStyle DialogStyle() const { return {}; }

  // Logs in. The closing steps run only once this has succeeded.
  virtual void Connect() = 0;
  // What the server holds, read once after Connect.
  virtual void ReadServerState() {}
  // Before the first payload file of a program.
  virtual void EnterProgram(const TProgram&) {}
  // True when the server already holds the file as it is (and says so).
  virtual bool IsCurrent(const TServerFile& file) = 0;
  // The line reported before a payload or dialog file is sent; empty: none.
  virtual TMessage SendLine(const TServerFile&) const { return {}; }
  virtual void StoreFile(const TServerFile& file) = 0;
  // Whether StoreFile only hands the file to a transfer that runs on
  // after it returns. Such a target calls Arrived for each payload file
  // once the server has it, on the engine's thread (from StoreFile,
  // FinishPayload or Close); a file that never arrives is never counted.
  virtual bool SendsInBackground() const { return false; }
  std::function<void(const TServerFile&)> Arrived;
  // After every program's payload and dialogs were handed to StoreFile:
  // returns once all of them have arrived (a target that sends several at
  // once waits here).
  virtual void FinishPayload() {}
  // Control files come after every program's payload, each with its program.
  virtual void StoreControlFile(const TServerFile& file) = 0;
  // After all control files, sent or current: lets the server take them
  // up. False when that failed (and was reported).
  virtual bool PublishControlFile() { return true; }
  // The closing steps after Connect, also after an error (failed). summary
  // reports the counters; each transport puts it where its log has always
  // had it.
  virtual void Close(bool failed, const std::function<void()>& summary) = 0;

  // "Projekt löschen": where the project lives, as the question names it,
  // and the deletion itself with its own login and closing steps. A
  // transport without the command refuses it in both (before the question).
  virtual std::string Location() const;
  virtual void DeleteProject();

 protected:
  const TUploadContext& ctx_;
};

// Small helpers the engine and the targets share.
// The speed of one transfer for the status line (TransferSpeedText), shown
// by the FTP and HTTP targets alike. The caller passes the times, so the
// figures follow from the bytes and the times alone.
class TTransferMeter {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  // A transfer of total bytes starts: the start time is taken, the speed
  // is 0 again.
  void Begin(int64_t total, TTime now);
  // done bytes so far: the status text when one is due, else an empty
  // message. Nothing is said while the speed is not yet measurable (no
  // time has passed or nothing was sent), and after a report the next
  // follows a quarter of a second later at the earliest.
  TMessage Update(bool upload, int64_t done, TTime now);
  // Files added to a transfer of several at once: the total grows, the
  // clock runs on.
  void SetTotal(int64_t total) { total_ = total; }
  void End() { speed_ = 0; }
  // KB per second of the last update.
  double Speed() const { return speed_; }

 private:
  TTime start_{};
  TTime lastReport_{};
  bool reported_ = false;
  int64_t total_ = 0;
  double speed_ = 0;
};

// Before anything is sent: throws EUploadError naming the files when two
// different files would have one name in one place on the server, where the
// later would replace the earlier and one program's clients would get the
// other's file. Copies of the project document (the control files) and
// equal files (one licence text in two programs) may share a name.
void CheckSharedServerNames(const TUploadContext& context, const TUploadTarget& target);

namespace upload {
bool FileExists(const std::string& fileName);
// A local folder with the native separator at its end ("\" or "/" already
// there is kept).
std::string WithTrailingSeparator(const std::string& folder);
int Percent(int64_t position, int64_t max);
// The programs of the project's first vendor, in order.
std::vector<TProgram*> ProgramsOf(const TUploadProject& project);
// The server control file's entry for a payload file when it records the
// same content (checksum and compressed checksum); null otherwise. Whether
// the server really holds that copy is the target's to check.
const TFile* RecordedAsSent(const TProgram* serverProgram, const TFile& file);
// A control file the server holds, fetched by `download` (at most
// maxSize bytes) with the log lines of its reading; null when it is tiny
// (50 bytes or less), damaged or names no vendor.
std::unique_ptr<TUpdateScript> ReadServerControlFile(const TUploadContext& context,
                                                     const std::function<std::string(size_t maxSize)>& download);
}  // namespace upload
