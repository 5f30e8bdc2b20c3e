// Abstract target folders: codes, names and the folders of this computer.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "model/AbstractDirs.h"
#include "TestSupport.h"
#include "platform_test_support.h"

using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteText;

namespace {

TEST(AbstractDirs, CodesNamesAndShellFolders) {
  std::set<std::string> codes;
  for (int i = adControls; i <= adMyMusic; ++i) {
    auto value = static_cast<TAbstractDir>(i);
    std::string code = CodeOf(value);
    EXPECT_EQ(code.size(), value == adDesktopDirectory ? 4u : 3u) << code;
    EXPECT_TRUE(codes.insert(code).second) << code;
    EXPECT_EQ(AbstractDirFromCode(code), value);
    std::string upper = code;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(AbstractDirFromCode("{" + upper + "}"), value);
    EXPECT_FALSE(DisplayNameOf(value).empty());
  }
  EXPECT_EQ(AbstractDirFromCode("dskd"), adDesktopDirectory);
  EXPECT_EQ(AbstractDirFromCode("{dsk}"), adDesktop);
  EXPECT_EQ(AbstractDirFromCode("{xyz}"), adApplication);
  EXPECT_EQ(AbstractDirFromCode(""), adApplication);
  for (const char* target : {"{APP}\\x.dll", "{app}\\x.dll", "{xyz}\\x.dll"})
    EXPECT_EQ(AbstractDirFromCode(PlaceholderOf(target)), adApplication) << target;
  EXPECT_EQ(AbstractDirFromCode(PlaceholderOf("{Win}\\app.ini")), adWindows);

  EXPECT_EQ(DisplayNameOf(adApplication), "Installationsverzeichnis");
  EXPECT_EQ(DisplayNameOf(adCommonStartMenu), "Startmenu - Alle Benutzer");
  EXPECT_EQ(DisplayNameOf(adRecent), "Zuletzt verwendete Dokumente");
  EXPECT_EQ(DisplayNameOf(adMyMusic), "Eigene Musik");
  EXPECT_EQ(ShellFolderOf(adControls), 3);
  EXPECT_EQ(ShellFolderOf(adDesktop), 0);
  EXPECT_EQ(ShellFolderOf(adCommonFavorites), 31);
  EXPECT_EQ(ShellFolderOf(adMyPictures), 39);
  EXPECT_EQ(ShellFolderOf(adTemp), -1);
  EXPECT_EQ(ShellFolderOf(adApplication), -1);

  EXPECT_EQ(GroupTypeName(gtOther), "<Nicht definiert>");
  EXPECT_EQ(GroupTypeName(gtApplication), "<Anwendungsdateien>");
  EXPECT_EQ(GroupTypeName(gtSystem), "<Systemdateien>");
  EXPECT_EQ(GroupTypeName(gtHelp), "<Hilfedateien>");
  EXPECT_EQ(GroupTypeName(gtImage), "<Bilddateien>");
  EXPECT_EQ(GroupTypeName(gtData), "<Daten>");
}

TEST(AbstractDirs, PlaceholderParts) {
  struct Case {
    const char* text;
    const char* placeholder;
    const char* after;
  };
  for (const Case& c : {Case{"{win}\\app.ini", "{win}", "app.ini"}, Case{"{win}", "{win}", ""},
                        Case{"{app}\\Help\\handbuch.chm", "{app}", "Help\\handbuch.chm"},
                        Case{"{app}x.dll", "{app}", "x.dll"}, Case{"app.ini", "", ""},
                        Case{"{open\\x", "", ""}, Case{"x}\\y", "", "y"}, Case{"", "", ""}}) {
    EXPECT_EQ(PlaceholderOf(c.text), c.placeholder) << c.text;
    EXPECT_EQ(AfterPlaceholder(c.text), c.after) << c.text;
  }
}

TEST(AbstractDirs, LocalFoldersOfThisComputer) {
  TempDir home;
  std::filesystem::create_directories(home / "wine/drive_c/windows/system32");
  ScopedEnv h("HOME", home.str());
  ScopedEnv wine("WINEPREFIX", home / "wine");
  ScopedEnv cfg("XDG_CONFIG_HOME", home / "config");
  ScopedEnv tmp("TMPDIR", home / "tmp");
  WriteText(home / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");

  const std::string windows = home / "wine/drive_c/windows/";
  EXPECT_EQ(LocalFolderOf(adWindows), windows);
  EXPECT_EQ(LocalFolderOf(adSystem), windows + "system32/");
  EXPECT_EQ(LocalFolderOf(adControls), LocalFolderOf(adSystem));
  EXPECT_EQ(LocalFolderOf(adTemp), home / "tmp/");
  EXPECT_EQ(LocalFolderOf(adDesktopDirectory), home / "Arbeitsfläche");
  EXPECT_EQ(LocalFolderOf(adMyPictures), home / "Bilder");
  EXPECT_EQ(LocalFolderOf(adAppData), home / "config");
  EXPECT_EQ(LocalFolderOf(adApplication), "");
  EXPECT_EQ(LocalFolderOf(adPrinters), "");

  TAbstractDir found = adApplication;
  ASSERT_TRUE(AbstractDirFromLocalFolder(home / "wine/drive_c/windows", found));
  EXPECT_EQ(found, adWindows);
  ASSERT_TRUE(AbstractDirFromLocalFolder(windows + "SYSTEM32/", found));
  EXPECT_EQ(found, adSystem);  // the control panel has no folder of its own
  ASSERT_TRUE(AbstractDirFromLocalFolder(home / "Arbeitsfläche/", found));
  EXPECT_EQ(found, adDesktop);  // first in table order, before adDesktopDirectory
  found = adFonts;
  EXPECT_FALSE(AbstractDirFromLocalFolder(home / "tmp", found));  // adTemp has no shell folder
  EXPECT_FALSE(AbstractDirFromLocalFolder("", found));
  EXPECT_EQ(found, adFonts);
}

TEST(AbstractDirs, WithoutWineTheWindowsFoldersAreEmpty) {
  TempDir home;
  ScopedEnv h("HOME", home.str());
  ScopedEnv wine("WINEPREFIX", std::nullopt);
  for (TAbstractDir d : {adWindows, adSystem, adControls}) EXPECT_EQ(LocalFolderOf(d), "") << CodeOf(d);
  TAbstractDir found;
  EXPECT_FALSE(AbstractDirFromLocalFolder("C:\\Windows\\", found));
}

}  // namespace
