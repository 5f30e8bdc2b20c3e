#pragma once
// The groups of a program as a tree and the membership operations of the
// groups page and `nvxtool groups`. Membership lives on the member side:
// every file and registry value lists the numbers of its groups, 0 for the
// program itself.

#include <memory>
#include <string>
#include <vector>

#include "model/NorvexUpdTypes.h"

class TFile;
class THierarchy;
class TProgram;
class TRegistryIni;

enum class TGroupNodeKind { Program, Group, File, Registry };

class TGroupNode {
 public:
  TGroupNodeKind Kind() const { return kind_; }
  bool IsMember() const { return kind_ == TGroupNodeKind::File || kind_ == TGroupNodeKind::Registry; }
  // Program name, group name, file name part of the local file, or key.
  const std::string& Caption() const { return caption_; }
  THierarchy* Group() const { return group_; }
  TFile* File() const { return file_; }
  TRegistryIni* Registry() const { return registry_; }
  TGroupNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TGroupNode>>& Children() const { return children_; }
  // The number members of this node carry: 0 for the program, the group's
  // number; a member node gives that of its parent.
  int32_t Number() const;

 private:
  friend class TGroupTree;
  TGroupNodeKind kind_ = TGroupNodeKind::Program;
  std::string caption_;
  THierarchy* group_ = nullptr;
  TFile* file_ = nullptr;
  TRegistryIni* registry_ = nullptr;
  TGroupNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TGroupNode>> children_;
};

class TGroupTree {
 public:
  // The program node with its groups (each with its subtree) and members.
  // Groups whose parent chain does not reach the program (unknown parent
  // or a cycle in a damaged project) are not shown.
  void Build(const TProgram* program);
  TGroupNode* Root() const { return root_.get(); }
  // At every level: members first (in their order), then groups by name,
  // case-insensitive, Z before A.
  void Sort();

 private:
  std::unique_ptr<TGroupNode> root_;
};

// A new group "Neue Gruppe" below the program (0) or below a group.
THierarchy* AddGroup(TProgram& program, int32_t parentNumber);
// The group with this number, or nullptr.
THierarchy* FindGroup(const TProgram& program, int32_t number);
// Adds the number to each member list that does not hold it yet; returns
// how many were added.
int AssignFiles(const std::vector<TFile*>& files, int32_t number);
int AssignRegistryValues(const std::vector<TRegistryIni*>& values, int32_t number);
// Deletes the group and its subgroups and removes their numbers from every
// member list. Number 0 deletes every group and every membership of the
// program itself. Returns the number of groups deleted.
int DeleteGroup(TProgram& program, int32_t number);
// Removes the first occurrence of the number from the member's list.
bool RemoveMembership(TFile* file, int32_t number);
bool RemoveMembership(TRegistryIni* value, int32_t number);

// The registry values of a program as the groups page shows them: roots
// "Zielcomputer" (values to add) and "Einträge löschen" (values to delete);
// values that replace are not shown. A key's first part is its root key
// (shown by its full name), the middle parts are keys, the last part is
// the value name, with one child showing the data.
enum class TRegistryNodeKind { Root, Key, ValueName, Data };

class TRegistryNode {
 public:
  TRegistryNodeKind Kind() const { return kind_; }
  const std::string& Caption() const { return caption_; }
  TRegistryIni* Entry() const { return entry_; }
  const std::vector<std::unique_ptr<TRegistryNode>>& Children() const { return children_; }

 private:
  friend class TRegistryTree;
  TRegistryNodeKind kind_ = TRegistryNodeKind::Root;
  std::string caption_;
  TRegistryIni* entry_ = nullptr;
  std::vector<std::unique_ptr<TRegistryNode>> children_;
};

extern const char* const kRootDeleteValues;  // "Einträge löschen"

class TRegistryTree {
 public:
  void Build(const TProgram* program);
  TRegistryNode* AddRoot() const { return roots_[0].get(); }
  TRegistryNode* DeleteRoot() const { return roots_[1].get(); }

 private:
  std::unique_ptr<TRegistryNode> roots_[2];
};
