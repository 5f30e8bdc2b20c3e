#pragma once
// How long pipeline operations (release creation, upload, deletion) talk
// to the user. The GUI implements it with message boxes and progress bars;
// the unattended mode prints and answers every question with a fixed,
// documented answer. Every text is a message of the catalog
// (base/Messages.h): the console prints its German text, the GUI shows it
// in the user's language.

#include <string>
#include <vector>

#include "base/Messages.h"

enum class TButton { Yes, No, Cancel, Ignore, Ok, Retry, Abort };
enum class TMessageKind { Information, Warning, Error, Confirmation };

class TInteraction {
 public:
  virtual ~TInteraction() = default;
  // Asks a question; returns the button chosen. The name of the
  // question's id (MessageName, for example "CreateOutputFolder") is its
  // key in the unattended answer table.
  virtual TButton Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
                      TButton defaultButton) = 0;
  virtual void ShowError(const TMessage& message) = 0;
  virtual void ShowWarning(const TMessage& message) = 0;
  virtual void ShowInformation(const TMessage& message) = 0;
  // Status line (an empty message clears it).
  virtual void Status(const TMessage& message) = 0;
  // A line of the upload log.
  virtual void Log(const TMessage& line) { Status(line); }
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
