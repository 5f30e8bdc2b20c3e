#pragma once
// Opening and saving the project the way the main window's commands do,
// shared by the user interface and the unattended mode.
#include <cstdint>
#include <stdexcept>
#include <string>

class TUpdateScript;

class EProjectSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Unbenannt": the file name of a project that has no file yet.
inline const char* const kUntitledProject = "Unbenannt";

// The name a project opened from fileName is saved under: an ".xml" file
// is opened as an import and saved as the compressed ".nvs" next to it.
std::string ProjectFileNameAfterOpen(const std::string& fileName);

// Loads fileName into a temporary project and, when that succeeds, assigns
// it to `project` (the new-project template fills in a project without
// vendor or program, default texts in the language of `languageId`).
// Returns false when the file is no valid project: the project stays
// unchanged and `error` holds the loader's reason. A file that cannot be
// opened throws EFileError.
bool ApplyProjectFile(TUpdateScript& project, const std::string& fileName, std::string& error,
                      int32_t languageId = 7);

inline const char* const kProjectSaveFailed = "Fehler beim Speichern des Projekts.";

// Saves in the form the file name selects; throws EProjectSaveError
// (kProjectSaveFailed, a line break and the reason) when that fails. The
// previous file is then untouched.
void SaveProjectFile(TUpdateScript& project, const std::string& fileName);
