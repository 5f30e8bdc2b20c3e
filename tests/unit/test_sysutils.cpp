// System services: ids, names, command line, registry look-ups, folders,
// starting programs and handing mail to the mail program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "platform_test_support.h"
#include "system/SysUtils.h"

using platform_test::ReadText;
using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteScript;
using platform_test::WriteText;

namespace {

// NORVEX_TEST_DATA comes from the build and names the folder of fixture files.
const std::string kFixtures = std::string(NORVEX_TEST_DATA) + "/system/";

TEST(SysUtils, NewGuidStringIsARandomVersion4GuidInRegistryForm) {
  std::set<std::string> seen;
  // Each of 200 GUIDs must have the braced, dashed, uppercase-hex form, and all 200 must differ.
  for (int i = 0; i < 200; ++i) {
    std::string g = NewGuidString();
    ASSERT_EQ(g.size(), 38u) << g;
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    // Dashes sit after groups of 8, 4, 4 and 4 hex digits: "{" is at 0, the digits at 1–8, so the
    // first dash is at 9.
    for (size_t k : {9u, 14u, 19u, 24u}) EXPECT_EQ(g[k], '-') << g;
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) continue;
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(g[k])) || (g[k] >= 'A' && g[k] <= 'F')) << g;
    }
    // Index 15 is the first digit of the third group and index 20 the first digit of the fourth.
    EXPECT_EQ(g[15], '4') << g;                                  // version
    EXPECT_NE(std::string("89AB").find(g[20]), std::string::npos) << g;  // variant
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SysUtils, SafeNameReplacesEveryForbiddenCharacter) {
  // Space, colon and question mark each become "_", while the dot stays: "My App: 2.0?" gives
  // "My_App__2.0_".
  EXPECT_EQ(SafeName("My App: 2.0?"), "My_App__2.0_");
  EXPECT_EQ(SafeName("a\"b*c/d:e<f>g?h\\i|j k"), "a_b_c_d_e_f_g_h_i_j_k");
  // Non-ASCII letters, hyphens, parentheses and dots pass through unchanged.
  EXPECT_EQ(SafeName("Größe-1.0_(x)"), "Größe-1.0_(x)");
  std::string longName(300, ':');
  // The name is not shortened: 300 colons give 300 underscores.
  EXPECT_EQ(SafeName(longName), std::string(300, '_'));
}

TEST(SysUtils, CommandLineValue) {
  const std::vector<std::string> args{"NorvexAdmin", "-p", "c:\\x.nvs", "-s"};
  // The option name matches with or without a leading "-" or "/", and without regard to case.
  EXPECT_EQ(CommandLineValue("p", args), "c:\\x.nvs");
  EXPECT_EQ(CommandLineValue("-P", args), "c:\\x.nvs");
  EXPECT_EQ(CommandLineValue("/p", {"prog", "/P", "y.nvs"}), "y.nvs");
  EXPECT_EQ(CommandLineValue("p", {"prog", "-s", "-p"}), "");  // nothing follows
  // "-s" is present but is the last argument, so it has no value.
  EXPECT_EQ(CommandLineValue("s", args), "");
  EXPECT_EQ(CommandLineValue("p", {"-p", "x"}), "");  // args[0] is the program itself
  // "xp" is not an option, so the "x" after it is not taken.
  EXPECT_EQ(CommandLineValue("p", {"prog", "xp", "x"}), "");
  // The first occurrence wins.
  EXPECT_EQ(CommandLineValue("p", {"prog", "-p", "first", "-p", "second"}), "first");
}

TEST(SysUtils, ProxyFromAWindowsProxyList) {
  struct Case {
    const char* list;
    const char* protocol;
    const char* server;
  };
  const Case cases[] = {
      {"proxy:8080", "https", "proxy:8080"},  // one server for every protocol
      {"http=a:1;https=b:2 ftp=c:3", "https", "b:2"},
      {"http=a:1;https=b:2 ftp=c:3", "FTP", "c:3"},
      {"http=a:1", "https", ""},  // no server of its own: direct
      {"all:9;ftp=c:3", "ftp", "c:3"},
      {"ftp=c:3;all:9", "ftp", "c:3"},
      {"all:9;ftp=c:3", "http", "all:9"},
      {"", "http", ""},
  };
  for (const Case& c : cases) {
    // The bypass list "<local>; *.intern;" must come back joined by commas, without spaces or the
    // empty last entry, and only when a server was chosen. An entry for the protocol beats an
    // entry without "=" in either order, and the protocol matches without regard to case.
    TSystemProxy p = ProxyFromInternetSettings(c.list, "<local>; *.intern;", c.protocol);
    EXPECT_EQ(p.server, c.server) << c.list << " " << c.protocol;
    EXPECT_EQ(p.bypass, *c.server ? "<local>,*.intern" : "") << c.list << " " << c.protocol;
  }
}

TEST(SysUtils, PathHelpers) {
  // The delimiter added follows the path's own style; an empty path gets a backslash.
  EXPECT_EQ(WithTrailingDelimiter("C:\\Prog"), "C:\\Prog\\");
  EXPECT_EQ(WithTrailingDelimiter("C:\\Prog\\"), "C:\\Prog\\");
  EXPECT_EQ(WithTrailingDelimiter("/opt/app"), "/opt/app/");
  EXPECT_EQ(WithTrailingDelimiter("/opt/app/"), "/opt/app/");
  EXPECT_EQ(WithTrailingDelimiter(""), "\\");
  EXPECT_EQ(ExtractFilePath("C:\\a\\b.exe"), "C:\\a\\");
  EXPECT_EQ(ExtractFilePath("/a/b.exe"), "/a/");
  EXPECT_EQ(ExtractFilePath("b.exe"), "");
  // Either separator ends the folder part.
  EXPECT_EQ(FileNameOfPath("C:\\a/b.exe"), "b.exe");
}

// --- Registry look-ups ------------------------------------------------------

TEST(SysUtils, AppPathsAndRegisteredOwnerFromTheRegistry) {
  // WINEPREFIX points at a missing folder so only the hive file named in NORVEX_REGISTRY is read.
  ScopedEnv wine("WINEPREFIX", "/nonexistent-prefix");
  ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + kFixtures + "regedit5.reg");
  EXPECT_EQ(AppPathsFolder("NorvexUpdate.exe"), "C:\\Programme\\Norvex\\");
  // Only the file name is looked up, without regard to case.
  EXPECT_EQ(AppPathsFolder("D:\\elsewhere\\NORVEXUPDATE.EXE"), "C:\\Programme\\Norvex\\");
  // A key without "Path" gives "\\", the same result as WithTrailingDelimiter("") above. A missing
  // key gives "".
  EXPECT_EQ(AppPathsFolder("NoPath.exe"), "\\");  // key without "Path"
  EXPECT_EQ(AppPathsFolder("Missing.exe"), "");
  EXPECT_EQ(AppPathsFolder("Editor.exe"), "\\");
  EXPECT_EQ(AppPathsKeys(), (std::vector<std::string>{"Editor.exe", "NoPath.exe", "NorvexUpdate.exe"}));

  std::string owner = "old", org = "old";
  GetRegisteredOwner(owner, org);
  // Non-ASCII letters and escaped quotes in the values come back decoded.
  EXPECT_EQ(owner, "Jürgen Weiß");
  EXPECT_EQ(org, "Weiß & Söhne \"GmbH\"");
}

TEST(SysUtils, AppPathsFolderOfANonStringPathIsEmpty) {
  TempDir dir;
  WriteText(dir / "hive.reg",
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\n.exe]\n"
            "\"Path\"=dword:00000001\n");
  ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + (dir / "hive.reg"));
  // A Path stored as a dword counts as missing and gives "", not "\\".
  EXPECT_EQ(AppPathsFolder("n.exe"), "");
}

TEST(SysUtils, RegistryLookUpsWithoutOrWithABrokenRegistry) {
  ScopedEnv wine("WINEPREFIX", "/nonexistent-prefix");
  // An unset variable, a missing file and a file that is not a registry export must all give empty
  // results.
  for (std::string config : {std::string(), std::string("HKLM=/nonexistent/x.reg"), "HKLM=" + kFixtures + "app.ini"}) {
    ScopedEnv reg("NORVEX_REGISTRY", config);
    EXPECT_EQ(AppPathsFolder("NorvexUpdate.exe"), "") << config;
    EXPECT_TRUE(AppPathsKeys().empty()) << config;
    std::string owner = "keep", org = "keep too";
    GetRegisteredOwner(owner, org);
    // GetRegisteredOwner leaves both outputs untouched when it finds nothing.
    EXPECT_EQ(owner, "keep");
    EXPECT_EQ(org, "keep too");
  }
}

// A temporary Wine prefix with drive C, a Windows folder and the hives.
struct FakeWinePrefix {
  TempDir dir;
  FakeWinePrefix() {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "drive_c/windows/system32");
    fs::create_directories(dir / "drive_c/Program Files/Norvex");
    fs::create_directories(dir / "dosdevices");
    // The link under dosdevices is how drive C leads into drive_c.
    fs::create_directory_symlink("../drive_c", dir / "dosdevices/c:");
    WriteText(dir / "system.reg", ReadText(kFixtures + "wine/system.reg"));
    WriteText(dir / "user.reg", ReadText(kFixtures + "wine/user.reg"));
  }
  std::string path() const { return dir.str(); }
};

TEST(SysUtils, WindowsPathsMapIntoTheWinePrefix) {
  FakeWinePrefix prefix;
  ScopedEnv wine("WINEPREFIX", prefix.path());
  // With NORVEX_REGISTRY unset, look-ups go to the hives in the prefix.
  ScopedEnv reg("NORVEX_REGISTRY", std::nullopt);
  const std::string c = prefix.path() + "/dosdevices/c:";
  // Matched without regard to case where the exact name does not exist.
  EXPECT_EQ(LocalPathFromWindowsPath("C:\\PROGRAM FILES\\norvex\\NorvexUpdate.exe"),
            c + "/Program Files/Norvex/NorvexUpdate.exe");
  // A trailing backslash turns into a trailing slash.
  EXPECT_EQ(LocalPathFromWindowsPath("c:\\windows\\"), c + "/windows/");
  // A drive with no dosdevices entry, a UNC path, a Unix path and a drive-relative path all come
  // back unchanged.
  EXPECT_EQ(LocalPathFromWindowsPath("D:\\data"), "D:\\data");  // no such drive
  EXPECT_EQ(LocalPathFromWindowsPath("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(LocalPathFromWindowsPath("/opt/x"), "/opt/x");
  EXPECT_EQ(LocalPathFromWindowsPath("C:relative"), "C:relative");

  // The App Paths entry of the Wine registry, as a folder of this computer.
  EXPECT_EQ(AppPathsFolder("NorvexUpdate.exe"), c + "/Program Files/Norvex/");
  std::string owner, org = "x";
  GetRegisteredOwner(owner, org);
  EXPECT_EQ(owner, "Wine-Benutzer");
  EXPECT_EQ(org, "");

  EXPECT_EQ(WindowsFolder(), prefix.path() + "/drive_c/windows");
  EXPECT_EQ(SystemFolder(), prefix.path() + "/drive_c/windows/system32");
  // Ids 36 and 37 resolve to the same folders as WindowsFolder and SystemFolder.
  EXPECT_EQ(SpecialFolderPath(36), WindowsFolder());
  EXPECT_EQ(SpecialFolderPath(37), SystemFolder());
}

TEST(SysUtils, WithoutAWinePrefixWindowsPathsStayAndFoldersAreEmpty) {
  TempDir home;
  // HOME points at an empty folder so no Wine prefix under the real home can be found.
  ScopedEnv h("HOME", home.str());
  ScopedEnv wine("WINEPREFIX", std::nullopt);
  EXPECT_EQ(LocalPathFromWindowsPath("C:\\Programme\\x"), "C:\\Programme\\x");
  EXPECT_EQ(WindowsFolder(), "");
  EXPECT_EQ(SystemFolder(), "");
}

TEST(SysUtils, SpecialFoldersFollowTheXdgUserFolders) {
  TempDir home;
  ScopedEnv h("HOME", home.str());
  // user-dirs.dirs is read from XDG_CONFIG_HOME.
  ScopedEnv cfg("XDG_CONFIG_HOME", home / "cfg");
  ScopedEnv tmp("TMPDIR", home / "tmp/");
  WriteText(home / "cfg/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n"
            "XDG_MUSIC_DIR=\"/srv/musik\"\n"
            "XDG_PICTURES_DIR=\"relative/ignored\"\n");
  // Ids 0 and 16 both give the desktop, and $HOME in an entry is expanded.
  EXPECT_EQ(SpecialFolderPath(0), home / "Schreibtisch");
  EXPECT_EQ(SpecialFolderPath(16), home / "Schreibtisch");
  // The trailing slash of the documents entry is dropped, and an absolute entry is kept as
  // written.
  EXPECT_EQ(SpecialFolderPath(5), home / "Dokumente");
  EXPECT_EQ(SpecialFolderPath(13), "/srv/musik");
  // A relative entry is ignored, and an id with no entry gives "".
  EXPECT_EQ(SpecialFolderPath(39), "");
  EXPECT_EQ(SpecialFolderPath(21), "");
  EXPECT_EQ(SpecialFolderPath(26), home / "cfg");
  EXPECT_EQ(SpecialFolderPath(4), "");  // printers: a virtual folder
  // TMPDIR's trailing slash is dropped.
  EXPECT_EQ(TempFolder(), home / "tmp");

  std::filesystem::remove(home / "cfg/user-dirs.dirs");
  // Without the file, the desktop falls back to $HOME/Desktop, while documents has no fallback.
  EXPECT_EQ(SpecialFolderPath(0), home / "Desktop");
  EXPECT_EQ(SpecialFolderPath(5), "");
}

TEST(SysUtils, ProgramFolder) {
  TempDir dir;
  {
    ScopedEnv home("NORVEX_HOME", dir.str() + "/");
    // NORVEX_HOME is returned without its trailing slash.
    EXPECT_EQ(ProgramFolder(), dir.str());
  }
  ScopedEnv home("NORVEX_HOME", std::nullopt);
  std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  // ExecutablePath names the running test binary.
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe"));
  // The test's own folder is writable, so it is the program folder.
  EXPECT_EQ(ProgramFolder(), std::filesystem::path(exe).parent_path().string());
}

TEST(SysUtils, ResourceFoldersComeAfterTheProgramFolder) {
  TempDir dir;
  ScopedEnv home("NORVEX_HOME", dir.str());
  const std::string bin = std::filesystem::path(ExecutablePath()).parent_path().string();
  auto folders = ResourceFolders();
  ASSERT_GE(folders.size(), 2u);
  // NORVEX_HOME comes first, then the executable's folder.
  EXPECT_EQ(folders[0], dir.str());
  EXPECT_EQ(folders[1], bin);
  {
    ScopedEnv same("NORVEX_HOME", bin);
    auto once = ResourceFolders();
    EXPECT_EQ(once.front(), bin);
    // When both are the same folder, it is listed only once.
    EXPECT_EQ(std::count(once.begin(), once.end(), bin), 1);
  }
  ScopedEnv gone("NORVEX_HOME", dir / "missing");
  // A NORVEX_HOME that does not exist is left out.
  EXPECT_EQ(ResourceFolders().front(), bin);
}

// --- Starting programs ------------------------------------------------------

// Waits until a stand-in program has written its argument list.
std::vector<std::string> WaitForArgs(const std::string& file) {
  // 500 tries of 10 ms each bound the wait at about five seconds.
  for (int i = 0; i < 500; ++i) {
    std::string text = ReadText(file);
    // The recorder writes END only after every argument, so seeing it means the file is complete.
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) {
      std::vector<std::string> lines;
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Splitting at each newline keeps empty arguments as empty lines.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      // Removes the END marker.
      lines.pop_back();
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "no arguments recorded in " << file;
  return {};
}

// A stand-in that records its arguments (shell built-ins only, PATH is ours).
void WriteRecorder(const std::string& path, const std::string& out, int exitCode = 0) {
  // The recorder writes each argument on its own line with printf '%s\n', so no argument is
  // interpreted by the shell. It then exits with exitCode.
  WriteScript(path, "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'END\\n'; } > '" + out +
                        "'\nexit " + std::to_string(exitCode) + "\n");
}

TEST(SysUtils, StartProgramPassesArgumentsUnchanged) {
  TempDir dir;
  WriteRecorder(dir / "bin/tool", dir / "args");
  ScopedEnv path("PATH", dir / "bin");
  // Spaces, shell syntax, quotes and an empty argument must arrive byte for byte, which shows no
  // shell parses them.
  const std::vector<std::string> args{"/CONFIG", "two words", "$(touch injected)", "a;b|c", "\"q\"", ""};
  ASSERT_TRUE(StartProgram("tool", args));
  EXPECT_EQ(WaitForArgs(dir / "args"), args);
  // Had "$(touch injected)" been run by a shell, it would have created this file in the current
  // folder.
  EXPECT_FALSE(std::filesystem::exists("injected"));

  // A name not found on PATH, a missing file and a file without execute permission all give false.
  EXPECT_FALSE(StartProgram("no-such-tool", {}));
  EXPECT_FALSE(StartProgram(dir / "bin/missing", {}));
  WriteText(dir / "bin/not-executable", "#!/bin/sh\n");
  EXPECT_FALSE(StartProgram(dir / "bin/not-executable", {}));
}

TEST(SysUtils, ExeFilesRunThroughWineWhenItIsThere) {
  TempDir dir;
  WriteRecorder(dir / "app/Client.exe", dir / "direct");
  ScopedEnv path("PATH", dir / "bin");
  // No wine: the file itself is started (binfmt_misc or a script).
  ASSERT_TRUE(StartProgram(dir / "app/Client.exe", {"/CONFIG"}));
  EXPECT_EQ(WaitForArgs(dir / "direct"), (std::vector<std::string>{"/CONFIG"}));

  WriteRecorder(dir / "bin/wine", dir / "wine");
  ASSERT_TRUE(StartProgram(dir / "app/Client.exe", {"/CONFIG"}));
  // With wine on PATH, wine gets the file path as its first argument.
  EXPECT_EQ(WaitForArgs(dir / "wine"), (std::vector<std::string>{dir / "app/Client.exe", "/CONFIG"}));
}

TEST(SysUtils, ShellOpenUsesXdgOpenAndWine) {
  TempDir dir;
  WriteRecorder(dir / "bin/xdg-open", dir / "opened");
  WriteRecorder(dir / "bin/wine", dir / "wine");
  WriteText(dir / "setup.EXE", "MZ");
  ScopedEnv path("PATH", dir / "bin");
  // The URL reaches xdg-open as one argument, with its spaces and shell syntax intact.
  ShellOpen("https://example.invalid/a b?x=1&y=$(id)");
  EXPECT_EQ(WaitForArgs(dir / "opened"), (std::vector<std::string>{"https://example.invalid/a b?x=1&y=$(id)"}));
  // A file ending in ".EXE", in any case, is opened through wine instead.
  ShellOpen(dir / "setup.EXE");
  EXPECT_EQ(WaitForArgs(dir / "wine"), (std::vector<std::string>{dir / "setup.EXE"}));
  ScopedEnv nothing("PATH", dir / "empty");
  ShellOpen("/tmp");  // no opener at all: nothing happens, nothing fails
}

// --- Mail -------------------------------------------------------------------

TEST(SysUtils, SendMailHandsAttachmentsToXdgEmailInOrder) {
  TempDir dir;
  WriteRecorder(dir / "bin/xdg-email", dir / "mail");
  ScopedEnv path("PATH", dir / "bin");
  std::string error = "stale";
  ASSERT_TRUE(SendMail({{"to", "trust@norvex.example"},
                        {"subject", "Vendor file registration"},
                        {"body", "Zeile 1\r\nZeile 2"},
                        {"attachment0", "/tmp/vendor.xml"},
                        {"attachment2", "/tmp/skipped.xml"},
                        {"attachment1", ""}},
                       error));
  EXPECT_EQ(error, "");
  // The body is one argument; it shows up as two lines only because the recorder writes one line
  // per argument. Attachments are numbered from 0, the empty attachment1 ends the list so
  // attachment2 is skipped, and the recipient comes last.
  EXPECT_EQ(WaitForArgs(dir / "mail"),
            (std::vector<std::string>{"--subject", "Vendor file registration", "--body", "Zeile 1\r", "Zeile 2",
                                      "--attach", "/tmp/vendor.xml", "trust@norvex.example"}));

  // Numbered 0 and 2 without 1: one attachment.
  ASSERT_TRUE(SendMail({{"to", "a@b.example"}, {"attachment0", "/x/0"}, {"attachment2", "/x/2"}}, error));
  EXPECT_EQ(WaitForArgs(dir / "mail"), (std::vector<std::string>{"--attach", "/x/0", "a@b.example"}));
}

TEST(SysUtils, SendMailFallsBackToAMailtoLink) {
  TempDir dir;
  // Exit code 3 makes xdg-email fail, which should lead to the fallback.
  WriteRecorder(dir / "bin/xdg-email", dir / "mail", 3);  // fails: no mail program configured
  WriteRecorder(dir / "bin/xdg-open", dir / "opened");
  ScopedEnv path("PATH", dir / "bin");
  const std::map<std::string, std::string> mail{{"to", "trust@norvex.example"},
                                                {"subject", "Vendor file registration"},
                                                {"body", "Als Anlage & mehr"},
                                                {"attachment0", "/tmp/out/vendor.xml"}};
  std::string error;
  // SendMail reports failure even though it opens a mailto link.
  EXPECT_FALSE(SendMail(mail, error));
  // The link carries recipient, subject and body with spaces and "&" percent-encoded, but no
  // attachment.
  EXPECT_EQ(WaitForArgs(dir / "opened"),
            (std::vector<std::string>{"mailto:trust@norvex.example?subject=Vendor%20file%20registration&body=Als%20"
                                      "Anlage%20%26%20mehr"}));
  // The error starts with the fixed English text and names the attachment that was not sent.
  EXPECT_EQ(error.rfind("Error while trying to send email", 0), 0u) << error;
  EXPECT_NE(error.find("/tmp/out/vendor.xml"), std::string::npos) << error;
  EXPECT_NE(error.find("ohne Anlage"), std::string::npos) << error;

  ScopedEnv none("PATH", dir / "empty");
  EXPECT_FALSE(SendMail(mail, error));
  // With no opener at all, the mailto link itself is put into the error text.
  EXPECT_NE(error.find("mailto:trust@norvex.example?subject="), std::string::npos) << error;
  EXPECT_NE(error.find("/tmp/out/vendor.xml"), std::string::npos) << error;
}

}  // namespace
