#pragma once
// What the files page, the file properties dialog and `nvxtool files` do to
// a program's file list. Every operation changes the model at once and
// keeps the target tree in step; refused actions change nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "TargetTree.h"
#include "model/NorvexUpdScript.h"
#include "model/NorvexUpdTypes.h"

// What adding local paths takes from the file system, in the order the
// add works through it: folders entered and left, files, names refused
// (Windows-1252) and paths skipped (nothing there). It reads the file
// system only, never the model, so a large folder can be read on another
// thread while the model stays with the user interface.
struct TFileAddStep {
  enum TKind : uint8_t { File, EnterFolder, LeaveFolder, Rejected, Skipped };
  TKind kind;
  std::string text;  // File, Rejected: the local path; EnterFolder: the folder name
};

struct TFileAddScan {
  std::vector<TFileAddStep> steps;
  size_t files = 0;  // File steps
  bool cancelled = false;
};

// Paths that end in a separator ("/" or "\") are folders, whose content
// is taken recursively with hidden entries skipped and linked folders not
// entered; a file-system or drive root gives its content with no folder of
// its own. With asEntries every path is a file entry, existing or not.
// cancel (may be null) is looked at once per entry: when set, the scan
// stops and says so. found (may be null) counts the File steps as they
// are found, for a progress display on another thread.
TFileAddScan ScanFileAdd(const std::vector<std::string>& paths, bool asEntries = false,
                         const std::atomic<bool>* cancel = nullptr, std::atomic<size_t>* found = nullptr);

// Adds local files and folders into a node of the target tree (what
// ScanFileAdd finds). Duplicates (same mode, local file and target, see
// TFiles::ContainsFile) are not added again; the check uses a hash index,
// so a large folder is added in linear time.
class TFileAdder {
 public:
  TFileAdder(TProgram& program, TTargetTree& tree, TUpdateCriteria criterion);
  // Returns the number of files added. Nothing happens on "Zielcomputer"
  // itself. Paths that are neither an existing file nor a folder are
  // skipped unless asEntries is set: then every path is taken as a file
  // entry even when it does not exist (moving entries whose local file is
  // missing must not lose them).
  int Add(const std::vector<std::string>& paths, TTargetNode* node, bool asEntries = false);

  // The same add in pieces, for the user interface: Start with a scan,
  // then Continue until it returns true; each call does at most maxUnits
  // units of work (a file of the program indexed or a step applied), so
  // the caller can return to its event loop in between. The result is
  // exactly that of Add. Start returns false (and does nothing) on
  // "Zielcomputer" or without a node.
  bool Start(TFileAddScan scan, TTargetNode* node);
  bool Continue(size_t maxUnits);
  // Units done and to do of the started add.
  size_t UnitsDone() const { return indexNext_ + stepNext_; }
  size_t UnitsTotal() const { return indexTotal_ + scan_.steps.size(); }
  // Takes back everything the started add did, finished or not: its files
  // (with their numbers, see TFiles::TakeBack), the folder nodes it made,
  // its counts. The program is as it was before Start.
  void TakeBack();

  // Hands over what the adder holds for its work (the duplicate index, the
  // scan, the entries TakeBack removed) and leaves it without: freeing
  // them after a large add takes long enough for the caller to schedule
  // it. The next add indexes anew.
  struct TWorkMemory {
    std::vector<std::unordered_set<std::string>> keys;
    std::vector<TFileAddScan> scans;
    std::vector<std::unique_ptr<TCollectionItem>> removed;
  };
  TWorkMemory ReleaseWorkMemory();

  // Duplicates and paths that name nothing.
  int Skipped() const { return skipped_; }
  // Local paths refused because a project file cannot hold a character of
  // their name (Windows-1252); the caller names them to the user.
  const std::vector<std::string>& Rejected() const { return rejected_; }
  // Files added so far (all adds of this adder).
  int Added() const { return added_; }

 private:
  void ApplyStep(const TFileAddStep& step);
  void AddFile(const std::string& path, TTargetNode* node);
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
  // The started add.
  TFileAddScan scan_;
  size_t stepNext_ = 0;
  size_t indexNext_ = 0;
  size_t indexTotal_ = 0;
  std::vector<TTargetNode*> folders_;  // entered folders; the add's node first
  std::vector<TTargetNode*> created_;  // folder nodes it made, in order
  TFiles::TAppendPoint start_;
  TWorkMemory spent_;  // what TakeBack let go of, for ReleaseWorkMemory
  size_t rejectedAtStart_ = 0;
  int addedAtStart_ = 0;
  int skippedAtStart_ = 0;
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
