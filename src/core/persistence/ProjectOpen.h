#pragma once
// Opening and saving the project the way the main window's commands do,
// shared by the user interface and the unattended mode.
#include <cstdint>
#include <stdexcept>
#include <string>

class TProjectDocument;
class TUpdateScript;

class EProjectSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  EProjectSaveError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  // What the writer said, without the heading.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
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

// --- the open project ---------------------------------------------------------

struct TOpenOptions {
  // The language of the default texts the new-project template fills in.
  int32_t LanguageId = 7;
  // The program takes a file into its open project, which a file without
  // vendor or program leaves completed from the new-project template.
  // nvxtool takes files exactly as they are (AsItIs): the loaded project
  // becomes the document's, and earlier references to it are invalid.
  bool AsItIs = false;
  // An ".xml" file keeps its own name (reopened from the recent list, or
  // edited by nvxtool) instead of the ".nvs" beside it.
  bool KeepXmlName = false;
};

// Opens fileName into the document, which then carries the name it is
// saved under and is not modified. False when the file is no valid
// project: the document stays as it was and `error` holds the reason. A
// file that cannot be opened throws EFileError.
bool OpenProjectDocument(TProjectDocument& document, const std::string& fileName, std::string& error,
                         const TOpenOptions& options = {});

// Turns the document into a new, untitled project from the template.
void NewProjectDocument(TProjectDocument& document, int32_t languageId = 7);

// Saves to the document's file, or under fileName: an ".xml" target is an
// export and the document keeps its own file, any other becomes the
// document's file. Not modified afterwards. Throws EProjectSaveError; the
// previous file is then untouched and the document unchanged.
void SaveProjectDocument(TProjectDocument& document);
void SaveProjectDocument(TProjectDocument& document, const std::string& fileName);
