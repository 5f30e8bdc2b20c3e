// Project model: change notification, numbering, copying and lookups.
#include <gtest/gtest.h>

#include "model/NorvexUpdScript.h"

namespace {

// A script with one vendor and one program whose root counts notifications.
struct Fixture {
  TUpdateScript script;
  TVendor* vendor;
  TProgram* program;
  // Counts OnModified calls; tests compare it before and after a single change.
  int fired = 0;
  Fixture() {
    vendor = script.Vendors()->Add();
    program = vendor->Programs()->Add();
    // The listener is attached after both Adds, so building the fixture is not counted and fired
    // starts at 0.
    script.OnModified = [this] { ++fired; };
  }
};

// SetName compares case-sensitively: repeating the default "New program" fires nothing, while "new
// program" fires once. Trusted, LastUpdateDate and the script version are then stored without any
// notification, so the count stays 1.
TEST(ModelNotification, SettersFireOnlyOnRealChanges) {
  Fixture f;
  f.program->SetName("New program");  // the default: no change
  EXPECT_EQ(f.fired, 0);
  f.program->SetName("new program");  // differs in case only
  EXPECT_EQ(f.fired, 1);
  f.vendor->SetTrusted(true);  // stored without notification
  f.program->SetLastUpdateDate(42.0);
  f.script.SetVersion("2.0");
  EXPECT_EQ(f.fired, 1);
}

// Each of the four Adds notifies once. Then each case changes one nested object and the count must
// grow by exactly one, so an intermediate level can neither swallow the change nor report it a
// second time.
TEST(ModelNotification, EveryLevelReachesTheRootExactlyOnce) {
  Fixture f;
  TFile* file = f.program->Files()->Add();
  THierarchy* group = f.program->Hierarchies()->Add();
  TRegistryIni* reg = f.program->RegistryInis()->Add();
  TDialog* dialog = f.program->Dialogs()->Add();
  EXPECT_EQ(f.fired, 4);  // one per Add

  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"file description", [&] { file->SetDescription("x"); }},
      {"file outline", [&] { file->FileOutline()->SetChecksum("1"); }},
      {"file version", [&] { file->Version()->SetBuild(7); }},
      {"file location", [&] { file->Location()->SetTarget("{app}\\a.exe"); }},
      {"file groups", [&] { file->HierarchyNumber()->Add(1); }},
      {"group localised name", [&] { group->NamesLocalised()->Add("7=Gruppe"); }},
      {"group languages", [&] { group->Languages()->Add(9); }},
      {"registry groups", [&] { reg->HierarchyNumber()->Add(2); }},
      {"dialog languages", [&] { dialog->Languages()->Add(0); }},
      {"program version", [&] { f.program->Version()->SetMajor(3); }},
      {"program ftp", [&] { f.program->FtpSettings()->SetUsername("u"); }},
      {"program ini", [&] { f.program->IniFileParams()->SetIniFileSection("S"); }},
      {"program descriptions", [&] { f.program->Descriptions()->Add("7=Text"); }},
      {"program languages", [&] { f.program->SupportedLanguages()->Add(7); }},
      {"vendor logo list", [&] { f.vendor->HomepagesLocalised()->Add("9=http://x"); }},
      {"vendor name", [&] { f.vendor->SetName("ACME"); }},
  };
  for (auto& c : cases) {
    int before = f.fired;
    c.change();
    EXPECT_EQ(f.fired, before + 1) << c.what;
  }
}

// Saves a small project and loads it twice, once intact and once with an invalid Mode value. Both
// loads must call the listener exactly once, and afterwards a setter must notify again, so even a
// failed load leaves notification switched on.
TEST(ModelNotification, ALoadNotifiesOnceAndLeavesSettersNotifying) {
  Fixture f;
  f.program->SetName("Saved");
  f.program->Files()->Add()->SetDescription("a file");
  std::string doc;
  ASSERT_TRUE(f.script.SaveToStream(doc, false));

  for (bool corrupt : {false, true}) {
    TUpdateScript back;
    int fired = 0;
    back.OnModified = [&] { ++fired; };
    std::string input = doc;
    if (corrupt) {  // an unknown enumeration value stops the read midway
      // Adding 6, the length of "<Mode>", puts the start after the opening tag, so only the
      // element's text is replaced.
      size_t at = input.find("<Mode>") + 6;
      input.replace(at, input.find("</Mode>", at) - at, "NoSuchMode");
    }
    // The load reports false for the corrupt input and true for the intact one.
    EXPECT_EQ(back.LoadFromStream(input, false), !corrupt);
    EXPECT_EQ(fired, 1) << corrupt;  // the listener hears of the load once
    if (!corrupt) {
      EXPECT_EQ(back.Vendors()->Items(0)->Programs()->Items(0)->Files()->Items(0)->Description(), "a file");
    }
    // Afterwards every setter notifies again.
    back.Vendors()->Items(0)->Programs()->Items(0)->SetName("changed later");
    EXPECT_EQ(fired, 2) << corrupt;
  }
}

// SetUpdateUrl trims before storing, but the untrimmed argument still counts as a change and
// fires. SetExeName keeps only the last path component for backslash and slash paths, and
// SetIniFileValue keeps the text before "=".
TEST(ModelNotification, SpecialSetters) {
  Fixture f;
  TProgram* p = f.program;
  p->SetUpdateUrl("http://host/upd");
  int before = f.fired;
  p->SetUpdateUrl("  http://host/upd  ");  // untrimmed differs: stored trimmed, fires
  EXPECT_EQ(p->UpdateUrl(), "http://host/upd");
  EXPECT_EQ(f.fired, before + 1);

  p->SetExeName("C:\\Programs\\app.exe");
  EXPECT_EQ(p->ExeName(), "app.exe");
  p->SetExeName("/opt/tool/bin/tool");
  EXPECT_EQ(p->ExeName(), "tool");

  p->IniFileParams()->SetIniFileValue("InstallDir=C:\\App");
  EXPECT_EQ(p->IniFileParams()->IniFileValue(), "InstallDir");

  struct {
    const char* stored;
    const char* read;
  } ports[] = {{"abc", "21"}, {"0021", "21"}, {"", "21"}, {"2121", "2121"}, {"99999999999", "21"}};
  // Port reads back "21" for non-numeric, empty or too-large text and loses leading zeros ("0021"
  // reads "21"), while "2121" is kept.
  for (auto& c : ports) {
    p->FtpSettings()->SetPort(c.stored);
    EXPECT_EQ(p->FtpSettings()->Port(), c.read) << c.stored;
  }
}

TEST(ModelDefaults, NewObjects) {
  TUpdateScript script;
  // A new script has version "1.0", but Clear below empties it.
  EXPECT_EQ(script.Version(), "1.0");
  TVendor* v = script.Vendors()->Add();
  EXPECT_FALSE(v->Trusted());
  EXPECT_TRUE(v->Name().empty());
  // Vendor fields start empty until SetVendorDefaults fills in placeholders.
  v->SetVendorDefaults();
  EXPECT_EQ(v->Name(), "<Ihr Firmenname>");
  EXPECT_EQ(v->Homepage(), "http://");
  EXPECT_EQ(v->SupportUrl(), "http://");

  TProgram* p = v->Programs()->Add();
  EXPECT_EQ(p->Name(), "New program");
  EXPECT_TRUE(p->NeedLatestNorvexUpdate());
  EXPECT_EQ(p->Version()->Major(), 1);
  EXPECT_EQ(p->Version()->Cpu(), TCpuTypes({cpuAll}));
  EXPECT_EQ(p->Version()->OperationSystem(), TOperationSystemTypes({osAll}));
  EXPECT_EQ(p->FtpSettings()->AuthentificationMode(), amAnonymous);
  EXPECT_EQ(p->FtpSettings()->Username(), "anonymous");
  // Only the last character of the anonymous password is checked: it must be '@'.
  EXPECT_EQ(p->FtpSettings()->Password().back(), '@');
  EXPECT_TRUE(p->FtpSettings()->PassiveMode());
  EXPECT_EQ(p->FtpSettings()->Port(), "21");

  TFile* f = p->Files()->Add();
  EXPECT_EQ(f->UpdateCriteria(), ucChecksum);
  EXPECT_EQ(f->Description(), "New file");
  THierarchy* g = p->Hierarchies()->Add();
  EXPECT_EQ(g->Name(), "Neue Gruppe");
  ASSERT_EQ(g->Languages()->Count(), 1);
  EXPECT_EQ(g->Languages()->Items(0), 0);
  TDialog* d = p->Dialogs()->Add();
  EXPECT_EQ(d->Languages()->Count(), 0);
  EXPECT_FALSE(d->IsDefault());

  script.Clear();
  EXPECT_EQ(script.Version(), "");
  EXPECT_FALSE(script.HasVendors());
}

// File numbers only grow until Clear: after deleting number 2 the next is 3, and after Clear it is
// 1 again. Groups and registry entries instead reuse a freed number.
TEST(ModelNumbering, FilesGroupsRegistryDialogs) {
  TUpdateScript script;
  TProgram* p = script.Vendors()->Add()->Programs()->Add();
  TFiles* files = p->Files();
  EXPECT_EQ(files->Add()->Number(), 1);
  EXPECT_EQ(files->Add()->Number(), 2);
  files->Delete(1);  // number 2 stays used in this run
  EXPECT_EQ(files->Add()->Number(), 3);
  files->Clear();
  EXPECT_EQ(files->Add()->Number(), 1);

  THierarchies* groups = p->Hierarchies();
  for (int i = 0; i < 3; ++i) groups->Add();
  // Delete takes an index, so IndexOfNumber first turns number 2 into its position; an unknown
  // number gives -1.
  groups->Delete(groups->IndexOfNumber(2));
  EXPECT_EQ(groups->Add()->Number(), 2);  // freed numbers are reused
  EXPECT_EQ(groups->IndexOfNumber(42), -1);

  TRegistryInis* regs = p->RegistryInis();
  regs->Add();
  regs->Add();
  regs->Delete(0);
  // Deleting index 0 frees number 1 while number 2 remains, and the next Add takes 1.
  EXPECT_EQ(regs->Add()->Number(), 1);

  TDialogs* dialogs = p->Dialogs();
  EXPECT_EQ(dialogs->Add()->Number(), 1);
  EXPECT_EQ(dialogs->Add()->Number(), 2);
}

// OnChanged fires only on a real change. Assign fires once for its clear and once per copied
// value, so three values give 4; duplicates are kept, and IndexOf returns the first match.
TEST(ModelIntegerList, EventsAndAssign) {
  TIntegerList a, b;
  int fired = 0;
  a.OnChanged = [&] { ++fired; };
  a.Add(5);
  a.SetItems(0, 5);  // same value: nothing
  EXPECT_EQ(fired, 1);
  a.SetItems(0, 6);
  EXPECT_EQ(fired, 2);
  b.Add(1);
  b.Add(2);
  b.Add(2);
  fired = 0;
  a.Assign(b);
  EXPECT_EQ(fired, 4);  // the clear and one per value
  EXPECT_EQ(a.Values(), (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(a.IndexOf(2), 1);
  TStrings notAList;
  // Assigning from a TStrings is ignored, so the three values stay.
  a.Assign(notAList);  // other classes are ignored
  EXPECT_EQ(a.Count(), 3);
}

// Assign builds new objects for vendors, programs, files, groups and dialogs. It copies the field
// Mark and the file collection's used numbers too, but not the script's version.
TEST(ModelAssign, CopiesDeeplyAndKeepsVendorState) {
  TUpdateScript src;
  TVendor* v = src.Vendors()->Add();
  v->SetName("ACME");
  v->SetUniqueId("{A}");
  v->Descriptions()->Add("9=Tools");
  TProgram* p = v->Programs()->Add();
  p->SetName("Tool");
  p->SetUpdateUrl("ftp://h/x");
  p->SetExeName("tool.exe");
  p->SetNote("memo");
  p->SetActiveDialogTypes({dtEULA});
  TFile* f = p->Files()->Add();
  f->Location()->SetLocalSource("/src/a.dll");
  f->HierarchyNumber()->Add(1);
  f->Mark = 3;
  p->Hierarchies()->Add()->SetName("Core");
  p->Dialogs()->Add()->SetTitle("Lizenz");

  TUpdateScript dst;
  // The empty version makes any copy of the source's "1.0" visible.
  dst.SetVersion("");
  dst.Assign(src);
  EXPECT_EQ(dst.Version(), "");  // not copied
  TVendor* dv = dst.Vendors()->Items(0);
  EXPECT_EQ(dv->Name(), "ACME");
  EXPECT_EQ(dv->Descriptions()->Lines(), v->Descriptions()->Lines());
  TProgram* dp = dv->Programs()->Items(0);
  EXPECT_NE(dp, p);
  EXPECT_EQ(dp->Name(), "Tool");
  EXPECT_EQ(dp->UpdateUrl(), "ftp://h/x");
  EXPECT_EQ(dp->ExeName(), "tool.exe");
  EXPECT_EQ(dp->Note(), "memo");
  EXPECT_EQ(dp->ActiveDialogTypes(), TDialogTypes({dtEULA}));
  ASSERT_EQ(dp->Files()->Count(), 1);
  EXPECT_EQ(dp->Files()->Items(0)->Location()->LocalSource(), "/src/a.dll");
  EXPECT_EQ(dp->Files()->Items(0)->Mark, 3);
  EXPECT_TRUE(dp->Files()->Items(0)->HasGroup(1));
  EXPECT_EQ(dp->Files()->UsedNumbers(), p->Files()->UsedNumbers());
  EXPECT_EQ(dp->Hierarchies()->Items(0)->Name(), "Core");
  EXPECT_EQ(dp->Dialogs()->Items(0)->Title(), "Lizenz");

  // AssignVendorData leaves Trusted and Programs of the target alone.
  TUpdateScript other;
  TVendor* ov = other.Vendors()->Add();
  ov->SetTrusted(true);
  ov->Programs()->Add()->SetName("Mine");
  ov->AssignVendorData(*v);
  EXPECT_EQ(ov->Name(), "ACME");
  EXPECT_TRUE(ov->Trusted());
  ASSERT_EQ(ov->Programs()->Count(), 1);
  EXPECT_EQ(ov->Programs()->Items(0)->Name(), "Mine");
}

// Unique ids are compared regardless of case, both for programs across vendors and for files.
TEST(ModelLookup, FindAndContains) {
  TUpdateScript s;
  TVendor* v1 = s.Vendors()->Add();
  TVendor* v2 = s.Vendors()->Add();
  v1->Programs()->Add()->SetUniqueId("{00000000-0000-0000-0000-00000000000A}");
  TProgram* target = v2->Programs()->Add();
  target->SetUniqueId("{ABCDEF00-0000-0000-0000-000000000001}");
  EXPECT_EQ(s.Vendors()->FindProgram("{abcdef00-0000-0000-0000-000000000001}"), target);
  EXPECT_EQ(s.Vendors()->FindProgram("{nope}"), nullptr);

  TFiles* files = target->Files();
  TFile* a = files->Add();
  a->Location()->SetLocalSource("C:\\A\\x.dll");
  a->Location()->SetTarget("{app}\\x.dll");
  TFile* b = files->Add();
  b->SetUniqueID("{B}");
  // ContainsFile ignores case and a trailing backslash on the source, but the mode takes part: the
  // same paths under fmDelete are not found.
  EXPECT_TRUE(files->ContainsFile("c:\\a\\X.DLL\\", "{APP}\\x.dll", fmAdd));
  EXPECT_FALSE(files->ContainsFile("c:\\a\\X.DLL", "{app}\\x.dll", fmDelete));
  EXPECT_EQ(files->FindByUniqueID("{b}"), b);
  // An empty id matches the first file without an id, here a.
  EXPECT_EQ(files->FindByUniqueID(""), a);  // the first with an empty id

  TRegistryInis* regs = target->RegistryInis();
  TRegistryIni* r = regs->Add();
  r->SetKey("HKEY_CURRENT_USER\\Software\\X\\Value");
  // ContainsKey ignores case, but the update type takes part: rutDelete does not match the same
  // key.
  EXPECT_TRUE(regs->ContainsKey("hkey_current_user\\software\\x\\value", rutReplace));
  EXPECT_FALSE(regs->ContainsKey("HKEY_CURRENT_USER\\Software\\X\\Value", rutDelete));
}

}  // namespace
