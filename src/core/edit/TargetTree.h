#pragma once
// The target folders of a program's files as a tree: the view the files
// page, the groups page and nvxtool work on. The tree is derived from the
// file targets and holds nothing of its own; folder nodes that no target
// passes through (a new empty subfolder, an abstract folder added from the
// menu) live only until the next Build.
//
// Folder paths use the target form: "" for a root, "{app}\" for an abstract
// folder node, "{app}\Help\" for a subfolder node.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CaseFold.h"
#include "model/NorvexUpdTypes.h"

class TFile;
class TProgram;

enum class TTargetNodeKind { Root, AbstractDir, Folder };

// Root captions.
extern const char* const kRootTargetComputer;  // "Zielcomputer"
extern const char* const kRootDeleteFiles;     // "Dateien löschen"
extern const char* const kNewFolderName;       // "Neuer Ordner"

class TTargetNode {
 public:
  TTargetNodeKind Kind() const { return kind_; }
  bool IsRoot() const { return kind_ == TTargetNodeKind::Root; }
  // "Zielcomputer", "< Installationsverzeichnis >", or the folder name.
  const std::string& Caption() const { return caption_; }
  TFileMode Mode() const { return mode_; }
  // The abstract folder of this node or of the nearest one above it;
  // false below a root without one (folders dropped onto "Dateien löschen").
  bool AbstractDirOf(TAbstractDir& dir) const;
  TAbstractDir Dir() const { return dir_; }
  // An abstract folder node's code as the targets write it, in lower
  // case without braces ("app"); an unknown code keeps its own text so
  // that its files stay listed under their own node.
  const std::string& Code() const { return code_; }
  TTargetNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TTargetNode>>& Children() const { return children_; }
  // Built by walking up to the root.
  std::string FolderPath() const;
  // Subfolder names from the abstract folder down to this node joined by
  // "\" (no trailing "\"); empty on an abstract folder node.
  std::string SubPath() const;
  // The child with this caption (case-insensitive), or nullptr.
  TTargetNode* ChildByCaption(std::string_view caption) const;
  // The child for this abstract folder, or nullptr.
  TTargetNode* ChildByDir(TAbstractDir dir) const;
  // Files whose folder is exactly this node's folder, filled by Build when
  // asked to (the groups page lists files as leaves).
  const std::vector<TFile*>& Files() const { return files_; }

 private:
  friend class TTargetTree;
  TTargetNodeKind kind_ = TTargetNodeKind::Root;
  std::string caption_;
  TFileMode mode_ = fmAdd;
  TAbstractDir dir_ = adApplication;
  std::string code_;
  TTargetNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TTargetNode>> children_;
  std::vector<TFile*> files_;
};

class TTargetTree {
 public:
  using FileFilter = std::function<bool(const TFile&)>;

  TTargetTree();
  // Rebuilds from the program's files (fmRename files have no root).
  // When the program has no files at all, "Zielcomputer" shows the
  // installation folder. With withFiles every node lists its own files;
  // the filter limits which files count (files filtered out make no
  // nodes).
  void Build(const TProgram* program, bool withFiles = false, const FileFilter& filter = {});

  TTargetNode* AddRoot() const { return roots_[0].get(); }     // "Zielcomputer", fmAdd
  TTargetNode* DeleteRoot() const { return roots_[1].get(); }  // "Dateien löschen", fmDelete
  TTargetNode* RootOf(TFileMode mode) const;

  // Appends an abstract folder node under a root; returns the existing one
  // when the root already has it.
  TTargetNode* AddAbstractDir(TTargetNode* root, TAbstractDir dir);
  // The child with that name, or a new subfolder node.
  TTargetNode* EnsureFolder(TTargetNode* parent, const std::string& name);
  // A new subfolder "Neuer Ordner", "Neuer Ordner (2)", ... under parent.
  TTargetNode* AddNewFolder(TTargetNode* parent);
  // Removes the node and everything below it (not a root).
  void RemoveNode(TTargetNode* node);
  // The node of a folder path ("{app}\sub\" or "{app}\sub"; "" is the
  // root), created when missing. The code must be known: nullptr for an
  // unknown one, so that a typing error does not land in {app}.
  TTargetNode* NodeForPath(TFileMode mode, const std::string& folderPath, bool create);
  // Renames a subfolder node's caption only (see RenameFolder for files).
  void SetCaption(TTargetNode* node, const std::string& caption);

 private:
  TTargetNode* NewChild(TTargetNode* parent, TTargetNodeKind kind, const std::string& caption);
  std::unique_ptr<TTargetNode> roots_[2];
};


// The files of the mode whose target is folderPath followed by a name
// without "\" (case-insensitive), in collection order.
std::vector<TFile*> FilesOfFolder(const TProgram& program, TFileMode mode, const std::string& folderPath);
// The files of the mode whose target starts with folderPath (any depth).
std::vector<TFile*> FilesBelow(const TProgram& program, TFileMode mode, const std::string& folderPath);
