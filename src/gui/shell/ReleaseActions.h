#pragma once
// What the main window asks of the release pages when it is started with
// "-p <project> -u": the release-creation page creates the release from
// the project file, the upload page starts the upload. The pages implement
// these interfaces next to TFrameBase.

#include <string>

class IReleaseCreation {
 public:
  virtual ~IReleaseCreation() = default;
  // True when the release was created.
  virtual bool CreateReleaseFromFile(const std::string& projectFile) = 0;
};

class IReleaseUpload {
 public:
  virtual ~IReleaseUpload() = default;
  virtual void StartUpload() = 0;
};
