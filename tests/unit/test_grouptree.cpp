// The group tree, memberships and the registry tree of the groups page.
#include <gtest/gtest.h>

#include "edit/GroupTree.h"
#include "model/NorvexUpdScript.h"
#include "edit/TargetTree.h"

namespace {

// Same bracket outline as for target nodes, over group nodes.
std::string Outline(const TGroupNode* n) {
  std::string s = n->Caption();
  if (n->Children().empty()) return s;
  s += "[";
  for (size_t i = 0; i < n->Children().size(); ++i) s += (i ? "," : "") + Outline(n->Children()[i].get());
  return s + "]";
}

// Same outline over registry nodes, where a value's data is the value node's child.
std::string Outline(const TRegistryNode* n) {
  std::string s = n->Caption();
  if (n->Children().empty()) return s;
  s += "[";
  for (size_t i = 0; i < n->Children().size(); ++i) s += (i ? "," : "") + Outline(n->Children()[i].get());
  return s + "]";
}

// Adds a group under the parent number, 0 being the program node as these tests use it, and names
// it.
THierarchy* Group(TProgram& p, const char* name, int32_t parent) {
  THierarchy* g = AddGroup(p, parent);
  g->SetName(name);
  return g;
}

// The target is the local name below "{app}\\".
TFile* File(TProgram& p, const char* local) {
  TFile* f = p.Files()->Add();
  f->Location()->SetLocalSource(local);
  f->Location()->SetTarget(std::string("{app}\\") + local);
  return f;
}

// Builds, sorts and outlines a fresh group tree.
std::string Tree(const TProgram& p) {
  TGroupTree t;
  t.Build(&p);
  t.Sort();
  return Outline(t.Root());
}

}  // namespace

TEST(GroupTree, OrderMembersFirstGroupsDescending) {
  TProgram p;
  p.SetName("Prog");
  THierarchy* alpha = Group(p, "alpha", 0);
  THierarchy* beta = Group(p, "Beta", 0);
  Group(p, "Sub", alpha->Number());
  // AddGroup names a new group "Neue Gruppe".
  EXPECT_EQ(AddGroup(p, 0)->Name(), "Neue Gruppe");
  TFile* x = File(p, "x.dll");
  TRegistryIni* v = p.RegistryInis()->Add();
  v->SetKey("HKLM\\Software\\A\\Val");
  EXPECT_EQ(AssignFiles({x}, 0), 1);
  // x twice in one call counts once, since after the first it is already a member.
  EXPECT_EQ(AssignFiles({x, x}, beta->Number()), 1);  // already a member after the first
  EXPECT_EQ(AssignFiles({x}, beta->Number()), 0);
  EXPECT_EQ(AssignRegistryValues({v}, alpha->Number()), 1);
  EXPECT_EQ(x->HierarchyNumber()->Values(), (std::vector<int32_t>{0, beta->Number()}));
  // After Sort the program's members come first, then groups in descending name order regardless
  // of case (Neue Gruppe, Beta, alpha); within alpha the registry value precedes the subgroup.
  EXPECT_EQ(Tree(p), "Prog[x.dll,Neue Gruppe,Beta[x.dll],alpha[HKLM\\Software\\A\\Val,Sub]]");
}

TEST(GroupTree, DeletingGroupsAndMemberships) {
  struct Case {
    const char* name;
    // Groups get A=1, B=2, C=3 in creation order; deleting A takes its subgroup B and both
    // memberships, deleting the program node takes all groups and memberships.
    int deleteWhich;  // 0 = program, 1 = group A, 3 = group C (leaf)
    const char* tree;
    std::vector<int32_t> fileGroups;
  } cases[] = {
      {"program node", 0, "Prog", {}},
      {"group with subgroup", 1, "Prog[x.dll,C[x.dll]]", {0, 3}},
      {"leaf group", 3, "Prog[x.dll,A[x.dll,B[x.dll]]]", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    TProgram p;
    p.SetName("Prog");
    THierarchy* a = Group(p, "A", 0);
    THierarchy* b = Group(p, "B", a->Number());
    THierarchy* cc = Group(p, "C", 0);
    TFile* x = File(p, "x.dll");
    AssignFiles({x}, 0);
    AssignFiles({x}, a->Number());
    AssignFiles({x}, b->Number());
    AssignFiles({x}, cc->Number());
    DeleteGroup(p, c.deleteWhich);
    EXPECT_EQ(Tree(p), c.tree) << c.name;
    EXPECT_EQ(x->HierarchyNumber()->Values(), c.fileGroups) << c.name;
  }
  // Numbers of deleted groups are handed out again.
  TProgram p;
  Group(p, "A", 0);
  Group(p, "B", 0);
  DeleteGroup(p, 1);
  // The number freed by deleting A goes to the next group.
  EXPECT_EQ(AddGroup(p, 0)->Number(), 1);
  // A membership goes by its first occurrence.
  TFile* x = File(p, "x.dll");
  x->HierarchyNumber()->Add(2);
  x->HierarchyNumber()->Add(2);
  // Only one of the two memberships in group 2 goes; a group the entry is not in gives false.
  EXPECT_TRUE(RemoveMembership(x, 2));
  EXPECT_EQ(x->HierarchyNumber()->Count(), 1);
  EXPECT_FALSE(RemoveMembership(x, 7));
}

TEST(GroupTree, DamagedParentChainsDoNotHang) {
  TProgram p;
  p.SetName("Prog");
  THierarchy* a = Group(p, "A", 0);
  THierarchy* b = Group(p, "B", 0);
  // A cycle below a reachable group, and a loop not reachable at all.
  b->SetParent(a->Number());
  THierarchy* c = Group(p, "C", b->Number());
  a->SetParent(c->Number());
  Group(p, "Orphan", 99);
  // A, B and C form a loop that never reaches the program, and Orphan's parent 99 does not exist,
  // so no group shows and Build still returns.
  EXPECT_EQ(Tree(p), "Prog");
  a->SetParent(0);
  b->SetParent(c->Number());
  c->SetParent(b->Number());
  EXPECT_EQ(Tree(p), "Prog[A]");
  // Deleting B removes B and C, which loop onto each other, and leaves A and Orphan.
  EXPECT_EQ(DeleteGroup(p, b->Number()), 2);
  EXPECT_EQ(p.Hierarchies()->Count(), 2);
}

TEST(RegistryTree, RootsKeysValuesAndData) {
  TProgram p;
  struct Value {
    const char* key;
    const char* value;
    TRegistryUpdateType type;
  } values[] = {
      {"hklm\\Software\\Firma\\Pfad", "C:\\x", rutAdd},
      {"HKEY_LOCAL_MACHINE\\software\\Firma\\Version", "3", rutAdd},
      {"HKCU\\Old\\Gone", "", rutDelete},
      {"HKCU\\Replaced\\V", "1", rutReplace},
  };
  for (const Value& v : values) {
    TRegistryIni* r = p.RegistryInis()->Add();
    r->SetKey(v.key);
    r->SetValue(v.value);
    r->SetUpdateType(v.type);
  }
  TRegistryTree t;
  t.Build(&p);
  // "hklm" and "HKEY_LOCAL_MACHINE" share one root shown with the long name, and "software" joins
  // "Software"; a value's data is its child.
  EXPECT_EQ(Outline(t.AddRoot()),
            "Zielcomputer[HKEY_LOCAL_MACHINE[Software[Firma[Pfad[C:\\x],Version[3]]]]]");
  // The delete entry has empty data, hence "Gone[]"; the rutReplace entry shows in neither root.
  EXPECT_EQ(Outline(t.DeleteRoot()), "Einträge löschen[HKEY_CURRENT_USER[Old[Gone[]]]]");
  // The Version node points at its own registry entry.
  EXPECT_EQ(t.AddRoot()->Children()[0]->Children()[0]->Children()[0]->Children()[1]->Entry(),
            p.RegistryInis()->Items(1));
}
