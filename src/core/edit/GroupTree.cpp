/*
 * Builds the tree the groups page shows, working from the member side: each file and registry
 * value lists group numbers, and Build turns those lists into children of the matching program or
 * group node, which Sort then orders. The free functions change those lists and the group
 * collection directly. The trees hold raw pointers into the program, so they must be built again
 * after any change that adds or deletes groups, files or values. TRegistryTree builds a separate
 * two-root tree of registry values by splitting each key at backslashes.
 */
#include "GroupTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/NorvexUpdScript.h"
#include "TargetTree.h"
#include "system/Registry.h"
#include "system/SysUtils.h"

const char* const kRootDeleteValues = "Einträge löschen";

// A Group node without a group, and any other node without a parent, gives 0, the program's
// number.
int32_t TGroupNode::Number() const {
  switch (kind_) {
    case TGroupNodeKind::Program: return 0;
    case TGroupNodeKind::Group: return group_ ? group_->Number() : 0;
    default: return parent_ ? parent_->Number() : 0;
  }
}

void TGroupTree::Build(const TProgram* program) {
  // A fresh root on each call drops the nodes of the previous build; with no program the tree is
  // just an empty program node.
  root_ = std::make_unique<TGroupNode>();
  if (!program) return;
  root_->caption_ = program->Name();
  // Children of each number, collected in one pass per collection so that
  // the build stays linear.
  std::unordered_map<int32_t, std::vector<THierarchy*>> groupsOf;
  std::unordered_map<int32_t, std::vector<TFile*>> filesOf;
  std::unordered_map<int32_t, std::vector<TRegistryIni*>> valuesOf;
  const THierarchies* groups = program->Hierarchies();
  // Keyed by parent number, so top-level groups land under 0, and a group whose parent number
  // names no group is never reached from the root.
  for (int i = 0; i < groups->Count(); ++i) groupsOf[groups->Items(i)->Parent()].push_back(groups->Items(i));
  const TFiles* files = program->Files();
  for (int i = 0; i < files->Count(); ++i)
    for (int32_t n : files->Items(i)->HierarchyNumber()->Values()) {
      auto& list = filesOf[n];
      // Comparing with the last entry is enough because all numbers of one file are read together:
      // a number listed twice by a file still puts that file in the group's list once.
      if (list.empty() || list.back() != files->Items(i)) list.push_back(files->Items(i));
    }
  const TRegistryInis* values = program->RegistryInis();
  for (int i = 0; i < values->Count(); ++i)
    for (int32_t n : values->Items(i)->HierarchyNumber()->Values()) {
      auto& list = valuesOf[n];
      if (list.empty() || list.back() != values->Items(i)) list.push_back(values->Items(i));
    }
  // Keeps every group to one node even when two nodes carry the same number, as with a group
  // numbered 0. Without it, such a group's children would be added again on each visit, and for a
  // group numbered 0 below the program this would never end.
  std::unordered_set<const THierarchy*> placed;
  // Iterative, so that a deep or cyclic parent chain cannot exhaust the stack.
  std::vector<TGroupNode*> pending{root_.get()};
  while (!pending.empty()) {
    TGroupNode* node = pending.back();
    pending.pop_back();
    // Member nodes never enter pending, so this is always the number of the program or of a group.
    int32_t number = node->Number();
    if (auto it = groupsOf.find(number); it != groupsOf.end())
      for (THierarchy* g : it->second) {
        if (!placed.insert(g).second) continue;
        auto child = std::make_unique<TGroupNode>();
        child->kind_ = TGroupNodeKind::Group;
        child->caption_ = g->Name();
        child->group_ = g;
        child->parent_ = node;
        pending.push_back(child.get());
        node->children_.push_back(std::move(child));
      }
    if (auto it = filesOf.find(number); it != filesOf.end())
      for (TFile* f : it->second) {
        auto child = std::make_unique<TGroupNode>();
        child->kind_ = TGroupNodeKind::File;
        child->caption_ = FileNameOfPath(f->Location()->LocalSource());
        child->file_ = f;
        child->parent_ = node;
        node->children_.push_back(std::move(child));
      }
    if (auto it = valuesOf.find(number); it != valuesOf.end())
      for (TRegistryIni* v : it->second) {
        auto child = std::make_unique<TGroupNode>();
        child->kind_ = TGroupNodeKind::Registry;
        child->caption_ = v->Key();
        child->registry_ = v;
        child->parent_ = node;
        node->children_.push_back(std::move(child));
      }
  }
}

void TGroupTree::Sort() {
  if (!root_) return;
  std::vector<TGroupNode*> pending{root_.get()};
  while (!pending.empty()) {
    TGroupNode* node = pending.back();
    pending.pop_back();
    // Members compare equal to each other, so stable_sort keeps them in build order. Groups follow
    // in descending folded order: "apple", "Zeta", "beta" become "Zeta", "beta", "apple".
    std::stable_sort(node->children_.begin(), node->children_.end(), [](const auto& a, const auto& b) {
      bool am = a->IsMember(), bm = b->IsMember();
      if (am != bm) return am;
      if (am) return false;
      return FoldCase(a->caption_) > FoldCase(b->caption_);
    });
    // Member nodes have no children, so only group nodes are queued.
    for (const auto& c : node->children_)
      if (!c->IsMember()) pending.push_back(c.get());
  }
}

THierarchy* AddGroup(TProgram& program, int32_t parentNumber) {
  THierarchy* g = program.Hierarchies()->Add();
  // The new group keeps whatever number and name the collection's Add gives it; parentNumber is
  // not checked against existing groups.
  g->SetParent(parentNumber);
  return g;
}

THierarchy* FindGroup(const TProgram& program, int32_t number) {
  // An unknown number gives a negative index and so nullptr.
  int i = program.Hierarchies()->IndexOfNumber(number);
  return i < 0 ? nullptr : program.Hierarchies()->Items(i);
}

int AssignFiles(const std::vector<TFile*>& files, int32_t number) {
  int added = 0;
  for (TFile* f : files)
    if (!f->HierarchyNumber()->Contains(number)) {
      f->HierarchyNumber()->Add(number);
      ++added;
    }
  return added;
}

int AssignRegistryValues(const std::vector<TRegistryIni*>& values, int32_t number) {
  int added = 0;
  for (TRegistryIni* v : values)
    if (!v->HierarchyNumber()->Contains(number)) {
      v->HierarchyNumber()->Add(number);
      ++added;
    }
  return added;
}

namespace {

void RemoveNumberEverywhere(TProgram& program, int32_t number) {
  auto strip = [number](TIntegerList* list) {
    // Walks backwards so that a Delete never shifts an entry still to be checked; unlike
    // RemoveMembership, this removes every occurrence of the number.
    for (int i = list->Count() - 1; i >= 0; --i)
      if (list->Items(i) == number) list->Delete(i);
  };
  for (int i = 0; i < program.Files()->Count(); ++i) strip(program.Files()->Items(i)->HierarchyNumber());
  for (int i = 0; i < program.RegistryInis()->Count(); ++i)
    strip(program.RegistryInis()->Items(i)->HierarchyNumber());
}

}  // namespace

int DeleteGroup(TProgram& program, int32_t number) {
  THierarchies* groups = program.Hierarchies();
  // The numbers to delete: the group and everything below it, found
  // breadth first; the visited set ends a cycle of a damaged project.
  std::vector<int32_t> doomed;
  std::unordered_set<int32_t> seen;
  // Number 0 is the program and not a group, so nothing is checked or deleted for it itself; the
  // search then starts from the top-level groups.
  if (number != 0) {
    if (groups->IndexOfNumber(number) < 0) return 0;
    doomed.push_back(number);
    seen.insert(number);
  }
  std::vector<int32_t> frontier{number};
  while (!frontier.empty()) {
    std::vector<int32_t> next;
    for (int i = 0; i < groups->Count(); ++i) {
      THierarchy* g = groups->Items(i);
      // Each round scans the whole collection for groups whose parent is in the current frontier,
      // and seen stops a group from being taken twice. Example: deleting 5, with 7 below 5 and 9
      // below 7, gives doomed 5, 7, 9 over two rounds. With 0, groups on a cycle that never
      // reaches the program are not found and stay.
      if (std::find(frontier.begin(), frontier.end(), g->Parent()) != frontier.end() && seen.insert(g->Number()).second) {
        next.push_back(g->Number());
        doomed.push_back(g->Number());
      }
    }
    frontier = std::move(next);
  }
  // Every occurrence of each doomed number is stripped from all files and registry values, so no
  // member keeps the number of a deleted group.
  for (int32_t n : doomed) RemoveNumberEverywhere(program, n);
  if (number == 0) RemoveNumberEverywhere(program, 0);
  std::unordered_set<int32_t> doomedSet(doomed.begin(), doomed.end());
  int deleted = 0;
  // Runs backwards so that Delete leaves the indices still to be checked in place; if two groups
  // share a doomed number, both are deleted.
  for (int i = groups->Count() - 1; i >= 0; --i)
    if (doomedSet.count(groups->Items(i)->Number())) {
      groups->Delete(i);
      ++deleted;
    }
  return deleted;
}

bool RemoveMembership(TFile* file, int32_t number) {
  // Only the first occurrence is removed; the result is false when the member does not hold the
  // number.
  int i = file->HierarchyNumber()->IndexOf(number);
  if (i < 0) return false;
  file->HierarchyNumber()->Delete(i);
  return true;
}

bool RemoveMembership(TRegistryIni* value, int32_t number) {
  int i = value->HierarchyNumber()->IndexOf(number);
  if (i < 0) return false;
  value->HierarchyNumber()->Delete(i);
  return true;
}

// --- registry tree --------------------------------------------------------------

void TRegistryTree::Build(const TProgram* program) {
  // Both roots are made even without a program, so after any Build AddRoot and DeleteRoot are
  // never null.
  for (int i = 0; i < 2; ++i) {
    roots_[i] = std::make_unique<TRegistryNode>();
    roots_[i]->caption_ = i == 0 ? kRootTargetComputer : kRootDeleteValues;
  }
  if (!program) return;
  std::unordered_map<std::string, TRegistryNode*> nodes;
  const TRegistryInis* values = program->RegistryInis();
  for (int i = 0; i < values->Count(); ++i) {
    TRegistryIni* v = values->Items(i);
    // Values of any other update type get no node.
    int rootIndex = v->UpdateType() == rutAdd ? 0 : v->UpdateType() == rutDelete ? 1 : -1;
    if (rootIndex < 0) continue;
    TRegistryNode* node = roots_[rootIndex].get();
    // The key starts with the root's digit, so the same path under the two roots stays in two
    // branches. Parts are folded, so keys that differ only in case share one node, which keeps the
    // caption of the first value seen.
    std::string key(1, static_cast<char>('0' + rootIndex));
    const std::string& path = v->Key();
    size_t start = 0;
    bool first = true;
    auto child = [&](TRegistryNodeKind kind, const std::string& caption) {
      auto n = std::make_unique<TRegistryNode>();
      n->kind_ = kind;
      n->caption_ = caption;
      n->entry_ = kind == TRegistryNodeKind::Key ? nullptr : v;
      node->children_.push_back(std::move(n));
      return node->children_.back().get();
    };
    for (size_t sep; (sep = path.find('\\', start)) != std::string::npos; start = sep + 1) {
      std::string part = path.substr(start, sep - start);
      // Empty parts, from leading or doubled backslashes, are skipped.
      if (part.empty()) continue;
      if (first)
        if (auto root = RegRootFromName(part)) part = RegRootName(*root);
      first = false;
      key += FoldCase(part) + "\\";
      auto it = nodes.find(key);
      if (it != nodes.end()) {
        node = it->second;
      } else {
        node = child(TRegistryNodeKind::Key, part);
        nodes.emplace(key, node);
      }
    }
    // The text after the last backslash is the value name. Value-name nodes are not indexed, so
    // each value gets its own value-name node with one data child. Example:
    // "HKEY_CURRENT_USER\Software\Run" gives key nodes for the first two parts, then "Run" with
    // the value below it.
    node = child(TRegistryNodeKind::ValueName, path.substr(start));
    child(TRegistryNodeKind::Data, v->Value());
  }
}
