// The new-project template and a program's installation folder on this
// computer (registry, installer helper, executable, ini file, environment).
#include <gtest/gtest.h>

#include <filesystem>

#include "model/BasePath.h"
#include "persistence/VendorFile.h"
#include "persistence/ProjectFile.h"
#include "persistence/Prop.h"
#include "TestSupport.h"
#include "platform_test_support.h"
#include "system/MsiHelper.h"

using platform_test::ReadText;
using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteText;

namespace {

// The trailing slash lets fixture names be appended directly.
const std::string kFixtures = std::string(NORVEX_TEST_DATA) + "/system/";

// --- Template ---------------------------------------------------------------

void ExpectNewProgram(const TVendor& vendor) {
  // Checks the template program. Its UniqueId has 38 characters, the braced GUID form seen in the
  // vendor test below.
  ASSERT_EQ(vendor.Programs()->Count(), 1);
  const TProgram* p = vendor.Programs()->Items(0);
  EXPECT_EQ(p->Name(), "Programm #1");
  EXPECT_EQ(p->UniqueId().size(), 38u);
  EXPECT_EQ(p->SupportUrl(), "http://");
  EXPECT_EQ(p->UpdateUrl(), "http://<SERVERNAME>/NorvexSvr.dll/UpdateCheck");
  // The single language 7 follows from LC_ALL=de_AT, which both template tests set.
  EXPECT_EQ(p->SupportedLanguages()->Values(), std::vector<int32_t>{7});  // LC_ALL=de_AT below
  ASSERT_EQ(p->Hierarchies()->Count(), 3);
  struct Group {
    int32_t number;
    const char* name;
    const char* description;
    TGroupType type;
  };
  // The three default groups are numbered 1 to 3. Each is top-level (Parent 0) with the single
  // language 0.
  const Group groups[] = {{1, "Programm", "Hauptprogramm", gtApplication},
                          {2, "Hilfe", "Dateien für das Hilfesystem.", gtHelp},
                          {3, "Daten", "zusätzliche Daten", gtData}};
  for (int i = 0; i < 3; ++i) {
    const THierarchy* h = p->Hierarchies()->Items(i);
    EXPECT_EQ(h->Number(), groups[i].number);
    EXPECT_EQ(h->Name(), groups[i].name);
    EXPECT_EQ(h->Description(), groups[i].description);
    EXPECT_EQ(h->GroupType(), groups[i].type);
    EXPECT_EQ(h->Parent(), 0);
    EXPECT_EQ(h->Languages()->Values(), std::vector<int32_t>{0});
  }
}

TEST(ProjectTemplate, NewProjectWithoutVendorProfile) {
  TempDir home;
  // NORVEX_HOME points at an empty folder, so no vendor profile is found.
  ScopedEnv h("NORVEX_HOME", home.str());
  ScopedEnv lang("LC_ALL", "de_AT.UTF-8");
  TUpdateScript script;
  // Two vendors, one of them named, are present beforehand. The count of 1 and the empty name
  // afterwards show that InitNewProject replaces the vendor list instead of adding to it.
  script.Vendors()->Add()->SetName("old");
  script.Vendors()->Add();
  InitNewProject(script);
  ASSERT_EQ(script.Vendors()->Count(), 1);
  EXPECT_EQ(script.Vendors()->Items(0)->Name(), "");
  ExpectNewProgram(*script.Vendors()->Items(0));

  // A second project gets a different program id, so a fresh id is produced on each call.
  TUpdateScript other;
  InitNewProject(other);
  EXPECT_NE(other.Vendors()->Items(0)->Programs()->Items(0)->UniqueId(),
            script.Vendors()->Items(0)->Programs()->Items(0)->UniqueId());
}

TEST(ProjectTemplate, NewProjectTakesTheVendorProfile) {
  TempDir home;
  ScopedEnv h("NORVEX_HOME", home.str());
  ScopedEnv lang("LC_ALL", "de_AT.UTF-8");
  TVendor stored;
  stored.SetName("Müller Software GmbH");
  stored.SetUniqueId("{0A1B2C3D-0000-4000-8000-0000000000AA}");
  stored.SetHomepage("https://mueller.example");
  stored.Descriptions()->Add("9=Software from Mueller");
  // The profile's own program is stored so the test can show that it is not copied into the new
  // project.
  stored.Programs()->Add()->SetName("kept out");
  // The profile is written with kVendorInfoRoot, in the form InitNewProject reads from
  // NORVEX_HOME.
  WriteText(home / "Vendor.xml", SaveVendorDocument(stored, kVendorInfoRoot));

  TUpdateScript script;
  InitNewProject(script);
  const TVendor* v = script.Vendors()->Items(0);
  EXPECT_EQ(v->Name(), "Müller Software GmbH");
  EXPECT_EQ(v->UniqueId(), "{0A1B2C3D-0000-4000-8000-0000000000AA}");
  EXPECT_EQ(v->Homepage(), "https://mueller.example");
  EXPECT_EQ(v->Descriptions()->Lines(), std::vector<std::string>{"9=Software from Mueller"});
  ExpectNewProgram(*v);  // the profile's programs are not taken over
}

TEST(ProjectTemplate, DefaultTextsFollowTheInterfaceLanguage) {
  TempDir home;
  ScopedEnv h("NORVEX_HOME", home.str());
  TUpdateScript script;
  script.Vendors()->Add();
  script.Vendors()->Items(0)->Programs()->Add();
  // Language 9 selects the English texts. The program added beforehand still ends up with the
  // three template groups.
  InitNewProject(script, 9);
  const TProgram* p = script.Vendors()->Items(0)->Programs()->Items(0);
  EXPECT_EQ(p->Name(), "Program #1");
  ASSERT_EQ(p->Hierarchies()->Count(), 3);
  EXPECT_EQ(p->Hierarchies()->Items(0)->Name(), "Program");
  EXPECT_EQ(p->Hierarchies()->Items(1)->Name(), "Help");
  EXPECT_EQ(p->Hierarchies()->Items(2)->Description(), "Additional data");
  EXPECT_EQ(p->Hierarchies()->Items(2)->GroupType(), gtData);
  // Both the full locale 0x407 and the bare language 7 select German, just as 0x409 and 9 both
  // select English for SetVendorDefaults below.
  InitNewProject(script, 0x407);  // a German locale: the German texts
  EXPECT_EQ(script.Vendors()->Items(0)->Programs()->Items(0)->Name(), "Programm #1");

  TVendor vendor;
  vendor.SetVendorDefaults(0x409);
  EXPECT_EQ(vendor.Name(), "<Your company name>");
  vendor.SetVendorDefaults(7);
  EXPECT_EQ(vendor.Name(), "<Ihr Firmenname>");
}

TEST(ProjectTemplate, UnreadableVendorProfileIsReported) {
  TempDir home;
  ScopedEnv h("NORVEX_HOME", home.str());
  // The XML declaration carries an invalid version, so reading the profile fails.
  WriteText(home / "Vendor.xml", "<?xml version=\"eins\"?>\r\n<VendorInfo><Name>X</Name></VendorInfo>");
  TUpdateScript script;
  try {
    InitNewProject(script);
    FAIL() << "no error";
  } catch (const EXmlError& e) {
    // The error message must name the offending version text so the user can find the fault.
    EXPECT_NE(std::string(e.what()).find("eins"), std::string::npos) << e.what();
  }
}

// --- Base path --------------------------------------------------------------

std::string BasePathOf(TBasePathType type, const std::string& basePath, const std::string& exeName = "") {
  // Uses a fresh program per call, with only the type, base path and executable name set.
  TProgram program;
  program.SetBasePathType(type);
  program.SetBasePath(basePath);
  program.SetExeName(exeName);
  return program.GetLocalBasePath();
}

// Points WINEPREFIX at a folder that does not exist, so only the fixture hive mapped to HKLM can
// answer. ScopedEnv restores both variables when the struct is destroyed.
struct RegistryEnv {
  ScopedEnv wine{"WINEPREFIX", "/nonexistent-prefix"};
  ScopedEnv reg{"NORVEX_REGISTRY", "HKLM=" + kFixtures + "basepath.reg"};
};

TEST(BasePath, FromTheRegistry) {
  RegistryEnv env;
  struct Case {
    TBasePathType type;
    const char* basePath;
    const char* exeName;
    const char* expected;
  };
  // An empty result means no base path was found. A lone "\\" comes from a value that was found
  // but is empty or holds no folder.
  const Case cases[] = {
      // App Paths entries: default value (program file -> its folder), else "Path".
      {ptRegistryDefault, "app.exe", "", "C:\\Prog\\"},
      {ptRegistryDefault, "APP.EXE", "", "C:\\Prog\\"},
      {ptRegistryDefault, "OnlyPath.exe", "", "C:\\Nur\\Pfad\\"},
      {ptRegistryDefault, "Empty.exe", "", "\\"},
      {ptRegistryDefault, "user.exe", "", "C:\\Users\\Anna\\Tools\\"},  // from HKEY_CURRENT_USER
      {ptRegistryDefault, "missing.exe", "", ""},
      // Full value paths.
      {psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\App\\InstallDir", "", "C:\\Programme\\Firma\\App\\"},
      {psUserDefRegistry, "hkey_local_machine\\software\\firm\\app\\installdir\\", "", "C:\\Programme\\Firma\\App\\"},
      {psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\App\\Dotted", "", "C:\\Version 2.0\\"},
      {psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\App\\Exe", "", "C:\\Programme\\Firma\\File\\"},
      {psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\App\\Number", "", "\\"},
      {psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\WithDefault\\InstallDir", "", "C:\\Default\\"},
      // Without a root name the key is under HKEY_CURRENT_USER; a key named
      // like the value is the last resort.
      {psUserDefRegistry, "Software\\Firm\\Sub\\Inner", "", "C:\\Inner\\Folder\\"},
      {psUserDefRegistry, "HKEY_CURRENT_USER\\Software\\Firm\\Sub2\\Inner", "", "C:\\Inner2\\bin\\"},
      {psUserDefRegistry, "SOFTWARE\\Firm\\App\\InstallDir", "", ""},  // that is HKLM, not HKCU
      {psUserDefRegistry, "  ", "app.exe", "C:\\Prog\\"},
      {psUserDefRegistry, "", "", ""},
      {psUserDefRegistry, "InstallDir", "", ""},  // no key path
  };
  for (const Case& c : cases)
    EXPECT_EQ(BasePathOf(c.type, c.basePath, c.exeName), c.expected)
        << EnumName(c.type) << " " << c.basePath << " " << c.exeName;
}

TEST(BasePath, RegistryProblemsGiveNothing) {
  ScopedEnv wine("WINEPREFIX", "/nonexistent-prefix");
  // Neither an unset mapping nor one that names an ini file instead of a hive yields a path.
  for (std::string config : {std::string(), "HKLM=" + kFixtures + "app.ini"}) {
    ScopedEnv reg("NORVEX_REGISTRY", config);
    EXPECT_EQ(BasePathOf(ptRegistryDefault, "app.exe"), "") << config;
    EXPECT_EQ(BasePathOf(psUserDefRegistry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firm\\App\\InstallDir"), "") << config;
  }
}

TEST(BasePath, FromAWinePrefixBecomesALocalFolder) {
  TempDir prefix;
  namespace fs = std::filesystem;
  // Builds a minimal prefix: drive_c holds the files, and dosdevices/c: links to it, so a C: path
  // from system.reg resolves to a local folder.
  fs::create_directories(prefix / "drive_c/Program Files/Norvex");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
  WriteText(prefix / "system.reg", ReadText(kFixtures + "wine/system.reg"));
  ScopedEnv wine("WINEPREFIX", prefix.str());
  // With NORVEX_REGISTRY unset, the prefix's system.reg is read instead.
  ScopedEnv reg("NORVEX_REGISTRY", std::nullopt);
  // The result keeps the dosdevices/c: link in the path rather than resolving it to drive_c.
  EXPECT_EQ(BasePathOf(ptRegistryDefault, "NorvexUpdate.exe"), prefix / "dosdevices/c:/Program Files/Norvex/");
  // "PROGRAM FILES" in upper case still maps to the existing "Program Files" folder.
  EXPECT_EQ(BasePathOf(ptExeName, "C:\\PROGRAM FILES\\Norvex\\NorvexUpdate.exe"),
            prefix / "dosdevices/c:/Program Files/Norvex/");
}

TEST(BasePath, ExecutableEnvironmentAndIniFile) {
  ScopedEnv wine("WINEPREFIX", "/nonexistent-prefix");
  // An executable path gives its folder with a trailing delimiter. A bare file name has no folder
  // and gives "\\".
  EXPECT_EQ(BasePathOf(ptExeName, "C:\\Prog\\app.exe"), "C:\\Prog\\");
  EXPECT_EQ(BasePathOf(ptExeName, "/opt/firma/bin/run.sh"), "/opt/firma/bin/");
  EXPECT_EQ(BasePathOf(ptExeName, "app.exe"), "\\");

  {
    ScopedEnv path("PATH", "/opt/first:/usr/bin");
    // Only the first PATH entry is used. The second call shows the name is trimmed and cut at "=".
    EXPECT_EQ(BasePathOf(ptEnvVariable, "PATH"), "/opt/first/");
    EXPECT_EQ(BasePathOf(ptEnvVariable, " PATH =ignored"), "/opt/first/");
    ScopedEnv dir("NVX_APP_DIR", "/srv/app/app.EXE");
    // A variable naming a file gives that file's folder. An unset variable gives the lone
    // delimiter.
    EXPECT_EQ(BasePathOf(ptEnvVariable, "NVX_APP_DIR"), "/srv/app/");
    ScopedEnv none("NVX_UNSET_VARIABLE", std::nullopt);
    EXPECT_EQ(BasePathOf(ptEnvVariable, "NVX_UNSET_VARIABLE"), "\\");
  }

  // Reads the base path from the fixture ini file, section "pfade", whose InstallDir value names
  // app.exe; the folder is returned.
  TProgram program;
  program.SetBasePathType(ptIniFile);
  program.IniFileParams()->SetIniFileName(kFixtures + "app.ini");
  program.IniFileParams()->SetIniFileSection("pfade");
  program.IniFileParams()->SetIniFileValue("InstallDir");
  EXPECT_EQ(program.GetLocalBasePath(), "C:\\Programme\\Firma\\App\\");
  program.IniFileParams()->SetIniFileValue("Extra");  // "mit=Gleichheitszeichen": cut at "="
  EXPECT_EQ(program.GetLocalBasePath(), "mit\\");
  program.IniFileParams()->SetIniFileValue("Nothing");
  // A key that is not in the section gives the lone delimiter, not "".
  EXPECT_EQ(program.GetLocalBasePath(), "\\");
}

TEST(BasePath, FromTheInstallerHelper) {
  TProgram program;
  program.SetBasePathType(ptMsiTargetDir);
  program.SetBasePath("{PRODUCT};{COMPONENT}");
  // Loads a helper built for the tests. The two ids joined by ";" come back as a path to app.exe,
  // whose folder is returned.
  ASSERT_TRUE(LoadMsiHelperFrom(std::string(NORVEX_BIN_DIR) + "/../tests/fakemsi/libNorvexMsi.so"));
  EXPECT_EQ(program.GetLocalBasePath(), "/opt/{PRODUCT}/{COMPONENT}/");  // ".../app.exe" names the folder
  // A failed load returns false, and afterwards no path is returned, so the earlier helper is no
  // longer used.
  EXPECT_FALSE(LoadMsiHelperFrom("/nonexistent/libNorvexMsi.so"));
  EXPECT_EQ(program.GetLocalBasePath(), "");
  // Unloading leaves no helper in place for later tests.
  UnloadMsiHelper();
}

// --- Ini values -------------------------------------------------------------

std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  // Reads one value through TInifileParams as the ini base-path type does, without a program
  // around it.
  TInifileParams p;
  p.SetIniFileName(file);
  p.SetIniFileSection(section);
  p.SetIniFileValue(key);
  return p.ReadIniValue();
}

TEST(IniValue, SectionsAndKeys) {
  ScopedEnv wine("WINEPREFIX", "/nonexistent-prefix");
  // Section and key names match without regard to case. A missing section, key or file, or a
  // folder in place of a file, gives "".
  const std::string ini = kFixtures + "app.ini";
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  for (const Case& c : {Case{"Einstellungen", "Sprache", "Deutsch"}, Case{"PFADE", "installdir", "C:\\Programme\\Firma\\App\\app.exe"},
                        Case{"Pfade", "Daten", "C:\\Daten"}, Case{"Pfade", "Leer", ""},
                        Case{"Pfade", "Extra", "mit=Gleichheitszeichen"},  // the repeated section continues
                        Case{"Pfade", "Key", ""}, Case{"", "Key", ""},     // lines before the first section
                        Case{"Fehlt", "Sprache", ""}, Case{"Einstellungen", "Fehlt", ""}})
    EXPECT_EQ(IniValue(ini, c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(IniValue(kFixtures + "missing.ini", "Pfade", "Daten"), "");
  EXPECT_EQ(IniValue(kFixtures, "Pfade", "Daten"), "");  // a folder

  TempDir dir;
  // The file holds the single byte 0xFC, which comes back as UTF-8 "ü", so ini files are read as
  // Windows-1252 text.
  WriteText(dir / "ansi.ini", "[Firma]\r\nName=M\xFCller\r\n");
  EXPECT_EQ(IniValue(dir / "ansi.ini", "Firma", "Name"), "Müller");
}

TEST(IniValue, PlaceholdersAndTheWindowsFolders) {
  TempDir prefix;
  WriteText(prefix / "drive_c/windows/app.ini", "[Norvex]\nInstallDir=C:\\Program Files\\Norvex\n");
  WriteText(prefix / "drive_c/windows/system32/sys.ini", "[S]\nK=in system32\n");
  ScopedEnv wine("WINEPREFIX", prefix.str());
  // {win} stands for drive_c/windows in the prefix, with or without a following backslash; {sys}
  // stands for its system32 folder.
  EXPECT_EQ(IniValue("{win}\\app.ini", "Norvex", "InstallDir"), "C:\\Program Files\\Norvex");
  EXPECT_EQ(IniValue("{WIN}app.ini", "Norvex", "InstallDir"), "C:\\Program Files\\Norvex");
  EXPECT_EQ(IniValue("{sys}\\sys.ini", "S", "K"), "in system32");
  // Not where the name says: the Windows folder, then the system folder.
  EXPECT_EQ(IniValue("{app}\\app.ini", "Norvex", "InstallDir"), "C:\\Program Files\\Norvex");
  EXPECT_EQ(IniValue("D:\\elsewhere\\sys.ini", "S", "K"), "in system32");
  // A file found in neither folder gives "".
  EXPECT_EQ(IniValue("{win}\\none.ini", "S", "K"), "");

  // Without a usable prefix, {win} cannot be resolved and nothing is read.
  ScopedEnv noWine("WINEPREFIX", "/nonexistent-prefix");
  EXPECT_EQ(IniValue("{win}\\app.ini", "Norvex", "InstallDir"), "");
}

}  // namespace
