#pragma once
// What the files page, the file properties dialog and `nvxtool files` do to
// a program's file list. Every operation changes the model at once and
// keeps the target tree in step; refused actions change nothing.

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/NorvexUpdTypes.h"
#include "TargetTree.h"

class TFile;
class TProgram;

// Adds local files and folders into a node of the target tree. Paths that
// end in a separator ("/" or "\") are folders, whose content is added
// recursively with hidden entries skipped; a file-system or drive root
// adds its content straight into the node. Duplicates (same mode, local
// file and target, see TFiles::ContainsFile) are not added again; the
// check uses a hash index, so a large folder is added in linear time.
class TFileAdder {
 public:
  TFileAdder(TProgram& program, TTargetTree& tree, TUpdateCriteria criterion);
  // Returns the number of files added. Nothing happens on "Zielcomputer"
  // itself. Paths that are neither an existing file nor a folder are
  // skipped unless asEntries is set: then every path is taken as a file
  // entry even when it does not exist (moving entries whose local file is
  // missing must not lose them).
  int Add(const std::vector<std::string>& paths, TTargetNode* node, bool asEntries = false);
  // Duplicates and paths that name nothing.
  int Skipped() const { return skipped_; }
  // Local paths refused because a project file cannot hold a character of
  // their name (Windows-1252); the caller names them to the user.
  const std::vector<std::string>& Rejected() const { return rejected_; }

 private:
  void AddPath(const std::string& path, TTargetNode* node, bool asEntry);
  void AddFile(const std::string& path, TTargetNode* node);
  void AddFolderContent(const std::string& folder, TTargetNode* node);
  std::string Key(TFileMode mode, const std::string& local, const std::string& target) const;

  TProgram& program_;
  TTargetTree& tree_;
  TUpdateCriteria criterion_;
  std::unordered_set<std::string> keys_;  // Key() of every entry
  std::vector<std::string> rejected_;
  const TTargetNode* pathNode_ = nullptr;
  std::string folderPath_;
  bool indexed_ = false;
  int added_ = 0;
  int skipped_ = 0;
};

// Local paths as given by a file manager or the clipboard: entries that are
// existing folders get a trailing separator.
std::vector<std::string> MarkFolders(const std::vector<std::string>& paths);

// Renames a subfolder node and rewrites the targets below it. Refused
// (false, nothing changed) when the name is empty, ".", "..", contains "\"
// or "/", or equals another child's caption of the same parent.
bool RenameFolder(TProgram& program, TTargetTree& tree, TTargetNode* node, const std::string& newName);

// Deletes the given entries from the program (one change per entry).
void RemoveFiles(TProgram& program, const std::vector<TFile*>& files);

// Removes a folder node with every file below it, at any depth. A root is
// refused. Returns the number of files removed.
int RemoveFolder(TProgram& program, TTargetTree& tree, TTargetNode* node);

// Moves entries into another folder: each becomes a new entry there (new
// number, default settings, no groups), which also changes its mode when
// the node is under the other root. Dropping onto "Zielcomputer" is
// refused. Returns the number of entries added at the destination.
int MoveFiles(TProgram& program, TTargetTree& tree, const std::vector<TFile*>& files, TTargetNode* node,
              TUpdateCriteria criterion);

// Removes files by target ("{app}\x.dll"; case-insensitive) for nvxtool.
// Returns the targets that matched no file.
std::vector<std::string> RemoveFilesByTarget(TProgram& program, const std::vector<std::string>& targets);

// --- file properties ----------------------------------------------------------

enum class TTriState { Unchecked, Checked, Mixed };

struct TFileProperties {
  // Every entry has the same local file (case-sensitive); only then can it
  // be changed.
  bool singleSource = true;
  std::string localSource;  // that of the first entry
  TTriState terminate = TTriState::Unchecked;
  TTriState reboot = TTriState::Unchecked;
  std::optional<TUpdateCriteria> criterion;  // none when the entries differ
  // Start and OLE registration show and set the last entry only.
  bool startup = false;
  bool oleRegister = false;
  bool oleEnabled = false;  // .exe, .dll or .ocx
};

TFileProperties LoadFileProperties(const std::vector<TFile*>& files);
// Whether OLE self-registration applies to a file of this name.
bool OleRegistrationApplies(const std::string& fileName);
// Applies the dialog's values. folderPath is the folder the entries are
// listed in: the target follows a changed local file name, and the server
// file name is cleared so the next release assigns it again. Returns
// false when the new local file does not exist (the change is applied
// anyway; the caller warns once).
bool ApplyFileProperties(const std::vector<TFile*>& files, const TFileProperties& values,
                         const std::string& folderPath);
