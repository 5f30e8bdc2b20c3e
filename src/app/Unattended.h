#pragma once
// The unattended mode, "NorvexAdmin -p PROJECT -s [-u]": creates (and
// uploads) a release without any window. Questions get the fixed answers
// of UnattendedAnswers(); status lines go to stdout, warnings and errors
// to stderr.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "release/Interaction.h"

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A run cancelled by SIGINT / SIGTERM: 128 + the signal's number, as a shell
// reports a process ended by it.
constexpr int kExitInterrupted = 130;
constexpr int kExitTerminated = 143;

// The question ids with their fixed answer, and a line that explains them
// (for --help).
struct TUnattendedAnswer {
  std::string id;
  TButton answer;
  std::string explanation;
};
const std::vector<TUnattendedAnswer>& UnattendedAnswers();

// TInteraction for a console without anyone in front of it. On a terminal
// one updating line on stderr shows how far a phase is; in a log the status
// lines are printed as they come. Quiet prints warnings and errors only.
class TConsoleInteraction : public TInteraction {
 public:
  TConsoleInteraction(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal && !quiet) {}
  TConsoleInteraction() : TConsoleInteraction(false, false) {}

  TButton Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
              TButton defaultButton) override;
  void ShowError(const TMessage& message) override;
  void ShowWarning(const TMessage& message) override;
  void ShowInformation(const TMessage& message) override;
  void Status(const TMessage& message) override;
  void Log(const TMessage& line) override;
  // The run's own lines, which only the console shows.
  void ShowError(const std::string& text) { ShowError(TextMessage(text)); }
  void ShowWarning(const std::string& text) { ShowWarning(TextMessage(text)); }
  void ShowInformation(const std::string& text) { ShowInformation(TextMessage(text)); }
  void Progress(int position, int max) override;
  // True once SIGINT or SIGTERM arrived (see InstallCancelSignals).
  bool CancelRequested() override;

  // A phase of the run: its name, its files and their bytes, and how many
  // progress units one file has (100 while creating, 1 while uploading).
  void BeginPhase(const std::string& name, int files, uint64_t bytes, int unitsPerFile);
  void EndPhase();
  // The line the terminal shows for a phase (tested without a terminal).
  static std::string ProgressLine(const std::string& phase, int filesDone, int files, uint64_t bytesDone,
                                  uint64_t bytes, double seconds, const std::string& status);
  // "12.3 MB", "980 KB".
  static std::string ByteText(uint64_t bytes);
  // What the run warned about (questions answered included) and its
  // errors, in the console's words.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  void Draw();
  void ClearLine();
  bool quiet_, terminal_;
  bool lineShown_ = false;
  std::string phase_, status_;
  int phaseFiles_ = 0, units_ = 1, filesBase_ = 0, lastMax_ = 0, lastPosition_ = 0;
  uint64_t phaseBytes_ = 0;
  std::chrono::steady_clock::time_point start_{}, lastDraw_{};
  std::vector<std::string> warnings_, errors_;
};

// German caption of a button ("Ja", "Abbrechen", ...).
std::string ButtonCaption(TButton b);
// "\r\n" of the messages becomes the console's "\n".
std::string ConsoleText(const std::string& text);

// SIGINT and SIGTERM cancel the run as the cancel button does; a second
// one ends the program at once. Returns the signal that cancelled, or 0.
void InstallCancelSignals();
int CancelSignal();

// reportFile: when not empty, what the run did is written there as JSON
// (see WriteRunReport), also when it failed.
int RunUnattended(const std::string& projectFile, bool upload, bool quiet = false,
                  const std::string& reportFile = std::string());
