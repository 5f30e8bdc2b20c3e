// The Windows build run through wine: every test program gets a Wine prefix
// of its own in a temporary folder, started headless; the prefix's
// wineserver is stopped when a test ends and the folder removed at exit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "RegistryCases.h"
#include "platform_test_support.h"
#include "system/Registry.h"
#include "system/SysUtils.h"
#include "base/Utf16.h"

extern char** environ;

using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::WriteText;

namespace fs = std::filesystem;

namespace {

const std::string kWindowsBin = NORVEX_WINDOWS_BIN;

struct TRunResult {
  int status = -1;
  std::string output;
};

class TWinePrefix {
 public:
  // Creates the prefix; an empty text on success, else why wine cannot run.
  std::string Create() {
    std::string tmpl = (fs::temp_directory_path() / "nvxwine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "no temporary folder";
    folder_ = tmpl;
    prefix_ = folder_ + "/prefix";
    TRunResult r = Wine({"wineboot", "--init"});
    StopServer();
    if (r.status != 0 || !fs::exists(prefix_ + "/system.reg"))
      return "wineboot failed (status " + std::to_string(r.status) + "):\n" + r.output;
    return {};
  }
  void Remove() {
    if (folder_.empty()) return;
    StopServer();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  const std::string& Path() const { return prefix_; }
  const std::string& Folder() const { return folder_; }
  // A Linux path as the Windows programs see it (drive Z: is "/").
  static std::string WindowsPath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

  // Runs a Windows program (a path, or a command of the prefix such as
  // "reg") with its arguments and waits for it.
  TRunResult Wine(std::vector<std::string> args) const {
    args.insert(args.begin(), NORVEX_WINE_LOADER);
    return Run(args);
  }
  // Ends every process of the prefix and waits until its server has
  // written the registry back to the hive files.
  void StopServer() const {
    if (prefix_.empty()) return;
    Run({NORVEX_WINESERVER, "-k"});
    Run({NORVEX_WINESERVER, "-w"});
  }
  // Waits until every process of the prefix has ended (and the server with
  // them), without ending any.
  void WaitForPrograms() const { Run({NORVEX_WINESERVER, "-w"}); }

 private:
  // Output goes to a file, not a pipe: the wineserver a program starts
  // would hold a pipe open long after the program ended.
  TRunResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "WINEPREFIX" || name == "WINEDEBUG" ||
          name == "WINEDLLOVERRIDES" || name == "NORVEX_REGISTRY" || name == "LANG" || name.rfind("LC_", 0) == 0 ||
          name.find("_proxy") != std::string::npos || name.find("_PROXY") != std::string::npos)
        continue;
      env.push_back(entry);
    }
    // Headless, without the optional browser and .NET runtimes, with
    // UTF-8 command lines; the proxy comes from the prefix's settings.
    for (std::string e : {"WINEPREFIX=" + prefix_, std::string("WINEDEBUG=-all"),
                          std::string("WINEDLLOVERRIDES=mscoree=;mshtml="), std::string("LANG=C.UTF-8")})
      env.push_back(e);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string log = folder_ + "/run.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    TRunResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.output = ReadText(log);
    // Wine writes "\r\n" for console programs that print in text mode.
    std::string clean;
    for (char c : result.output)
      if (c != '\r') clean += c;
    result.output = clean;
    return result;
  }

  std::string folder_, prefix_;
};

TWinePrefix gWine;

class WineTest : public ::testing::Test {
 protected:
  void TearDown() override { gWine.StopServer(); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------

// The .reg file of the import cases, as regedit writes it: UTF-16LE.
std::string ImportFile() {
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  std::string lastKey;
  for (const auto& c : wine_cases::Cases()) {
    if (c.regType) continue;
    std::string key = std::string(RegRootName(wine_cases::RootOf(c.root))) + "\\" + c.key;
    if (key != lastKey) text += "\r\n[" + key + "]\r\n";
    lastKey = key;
    text += (c.name ? "\"" + std::string(c.name) + "\"" : std::string("@")) + "=" + c.data + "\r\n";
  }
  return "\xFF\xFE" + Utf16ToLEBytes(Utf8ToUtf16(text));
}

class WineRegistry : public WineTest {};

TEST_F(WineRegistry, TheWindowsBuildAndTheLinuxViewReadTheSameValues) {
  for (const auto& c : wine_cases::Cases()) {
    if (!c.regType) continue;
    std::vector<std::string> args = {"reg", "add", std::string(c.root) + "\\" + c.key};
    if (c.name)
      args.insert(args.end(), {"/v", c.name});
    else
      args.push_back("/ve");
    args.insert(args.end(), {"/t", c.regType, "/d", c.data, "/f"});
    TRunResult r = gWine.Wine(args);
    ASSERT_EQ(r.status, 0) << c.key << " " << (c.name ? c.name : "@") << ": " << r.output;
  }
  const std::string regFile = gWine.Folder() + "/cases.reg";
  WriteText(regFile, ImportFile());
  TRunResult imported = gWine.Wine({"reg", "import", TWinePrefix::WindowsPath(regFile)});
  ASSERT_EQ(imported.status, 0) << imported.output;

  TRunResult dump = gWine.Wine({kWindowsBin + "/NorvexWineRegDump.exe"});
  ASSERT_EQ(dump.status, 0) << dump.output;
  gWine.StopServer();  // the hive files are written when the server ends

  const std::vector<std::string> expected = wine_cases::ExpectedLines();
  std::vector<std::string> windows = Lines(dump.output);
  ASSERT_GE(windows.size(), expected.size()) << dump.output;
  const std::vector<std::string> windowsRest(windows.begin() + static_cast<long>(expected.size()), windows.end());
  windows.resize(expected.size());

  ScopedEnv prefix("WINEPREFIX", gWine.Path());
  ScopedEnv noConfig("NORVEX_REGISTRY", std::nullopt);
  auto view = TRegistryView::System();
  ASSERT_TRUE(view);
  const std::vector<std::string> linuxLines = wine_cases::ReadCases(*view);

  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(windows[i], expected[i]) << "Windows build, case " << i;
    EXPECT_EQ(linuxLines[i], expected[i]) << "Linux view, case " << i;
  }

  // App Paths: the Windows folder as written, on Linux inside the prefix.
  const std::string toolFolder = "C:\\Program Files\\Norvex Tool";
  const std::vector<std::pair<std::string, std::string>> appPaths = {
      {"NorvexWineTool.exe", toolFolder + "\\"},
      {"C:\\Irgendwo\\NorvexNoPath.exe", "\\"},  // key without "Path": a lone delimiter
      {"NorvexFehlt.exe", ""},
  };
  std::vector<std::string> expectedRest;
  for (const auto& [name, folder] : appPaths) expectedRest.push_back("AppPathsFolder " + name + "=" + folder);
  expectedRest.push_back("AppPathsKey NorvexNoPath.exe");
  expectedRest.push_back("AppPathsKey NorvexWineTool.exe");
  EXPECT_EQ(windowsRest, expectedRest);

  EXPECT_EQ(AppPathsFolder("NorvexWineTool.exe"), WithTrailingDelimiter(LocalPathFromWindowsPath(toolFolder)));
  EXPECT_EQ(AppPathsFolder("NorvexWineTool.exe").rfind(gWine.Path(), 0), 0u);
  EXPECT_EQ(AppPathsFolder("C:\\Irgendwo\\NorvexNoPath.exe"), "\\");
  EXPECT_EQ(AppPathsFolder("NorvexFehlt.exe"), "");
  const std::vector<std::string> keys = AppPathsKeys();
  for (const char* name : {"NorvexNoPath.exe", "NorvexWineTool.exe"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), name), keys.end()) << name;
}

// ---------------------------------------------------------------------------

class WineApplet : public WineTest {};

TEST_F(WineApplet, DoubleClickStartsTheRegisteredClientWithConfig) {
  // The stand-in client installed in a folder with a space in its name.
  const std::string clientFolder = gWine.Path() + "/drive_c/Program Files/Norvex Update";
  fs::create_directories(clientFolder);
  fs::copy_file(kWindowsBin + "/client/NorvexUpdate.exe", clientFolder + "/NorvexUpdate.exe");
  const std::string record = clientFolder + "/started.txt";
  const std::string cpl = kWindowsBin + "/NorvexUpd.cpl";
  const std::string appPaths =
      "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NorvexUpdate.exe";
  const std::string protocol =
      "count=1\n"
      "inquire icon=1 name=0 info=0\n"
      "name=NorvexUpdate\n"
      "info=NorvexUpdate - Software Updates im Handumdrehen\n"
      "icon width=32\n"
      "done failures=0\n";

  // Registered with and without a trailing delimiter: the client starts
  // with "/CONFIG".
  for (const char* path : {"C:\\Program Files\\Norvex Update", "C:\\Program Files\\Norvex Update\\"}) {
    fs::remove(record);
    TRunResult reg = gWine.Wine({"reg", "add", appPaths, "/v", "Path", "/d", path, "/f"});
    ASSERT_EQ(reg.status, 0) << reg.output;
    TRunResult host = gWine.Wine({kWindowsBin + "/NorvexCplHost.exe", cpl});
    EXPECT_EQ(host.status, 0) << host.output;
    EXPECT_EQ(host.output, protocol);
    gWine.WaitForPrograms();  // the applet does not wait for the client
    EXPECT_EQ(ReadText(record), "/CONFIG\nEND\n") << path;
  }

  // Without the App Paths entry nothing starts, even with the client in
  // place.
  fs::remove(record);
  TRunResult removed = gWine.Wine({"reg", "delete", appPaths, "/f"});
  ASSERT_EQ(removed.status, 0) << removed.output;
  TRunResult host = gWine.Wine({kWindowsBin + "/NorvexCplHost.exe", cpl});
  EXPECT_EQ(host.status, 0) << host.output;
  EXPECT_EQ(host.output, protocol);
  gWine.WaitForPrograms();
  EXPECT_FALSE(fs::exists(record));
}

// ---------------------------------------------------------------------------

class WineWindows : public WineTest {};

TEST_F(WineWindows, SystemLayerTestsPass) {
  TRunResult r = gWine.Wine({kWindowsBin + "/norvex_win_tests.exe", "--gtest_color=no", "--gtest_filter=-WineMail.*"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
}

TEST_F(WineWindows, MailGoesThroughSimpleMapi) {
  // Wine's Simple MAPI hands the message to the prefix's mail program as a
  // mailto: link; a stand-in mail program records it.
  const std::string mailer = gWine.Folder() + "/mailer", record = gWine.Folder() + "/mail.txt";
  platform_test::WriteScript(mailer, "printf '%s\\n' \"$@\" > '" + record + "'\n");
  TRunResult reg = gWine.Wine({"reg", "add", "HKCU\\Software\\Wine\\WineBrowser", "/v", "Mailers", "/d", mailer, "/f"});
  ASSERT_EQ(reg.status, 0) << reg.output;
  TRunResult r = gWine.Wine({kWindowsBin + "/norvex_win_tests.exe", "--gtest_color=no", "--gtest_filter=WineMail.*"});
  EXPECT_EQ(r.status, 0) << r.output;
  gWine.WaitForPrograms();
  const std::string mail = ReadText(record);
  EXPECT_EQ(mail.rfind("mailto:trust@example.com?subject=Vertrauensstatus", 0), 0u) << mail;
  EXPECT_NE(mail.find("body=Bitte"), std::string::npos) << mail;
}

// Why the Wine tests cannot run here; empty when they can.
std::string MissingPart() {
  if (kWindowsBin.empty())
    return "no Windows build configured (scripts/build-windows.sh, then cmake -DNORVEX_WINDOWS_BUILD_DIR=<folder>)";
  for (const char* file : {"NorvexUpd.cpl", "NorvexCplHost.exe", "NorvexWineRegDump.exe", "norvex_win_tests.exe",
                           "client/NorvexUpdate.exe"})
    if (!fs::exists(kWindowsBin + "/" + file)) return "the Windows build lacks " + kWindowsBin + "/" + file;
  if (std::string(NORVEX_WINE_LOADER).empty() || std::string(NORVEX_WINESERVER).empty())
    return "wine is not installed (wine64)";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::string missing = MissingPart(); !missing.empty()) {
    std::cout << "SKIPPED: " << missing << "\n";
    return 77;
  }
  if (std::string failure = gWine.Create(); !failure.empty()) {
    std::cout << "SKIPPED: wine cannot start: " << failure << "\n";
    gWine.Remove();
    return 77;
  }
  int status = RUN_ALL_TESTS();
  gWine.Remove();
  return status;
}
