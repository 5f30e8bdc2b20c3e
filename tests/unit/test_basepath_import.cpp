// The values the base path import dialog offers per source.
#include <gtest/gtest.h>

#include "edit/BasePathImport.h"
#include "TestSupport.h"
#include "platform_test_support.h"
#include "system/MsiHelper.h"
#include "system/SysUtils.h"

namespace {

using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteText;

// The name "x" occurs in every ".exe" but starts none of the names, so the -1 shows that matching
// is by prefix; "win" starts two names without regard to case and the higher index, 2, wins.
TEST(BasePathImport, AppPathsTyping) {
  const std::vector<std::string> names = {"Editor.exe", "winword.exe", "WinZip.exe", "Zeta.exe"};
  EXPECT_EQ(FindAppPathEntry(names, "win"), 2);  // the last match
  EXPECT_EQ(FindAppPathEntry(names, "WINW"), 1);
  EXPECT_EQ(FindAppPathEntry(names, "x"), -1);
  EXPECT_EQ(FindAppPathEntry(names, ""), -1);
}

// The products come back sorted without regard to case: plain byte order would put "Mitte" and
// "Zeta" before "alpha".
TEST(BasePathImport, ProductsAndComponents) {
  const auto products = ParseProducts("Zeta=Z1\r\nalpha=A1\r\nMitte=M1\r\n");
  ASSERT_EQ(products.size(), 3u);
  EXPECT_EQ(products[0].name, "alpha");
  EXPECT_EQ(products[0].code, "A1");
  EXPECT_EQ(products[2].name, "Zeta");

  // A path reported twice (or below one already listed) shows once.
  const auto rows = ParseComponents("{B}=/opt/b/\r\n{A}=/opt/a/app.exe\n{A2}=/opt/a/app.exe\n{C}=/opt/b/\n");
  // Of the four lines only "{B}" and "{A}" remain: "{A2}" and "{C}" repeat a listed path, and the
  // first code seen for a path is kept; the rows are ordered by path, and both CRLF and LF line
  // ends are read.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].path, "/opt/a/app.exe");
  EXPECT_EQ(rows[0].code, "{A}");
  EXPECT_EQ(rows[1].code, "{B}");

  // The value is split at its first semicolon only, so later semicolons stay in the second part;
  // without any semicolon the second part is empty.
  EXPECT_EQ(SplitMsiPathValue("{P};{C};x"), (std::pair<std::string, std::string>{"{P}", "{C};x"}));
  EXPECT_EQ(SplitMsiPathValue("{P}"), (std::pair<std::string, std::string>{"{P}", ""}));

  // Without the helper library: the products raise its message, components are empty.
  ScopedEnv none("NORVEX_MSI_LIBRARY", "/nonexistent/libNorvexMsi.so");
  LoadMsiHelperFrom("/nonexistent/libNorvexMsi.so");
  try {
    InstalledProducts();
    ADD_FAILURE() << "no error";
  } catch (const EMsiError& e) {
    EXPECT_STREQ(e.what(), "MSI.dll konnte nicht geladen werden.");
  }
  EXPECT_TRUE(ProductComponents("{P}").empty());
  // Unloading lets later tests start without the failed load.
  UnloadMsiHelper();
}

TEST(BasePathImport, RegistryKeyAndIniTexts) {
  // Root 2 names the local machine and 1 the current user, and a trailing backslash is added even
  // to an empty subkey.
  EXPECT_EQ(RegistryKeyText(2, "Software\\Firma"), "HKEY_LOCAL_MACHINE\\Software\\Firma\\");
  EXPECT_EQ(RegistryKeyText(1, ""), "HKEY_CURRENT_USER\\");
  EXPECT_EQ(IniPathValue("{win}\\app.ini", "Norvex", "Dir"), "Inidatei: {win}\\app.ini; Section: Norvex; Name: Dir");
}

// With WINEPREFIX set to the temporary folder, its drive_c/windows serves as the Windows folder
// and system32 below it as the system folder.
TEST(BasePathImport, IniFilesInTheWindowsFolders) {
  TempDir prefix;
  WriteText(prefix / "drive_c/windows/app.ini",
            "; Kommentar\r\n[Norvex]\r\nInstallDir=C:\\N\r\n Daten = x\r\n[Zweite]\r\nA=1\r\n");
  WriteText(prefix / "drive_c/windows/sub/tief.ini", "[S]\n");
  WriteText(prefix / "drive_c/windows/system32/sys.ini", "[S]\nK=1\n");
  WriteText(prefix / "elsewhere/frei.ini", "[S]\n");
  ScopedEnv wine("WINEPREFIX", prefix.str());

  const std::string app = ResolveIniFile("{win}\\app.ini");
  EXPECT_EQ(app, WindowsFolder() + "/app.ini");
  // A path on another drive is resolved by its bare file name, found here in the system folder.
  EXPECT_EQ(ResolveIniFile("D:\\irgendwo\\sys.ini"), SystemFolder() + "/sys.ini");
  EXPECT_EQ(ResolveIniFile("fehlt.ini"), "");
  // The comment line is skipped, and sections keep their order in the file.
  EXPECT_EQ(IniSections(app), (std::vector<std::string>{"Norvex", "Zweite"}));
  // The section is found without regard to case, and " Daten = x" yields the trimmed name "Daten".
  EXPECT_EQ(IniEntries(app, "norvex"), (std::vector<std::string>{"InstallDir", "Daten"}));
  EXPECT_TRUE(IniEntries(app, "Fehlt").empty());

  // A file chosen in a subfolder of the Windows folder keeps its name with the folder's code.
  EXPECT_EQ(IniFileNameForChoice(prefix / "drive_c/windows/sub/tief.ini"), "{win}\\tief.ini");
  // A file in system32 takes the system folder's code rather than the Windows folder's.
  EXPECT_EQ(IniFileNameForChoice(prefix / "drive_c/windows/system32/sys.ini"), "{sys}\\sys.ini");
  EXPECT_EQ(IniFileNameForChoice(prefix / "elsewhere/frei.ini"), "frei.ini");
}

TEST(BasePathImport, EnvironmentLines) {
  // A value that itself contains '=' is kept whole after the first '='.
  ScopedEnv var("NVX_IMPORT_TEST", "a=b");
  const auto lines = EnvironmentLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NVX_IMPORT_TEST=a=b"), lines.end());
}

}  // namespace
