/*
 * Adds, moves, renames and removes the program's file entries against a target folder tree. Adding
 * runs in two phases. First, ScanFileAdd walks the given paths into a flat list of steps (file,
 * enter folder, leave folder, rejected, skipped) without touching the model; it polls an optional
 * atomic cancel flag and a running count. Then TFileAdder replays those steps on the model in
 * metered slices, after indexing the existing entries into a key set so duplicates are skipped.
 * TakeBack undoes the last started add by taking back the files appended since its start point and
 * removing the folders it created.
 */
#include "FileOperations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "model/NorvexUpdScript.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Both slash kinds count on every platform.
bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Stops at one character, so a lone "/" or "\" stays instead of becoming empty.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
  return path;
}

// Removes a single trailing backslash only; a trailing '/' is kept.
std::string StripTrailingBackslash(const std::string& s) {
  if (!s.empty() && s.back() == '\\') return s.substr(0, s.size() - 1);
  return s;
}

// Both arguments must already be folded with FoldCase; this only compares bytes.
bool StartsWithFolded(const std::string& foldedText, const std::string& foldedPrefix) {
  return foldedText.size() >= foldedPrefix.size() && foldedText.compare(0, foldedPrefix.size(), foldedPrefix) == 0;
}

// The path type's preferred separator as a narrow char: '\\' where that is a backslash, else '/'.
char NativeSeparator() {
  return fs::path::preferred_separator == L'\\' ? '\\' : '/';
}

// The Files collection's change notification, sent once after a rename has rewritten targets.
void FireFilesChanged(TProgram& program) { program.Files()->ItemChanged(); }

}  // namespace

// --- scanning ------------------------------------------------------------------

namespace {

// Turns input paths into TFileAddScan steps. Unless asEntries is set, a path ending in a separator
// is a folder, and its content is walked recursively, bracketed by EnterFolder and LeaveFolder
// steps so the replay can follow the nesting.
class TAddScanner {
 public:
  TAddScanner(bool asEntries, const std::atomic<bool>* cancel, std::atomic<size_t>* found)
      : asEntries_(asEntries), cancel_(cancel), found_(found) {}

  void Path(const std::string& path) {
    // An empty path or a set cancel flag adds nothing, not even a Skipped step.
    if (path.empty() || Cancelled()) return;
    // With asEntries every path is treated as a file entry without any file system check.
    if (!asEntries_ && EndsWithSeparator(path)) {
      std::error_code ec;
      if (!fs::is_directory(U8Path(path), ec)) {
        Push(TFileAddStep::Skipped);
        return;
      }
      // A root folder has no name to create, so its content goes straight into the target node,
      // without Enter or Leave steps.
      if (IsFileSystemRoot(path)) {
        FolderContent(path);
        return;
      }
      std::string name = FileNameOfPath(WithoutTrailingSeparators(path));
      // Folder names must be Windows-1252; a rejected folder is recorded with its full path and
      // its content is not scanned.
      if (!IsCp1252Representable(name)) {
        Push(TFileAddStep::Rejected, path);
        return;
      }
      Push(TFileAddStep::EnterFolder, name);
      FolderContent(path);
      Push(TFileAddStep::LeaveFolder);
      return;
    }
    std::error_code ec;
    // Otherwise only an existing regular file is added. A missing path, or a folder given without
    // a trailing separator, counts as skipped.
    if (asEntries_ || fs::is_regular_file(U8Path(path), ec))
      File(path);
    else
      Push(TFileAddStep::Skipped);
  }

  // Records whether a cancel happened, then moves the steps out; the scanner is spent after this
  // call.
  TFileAddScan Result() {
    scan_.cancelled = Cancelled();
    return std::move(scan_);
  }

 private:
  // A relaxed load is enough because the flag is only polled and nothing else is published through
  // it.
  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

  void Push(TFileAddStep::TKind kind, std::string text = {}) { scan_.steps.push_back({kind, std::move(text)}); }

  // The whole path, not only the name, must be Windows-1252. The shared found_ counter rises only
  // for accepted files.
  void File(const std::string& path) {
    if (!IsCp1252Representable(path)) {
      Push(TFileAddStep::Rejected, path);
      return;
    }
    Push(TFileAddStep::File, path);
    ++scan_.files;
    if (found_) found_->fetch_add(1, std::memory_order_relaxed);
  }

  void FolderContent(const std::string& folder) {
    struct Entry {
      std::string path;
      bool folder;
      std::string key;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // skip_permission_denied and the error_code overload turn an unlistable folder into an empty
    // one instead of an exception; the caller's Enter and Leave steps are already pushed.
    fs::directory_iterator it(U8Path(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    // Child paths are joined as text, so they keep the caller's spelling; a folder given without a
    // separator gets the native one.
    std::string base = EndsWithSeparator(folder) ? folder : folder + NativeSeparator();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // An iteration error or a cancel ends the listing; the entries gathered so far are still
      // used below.
      if (ec || Cancelled()) break;
      std::string full = base + PathToU8(it->path().filename());
      if (IsHiddenEntry(full)) continue;
      std::error_code e2;
      // Linked folders are not entered: a link to a folder above would
      // never end.
      bool isFolder = it->is_directory(e2) && !it->is_symlink(e2);
      // Links to folders and anything that is neither a folder nor a regular file are dropped
      // without a step.
      if (!isFolder && !it->is_regular_file(e2)) continue;
      entries.push_back({full, isFolder, {}});
    }
    // A fixed order, whatever order the file system lists in.
    for (Entry& e : entries) e.key = FoldCase(e.path);
    // Sorts on case-folded full paths, each folded once beforehand rather than in every
    // comparison.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (const Entry& e : entries) {
      // A cancel between entries stops here with the steps already pushed; Result then reports
      // cancelled.
      if (Cancelled()) return;
      if (e.folder) {
        std::string name = FileNameOfPath(e.path);
        if (!IsCp1252Representable(name)) {
          // A rejected subfolder is recorded with a trailing separator, so it reads as a folder
          // path.
          Push(TFileAddStep::Rejected, e.path + NativeSeparator());
          continue;
        }
        Push(TFileAddStep::EnterFolder, name);
        FolderContent(e.path + NativeSeparator());
        Push(TFileAddStep::LeaveFolder);
      } else {
        File(e.path);
      }
    }
  }

  bool asEntries_;
  const std::atomic<bool>* cancel_;
  std::atomic<size_t>* found_;
  // Steps and counters being built up; moved out by Result.
  TFileAddScan scan_;
};

}  // namespace

// Paths are scanned in the given order into one step list.
TFileAddScan ScanFileAdd(const std::vector<std::string>& paths, bool asEntries, const std::atomic<bool>* cancel,
                         std::atomic<size_t>* found) {
  TAddScanner scanner(asEntries, cancel, found);
  for (const std::string& p : paths) scanner.Path(p);
  return scanner.Result();
}

// --- adding -------------------------------------------------------------------

TFileAdder::TFileAdder(TProgram& program, TTargetTree& tree, TUpdateCriteria criterion)
    : program_(program), tree_(tree), criterion_(criterion) {}

// The key is a mode digit, the folded local path, a NUL, then the folded target. Entries differing
// only in case or in one trailing backslash collide; the NUL keeps "a"+"bc" apart from "ab"+"c".
std::string TFileAdder::Key(TFileMode mode, const std::string& local, const std::string& target) const {
  // The comparison form of TFiles::ContainsFile.
  std::string key(1, static_cast<char>('0' + mode));
  key += FoldCase(StripTrailingBackslash(local));
  key += '\0';
  key += FoldCase(StripTrailingBackslash(target));
  return key;
}

// A null node or the tree's add root is refused. Scan and replay happen at once (SIZE_MAX units),
// and only files added by this call are counted.
int TFileAdder::Add(const std::vector<std::string>& paths, TTargetNode* node, bool asEntries) {
  if (!node || node == tree_.AddRoot()) return 0;
  int before = added_;
  Start(ScanFileAdd(paths, asEntries), node);
  Continue(SIZE_MAX);
  return added_ - before;
}

// All per-add state is reset first, so an unfinished earlier add is dropped. A false return leaves
// nothing started (folders_ empty), which Continue and TakeBack test for. The counts saved here
// are what TakeBack restores.
bool TFileAdder::Start(TFileAddScan scan, TTargetNode* node) {
  scan_ = TFileAddScan();
  stepNext_ = indexNext_ = indexTotal_ = 0;
  folders_.clear();
  created_.clear();
  if (!node || node == tree_.AddRoot()) return false;
  scan_ = std::move(scan);
  folders_.push_back(node);
  start_ = program_.Files()->AppendPoint();
  rejectedAtStart_ = rejected_.size();
  addedAtStart_ = added_;
  skippedAtStart_ = skipped_;
  // The index of existing entries is built only once; while indexed_ stays true, later adds reuse
  // keys_, which AddFile keeps current.
  if (!indexed_) {
    indexTotal_ = static_cast<size_t>(program_.Files()->Count());
    keys_.reserve(indexTotal_ * 2);
  }
  return true;
}

// Each indexed existing entry and each applied step costs one unit; true means all steps are
// applied. With 1000 entries and 600 units, the first call indexes 600 and returns false; the next
// indexes 400 and applies up to 200 steps.
bool TFileAdder::Continue(size_t maxUnits) {
  if (folders_.empty()) return true;  // nothing started
  const TFiles* files = program_.Files();
  for (; maxUnits > 0 && indexNext_ < indexTotal_; --maxUnits, ++indexNext_) {
    const TFile* f = files->Items(static_cast<int>(indexNext_));
    keys_.insert(Key(f->Mode(), f->Location()->LocalSource(), f->Location()->Target()));
  }
  // Steps wait for a complete index; otherwise a file already in the model could be added again.
  if (indexNext_ < indexTotal_) return false;
  indexed_ = true;
  for (; maxUnits > 0 && stepNext_ < scan_.steps.size(); --maxUnits) ApplyStep(scan_.steps[stepNext_++]);
  return stepNext_ == scan_.steps.size();
}

// folders_ is a stack whose bottom is the start node. EnterFolder pushes the existing child with
// that caption, or a new one remembered in created_ for TakeBack; LeaveFolder never pops the start
// node.
void TFileAdder::ApplyStep(const TFileAddStep& step) {
  switch (step.kind) {
    case TFileAddStep::File:
      AddFile(step.text, folders_.back());
      break;
    case TFileAddStep::EnterFolder: {
      TTargetNode* parent = folders_.back();
      TTargetNode* folder = parent->ChildByCaption(step.text);
      if (!folder) {
        folder = tree_.EnsureFolder(parent, step.text);
        created_.push_back(folder);
      }
      folders_.push_back(folder);
      break;
    }
    case TFileAddStep::LeaveFolder:
      if (folders_.size() > 1) folders_.pop_back();
      break;
    case TFileAddStep::Rejected:
      rejected_.push_back(step.text);
      break;
    case TFileAddStep::Skipped:
      ++skipped_;
      break;
  }
}

// Does nothing when no add was started. Entries appended since start_ are parked in spent_ rather
// than dropped, so ReleaseWorkMemory can hand them to the caller.
void TFileAdder::TakeBack() {
  if (folders_.empty()) return;
  for (auto& item : program_.Files()->TakeBack(start_)) spent_.removed.push_back(std::move(item));
  // Newest first: a folder made inside another made one goes before it.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) tree_.RemoveNode(*it);
  created_.clear();
  folders_.clear();
  // The rejected list and the counters go back to their values at Start.
  rejected_.resize(rejectedAtStart_);
  added_ = addedAtStart_;
  skipped_ = skippedAtStart_;
  // The index held the taken-back entries; the next add builds it anew.
  spent_.keys.push_back(std::move(keys_));
  keys_ = {};
  indexed_ = false;
  // The cached node may have just been removed, so the cache is cleared.
  pathNode_ = nullptr;
  spent_.scans.push_back(std::move(scan_));
  scan_ = TFileAddScan();
  stepNext_ = indexNext_ = indexTotal_ = 0;
}

// Hands over everything TakeBack retired plus the current index and scan, and leaves the adder not
// started and not indexed; the next add rebuilds the index.
TFileAdder::TWorkMemory TFileAdder::ReleaseWorkMemory() {
  TWorkMemory memory = std::move(spent_);
  spent_ = {};
  memory.keys.push_back(std::move(keys_));
  memory.scans.push_back(std::move(scan_));
  keys_ = {};
  scan_ = TFileAddScan();
  indexed_ = false;
  stepNext_ = indexNext_ = indexTotal_ = 0;
  folders_.clear();
  created_.clear();
  return memory;
}

void TFileAdder::AddFile(const std::string& path, TTargetNode* node) {
  // The mode comes from the target node, so every file added under one node shares it.
  TFileMode mode = node->Mode();
  // The folder path is walked up once per folder, not once per file.
  if (node != pathNode_) {
    pathNode_ = node;
    folderPath_ = node->FolderPath();
  }
  std::string target = folderPath_ + FileNameOfPath(path);
  // insert both checks and records the key, so a second identical file within the same add is
  // skipped too.
  if (!keys_.insert(Key(mode, path, target)).second) {
    ++skipped_;
    return;
  }
  TFile* file = program_.Files()->Add();
  // Its id at once: an upload knows a file on the server by it, so a
  // project kept as ".xml" needs stable ids to send only what changed.
  file->SetUniqueID(NewGuidString());
  // Each new entry takes the adder's criterion.
  file->SetUpdateCriteria(criterion_);
  file->SetMode(mode);
  file->Location()->SetLocalSource(path);
  file->Location()->SetTarget(target);
  ++added_;
}

// Adds the native separator to existing folders lacking one, so ScanFileAdd treats them as
// folders; every other path passes unchanged.
std::vector<std::string> MarkFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) {
    std::error_code ec;
    if (!EndsWithSeparator(p) && fs::is_directory(U8Path(p), ec))
      out.push_back(p + NativeSeparator());
    else
      out.push_back(p);
  }
  return out;
}

// --- renaming and removing ------------------------------------------------------

bool RenameFolder(TProgram& program, TTargetTree& tree, TTargetNode* node, const std::string& newName) {
  // Only folder nodes can be renamed. The name must be non-empty, not "." or "..", free of slashes
  // and Windows-1252. The same caption succeeds without change, and a sibling with the same folded
  // name refuses.
  if (!node || node->Kind() != TTargetNodeKind::Folder) return false;
  if (newName.empty() || newName == "." || newName == ".." ||
      newName.find_first_of("\\/") != std::string::npos || !IsCp1252Representable(newName))
    return false;
  if (newName == node->Caption()) return true;
  for (const auto& sibling : node->Parent()->Children())
    if (sibling.get() != node && FoldCase(sibling->Caption()) == FoldCase(newName)) return false;
  std::string oldPath = node->FolderPath();
  std::string newPath = node->Parent()->FolderPath() + newName + "\\";
  std::string oldFolded = FoldCase(oldPath);
  TFiles* files = program.Files();
  for (int i = 0; i < files->Count(); ++i) {
    TFile* f = files->Items(i);
    if (f->Mode() != node->Mode()) continue;
    const std::string& target = f->Location()->Target();
    // Only entries of the node's mode lying strictly below the folder are rewritten, ignoring case
    // in the prefix: "Old\a.txt" becomes "New\a.txt" with the tail kept as stored.
    if (target.size() > oldPath.size() && StartsWithFolded(FoldCase(target.substr(0, oldPath.size())), oldFolded))
      f->Location()->SetTarget(newPath + target.substr(oldPath.size()));
  }
  tree.SetCaption(node, newName);
  FireFilesChanged(program);
  return true;
}

// Walks backwards so deletions do not shift indexes still to visit; pointers not in the collection
// are ignored, as are repeated ones.
void RemoveFiles(TProgram& program, const std::vector<TFile*>& files) {
  if (files.empty()) return;
  std::unordered_set<const TFile*> doomed(files.begin(), files.end());
  TFiles* all = program.Files();
  for (int i = all->Count() - 1; i >= 0; --i)
    if (doomed.count(all->Items(i))) all->Delete(i);
}

// The root cannot be removed. Entries of the node's mode below its path go first, then the node;
// the count of removed entries is returned.
int RemoveFolder(TProgram& program, TTargetTree& tree, TTargetNode* node) {
  if (!node || node->IsRoot()) return 0;
  std::vector<TFile*> files = FilesBelow(program, node->Mode(), node->FolderPath());
  RemoveFiles(program, files);
  tree.RemoveNode(node);
  return static_cast<int>(files.size());
}

int MoveFiles(TProgram& program, TTargetTree& tree, const std::vector<TFile*>& files, TTargetNode* node,
              TUpdateCriteria criterion) {
  if (!node || node == tree.AddRoot()) return 0;
  std::string folder = FoldCase(node->FolderPath());
  std::vector<TFile*> moving;
  std::vector<std::string> paths;
  for (TFile* f : files) {
    // Already there: moving it would only reset its settings.
    if (f->Mode() == node->Mode() &&
        FoldCase(f->Location()->Target()) == folder + FoldCase(FileNameOfPath(f->Location()->LocalSource())))
      continue;
    moving.push_back(f);
    paths.push_back(f->Location()->LocalSource());
  }
  // Moved entries are deleted and re-added through a fresh TFileAdder as new entries, with new ids
  // and the given criterion. An equal entry already at the destination makes the add skip, so that
  // file ends up removed.
  RemoveFiles(program, moving);
  TFileAdder adder(program, tree, criterion);
  return adder.Add(paths, node, true);
}

// A target ending in a separator removes every entry whose folded target starts with it; others
// need an exact folded match. Targets matching nothing are returned.
std::vector<std::string> RemoveFilesByTarget(TProgram& program, const std::vector<std::string>& targets) {
  std::vector<std::string> unmatched;
  std::vector<TFile*> doomed;
  TFiles* files = program.Files();
  for (const std::string& t : targets) {
    std::string key = FoldCase(t);
    bool folder = EndsWithSeparator(t);
    bool found = false;
    for (int i = 0; i < files->Count(); ++i) {
      std::string target = FoldCase(files->Items(i)->Location()->Target());
      if (folder ? StartsWithFolded(target, key) : target == key) {
        doomed.push_back(files->Items(i));
        found = true;
      }
    }
    if (!found) unmatched.push_back(t);
  }
  RemoveFiles(program, doomed);
  return unmatched;
}

// --- file properties ------------------------------------------------------------

bool OleRegistrationApplies(const std::string& fileName) {
  // Folded, so "X.DLL" applies; a name without a dot does not.
  std::string name = FoldCase(FileNameOfPath(fileName));
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  return ext == ".exe" || ext == ".dll" || ext == ".ocx";
}

TFileProperties LoadFileProperties(const std::vector<TFile*>& files) {
  TFileProperties p;
  if (files.empty()) return p;
  // Takes a member function pointer: Checked when every file returns true, Mixed when some do,
  // Unchecked when none do.
  auto summary = [&files](auto get) {
    bool any = false, all = true;
    for (TFile* f : files) {
      bool v = (f->*get)();
      any = any || v;
      all = all && v;
    }
    return all ? TTriState::Checked : any ? TTriState::Mixed : TTriState::Unchecked;
  };
  // Source and criterion come from the first file and survive only if all files agree; startup and
  // OLE registration are read from the last file only.
  p.localSource = files.front()->Location()->LocalSource();
  p.criterion = files.front()->UpdateCriteria();
  for (TFile* f : files) {
    if (f->Location()->LocalSource() != p.localSource) p.singleSource = false;
    if (p.criterion && f->UpdateCriteria() != *p.criterion) p.criterion.reset();
  }
  p.terminate = summary(&TFile::Terminate);
  p.reboot = summary(&TFile::Reboot);
  p.startup = files.back()->Startup();
  p.oleRegister = files.back()->OleRegister();
  p.oleEnabled = OleRegistrationApplies(p.localSource);
  return p;
}

bool ApplyFileProperties(const std::vector<TFile*>& files, const TFileProperties& values,
                         const std::string& folderPath) {
  // Returns whether the new local source exists. The source is changed only when a single shared
  // source was shown and it is not empty.
  if (files.empty()) return true;
  bool found = true;
  bool changeSource = values.singleSource && !values.localSource.empty();
  if (changeSource) {
    std::error_code ec;
    found = fs::exists(U8Path(values.localSource), ec);
  }
  TFiles* collection = files.front()->Files();
  for (TFile* f : files) {
    if (changeSource && f->Location()->LocalSource() != values.localSource) {
      f->Location()->SetLocalSource(values.localSource);
      // The target follows the new file name; the next release gives the
      // entry a new server file name.
      f->Location()->SetTarget(folderPath + FileNameOfPath(values.localSource));
      f->Location()->SetSource(std::string());
      if (collection) collection->ItemChanged();  // LocalSource itself does not notify
    }
    // Mixed leaves each file's own value.
    if (values.terminate != TTriState::Mixed) f->SetTerminate(values.terminate == TTriState::Checked);
    if (values.reboot != TTriState::Mixed) f->SetReboot(values.reboot == TTriState::Checked);
    if (values.criterion) f->SetUpdateCriteria(*values.criterion);
  }
  // Written to the last file only, matching where LoadFileProperties read them.
  files.back()->SetStartup(values.startup);
  files.back()->SetOleRegister(values.oleRegister);
  return found;
}
