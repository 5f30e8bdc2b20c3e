// The registry page's operations on a program's entries and the browser's
// value texts, against a small .reg fixture.
#include <gtest/gtest.h>

#include <set>

#include "edit/RegistryEntries.h"

namespace {

// Path of the .reg fixture below the test data folder given at build time; each RegistryImport
// test and the listing test load it again, so no test sees another test's changes.
const std::string kFixture = std::string(NORVEX_TEST_DATA) + "/model/registry_import.reg";

// A plain copy of one entry's key, value, data type and update type, so checks compare fixed
// values and not live entries that later calls may rewrite.
struct Entry {
  std::string key, value;
  TRegistryDataType type;
  TRegistryUpdateType update;
};

// Copies every entry in index order, 0 to Count()-1, so tests may look entries up by position as
// well as by key.
std::vector<Entry> EntriesOf(const TRegistryInis& inis) {
  std::vector<Entry> out;
  for (int i = 0; i < inis.Count(); ++i) {
    const TRegistryIni* e = inis.Items(i);
    out.push_back({e->Key(), e->Value(), e->DataType(), e->UpdateType()});
  }
  return out;
}

// Linear search with an exact, case-sensitive key comparison; returns the first match or nullptr,
// and the pointer is valid only while the vector is not changed.
const Entry* FindEntry(const std::vector<Entry>& entries, const std::string& key) {
  for (const Entry& e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

// Appends an entry straight into the collection, bypassing any import, so tests can seed entries
// that exist before an import, rename or removal; the value is empty unless given.
void AddEntry(TRegistryInis& inis, const std::string& key, TRegistryUpdateType type, const std::string& value = "") {
  TRegistryIni* e = inis.Add();
  e->SetKey(key);
  e->SetUpdateType(type);
  e->SetValue(value);
}

// Each test gets the fixture loaded as a browsable view, a program whose entry list is the import
// destination, and a target tree with one root key node under the add root.
class RegistryImport : public ::testing::Test {
 protected:
  void SetUp() override {
    view.LoadFile(kFixture);
    // The target is the node below which imported keys are placed; index 2 is the root key index
    // that RebuildRemoveAndNewNames shows with the caption HKEY_LOCAL_MACHINE.
    target = tree.AddRootKey(tree.AddRoot(), 2);  // HKEY_LOCAL_MACHINE under "Zielcomputer"
  }
  TRegistryView view;
  TProgram program;
  // A reference into program, so it must be declared after program: members are initialised in
  // declaration order.
  TRegistryInis& inis = *program.RegistryInis();
  TRegTargetTree tree;
  TRegTargetNode* target = nullptr;
};

TEST_F(RegistryImport, KeyWithValuesAndSubkeysByType) {
  // A source ending in a backslash imports the whole key: its values and those of all subkeys; the
  // last part of the source path is kept below the target, so
  // HKEY_CURRENT_USER\Software\Firma\Version becomes HKEY_LOCAL_MACHINE\Firma\Version.
  int added = ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Firma\\"}}, tree, target, inis);
  const auto entries = EntriesOf(inis);
  struct Case {
    const char* key;
    const char* value;
    TRegistryDataType type;
  };
  // DWORD values become integer text, signed, as the -1 row shows; a binary value becomes a string
  // entry with an empty value; %TEMP% stays unexpanded; a key's default value is stored under the
  // key path with a trailing backslash.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Firma\\Version", "26", rdtInteger},
      {"HKEY_LOCAL_MACHINE\\Firma\\Minus", "-1", rdtInteger},
      {"HKEY_LOCAL_MACHINE\\Firma\\Blob", "", rdtString},  // binary: no value
      {"HKEY_LOCAL_MACHINE\\Firma\\Pfad", "C:\\Programme\\Firma", rdtString},
      {"HKEY_LOCAL_MACHINE\\Firma\\Expand", "%TEMP%", rdtString},
      {"HKEY_LOCAL_MACHINE\\Firma\\", "Standardwert", rdtString},  // the default value
      {"HKEY_LOCAL_MACHINE\\Firma\\Produkt\\Name", "Produkt", rdtString},
      {"HKEY_LOCAL_MACHINE\\Firma\\Produkt\\Leer", "", rdtString},
      {"HKEY_LOCAL_MACHINE\\Firma\\Produkt\\Tief\\Tiefer\\Ebene", "4", rdtInteger},
  };
  // The return value counts the entries added, so it must equal the nine cases.
  EXPECT_EQ(added, static_cast<int>(std::size(cases)));
  // An ASSERT here stops the test before the loop when extra or missing entries would make every
  // lookup below misleading.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Entry* e = FindEntry(entries, c.key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, c.value);
    EXPECT_EQ(e->type, c.type);
    // Every imported entry is an add entry, whatever its source type.
    EXPECT_EQ(e->update, rutAdd);
  }
  // The tree shows the imported keys, down to the deepest.
  EXPECT_NE(tree.Find(rutAdd, "hkey_local_machine\\FIRMA\\produkt\\Tief\\Tiefer\\"), nullptr);
  // Numbers stay unique.
  std::set<int32_t> numbers;
  // Inserting into a set drops duplicates, so the set is as large as the list only when every
  // entry's number differs.
  for (int i = 0; i < inis.Count(); ++i) numbers.insert(inis.Items(i)->Number());
  EXPECT_EQ(numbers.size(), static_cast<size_t>(inis.Count()));
}

TEST_F(RegistryImport, DuplicatesAndSkippedSources) {
  // The seeded key differs from the imported Version key only in case; the import treats it as a
  // duplicate and leaves this entry alone.
  AddEntry(inis, "hkey_local_machine\\firma\\VERSION", rutAdd, "old");
  // The same key with a different update type does not count as a duplicate, so Pfad is still
  // imported.
  AddEntry(inis, "HKEY_LOCAL_MACHINE\\Firma\\Pfad", rutDelete);  // other update type: no duplicate
  ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Firma\\"}}, tree, target, inis);
  const int afterFirst = inis.Count();
  // The 2 seeded entries plus 8 of the 9 fixture entries, Version being skipped.
  EXPECT_EQ(afterFirst, 2 + 8);
  // A second import of the same source adds nothing, since every one of its entries is now
  // present.
  EXPECT_EQ(ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Firma\\"}}, tree, target, inis), 0);
  EXPECT_EQ(inis.Count(), afterFirst);
  // Items(0) is the first seeded entry; its value was not overwritten by the imported 26.
  EXPECT_EQ(inis.Items(0)->Value(), "old");

  // Unknown roots, missing keys, a root as target: nothing.
  EXPECT_EQ(ImportRegistrySources(view, {{"HKEY_NOWHERE\\X\\"}, {"HKEY_CURRENT_USER\\Fehlt\\"}}, tree, target, inis), 0);
  // The add root itself is no root key node, so nothing can be imported below it.
  EXPECT_EQ(ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Andere\\"}}, tree, tree.AddRoot(), inis), 0);
  EXPECT_EQ(inis.Count(), afterFirst);
}

TEST_F(RegistryImport, LinksAreFollowedAndALinkBackToAnOuterKeyEndsTheWalk) {
  // Wine's hive: "Alias" stands for "Echt", and "Echt\Zurueck" for "Echt"
  // itself ("\Registry\Machine\Software\Echt" in UTF-16LE).
  std::string link;
  // Builds the hex(6) text of the link target as UTF-16LE: each character's byte as two hex digits
  // followed by ",00" for the high byte, so 'R' (0x52) gives "52,00".
  for (char c : std::string("\\Registry\\Machine\\Software\\Echt")) {
    static const char* digits = "0123456789abcdef";
    unsigned char u = static_cast<unsigned char>(c);
    // The empty check keeps a comma from coming before the first pair.
    link += std::string(link.empty() ? "" : ",") + digits[u >> 4] + digits[u & 15] + ",00";
  }
  // The header marks the text as a hive relative to Machine; the Zurueck and Alias keys both carry
  // the #link marker and the same SymbolicLinkValue target.
  view.LoadText("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n"
                "[Software\\\\Echt] 1\n\"Wert\"=\"1\"\n"
                "[Software\\\\Echt\\\\Zurueck] 1\n#link\n\"SymbolicLinkValue\"=hex(6):" + link + "\n"
                "[Software\\\\Alias] 1\n#link\n\"SymbolicLinkValue\"=hex(6):" + link + "\n",
                "system.reg");
  // One entry only: Alias is followed to Echt and its Wert is imported, while Echt\Zurueck leads
  // back to Echt, a key already being walked, so the walk stops there instead of repeating itself
  // without end.
  EXPECT_EQ(ImportRegistrySources(view, {{"HKEY_LOCAL_MACHINE\\Software\\Alias\\"}}, tree, target, inis), 1);
  const auto entries = EntriesOf(inis);
  ASSERT_EQ(entries.size(), 1u);
  // The entry keeps the name of the key that was asked for, Alias, not the name of the link's
  // target.
  EXPECT_EQ(entries[0].key, "HKEY_LOCAL_MACHINE\\Alias\\Wert");
}

TEST_F(RegistryImport, SingleValuesGoUnderTheTargetKey) {
  // The true flag makes each source a single value: the last path part is a value name,
  // "(Standard)" names the default value, and the missing Fehlt adds nothing.
  int added = ImportRegistrySources(view,
                                    {{"HKEY_CURRENT_USER\\Software\\Firma\\Version", true},
                                     {"HKEY_CURRENT_USER\\Software\\Firma\\(Standard)", true},
                                     {"HKEY_CURRENT_USER\\Software\\Firma\\Fehlt", true}},
                                    tree, target, inis);
  EXPECT_EQ(added, 2);
  const auto entries = EntriesOf(inis);
  ASSERT_EQ(entries.size(), 2u);
  // Single values go straight under the target key; the source key's own name is not recreated.
  EXPECT_EQ(entries[0].key, "HKEY_LOCAL_MACHINE\\Version");
  EXPECT_EQ(entries[0].value, "26");
  // The default value lands on the target key path itself, ending in a backslash.
  EXPECT_EQ(entries[1].key, "HKEY_LOCAL_MACHINE\\");
  EXPECT_EQ(entries[1].value, "Standardwert");
  EXPECT_TRUE(target->children.empty());  // no key node for the source key
  // The same values again are duplicates.
  EXPECT_EQ(ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Firma\\Version", true}}, tree, target, inis), 0);
}

TEST_F(RegistryImport, RenameRewritesKeysAndRefusesClashes) {
  // Imports two sibling keys, so Firma has a sibling named Andere to clash with.
  ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Firma\\"}, {"HKEY_CURRENT_USER\\Software\\Andere\\"}},
                        tree, target, inis);
  // An entry of another update type on the old path, to show that a rename touches only add
  // entries.
  AddEntry(inis, "HKEY_LOCAL_MACHINE\\Firma\\Version", rutDelete, "other type");
  TRegTargetNode* firma = target->FindChild("firma");
  ASSERT_NE(firma, nullptr);
  // Refused are an empty name, a name with a path separator and the sibling's name in any case;
  // after each refusal the caption stays unchanged.
  for (const char* refused : {"", "A\\B", "andere", "ANDERE"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(RenameRegistryKey(tree, firma, refused, inis));
    EXPECT_EQ(firma->caption, "Firma");
  }
  // A root key node cannot be renamed.
  EXPECT_FALSE(RenameRegistryKey(tree, target, "X", inis));  // a root key node

  // A rename rewrites every add entry below the old key, at any depth, and leaves sibling keys as
  // they are.
  ASSERT_TRUE(RenameRegistryKey(tree, firma, "Vendor", inis));
  const auto entries = EntriesOf(inis);
  EXPECT_NE(FindEntry(entries, "HKEY_LOCAL_MACHINE\\Vendor\\Version"), nullptr);
  EXPECT_NE(FindEntry(entries, "HKEY_LOCAL_MACHINE\\Vendor\\Produkt\\Tief\\Tiefer\\Ebene"), nullptr);
  EXPECT_NE(FindEntry(entries, "HKEY_LOCAL_MACHINE\\Andere\\X"), nullptr);
  // The rutDelete entry of the old name is left alone.
  EXPECT_EQ(FindEntry(entries, "HKEY_LOCAL_MACHINE\\Firma\\Version")->update, rutDelete);
  // The tree follows the rename: Produkt is found by its new path and nothing is found under the
  // old one.
  EXPECT_EQ(tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\Vendor\\Produkt\\"), firma->FindChild("Produkt"));
  EXPECT_EQ(tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\Firma\\"), nullptr);
  // Renaming to another case of the own name is allowed.
  EXPECT_TRUE(RenameRegistryKey(tree, firma, "VENDOR", inis));
  EXPECT_NE(FindEntry(EntriesOf(inis), "HKEY_LOCAL_MACHINE\\VENDOR\\Version"), nullptr);
}

TEST(RegistryTargetTree, RebuildRemoveAndNewNames) {
  TRegistryInis inis;
  // The next entry spells the same key in other case; both end in one Firma node, shown with the
  // spelling of the entry given first.
  AddEntry(inis, "HKEY_LOCAL_MACHINE\\Software\\Firma\\Version", rutAdd);
  AddEntry(inis, "hkey_local_machine\\SOFTWARE\\firma\\Pfad", rutAdd);
  AddEntry(inis, "HKEY_CURRENT_USER\\Software\\Alt\\", rutDelete);
  AddEntry(inis, "HKEY_CURRENT_USER\\Software\\Alt\\Wert", rutDelete);
  // Replace entries belong to neither the add nor the delete root.
  AddEntry(inis, "HKEY_USERS\\Ersetzt\\Wert", rutReplace);  // not shown
  // A first path part that is no root key name gives no node at all.
  AddEntry(inis, "HK\\Kurz\\Wert", rutAdd);                 // too short for a root key node
  AddEntry(inis, "NurWert", rutAdd);
  // A trailing backslash is the default value of Software, not a key named by an empty value name.
  AddEntry(inis, "HKEY_LOCAL_MACHINE\\Software\\", rutAdd);       // the default value of Software
  // SoftwareX starts with Software; key matching must compare whole path parts, or this entry
  // would fall under Software.
  AddEntry(inis, "HKEY_LOCAL_MACHINE\\SoftwareX\\Wert", rutAdd);  // a sibling with a longer name
  TRegTargetTree tree;
  tree.Rebuild(inis);
  // Only HKEY_LOCAL_MACHINE remains under the add root: the HKEY_CURRENT_USER entries are delete
  // entries, and the HK and NurWert entries give no node.
  ASSERT_EQ(tree.AddRoot()->children.size(), 1u);
  const TRegTargetNode* hklm = tree.AddRoot()->children[0].get();
  EXPECT_EQ(hklm->caption, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(hklm->rootKeyIndex, 2);
  // Software and SoftwareX are separate children, SoftwareX not being nested under Software.
  ASSERT_EQ(hklm->children.size(), 2u);
  EXPECT_EQ(hklm->children[0]->caption, "Software");
  TRegTargetNode* firma = tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\software\\FIRMA\\");
  ASSERT_NE(firma, nullptr);
  EXPECT_EQ(firma->Path(), "HKEY_LOCAL_MACHINE\\Software\\Firma\\");
  // The key's value list matches keys without regard to case, so Version and Pfad both count.
  EXPECT_EQ(EntriesOfKey(inis, rutAdd, firma->Path()).size(), 2u);
  EXPECT_EQ(tree.DeleteRoot()->children.size(), 1u);
  // The default value of a key is no row of its list.
  EXPECT_EQ(EntriesOfKey(inis, rutDelete, "HKEY_CURRENT_USER\\Software\\Alt\\").size(), 1u);

  // New names are checked against existing children without regard to case: once "neuer schlüssel"
  // exists the next name gets "(2)", and once that is added too, "(3)".
  EXPECT_EQ(TRegTargetTree::NewKeyName(firma), "Neuer Schlüssel");
  tree.AddKey(firma, "neuer schlüssel");
  EXPECT_EQ(TRegTargetTree::NewKeyName(firma), "Neuer Schlüssel (2)");
  tree.AddKey(firma, TRegTargetTree::NewKeyName(firma));
  EXPECT_EQ(TRegTargetTree::NewKeyName(firma), "Neuer Schlüssel (3)");

  // Removing the delete root removes every rutDelete entry and keeps the root.
  EXPECT_EQ(RemoveRegistryKey(tree, tree.DeleteRoot(), inis), 2);
  EXPECT_TRUE(tree.DeleteRoot()->children.empty());
  // Removing a key removes its default value and what lies below it, nothing else.
  EXPECT_EQ(RemoveRegistryKey(tree, tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\Software\\"), inis), 3);
  EXPECT_EQ(inis.Count(), 4);
  ASSERT_EQ(hklm->children.size(), 1u);
  EXPECT_EQ(hklm->children[0]->caption, "SoftwareX");
  EXPECT_EQ(tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\Software\\Firma\\"), nullptr);
}

TEST(RegistryTargetTree, ValueCommands) {
  TRegistryInis inis;
  TRegTargetTree tree;
  TRegTargetNode* software = tree.AddKey(tree.AddRootKey(tree.AddRoot(), 2), "Software");
  // The entry's key is the node's path plus the value name, and a new value is always an add
  // entry.
  TRegistryIni* e = AddRegistryValue(inis, *software, "Pfad", "1", rdtInteger);
  EXPECT_EQ(e->Key(), "HKEY_LOCAL_MACHINE\\Software\\Pfad");
  EXPECT_EQ(e->UpdateType(), rutAdd);
  AddRegistryValue(inis, *software, "Zweiter", "x", rdtString);
  // Editing changes the given entry in place: the pointer from AddRegistryValue now shows the new
  // name and type.
  EditRegistryValue(*e, *software, "Pfad2", "true", rdtBoolean);
  EXPECT_EQ(e->Key(), "HKEY_LOCAL_MACHINE\\Software\\Pfad2");
  EXPECT_EQ(e->DataType(), rdtBoolean);
  // Deletion by value name ignores case, so PFAD2 matches Pfad2; missing names are skipped, and
  // the return value counts only entries removed.
  EXPECT_EQ(DeleteRegistryValues(inis, *software, {"PFAD2", "fehlt"}), 1);
  ASSERT_EQ(inis.Count(), 1);
  EXPECT_EQ(inis.Items(0)->Key(), "HKEY_LOCAL_MACHINE\\Software\\Zweiter");
}

TEST(RegistryBrowser, ValueTexts) {
  // Builds a browser value from a raw registry type and data bytes and returns its display row;
  // the name is "v" unless given.
  auto value = [](uint32_t type, std::string data, std::string name = "v") {
    TRegValue v;
    v.name = std::move(name);
    v.type = type;
    v.data = std::move(data);
    return RegistryValueRow(v);
  };
  struct Case {
    TRegValueRow row;
    const char* name;
    const char* type;
    const char* text;
    TRegValueIcon icon;
  };
  // DWORD data is little-endian, so FF 00 00 00 shows as 0x000000FF (255), while big-endian 00 00
  // 01 02 shows as 0x00000102 (258); binary data is lower-case hex bytes with spaces; empty data
  // shows the not-set text; string data is UTF-16LE and an empty name shows as "(Standard)".
  const Case cases[] = {
      {value(RegType::DWord, std::string("\xFF\0\0\0", 4)), "v", "REG_DWORD", "0x000000FF (255)", TRegValueIcon::Number},
      {value(RegType::DWordBigEndian, std::string("\0\0\x01\x02", 4)), "v", "REG_DWORD_BIG_ENDIAN", "0x00000102 (258)",
       TRegValueIcon::Number},
      {value(RegType::DWord, ""), "v", "REG_DWORD", "(Wert nicht gesetzt)", TRegValueIcon::Number},
      {value(RegType::Binary, std::string("\x00\x01\xFE\xFF", 4)), "v", "REG_BINARY", "00 01 fe ff", TRegValueIcon::Number},
      {value(RegType::Binary, ""), "v", "REG_BINARY", "(Wert nicht gesetzt)", TRegValueIcon::Number},
      {value(RegType::None, "x"), "v", "REG_NONE", "(Wert nicht gesetzt)", TRegValueIcon::None},
      {value(RegType::ResourceList, "x"), "v", "REG_RESOURCE_LIST", "", TRegValueIcon::None},
      {value(RegType::String, std::string("T\0e\0x\0t\0\0\0", 10), ""), "(Standard)", "REG_SZ", "Text",
       TRegValueIcon::Text},
      {value(RegType::MultiString, std::string("a\0\0\0b\0\0\0\0\0", 10)), "v", "REG_MULTI_SZ", "a", TRegValueIcon::Text},
      {value(RegType::String, ""), "v", "REG_SZ", "(Wert nicht gesetzt)", TRegValueIcon::Text},
      {value(RegType::QWord, std::string("A\0\0\0", 4)), "v", "", "A", TRegValueIcon::Text},
  };
  for (const Case& c : cases) {
    // Several rows share the name v, so the expected text marks which case failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.row.name, c.name);
    EXPECT_EQ(c.row.typeName, c.type);
    EXPECT_EQ(c.row.text, c.text);
    EXPECT_EQ(c.row.icon, c.icon);
  }
}

TEST(RegistryBrowser, KeyListingAndLimits) {
  TRegistryView view;
  view.LoadFile(kFixture);
  // Lists the values of a key in the fixture, opened through the view.
  const auto rows = RegistryValueRows(view.OpenKey(TRegRoot::CurrentUser, "Software\\Firma"));
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // The default value comes first and the other names follow in alphabetical order.
  EXPECT_EQ(names, (std::vector<std::string>{"(Standard)", "Blob", "Expand", "Minus", "Pfad", "Version"}));

  // A key without values still gets one row for its default value, typed REG_SZ and shown as not
  // set.
  const auto empty = RegistryValueRows(view.OpenKey(TRegRoot::CurrentUser, "Software\\Firma\\Produkt\\Tief"));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].name, "(Standard)");
  EXPECT_EQ(empty[0].typeName, "REG_SZ");
  EXPECT_EQ(empty[0].text, "(Wert nicht gesetzt)");
  // A key that does not exist gives no rows at all, not even a default one.
  EXPECT_TRUE(RegistryValueRows(view.OpenKey(TRegRoot::CurrentUser, "Fehlt")).empty());

  // With false, expandable is true for Tief, which has the subkey Tiefer.
  const auto children = RegistryBrowseKeys(view.OpenKey(TRegRoot::CurrentUser, "Software\\Firma\\Produkt"), false);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].name, "Tief");
  EXPECT_TRUE(children[0].expandable);
  const auto leaf = RegistryBrowseKeys(view.OpenKey(TRegRoot::CurrentUser, "Software\\Firma\\Produkt\\Tief"), false);
  ASSERT_EQ(leaf.size(), 1u);
  EXPECT_FALSE(leaf[0].expandable);  // Tiefer has values only
  // Passing true makes the same Tiefer row expandable, though it has values only.
  EXPECT_TRUE(RegistryBrowseKeys(view.OpenKey(TRegRoot::CurrentUser, "Software\\Firma\\Produkt\\Tief"), true)[0].expandable);

  std::string big = "Windows Registry Editor Version 5.00\r\n";
  // 600 subkeys of one key, each with one value, all in one generated .reg text.
  for (int i = 0; i < 600; ++i) big += "[HKEY_CURRENT_USER\\Viele\\K" + std::to_string(i) + "]\r\n\"v\"=\"x\"\r\n";
  TRegistryView bigView;
  bigView.LoadText(big, "big.reg");
  // The listing of a key stops at 500 subkeys.
  EXPECT_EQ(RegistryBrowseKeys(bigView.OpenKey(TRegRoot::CurrentUser, "Viele"), false).size(), 500u);
}

}  // namespace
