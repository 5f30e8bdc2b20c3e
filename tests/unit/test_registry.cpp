// The read-only registry view over regedit exports and Wine hive files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "platform_test_support.h"
#include "system/Registry.h"

using platform_test::ReadText;
using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteText;

namespace {

// Folder of the registry fixtures, built from NORVEX_TEST_DATA, a macro the build must define.
const std::string kFixtures = std::string(NORVEX_TEST_DATA) + "/system/";
// Subkey path under the local machine root; callers append further key names after a single
// backslash.
const std::string kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Reads a string value. When ReadString reports false (value missing or not a string), a test
// failure naming the value is recorded and an empty string is returned, so callers can compare
// without extra checks.
std::string Str(const TRegistryKey& key, const std::string& name) {
  std::string s;
  EXPECT_TRUE(key.ReadString(name, s)) << name;
  return s;
}

// One regedit5 export covers the value types, lookups that ignore case, deletions, listing order
// and the path forms OpenKeyPath accepts.
TEST(RegistryView, ReadsRegedit5ExportInUtf16) {
  TRegistryView view;
  view.LoadFile(kFixtures + "regedit5.reg");

  // OpenKey takes a root and a path below it; the result tests true only when the key exists.
  auto app = view.OpenKey(TRegRoot::LocalMachine, kAppPaths + "\\NorvexUpdate.exe");
  ASSERT_TRUE(app);
  EXPECT_EQ(Str(app, ""), "C:\\Programme\\Norvex\\NorvexUpdate.exe");
  EXPECT_EQ(Str(app, "path"), "C:\\Programme\\Norvex");  // value names ignore case

  // Key names ignore case, also for umlauts; "\" at the ends is harmless.
  auto lower = view.OpenKey(TRegRoot::LocalMachine, "\\software\\FIRMA\\produkt\\GRÖßE\\");
  ASSERT_TRUE(lower);
  // The lookup ignores case, yet Name() returns the spelling stored in the file, not the one asked
  // for.
  EXPECT_EQ(lower.Name(), "Größe");
  EXPECT_EQ(Str(lower, "wert"), "ä");

  auto owner = view.OpenKeyPath("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_EQ(Str(owner, "RegisteredOwner"), "Jürgen Weiß");
  EXPECT_EQ(Str(owner, "RegisteredOrganization"), "Weiß & Söhne \"GmbH\"");

  // OpenKeyPath accepts the root as its first path part, spelled in full (HKEY_LOCAL_MACHINE) or
  // short (HKLM).
  auto product = view.OpenKeyPath("HKLM\\SOFTWARE\\Firma\\Produkt");
  ASSERT_TRUE(product);
  EXPECT_EQ(Str(product, "InstallDir"), "C:\\Programme\\Firma\\Produkt\\");
  // ReadDword writes through n; 0xFFFFFFFF shows that the full 32-bit range comes through.
  uint32_t n = 0;
  EXPECT_TRUE(product.ReadDword("Version", n));
  EXPECT_EQ(n, 26u);
  EXPECT_TRUE(product.ReadDword("Mask", n));
  EXPECT_EQ(n, 0xFFFFFFFFu);
  EXPECT_FALSE(product.ReadDword("InstallDir", n));  // a string is no number
  std::string s;
  EXPECT_FALSE(product.ReadString("Version", s));   // and a number no string

  // Value returns a pointer, or nullptr when the value is absent; data holds the raw bytes, zero
  // bytes included, so the expected string is given an explicit length of 4.
  const TRegValue* blob = product.Value("Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->type, RegType::Binary);
  EXPECT_EQ(blob->data, std::string("\x00\x01\xfe\xff", 4));
  const TRegValue* expand = product.Value("ExpandPath");  // continued over two lines
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->type, RegType::ExpandString);
  // AsString turns the raw bytes into text; ReadString also accepts an expandable string and
  // returns it unexpanded.
  EXPECT_EQ(expand->AsString(), "%ProgramFiles%\\Firma");
  EXPECT_EQ(Str(product, "ExpandPath"), "%ProgramFiles%\\Firma");
  // AsStrings splits a multi-string into its parts. AsQword returns an optional, so with
  // value_or(0) a missing number fails the check.
  EXPECT_EQ(product.Value("Liste")->AsStrings(), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(product.Value("Big")->AsQword().value_or(0), 1u);
  EXPECT_EQ(RegTypeName(product.Value("Liste")->type), "REG_MULTI_SZ");

  // "Obsolete"=- removed the value, [-...] the key.
  EXPECT_FALSE(product.ValueExists("Obsolete"));
  // Deleting a subkey leaves its parent in place.
  EXPECT_FALSE(view.OpenKeyPath("HKEY_LOCAL_MACHINE\\SOFTWARE\\Firma\\Alt"));
  EXPECT_TRUE(view.OpenKeyPath("HKEY_LOCAL_MACHINE\\SOFTWARE\\Firma"));

  // Both lists are expected in sorted order, and the deleted Obsolete value is no longer among the
  // names.
  EXPECT_EQ(view.OpenKey(TRegRoot::LocalMachine, kAppPaths).SubKeyNames(),
            (std::vector<std::string>{"Editor.exe", "NoPath.exe", "NorvexUpdate.exe"}));
  EXPECT_EQ(product.ValueNames(), (std::vector<std::string>{"Big", "Blob", "ExpandPath", "InstallDir", "Liste",
                                                            "Mask", "Version"}));
  // A key's default value is read under the empty name.
  EXPECT_EQ(Str(view.OpenKeyPath("HKEY_CURRENT_USER\\Software\\Firma"), ""), "Standardwert");
  // OpenSubKey resolves below the key and ignores case, while Path() joins the spellings stored in
  // the file.
  EXPECT_EQ(product.OpenSubKey("größe").Path(), "SOFTWARE\\Firma\\Produkt\\Größe");
  // An unknown root name gives an invalid key, not an exception.
  EXPECT_FALSE(view.OpenKeyPath("HKEY_NOWHERE\\Software"));
  EXPECT_FALSE(view.OpenKey(TRegRoot::LocalMachine, "SOFTWARE\\Missing"));
}

TEST(RegistryView, ReadsRegedit4InTheAnsiCodePage) {
  TRegistryView view;
  view.LoadFile(kFixtures + "regedit4.reg");
  auto key = view.OpenKeyPath("HKEY_CURRENT_USER\\Software\\Alt\\Programm");
  ASSERT_TRUE(key);
  EXPECT_EQ(Str(key, "Name"), "Müller");
  EXPECT_EQ(Str(key, "Pfad"), "C:\\Ärger");  // hex(2) bytes are ANSI there
}

TEST(RegistryView, ReadsWineHives) {
  TRegistryView view;
  // No root given: the files' "All keys relative to" lines decide.
  view.LoadFile(kFixtures + "wine/system.reg");
  view.LoadFile(kFixtures + "wine/user.reg");

  // Lookup finds Wine's key through a lower-case spelling of its name.
  auto app = view.OpenKey(TRegRoot::LocalMachine, kAppPaths + "\\norvexupdate.exe");
  ASSERT_TRUE(app);
  EXPECT_EQ(Str(app, ""), "C:\\Program Files\\Norvex\\NorvexUpdate.exe");

  auto cv = view.OpenKey(TRegRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_EQ(Str(cv, "RegisteredOwner"), "Wine-Benutzer");
  EXPECT_EQ(Str(cv, "RegisteredOrganization"), "");
  EXPECT_EQ(cv.Value("SystemRoot")->type, RegType::ExpandString);
  EXPECT_EQ(Str(cv, "SystemRoot"), "%SystemDrive%\\windows");
  // Quoted strings in Wine hives use backslash escapes: \t becomes a tab, \" a quote, and the
  // other characters come through as shown.
  EXPECT_EQ(Str(cv, "Escapes"), "Tab\there \"quoted\" ä€ [x]");
  EXPECT_EQ(cv.Value("Multi")->AsStrings(), (std::vector<std::string>{"eins", "zwei"}));

  // Brackets inside a key name belong to the name; they do not end the section header.
  auto bracket = view.OpenKey(TRegRoot::LocalMachine, "Software\\Firma\\Klammer[1]");
  ASSERT_TRUE(bracket);
  uint32_t n = 0;
  EXPECT_TRUE(bracket.ReadDword("Wert", n));
  EXPECT_EQ(n, 1u);

  // Keys from user.reg land under the current user only; the same path under the local machine
  // does not exist.
  auto fonts = view.OpenKey(TRegRoot::CurrentUser, "Software\\Wine\\Fonts");
  ASSERT_TRUE(fonts);
  // The five expected bytes contain no zero, so the string literal's own length is exact.
  EXPECT_EQ(fonts.Value("Size")->data, std::string("\x01\x02\x03\x04\x05"));
  EXPECT_FALSE(view.OpenKey(TRegRoot::LocalMachine, "Software\\Wine\\Fonts"));

  // The classes root shows the machine's Software\Classes.
  EXPECT_EQ(Str(view.OpenKey(TRegRoot::ClassesRoot, ".NVS"), ""), "NorvexAdmin.Project");
}

// A link value as Wine writes it: hex(6), the target in UTF-16LE.
std::string WineLink(const std::string& target) {
  // Each character becomes one UTF-16LE code unit: its byte as two lower-case hex digits, then 00.
  // The targets here are plain ASCII, for which that is the exact encoding.
  std::string hex = "\"SymbolicLinkValue\"=hex(6):";
  const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < target.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(target[i]);
    if (i) hex += ",";
    hex += {digits[c >> 4], digits[c & 15], ',', '0', '0'};
  }
  return hex + "\n";
}

// A key carrying #link and a SymbolicLinkValue acts as its target, through chains and into the
// current user's hive, and it stops at loops and missing targets.
TEST(RegistryView, WineLinkKeysAreFollowed) {
  TRegistryView view;
  // Wine hives write each backslash in key names doubled; the second argument is the file name the
  // view uses for this text.
  view.LoadText("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n"
                "[Software\\\\Wow6432Node\\\\Classes\\\\CLSID\\\\{1}] 1\n@=\"Thing\"\n"
                "[Software\\\\Classes\\\\Wow6432Node] 1\n#time=1\n#link\n" +
                    WineLink("\\Registry\\Machine\\Software\\Wow6432Node\\Classes") +
                "[Software\\\\Loop\\\\A] 1\n#link\n" + WineLink("\\Registry\\Machine\\Software\\Loop\\B") +
                "[Software\\\\Loop\\\\B] 1\n#link\n" + WineLink("\\Registry\\Machine\\Software\\Loop\\A") +
                "[Software\\\\Dangling] 1\n#link\n" + WineLink("\\Registry\\Machine\\Software\\Nowhere") +
                "[Software\\\\Chain] 1\n#link\n" + WineLink("\\Registry\\Machine\\Software\\Classes\\Wow6432Node"),
                "system.reg");
  // This hive is relative to a user SID path; the checks below show it is loaded as the current
  // user, so a link naming that SID path lands there.
  view.LoadText("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1\n"
                "[Software\\\\Real] 1\n\"v\"=\"user\"\n"
                "[Software\\\\Alias] 1\n#link\n" + WineLink("\\Registry\\User\\S-1-5-21-1\\Software\\Real"),
                "user.reg");

  // Through the link: the target's keys and values, under the path used.
  TRegistryKey key = view.OpenKey(TRegRoot::LocalMachine, "Software\\Classes\\Wow6432Node\\CLSID\\{1}");
  ASSERT_TRUE(key.Valid());
  // Path keeps the path the key was opened by, not the target's path.
  EXPECT_EQ(key.Path(), "Software\\Classes\\Wow6432Node\\CLSID\\{1}");
  std::string text;
  EXPECT_TRUE(key.ReadString("", text));
  EXPECT_EQ(text, "Thing");
  EXPECT_EQ(view.OpenKey(TRegRoot::LocalMachine, "Software\\Classes\\Wow6432Node").SubKeyNames(),
            std::vector<std::string>{"CLSID"});
  // The classes root reaches the linked key through the machine's Software\Classes.
  EXPECT_EQ(view.OpenKey(TRegRoot::ClassesRoot, "Wow6432Node").SubKeyNames(), std::vector<std::string>{"CLSID"});
  // A link to a link.
  EXPECT_TRUE(view.OpenKey(TRegRoot::LocalMachine, "Software\\Chain\\CLSID\\{1}").Valid());
  // A user's link into the hive loaded as the current user.
  ASSERT_TRUE(view.OpenKey(TRegRoot::CurrentUser, "Software\\Alias").ReadString("v", text));
  EXPECT_EQ(text, "user");
  // Loops and missing targets show the link key as it is, and end.
  for (const char* path : {"Software\\Loop\\A", "Software\\Dangling"}) {
    // A loop from A to B and back, or a target that does not exist, neither fails nor hangs: the
    // link key opens as itself and shows only its SymbolicLinkValue.
    TRegistryKey link = view.OpenKey(TRegRoot::LocalMachine, path);
    ASSERT_TRUE(link.Valid()) << path;
    EXPECT_EQ(link.ValueNames(), std::vector<std::string>{"SymbolicLinkValue"}) << path;
  }
}

// A root given to LoadFile overrides the file's own relative-to line, so the user hive's keys land
// under the local machine.
TEST(RegistryView, ExplicitRootPlacesRelativeKeys) {
  TRegistryView view;
  view.LoadFile(kFixtures + "wine/user.reg", TRegRoot::LocalMachine);
  EXPECT_TRUE(view.OpenKey(TRegRoot::LocalMachine, "Software\\Wine\\Fonts"));
  EXPECT_FALSE(view.OpenKey(TRegRoot::CurrentUser, "Software\\Wine\\Fonts"));
}

// A later file merges into earlier ones. Keys and values match regardless of case, a value set
// again takes the new data, and untouched values remain.
TEST(RegistryView, LaterFilesOverrideEarlierOnes) {
  TRegistryView view;
  view.LoadText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"1\"\n\"w\"=\"keep\"\n", "one.reg");
  view.LoadText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n\"V\"=\"2\"\n", "two.reg");
  auto key = view.OpenKeyPath("HKLM\\A");
  EXPECT_EQ(Str(key, "v"), "2");
  EXPECT_EQ(Str(key, "w"), "keep");
  EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"v", "w"}));  // first spelling stays
}

// One malformed input, the line number (from 1) its error must name, and a fragment the message
// must contain.
struct BrokenHive {
  const char* text;
  size_t line;
  const char* says;
};

// Every error names the file name given to LoadText and the line as "name, Zeile N:". A failed
// load keeps what was loaded before and adds none of its own keys, so the partly read key X never
// appears.
TEST(RegistryView, MalformedFilesNameFileAndLineAndChangeNothing) {
  const BrokenHive cases[] = {
      {"REGEDIT5\n[HKEY_LOCAL_MACHINE\\X]\n", 1, "Dateiformat"},
      {"\n\nhello\n", 3, "Dateiformat"},
      {"REGEDIT4\n\"v\"=\"1\"\n", 2, "vor dem ersten Schlüssel"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X\n", 2, "Klammer"},
      {"REGEDIT4\n[NOROOT\\X]\n", 2, "Stammschlüssel \"NOROOT\""},
      {"REGEDIT4\n[]\n", 2, "leerer Schlüsselname"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:xyz\n", 3, "ungültige Zahl"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:123456789\n", 3, "ungültige Zahl"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\n\"v\"=hex:01,zz\n", 4, "Hexadezimaldaten"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=hex:01,,02\n", 3, "Hexadezimaldaten"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=hex:01,\\\n", 3, "Fortsetzungszeile"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=\"open\n", 3, "Anführungszeichen"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=\"a\" junk\n", 3, "unerwarteter Text"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"\n", 3, "\"=\""},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=word:1\n", 3, "ungültiger Wert"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=hex(zz):01\n", 3, "Werttyp"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\nv=1\n", 3, "nicht verstanden"},
      {"WINE REGISTRY Version 2\n[Software\\\\X] 1\n", 2, "Stammschlüssel"},
      {"WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n[Software\\\\X\n", 3, "Klammer"},
      {"WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n[X]\n\"v\"=\"\\x\"\n", 4, "Escape"},
  };
  for (const auto& c : cases) {
    TRegistryView view;
    // A good file loaded first shows that the failed load neither clears nor changes what was
    // there.
    view.LoadText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Keep]\n\"v\"=\"1\"\n", "good.reg");
    try {
      view.LoadText(c.text, "/hives/broken.reg");
      // Reaching this line means the broken text was accepted.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ERegistryError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("/hives/broken.reg, Zeile " + std::to_string(c.line) + ":"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    }
    EXPECT_TRUE(view.OpenKeyPath("HKLM\\Keep")) << c.text;
    EXPECT_FALSE(view.OpenKeyPath("HKLM\\X")) << c.text;
  }
}

// Keys as deep as the registry allows load; a deeper one (a hostile file
// nesting hundreds of thousands of levels) is refused, not a crash.
TEST(RegistryView, KeyDepthIsBounded) {
  // Builds a regedit4 file with one key nested depth levels below the local machine root; depth 2
  // gives [HKEY_LOCAL_MACHINE\k\k] holding v.
  auto hive = [](size_t depth) {
    std::string key = "HKEY_LOCAL_MACHINE";
    for (size_t i = 0; i < depth; ++i) key += "\\k";
    return "REGEDIT4\n[" + key + "]\n\"v\"=\"1\"\n";
  };
  TRegistryView view;
  // 512 levels load and open; both 513 and 300000 levels get the same line-2 message, so the limit
  // lies exactly at 512.
  view.LoadText(hive(512), "deep.reg");
  std::string path = "HKLM";
  for (int i = 0; i < 512; ++i) path += "\\k";
  EXPECT_TRUE(view.OpenKeyPath(path).ValueExists("v"));
  for (size_t depth : {size_t(513), size_t(300000)}) {
    TRegistryView other;
    try {
      other.LoadText(hive(depth), "deep.reg");
      ADD_FAILURE() << depth;
    } catch (const ERegistryError& e) {
      EXPECT_NE(std::string(e.what()).find("Zeile 2: Schlüssel mit mehr als 512 Ebenen"), std::string::npos)
          << e.what();
    }
  }
}

// Every prefix of each fixture, from empty to one byte short, must either load or throw
// ERegistryError; any other exception or a crash fails the test.
TEST(RegistryView, TruncatedFilesNeverCrash) {
  for (const char* name : {"regedit5.reg", "regedit4.reg", "wine/system.reg"}) {
    std::string bytes = ReadText(kFixtures + name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (size_t len = 0; len < bytes.size(); ++len) {
      TRegistryView view;
      try {
        view.LoadText(std::string_view(bytes).substr(0, len), name);
      } catch (const ERegistryError&) {
      }
    }
  }
}

// LoadFile throws for a file that cannot be read, naming the path.
TEST(RegistryView, MissingFileIsAnError) {
  TRegistryView view;
  try {
    view.LoadFile("/nonexistent/hive.reg");
    FAIL();
  } catch (const ERegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/hive.reg"), std::string::npos);
  }
}

// --- The view of this computer ---------------------------------------------

TEST(SystemRegistry, ConfiguredByNorvexRegistry) {
  TempDir prefix;  // a Wine prefix that must be ignored
  WriteText(prefix / "system.reg", ReadText(kFixtures + "wine/system.reg"));
  // With NORVEX_REGISTRY set, the checks below expect only its files, so keys of this prefix must
  // never appear.
  ScopedEnv wine("WINEPREFIX", prefix.str());

  {
    // NORVEX_REGISTRY lists root=file pairs.
    ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + kFixtures + "regedit5.reg");
    auto view = TRegistryView::System();
    EXPECT_EQ(Str(view->OpenKey(TRegRoot::LocalMachine, kAppPaths + "\\NorvexUpdate.exe"), "Path"),
              "C:\\Programme\\Norvex");
  }
  {
    // Spaces around names and paths are trimmed, root names ignore case and may be full or short,
    // and empty entries between semicolons are skipped. App Paths is absent because only user.reg
    // was loaded under the local machine.
    ScopedEnv reg("NORVEX_REGISTRY", " HKEY_LOCAL_MACHINE = " + kFixtures + "wine/user.reg ;hkcu=" + kFixtures +
                                         "regedit4.reg;;");
    auto view = TRegistryView::System();
    EXPECT_TRUE(view->OpenKey(TRegRoot::LocalMachine, "Software\\Wine\\Fonts"));
    EXPECT_TRUE(view->OpenKeyPath("HKEY_CURRENT_USER\\Software\\Alt\\Programm"));
    EXPECT_FALSE(view->OpenKey(TRegRoot::LocalMachine, kAppPaths));
  }
  {
    ScopedEnv reg("NORVEX_REGISTRY", "");  // set but empty: no registry at all
    auto view = TRegistryView::System();
    // Even an empty view opens the root itself (empty path) as a valid key with no subkeys.
    EXPECT_TRUE(view->OpenKey(TRegRoot::LocalMachine, ""));
    EXPECT_TRUE(view->OpenKey(TRegRoot::LocalMachine, "").SubKeyNames().empty());
  }
  {
    // An unknown root name is an error, not an entry skipped without notice.
    ScopedEnv reg("NORVEX_REGISTRY", "HKXX=" + kFixtures + "regedit5.reg");
    EXPECT_THROW(TRegistryView::System(), ERegistryError);
  }
  {
    // A listed file that cannot be read throws, naming the path.
    ScopedEnv reg("NORVEX_REGISTRY", "HKLM=/nonexistent/a.reg");
    try {
      TRegistryView::System();
      FAIL();
    } catch (const ERegistryError& e) {
      EXPECT_NE(std::string(e.what()).find("/nonexistent/a.reg"), std::string::npos);
    }
  }
}

TEST(SystemRegistry, FallsBackToTheWinePrefix) {
  // With NORVEX_REGISTRY unset, System reads system.reg and user.reg from WINEPREFIX.
  ScopedEnv reg("NORVEX_REGISTRY", std::nullopt);
  TempDir prefix;
  WriteText(prefix / "system.reg", ReadText(kFixtures + "wine/system.reg"));
  WriteText(prefix / "user.reg", ReadText(kFixtures + "wine/user.reg"));
  {
    ScopedEnv wine("WINEPREFIX", prefix.str());
    auto view = TRegistryView::System();
    EXPECT_TRUE(view->OpenKey(TRegRoot::LocalMachine, kAppPaths + "\\NorvexUpdate.exe"));
    EXPECT_TRUE(view->OpenKey(TRegRoot::CurrentUser, "Software\\Wine\\Fonts"));
  }
  {
    // Without WINEPREFIX: ~/.wine, here missing, so the view is empty.
    TempDir home;
    ScopedEnv wine("WINEPREFIX", std::nullopt);
    ScopedEnv h("HOME", home.str());
    // A missing ~/.wine gives an empty view, not an error; once system.reg appears there, the next
    // System call sees it, so the result is not fixed at the first call.
    EXPECT_TRUE(TRegistryView::System()->OpenKey(TRegRoot::LocalMachine, "").SubKeyNames().empty());
    std::filesystem::create_directories(home / ".wine");
    WriteText(home / ".wine/system.reg", ReadText(kFixtures + "wine/system.reg"));
    EXPECT_TRUE(TRegistryView::System()->OpenKey(TRegRoot::LocalMachine, kAppPaths));
  }
}

// System reads a changed file again on the next call, and the new content replaces the old; a
// change that breaks the file makes the next call throw rather than keep the earlier view.
TEST(SystemRegistry, RereadsAChangedFile) {
  TempDir dir;
  std::string file = dir / "hive.reg";
  WriteText(file, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"old\"\n");
  ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + file);
  EXPECT_EQ(Str(TRegistryView::System()->OpenKeyPath("HKLM\\A"), "v"), "old");
  WriteText(file, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"newer\"\n");
  EXPECT_EQ(Str(TRegistryView::System()->OpenKeyPath("HKLM\\A"), "v"), "newer");
  WriteText(file, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n");
  EXPECT_THROW(TRegistryView::System(), ERegistryError);
}

}  // namespace
