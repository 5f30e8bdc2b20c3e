// The target-folder view and the file operations of the files page.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include <filesystem>

#include "edit/FileOperations.h"
#include "model/NorvexUpdScript.h"
#include "edit/TargetTree.h"
#include "TestSupport.h"
#include "platform_test_support.h"

using testsupport::TempDir;
using platform_test::WriteText;

namespace {

// One file entry for AddEntries: its mode, its target path and a local source, where the empty
// default tells AddEntries to derive the source from the target.
struct Entry {
  TFileMode mode;
  const char* target;
  const char* local = "";
};

// Appends one TFile per entry in the given order, so on an empty list entry i becomes
// Files()->Items(i); an empty local becomes "/src/" plus the target, e.g. {fmAdd, "{app}\\x.dll"}
// gets "/src/{app}\\x.dll".
void AddEntries(TProgram& p, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    TFile* f = p.Files()->Add();
    f->SetMode(e.mode);
    f->Location()->SetTarget(e.target);
    f->Location()->SetLocalSource(*e.local ? e.local : std::string("/src/") + e.target);
  }
}

// "Zielcomputer[< Installationsverzeichnis >[Help[De]]]" style outline.
std::string Outline(const TTargetNode* n) {
  // Caption first, then the children in the tree's own order, comma-separated inside brackets and
  // recursing; a node without children is its caption alone, so the expected strings pin both the
  // structure and the child order.
  std::string s = n->Caption();
  if (n->Children().empty()) return s;
  s += "[";
  for (size_t i = 0; i < n->Children().size(); ++i) s += (i ? "," : "") + Outline(n->Children()[i].get());
  return s + "]";
}

// The target of each file in list order, so one comparison checks which entries remain and in what
// order.
std::vector<std::string> Targets(const TProgram& p) {
  std::vector<std::string> t;
  for (int i = 0; i < p.Files()->Count(); ++i) t.push_back(p.Files()->Items(i)->Location()->Target());
  return t;
}

}  // namespace

TEST(TargetTree, BuildsRootsAbstractFoldersAndSubfolders) {
  // Each case gives the files of a program and the expected outlines of the add root and the
  // delete root; the last case shows a fmRename entry in neither tree, while the first shows the
  // installation folder under the add root even with no files.
  struct Case {
    const char* name;
    std::initializer_list<Entry> files;
    const char* add;
    const char* del;
  } cases[] = {
      {"no files", {}, "Zielcomputer[< Installationsverzeichnis >]", "Dateien löschen"},
      {"codes in any case share a node",
       {{fmAdd, "{app}\\x.dll"}, {fmAdd, "{APP}\\Help\\y.chm"}, {fmAdd, "{app}\\help\\De\\z.chm"}},
       "Zielcomputer[< Installationsverzeichnis >[Help[De]]]", "Dateien löschen"},
      {"unknown code shows as installation folder with its own path",
       {{fmAdd, "{xyz}\\x.dll"}, {fmAdd, "{win}\\w.ini"}},
       "Zielcomputer[< Installationsverzeichnis >,< Windows-Verzeichnis >]", "Dateien löschen"},
      {"delete root: bare names and folders without a code",
       {{fmDelete, "old.dll"}, {fmDelete, "Daten\\a.txt"}, {fmRename, "{app}\\r.txt"}},
       "Zielcomputer", "Dateien löschen[Daten]"},
  };
  // A fresh program and tree per case, so nodes of one case never appear in the next.
  for (const Case& c : cases) {
    TProgram p;
    AddEntries(p, c.files);
    TTargetTree tree;
    tree.Build(&p);
    EXPECT_EQ(Outline(tree.AddRoot()), c.add) << c.name;
    EXPECT_EQ(Outline(tree.DeleteRoot()), c.del) << c.name;
  }
}

TEST(TargetTree, FolderPathsAndListedFiles) {
  TProgram p;
  AddEntries(p, {{fmAdd, "{app}\\x.dll"},
                 {fmAdd, "{APP}\\Help\\y.chm"},
                 {fmAdd, "{app}\\help\\De\\z.chm"},
                 {fmAdd, "{xyz}\\u.dll"},
                 {fmDelete, "old.dll"},
                 {fmRename, "{app}\\r.txt"}});
  TTargetTree tree;
  tree.Build(&p);
  // Children()[0] of the add root is the {app} node and Children()[1] the node for the unknown
  // {xyz} code, which the previous test shows captioned as the installation folder.
  TTargetNode* app = tree.AddRoot()->Children()[0].get();
  TTargetNode* help = app->Children()[0].get();
  TTargetNode* de = help->Children()[0].get();
  EXPECT_EQ(tree.AddRoot()->FolderPath(), "");
  // Folder paths end in a separator and keep the code in lower case and each folder as the tree
  // captions it, so "{APP}\\Help" and "{app}\\help\\De" both lead below "{app}\\Help\\".
  EXPECT_EQ(app->FolderPath(), "{app}\\");
  EXPECT_EQ(de->FolderPath(), "{app}\\Help\\De\\");
  // SubPath is the part below the abstract folder, without the code and without a trailing
  // separator.
  EXPECT_EQ(de->SubPath(), "Help\\De");
  EXPECT_EQ(de->Mode(), fmAdd);
  TAbstractDir dir;
  // AbstractDirOf fills dir with the abstract folder the node lies under and returns whether there
  // is one; for De it is adApplication.
  ASSERT_TRUE(de->AbstractDirOf(dir));
  EXPECT_EQ(dir, adApplication);

  // Joins the targets with ";" so one string checks both the entries found and their order.
  auto names = [](const std::vector<TFile*>& files) {
    std::string s;
    for (TFile* f : files) s += f->Location()->Target() + ";";
    return s;
  };
  // Only direct children, mode respected (the renamed file is never listed).
  EXPECT_EQ(names(FilesOfFolder(p, fmAdd, app->FolderPath())), "{app}\\x.dll;");
  // Folder matching ignores case: the lower-case "{app}\\help\\" finds the entry written as
  // "{APP}\\Help\\".
  EXPECT_EQ(names(FilesOfFolder(p, fmAdd, "{app}\\help\\")), "{APP}\\Help\\y.chm;");
  // The delete root's folder path is empty and lists only the fmDelete entry with a bare name.
  EXPECT_EQ(names(FilesOfFolder(p, fmDelete, "")), "old.dll;");
  // The {xyz} node's own folder path finds u.dll, so the node shares the installation caption but
  // not its files.
  EXPECT_EQ(names(FilesOfFolder(p, fmAdd, tree.AddRoot()->Children()[1]->FolderPath())), "{xyz}\\u.dll;");
  // FilesBelow recurses: x.dll, Help\\y.chm and Help\\De\\z.chm make 3, while u.dll under {xyz}
  // and the renamed r.txt are not counted.
  EXPECT_EQ(FilesBelow(p, fmAdd, "{app}\\").size(), 3u);
}

TEST(TargetTree, NewFoldersAndPathsFromText) {
  TProgram p;
  TTargetTree tree;
  tree.Build(&p);
  TTargetNode* app = tree.AddRoot()->Children()[0].get();
  // Each new folder under the same parent takes the next free caption: "Neuer Ordner", then "(2)",
  // then "(3)".
  EXPECT_EQ(tree.AddNewFolder(app)->Caption(), "Neuer Ordner");
  EXPECT_EQ(tree.AddNewFolder(app)->Caption(), "Neuer Ordner (2)");
  EXPECT_EQ(tree.AddNewFolder(app)->Caption(), "Neuer Ordner (3)");
  // Gone after a rebuild, since no target passes through them.
  tree.Build(&p);
  EXPECT_EQ(Outline(tree.AddRoot()), "Zielcomputer[< Installationsverzeichnis >]");

  // folderPath is the expected result, with the code lowered ("{WIN}" to "{win}") and one trailing
  // separator; the empty path gives the root-level folder; in add mode an unknown code or a path
  // without a code is refused, in delete mode a codeless path is taken, and rename mode is
  // refused.
  struct Case {
    TFileMode mode;
    const char* path;
    const char* folderPath;  // nullptr: refused
  } cases[] = {
      {fmAdd, "{app}\\sub", "{app}\\sub\\"},
      {fmAdd, "{WIN}\\a\\b\\", "{win}\\a\\b\\"},
      {fmAdd, "", ""},
      {fmAdd, "{nope}\\x", nullptr},
      {fmAdd, "plain\\x", nullptr},
      {fmDelete, "plain\\x", "plain\\x\\"},
      {fmRename, "{app}", nullptr},
  };
  for (const Case& c : cases) {
    // With true as third argument, paths not yet in the tree, such as "{app}\\sub", still yield a
    // node.
    TTargetNode* n = tree.NodeForPath(c.mode, c.path, true);
    if (!c.folderPath) {
      EXPECT_EQ(n, nullptr) << c.path;
    } else {
      ASSERT_NE(n, nullptr) << c.path;
      EXPECT_EQ(n->FolderPath(), c.folderPath) << c.path;
    }
  }
}

// Writes a Daten folder with a plain file, a hidden file, a Bilder subfolder and a .git folder,
// plus single.dll beside it, then builds the tree from the still-empty program; gtest constructs
// the fields before SetUp, so dir exists when the files are written.
class FileAdding : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "Daten/a.txt", "a");
    WriteText(dir / "Daten/.hidden", "h");
    WriteText(dir / "Daten/Bilder/x.png", "x");
    WriteText(dir / "Daten/.git/config", "c");
    WriteText(dir / "single.dll", "d");
    tree.Build(&program);
    app = tree.AddRoot()->Children()[0].get();
  }
  TempDir dir;
  TProgram program;
  TTargetTree tree;
  TTargetNode* app = nullptr;
};

TEST_F(FileAdding, FolderRecursesSkipsHiddenAndRefusesDuplicates) {
  TFileAdder adder(program, tree, ucDate);
  // The trailing "/" marks a folder: its files go below a new Daten node, recursing into Bilder
  // and leaving out .hidden and everything in .git, so 2 entries.
  EXPECT_EQ(adder.Add({dir / "Daten/"}, app), 2);
  EXPECT_EQ(Targets(program), (std::vector<std::string>{"{app}\\Daten\\a.txt", "{app}\\Daten\\Bilder\\x.png"}));
  EXPECT_EQ(Outline(app), "< Installationsverzeichnis >[Daten[Bilder]]");
  TFile* f = program.Files()->Items(0);
  // New entries take the criterion given to the adder, mode fmAdd, the full local path and no
  // group.
  EXPECT_EQ(f->UpdateCriteria(), ucDate);
  EXPECT_EQ(f->Mode(), fmAdd);
  EXPECT_EQ(f->Location()->LocalSource(), dir / "Daten/a.txt");
  EXPECT_TRUE(f->HasNoGroup());

  // Again, and through a fresh adder (index built from the list): nothing new.
  EXPECT_EQ(adder.Add({dir / "Daten/"}, app), 0);
  TFileAdder again(program, tree, ucVersion);
  // app->Children()[0] is the Daten node, so a.txt dropped there gives "{app}\\Daten\\a.txt",
  // which already exists and is skipped.
  EXPECT_EQ(again.Add({dir / "Daten/a.txt"}, app->Children()[0].get()), 0);
  // The same file in another folder is a second entry.
  EXPECT_EQ(again.Add({dir / "Daten/a.txt", dir / "missing.txt"}, app), 1);
  // Skipped counts for this adder only: the duplicate dropped onto Daten and missing.txt, which
  // does not exist.
  EXPECT_EQ(again.Skipped(), 2);
  EXPECT_EQ(program.Files()->Count(), 3);
  // Each entry has its own id from the start: a project kept as ".xml"
  // (never released, never saved as ".nvs") keeps them from run to run.
  std::set<std::string> ids;
  for (int i = 0; i < program.Files()->Count(); ++i) {
    const std::string& id = program.Files()->Items(i)->UniqueID();
    // Every id has 38 characters, and a set of size 3 shows no two entries share one.
    EXPECT_EQ(id.size(), 38u) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(FileAdding, DropTargetsDecideModeAndTarget) {
  TFileAdder adder(program, tree, ucChecksum);
  EXPECT_EQ(adder.Add({dir / "single.dll"}, tree.AddRoot()), 0);  // "Zielcomputer" itself
  // Onto the delete root the file becomes an fmDelete entry whose target is the bare file name.
  EXPECT_EQ(adder.Add({dir / "single.dll"}, tree.DeleteRoot()), 1);
  TFile* f = program.Files()->Items(0);
  EXPECT_EQ(f->Mode(), fmDelete);
  EXPECT_EQ(f->Location()->Target(), "single.dll");
  // A file-system root adds its content with no node of its own; a dropped
  // folder list gets its separators from MarkFolders.
  EXPECT_EQ(MarkFolders({dir.str(), dir / "single.dll"}),
            (std::vector<std::string>{dir.str() + "/", dir / "single.dll"}));
}

TEST_F(FileAdding, NamesAFileCannotHoldAreRefused) {
  WriteText(dir / "Daten/\xe4\xb8\xad.txt", "cjk");  // U+4E2D has no Windows-1252 byte
  TFileAdder adder(program, tree, ucChecksum);
  // The CJK-named file is not among the 2 added; Rejected holds its full path instead.
  EXPECT_EQ(adder.Add({dir / "Daten/"}, app), 2);
  ASSERT_EQ(adder.Rejected().size(), 1u);
  EXPECT_EQ(adder.Rejected()[0], dir / "Daten/\xe4\xb8\xad.txt");
}

// The add in pieces (the files page) against the add in one go, and a
// cancelled one taken back at any point: the program, its numbering and the
// tree are as before, so the next add gives the same entries.
TEST_F(FileAdding, InPiecesMatchesAddAndTakeBackLeavesNoTrace) {
  // Adds a CJK-named file and a CJK-named folder holding y.txt, plus Bilder/y.png, so the add has
  // rejects, a subfolder and more than one file per folder.
  WriteText(dir / "Daten/\xe4\xb8\xad.txt", "cjk");
  WriteText(dir / "Daten/\xe4\xb8\xad/y.txt", "cjk");
  WriteText(dir / "Daten/Bilder/y.png", "y");
  // The folder, a file, a missing file and a.txt dropped directly on the installation folder,
  // which makes "{app}\\a.txt" and does not clash with "{app}\\Daten\\a.txt".
  const std::vector<std::string> paths{dir / "Daten/", dir / "single.dll", dir / "missing.txt", dir / "Daten/a.txt"};
  // A snapshot of all the add may change or report; the entry numbers show whether the numbering
  // was restored.
  struct State {
    std::vector<std::string> entries;  // number, mode, local, target
    std::string outline;
    std::vector<std::string> rejected;
    int skipped = 0;
  };
  auto state = [](const TProgram& p, const TTargetNode* root, const TFileAdder* adder) {
    State s;
    for (int i = 0; i < p.Files()->Count(); ++i) {
      const TFile* f = p.Files()->Items(i);
      s.entries.push_back(std::to_string(f->Number()) + " " + std::to_string(f->Mode()) + " " +
                          f->Location()->LocalSource() + " " + f->Location()->Target());
    }
    s.outline = Outline(root);
    if (adder) {
      s.rejected = adder->Rejected();
      s.skipped = adder->Skipped();
    }
    return s;
  };
  auto equal = [](const State& a, const State& b) {
    return a.entries == b.entries && a.outline == b.outline && a.rejected == b.rejected && a.skipped == b.skipped;
  };
  // Each run starts from a program with an entry of its own and an empty
  // folder that lives only in the tree.
  struct Run {
    TProgram program;
    TTargetTree tree;
    TTargetNode* app = nullptr;
    // The entry with an existing local file and the extra empty folder must both survive a
    // take-back; the folder shows in the outline because Outline reads the tree, not the file
    // list.
    explicit Run(const std::string& existing) {
      AddEntries(program, {{fmAdd, "{app}\\old.txt", existing.c_str()}});
      tree.Build(&program);
      app = tree.AddRoot()->Children()[0].get();
      tree.AddNewFolder(app);
    }
  };
  const std::string existing = dir / "old.txt";

  Run whole(existing);
  TFileAdder wholeAdder(whole.program, whole.tree, ucDate);
  // 5 entries: Daten\\a.txt, Bilder\\x.png, Bilder\\y.png, single.dll and a.txt directly below the
  // installation folder.
  EXPECT_EQ(wholeAdder.Add(paths, whole.app), 5);
  const State expected = state(whole.program, whole.tree.AddRoot(), &wholeAdder);
  // Both rejects come from the CJK-named file and folder.
  EXPECT_EQ(expected.rejected.size(), 2u);
  EXPECT_EQ(expected.skipped, 1);  // missing.txt

  Run pieces(existing);
  TFileAdder piecesAdder(pieces.program, pieces.tree, ucDate);
  // Start takes the scan and the drop node and returns true when there is work; Continue(n) does
  // at most n units and returns true once all are done, so with one unit per call the final,
  // true-returning call also does a unit, giving calls + 1 == UnitsTotal.
  ASSERT_TRUE(piecesAdder.Start(ScanFileAdd(paths), pieces.app));
  size_t calls = 0;
  while (!piecesAdder.Continue(1)) ++calls;
  EXPECT_EQ(calls + 1, piecesAdder.UnitsTotal());
  EXPECT_EQ(piecesAdder.UnitsDone(), piecesAdder.UnitsTotal());
  EXPECT_TRUE(equal(state(pieces.program, pieces.tree.AddRoot(), &piecesAdder), expected));
  // State does not hold the update criterion, so it is compared entry by entry.
  for (int i = 0; i < whole.program.Files()->Count(); ++i)
    EXPECT_EQ(pieces.program.Files()->Items(i)->UpdateCriteria(), whole.program.Files()->Items(i)->UpdateCriteria());

  // Taken back before the first unit, midway, after the last.
  for (size_t stop : {size_t{0}, size_t{4}, SIZE_MAX}) {
    SCOPED_TRACE(stop);
    Run run(existing);
    const State before = state(run.program, run.tree.AddRoot(), nullptr);
    TFileAdder adder(run.program, run.tree, ucDate);
    ASSERT_TRUE(adder.Start(ScanFileAdd(paths), run.app));
    adder.Continue(stop);
    adder.TakeBack();
    // After TakeBack the program, numbering, tree, rejects and skips match the snapshot taken
    // before Start, where no adder meant no rejects and no skips.
    EXPECT_TRUE(equal(state(run.program, run.tree.AddRoot(), &adder), before));
    EXPECT_EQ(adder.Added(), 0);
    // The same adder again, and its result is that of the uncancelled add.
    EXPECT_EQ(adder.Add(paths, run.app), 5);
    EXPECT_TRUE(equal(state(run.program, run.tree.AddRoot(), &adder), expected));
  }

  // Nothing on "Zielcomputer"; a cancelled scan says so.
  TFileAdder none(pieces.program, pieces.tree, ucDate);
  // Start onto "Zielcomputer" returns false, and Continue then reports the add as done at once.
  EXPECT_FALSE(none.Start(ScanFileAdd(paths), pieces.tree.AddRoot()));
  EXPECT_TRUE(none.Continue(10));
  std::atomic<bool> cancel{true};
  // The cancel flag is set before the scan starts, so the scan reports cancelled and has no steps.
  TFileAddScan cancelled = ScanFileAdd(paths, false, &cancel);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.steps.empty());
}

// Each case starts fresh; "A" differs from "a" only in case and is taken, while "Help" clashes
// with the sibling "help" and is refused, as are empty, dot, dot-dot, names with either separator
// and a name with a CJK character.
TEST(FileOperations, RenameFolderRules) {
  struct Case {
    const char* newName;
    bool accepted;
  } cases[] = {{"b", true}, {"A", true}, {"Help", false}, {"", false}, {".", false},
               {"..", false}, {"x\\y", false}, {"x/y", false}, {"\xe4\xb8\xad", false}};
  for (const Case& c : cases) {
    TProgram p;
    // The fmDelete entry under {app}\\a lies in the delete tree, so renaming the add-mode folder
    // must leave it alone.
    AddEntries(p, {{fmAdd, "{app}\\a\\c\\d.txt"}, {fmAdd, "{app}\\help\\h.chm"}, {fmDelete, "{app}\\a\\e.txt"}});
    TTargetTree tree;
    tree.Build(&p);
    TTargetNode* a = tree.AddRoot()->Children()[0]->ChildByCaption("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RenameFolder(p, tree, a, c.newName), c.accepted) << c.newName;
    // Files deeper down follow the rename: "b" turns "{app}\\a\\c\\d.txt" into
    // "{app}\\b\\c\\d.txt"; a refused name leaves the target as it was.
    std::string expected = c.accepted ? std::string("{app}\\") + c.newName + "\\c\\d.txt" : "{app}\\a\\c\\d.txt";
    EXPECT_EQ(Targets(p)[0], expected) << c.newName;
    EXPECT_EQ(Targets(p)[2], "{app}\\a\\e.txt") << "other mode untouched";
    EXPECT_EQ(a->Caption(), c.accepted ? c.newName : "a");
  }
}

TEST(FileOperations, RemoveFolderTakesOnlyFilesBelowIt) {
  TProgram p;
  AddEntries(p, {{fmAdd, "{app}\\x.dll"},
                 {fmAdd, "{app}\\Help\\h.chm"},
                 {fmAdd, "{win}\\w.ini"},
                 {fmDelete, "{app}\\old.dll"}});
  TTargetTree tree;
  tree.Build(&p);
  // The add root gives 0 and removes nothing.
  EXPECT_EQ(RemoveFolder(p, tree, tree.AddRoot()), 0);  // roots stay
  TTargetNode* app = tree.AddRoot()->ChildByDir(adApplication);
  // Removes the two add-mode files under {app}, including Help\\h.chm, keeps the {win} entry and
  // the fmDelete entry in {app}, and drops the node from the existing tree without a rebuild.
  EXPECT_EQ(RemoveFolder(p, tree, app), 2);
  EXPECT_EQ(Targets(p), (std::vector<std::string>{"{win}\\w.ini", "{app}\\old.dll"}));
  EXPECT_EQ(Outline(tree.AddRoot()), "Zielcomputer[< Windows-Verzeichnis >]");
}

TEST(FileOperations, MoveMakesNewEntriesAndKeepsMissingFiles) {
  TProgram p;
  AddEntries(p, {{fmAdd, "{app}\\x.dll", "/nowhere/x.dll"}, {fmAdd, "{app}\\y.dll", "/nowhere/y.dll"}});
  TFile* x = p.Files()->Items(0);
  // Terminate, group 3 and the old number let the test show that a move makes a new entry instead
  // of changing x.
  x->SetTerminate(true);
  x->HierarchyNumber()->Add(3);
  int32_t oldNumber = x->Number();
  TTargetTree tree;
  tree.Build(&p);
  TTargetNode* app = tree.AddRoot()->ChildByDir(adApplication);
  // EnsureFolder makes "sub" under the installation folder, a drop target with no files.
  TTargetNode* sub = tree.EnsureFolder(app, "sub");
  // Onto "Zielcomputer" nothing happens; onto its own folder neither.
  EXPECT_EQ(MoveFiles(p, tree, {x}, tree.AddRoot(), ucChecksum), 0);
  EXPECT_EQ(MoveFiles(p, tree, {x}, app, ucChecksum), 0);
  EXPECT_EQ(p.Files()->Count(), 2);
  EXPECT_EQ(p.Files()->Items(0), x);

  // One entry moved; the list still holds two, the new one last, with its local source kept
  // although the file does not exist, a new number, Terminate cleared, no group and the criterion
  // passed to MoveFiles.
  EXPECT_EQ(MoveFiles(p, tree, {x}, sub, ucSize), 1);
  ASSERT_EQ(p.Files()->Count(), 2);
  TFile* moved = p.Files()->Items(1);
  EXPECT_EQ(moved->Location()->Target(), "{app}\\sub\\x.dll");
  EXPECT_EQ(moved->Location()->LocalSource(), "/nowhere/x.dll");
  EXPECT_NE(moved->Number(), oldNumber);
  EXPECT_FALSE(moved->Terminate());
  EXPECT_TRUE(moved->HasNoGroup());
  EXPECT_EQ(moved->UpdateCriteria(), ucSize);

  // Onto the delete root the entry turns into fmDelete with the bare name "x.dll" as target.
  EXPECT_EQ(MoveFiles(p, tree, {moved}, tree.DeleteRoot(), ucSize), 1);
  EXPECT_EQ(p.Files()->Items(1)->Mode(), fmDelete);
  EXPECT_EQ(p.Files()->Items(1)->Location()->Target(), "x.dll");
}

TEST(FileOperations, RemoveByTarget) {
  TProgram p;
  AddEntries(p, {{fmAdd, "{app}\\x.dll"}, {fmAdd, "{app}\\Help\\a.chm"}, {fmAdd, "{app}\\Help\\b.chm"}});
  // Targets match regardless of case; the result lists the targets that matched no entry.
  EXPECT_EQ(RemoveFilesByTarget(p, {"{APP}\\X.DLL", "{app}\\none.dll"}), std::vector<std::string>{"{app}\\none.dll"});
  // A target ending in a separator removes every entry below that folder, here both Help files,
  // and is not reported.
  EXPECT_EQ(RemoveFilesByTarget(p, {"{app}\\help\\"}), std::vector<std::string>{});
  EXPECT_EQ(p.Files()->Count(), 0);
}

TEST(FileProperties, SummariesAndApplyRules) {
  TempDir dir;
  WriteText(dir / "a.txt", "a");
  WriteText(dir / "b.dll", "b");
  WriteText(dir / "new.ocx", "n");
  TProgram p;
  // The empty locals give derived sources, replaced just below by paths in dir; c.exe is never
  // written, so c's source does not exist.
  AddEntries(p, {{fmAdd, "{app}\\a.txt", ""}, {fmAdd, "{app}\\b.dll", ""}, {fmAdd, "{app}\\c.exe", ""}});
  TFile* a = p.Files()->Items(0);
  TFile* b = p.Files()->Items(1);
  TFile* c = p.Files()->Items(2);
  a->Location()->SetLocalSource(dir / "a.txt");
  b->Location()->SetLocalSource(dir / "b.dll");
  c->Location()->SetLocalSource(dir / "c.exe");
  b->SetReboot(true);
  a->SetUpdateCriteria(ucDate);
  c->SetStartup(true);

  // The sources differ, so singleSource is false and localSource shows the first; only b reboots,
  // giving Mixed; none terminates; the criteria differ (a has ucDate), so there is no common one.
  TFileProperties props = LoadFileProperties({a, b, c});
  EXPECT_FALSE(props.singleSource);
  EXPECT_EQ(props.localSource, dir / "a.txt");
  EXPECT_EQ(props.reboot, TTriState::Mixed);
  EXPECT_EQ(props.terminate, TTriState::Unchecked);
  EXPECT_FALSE(props.criterion.has_value());
  EXPECT_TRUE(props.startup);      // the last file's
  EXPECT_FALSE(props.oleEnabled);  // the first file is a text document

  // Untouched mixed values stay; the last file alone takes the start box;
  // local files are not touched with several different ones.
  props.startup = false;
  props.oleRegister = true;
  props.terminate = TTriState::Checked;
  props.localSource = dir / "new.ocx";
  // Apply returns true; the mixed reboot and criterion stay per file, Terminate Checked reaches
  // all three, and the cleared start box and the OLE flag reach c, while b does not get the OLE
  // flag.
  EXPECT_TRUE(ApplyFileProperties({a, b, c}, props, "{app}\\"));
  EXPECT_FALSE(a->Reboot());
  EXPECT_TRUE(b->Reboot());
  EXPECT_EQ(a->UpdateCriteria(), ucDate);
  EXPECT_EQ(b->UpdateCriteria(), ucChecksum);
  EXPECT_TRUE(a->Terminate() && b->Terminate() && c->Terminate());
  EXPECT_FALSE(c->Startup());
  EXPECT_TRUE(c->OleRegister());
  EXPECT_FALSE(b->OleRegister());
  EXPECT_EQ(a->Location()->LocalSource(), dir / "a.txt");

  // One file: a new local file renames the target and drops the server name.
  b->Location()->SetSource("0002.bz2");
  // One file: its source is single, the DLL enables the OLE box and its reboot is Checked.
  TFileProperties one = LoadFileProperties({b});
  EXPECT_TRUE(one.singleSource);
  EXPECT_TRUE(one.oleEnabled);
  EXPECT_EQ(one.reboot, TTriState::Checked);
  one.localSource = dir / "new.ocx";
  // The target becomes the folder passed in plus the new file's name, and the server name
  // "0002.bz2" is cleared.
  EXPECT_TRUE(ApplyFileProperties({b}, one, "{app}\\"));
  EXPECT_EQ(b->Location()->Target(), "{app}\\new.ocx");
  EXPECT_EQ(b->Location()->Source(), "");
  // A name that does not exist is taken, and reported.
  one.localSource = dir / "gone.dll";
  // Apply returns false but still stores the path.
  EXPECT_FALSE(ApplyFileProperties({b}, one, "{app}\\"));
  EXPECT_EQ(b->Location()->LocalSource(), dir / "gone.dll");
  // OK without a change keeps the target even when it differs from the
  // local name.
  c->Location()->SetTarget("{app}\\renamed.exe");
  c->Location()->SetSource("0003.bz2");
  // Loading and applying without a change keeps both the target and the server name.
  ApplyFileProperties({c}, LoadFileProperties({c}), "{app}\\");
  EXPECT_EQ(c->Location()->Target(), "{app}\\renamed.exe");
  EXPECT_EQ(c->Location()->Source(), "0003.bz2");
}
