#pragma once
// How long pipeline operations (release creation, upload, deletion) talk
// to the user. The GUI implements it with message boxes and progress bars;
// the unattended mode prints and answers every question with a fixed,
// documented answer. The German texts are the same in both.

#include <string>
#include <vector>

enum class TButton { Yes, No, Cancel, Ignore, Ok, Retry, Abort };
enum class TMessageKind { Information, Warning, Error, Confirmation };

class TInteraction {
 public:
  virtual ~TInteraction() = default;
  // Asks a question; returns the button chosen. `id` names the question
  // for the unattended answer table (for example "CreateOutputFolder").
  virtual TButton Ask(const std::string& id, const std::string& text, TMessageKind kind,
                      const std::vector<TButton>& buttons, TButton defaultButton) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;
  // Status line (empty text clears it).
  virtual void Status(const std::string& text) = 0;
  // A line of the upload log.
  virtual void Log(const std::string& line) { Status(line); }
  // Empties the upload log.
  virtual void ClearLog() {}
  // Overall and per-file progress.
  virtual void Progress(int position, int max) {}
  virtual void FileProgress(int percent) {}
  // The hourglass: a long step begins (true) or has ended (false).
  virtual void SetBusy(bool busy) {}
  // Lets pending user-interface events run.
  virtual void ProcessEvents() {}
  // True once the user asked to cancel the running operation.
  virtual bool CancelRequested() { return false; }
};
