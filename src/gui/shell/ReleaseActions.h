#pragma once
// What the release pages need from the main window and what the main
// window asks of them. The pages run the pipeline on a worker thread, so
// their commands return at once and report the end of a run through a
// callback. The pages implement these interfaces next to TFrameBase.

#include <functional>
#include <string>

#include "FrameBase.h"

// The main window's commands, given to a release page when it is created
// (the project itself is the page's document). Every function is called on
// the user interface thread.
struct TReleaseContext {
  // The save command (an untitled project asks for a name); throws on
  // failure. Empty: the document is saved to its file.
  std::function<void()> Save;
  // Shows the page of a frame type (groups, dialogs, upload, create).
  std::function<void(TFrameType)> ShowPage;
  // A run starts (true) or has ended (false): the main window keeps the
  // model still meanwhile (no navigation, no project commands).
  std::function<void(bool running)> OnRunning;
};

class IReleasePage {
 public:
  virtual ~IReleasePage() = default;
  virtual void SetReleaseContext(const TReleaseContext& context) = 0;
  virtual bool RunInProgress() const = 0;
  // Asks a running operation to stop without further questions or
  // messages (the window is closing); its end is reported through
  // OnRunning(false).
  virtual void CancelQuietly() = 0;
};

class IReleaseCreation {
 public:
  virtual ~IReleaseCreation() = default;
  // Creates the release without the upload question; `done` gets true
  // when the release was created.
  virtual void CreateReleaseFromFile(const std::string& projectFile, std::function<void(bool)> done) = 0;
};

class IReleaseUpload {
 public:
  virtual ~IReleaseUpload() = default;
  virtual void StartUpload() = 0;
};
