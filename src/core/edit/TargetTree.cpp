/*
 * Builds a tree of target folders from the program's file targets and edits it in place. There are
 * two roots, one for files to add and one for files to delete; a target's first "{code}" component
 * becomes an abstract folder node, and the later components become folder nodes. Build splits each
 * target at "\" and keys the nodes it makes by mode and folded path, so files that share a folder
 * share its node. NodeForPath resolves a typed folder path the same way and may create nodes.
 * FilesOfFolder and FilesBelow scan the files directly by folded prefix.
 */
#include "TargetTree.h"

#include <algorithm>

#include "model/AbstractDirs.h"
#include "model/NorvexUpdScript.h"

const char* const kRootTargetComputer = "Zielcomputer";
const char* const kRootDeleteFiles = "Dateien löschen";
const char* const kNewFolderName = "Neuer Ordner";


namespace {

// Both arguments must already be case-folded; this is a plain prefix comparison.
bool StartsWithFolded(const std::string& foldedText, const std::string& foldedPrefix) {
  return foldedText.size() >= foldedPrefix.size() &&
         foldedText.compare(0, foldedPrefix.size(), foldedPrefix) == 0;
}

std::string AbstractCaption(TAbstractDir dir) { return "< " + DisplayNameOf(dir) + " >"; }

// "{app}" -> "app"; a component without braces is no abstract folder.
bool CodeOfComponent(const std::string& component, std::string& code) {
  // "{}" is rejected, so a code needs at least one character between the braces.
  if (component.size() < 3 || component.front() != '{' || component.back() != '}') return false;
  code = FoldCase(component.substr(1, component.size() - 2));
  return true;
}

}  // namespace

// --- TTargetNode --------------------------------------------------------------

bool TTargetNode::AbstractDirOf(TAbstractDir& dir) const {
  // The walk starts at this node itself, so the nearest abstract folder at or above it wins.
  for (const TTargetNode* n = this; n; n = n->parent_)
    if (n->kind_ == TTargetNodeKind::AbstractDir) {
      dir = n->dir_;
      return true;
    }
  return false;
}

std::string TTargetNode::FolderPath() const {
  switch (kind_) {
    case TTargetNodeKind::Root: return std::string();
    // An abstract folder's path does not depend on its ancestors; code "app" gives "{app}\".
    case TTargetNodeKind::AbstractDir: return "{" + code_ + "}\\";
    case TTargetNodeKind::Folder: break;
  }
  // For example, parent "{app}\" and caption "Help" give "{app}\Help\". A folder directly under a
  // root gets just its caption followed by "\".
  return (parent_ ? parent_->FolderPath() : std::string()) + caption_ + "\\";
}

std::string TTargetNode::SubPath() const {
  std::string path;
  // The walk stops at the first node that is not a folder, so a node at "{app}\Help\Sub\" yields
  // "Help\Sub".
  for (const TTargetNode* n = this; n && n->kind_ == TTargetNodeKind::Folder; n = n->parent_)
    path = path.empty() ? n->caption_ : n->caption_ + "\\" + path;
  return path;
}

TTargetNode* TTargetNode::ChildByCaption(std::string_view caption) const {
  // This is a linear scan that folds every child's caption on each call.
  std::string key = FoldCase(caption);
  for (const auto& c : children_)
    if (FoldCase(c->caption_) == key) return c.get();
  return nullptr;
}

TTargetNode* TTargetNode::ChildByDir(TAbstractDir dir) const {
  for (const auto& c : children_)
    if (c->kind_ == TTargetNodeKind::AbstractDir && c->dir_ == dir) return c.get();
  return nullptr;
}

// --- TTargetTree --------------------------------------------------------------

TTargetTree::TTargetTree() { Build(nullptr); }

TTargetNode* TTargetTree::RootOf(TFileMode mode) const {
  if (mode == fmAdd) return AddRoot();
  if (mode == fmDelete) return DeleteRoot();
  return nullptr;
}

TTargetNode* TTargetTree::NewChild(TTargetNode* parent, TTargetNodeKind kind, const std::string& caption) {
  auto node = std::make_unique<TTargetNode>();
  node->kind_ = kind;
  node->caption_ = caption;
  // Children inherit the root's mode, which is how RootOf and FilesOfFolder callers tell add from
  // delete.
  node->mode_ = parent->mode_;
  node->parent_ = parent;
  parent->children_.push_back(std::move(node));
  return parent->children_.back().get();
}

void TTargetTree::Build(const TProgram* program, bool withFiles, const FileFilter& filter) {
  // Both roots are recreated, which destroys every earlier node; any pointer held to an old node
  // becomes invalid.
  for (int i = 0; i < 2; ++i) {
    roots_[i] = std::make_unique<TTargetNode>();
    roots_[i]->caption_ = i == 0 ? kRootTargetComputer : kRootDeleteFiles;
    roots_[i]->mode_ = i == 0 ? fmAdd : fmDelete;
  }
  if (!program) {
    AddAbstractDir(AddRoot(), adApplication);
    return;
  }
  // Mode and lower-case folder path -> node; a hash map keeps the build
  // linear in the number of files.
  std::unordered_map<std::string, TTargetNode*> nodes;
  const TFiles* files = program->Files();
  for (int i = 0; i < files->Count(); ++i) {
    TFile* file = files->Items(i);
    // RootOf gives nullptr for any mode other than add or delete, so those files are skipped.
    TTargetNode* node = RootOf(file->Mode());
    if (!node) continue;
    if (filter && !filter(*file)) continue;
    const std::string& target = file->Location()->Target();
    // The key starts with a character derived from the mode, so the same folder under both roots
    // maps to two separate nodes.
    std::string key(1, static_cast<char>('0' + file->Mode()));
    size_t start = 0;
    bool first = true;
    // Only text followed by "\" becomes a node; the part after the last "\" is the file name. For
    // "{app}\Help\a.chm" the keys are the mode character plus "{app}\" and then plus "help\".
    for (size_t sep; (sep = target.find('\\', start)) != std::string::npos; start = sep + 1) {
      std::string component = target.substr(start, sep - start);
      if (component.empty()) continue;  // "a\\b" or a leading "\" makes no empty node
      key += FoldCase(component);
      key += '\\';
      auto it = nodes.find(key);
      if (it != nodes.end()) {
        node = it->second;
      } else {
        std::string code;
        // Only the first non-empty component may become an abstract folder; a "{x}" component
        // deeper down becomes an ordinary folder.
        if (first && CodeOfComponent(component, code)) {
          TAbstractDir dir = AbstractDirFromCode(code);
          node = NewChild(node, TTargetNodeKind::AbstractDir, AbstractCaption(dir));
          node->dir_ = dir;
          // The folded text is kept as the code, so each distinct code gets its own node.
          node->code_ = code;
        } else {
          node = NewChild(node, TTargetNodeKind::Folder, component);
        }
        nodes.emplace(key, node);
      }
      first = false;
    }
    // A file is listed at the deepest node its target reached; a target without "\" stays on the
    // root.
    if (withFiles) node->files_.push_back(file);
  }
  // This runs only when the program has no files at all; when every file is filtered out or
  // skipped, the roots stay empty.
  if (files->Count() == 0) AddAbstractDir(AddRoot(), adApplication);
}

TTargetNode* TTargetTree::AddAbstractDir(TTargetNode* root, TAbstractDir dir) {
  // The existing node is matched by code, so repeated calls return the same node.
  if (!root || !root->IsRoot()) return nullptr;
  for (const auto& c : root->children_)
    if (c->kind_ == TTargetNodeKind::AbstractDir && c->code_ == CodeOf(dir)) return c.get();
  TTargetNode* node = NewChild(root, TTargetNodeKind::AbstractDir, AbstractCaption(dir));
  node->dir_ = dir;
  node->code_ = CodeOf(dir);
  return node;
}

TTargetNode* TTargetTree::EnsureFolder(TTargetNode* parent, const std::string& name) {
  if (TTargetNode* existing = parent->ChildByCaption(name)) return existing;
  return NewChild(parent, TTargetNodeKind::Folder, name);
}

TTargetNode* TTargetTree::AddNewFolder(TTargetNode* parent) {
  std::string name = kNewFolderName;
  // Numbering starts at 2 and the check ignores case: if "Neuer Ordner" and "Neuer Ordner (2)"
  // exist, the result is "Neuer Ordner (3)".
  for (int n = 2; parent->ChildByCaption(name); ++n) name = std::string(kNewFolderName) + " (" + std::to_string(n) + ")";
  return NewChild(parent, TTargetNodeKind::Folder, name);
}

void TTargetTree::RemoveNode(TTargetNode* node) {
  if (!node || node->IsRoot()) return;
  auto& siblings = node->parent_->children_;
  // Erasing the owning pointer destroys the node and its subtree, so the caller's pointer is
  // invalid afterwards.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; }),
                 siblings.end());
}

void TTargetTree::SetCaption(TTargetNode* node, const std::string& caption) {
  // Only folder nodes are renamed, and the files' targets are not touched.
  if (node && node->kind_ == TTargetNodeKind::Folder) node->caption_ = caption;
}

TTargetNode* TTargetTree::NodeForPath(TFileMode mode, const std::string& folderPath, bool create) {
  TTargetNode* node = RootOf(mode);
  if (!node) return nullptr;
  size_t start = 0;
  bool first = true;
  // A trailing "\" is optional and empty components are skipped, so "{app}\sub" and "{app}\sub\"
  // resolve alike.
  while (start < folderPath.size()) {
    size_t sep = folderPath.find('\\', start);
    if (sep == std::string::npos) sep = folderPath.size();
    std::string component = folderPath.substr(start, sep - start);
    start = sep + 1;
    if (component.empty()) continue;
    TTargetNode* next = nullptr;
    std::string code;
    if (first && CodeOfComponent(component, code)) {
      TAbstractDir dir = AbstractDirFromCode(code);
      // The round trip through the dir value rejects any code that does not map back to itself.
      if (CodeOf(dir) != code) return nullptr;  // unknown code
      next = node->ChildByDir(dir);
      if (!next && create) next = AddAbstractDir(node, dir);
    } else if (first && mode == fmAdd) {
      return nullptr;  // files to add need an abstract folder
    } else {
      next = node->ChildByCaption(component);
      if (!next && create) next = NewChild(node, TTargetNodeKind::Folder, component);
    }
    if (!next) return nullptr;
    node = next;
    first = false;
  }
  return node;
}

// --- lookups ------------------------------------------------------------------

std::vector<TFile*> FilesOfFolder(const TProgram& program, TFileMode mode, const std::string& folderPath) {
  std::vector<TFile*> result;
  std::string path = FoldCase(folderPath);
  const TFiles* files = program.Files();
  for (int i = 0; i < files->Count(); ++i) {
    TFile* f = files->Items(i);
    if (f->Mode() != mode) continue;
    const std::string& target = f->Location()->Target();
    // The target must extend beyond the path, so that there is a file name after it.
    if (target.size() <= path.size()) continue;
    // A "\" after the prefix means a deeper subfolder. With path "{app}\help\", "{APP}\Help\a.chm"
    // matches but "{app}\Help\x\b.txt" does not.
    if (target.find('\\', path.size()) != std::string::npos) continue;
    if (!StartsWithFolded(FoldCase(target.substr(0, path.size())), path)) continue;
    result.push_back(f);
  }
  return result;
}

std::vector<TFile*> FilesBelow(const TProgram& program, TFileMode mode, const std::string& folderPath) {
  std::vector<TFile*> result;
  std::string path = FoldCase(folderPath);
  const TFiles* files = program.Files();
  for (int i = 0; i < files->Count(); ++i) {
    TFile* f = files->Items(i);
    // Any depth matches, and an empty path matches every file of the mode.
    if (f->Mode() == mode && StartsWithFolded(FoldCase(f->Location()->Target()), path)) result.push_back(f);
  }
  return result;
}
