// The Control Panel applet, loaded like a host loads it, with a fixture
// registry and a stand-in client that records how it was started.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../../src/applet/Cpl.h"
#include "TestSupport.h"
#include "platform_test_support.h"

using platform_test::ReadText;
using platform_test::ScopedEnv;
using testsupport::TempDir;
using platform_test::WriteScript;
using platform_test::WriteText;

namespace {

// Loads the built .cpl shared object and resolves its CPlApplet export, so each test drives the
// applet through the one message function a host calls. The library stays loaded for the object's
// lifetime.
class Applet {
 public:
  Applet() {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not in
    // the middle of a test. If dlopen fails, handle_ stays null and dlerror() reports why.
    handle_ = dlopen((std::string(NORVEX_BIN_DIR) + "/NorvexUpd.cpl").c_str(), RTLD_NOW | RTLD_LOCAL);
    // proc_ is set only when the library opened, so a false Loaded() covers both a failed dlopen
    // and a missing export.
    if (handle_) proc_ = reinterpret_cast<TCPlAppletProc>(dlsym(handle_, "CPlApplet"));
  }
  ~Applet() {
    if (handle_) dlclose(handle_);
  }
  bool Loaded() const { return proc_ != nullptr; }
  // Calls proc_ unguarded with a null window, so callers must check Loaded() first. Both
  // parameters default to 0, which the tests use for applet index 0 and for a null structure
  // pointer.
  LONG Send(UINT msg, LPARAM a = 0, LPARAM b = 0) { return proc_(nullptr, msg, a, b); }

 private:
  void* handle_ = nullptr;
  TCPlAppletProc proc_ = nullptr;
};

// A client folder with a stand-in NorvexUpdate.exe and a hive whose App
// Paths entry has the given "Path" line.
struct Machine {
  TempDir dir;
  std::string client = dir / "Programme/Norvex/NorvexUpdate.exe";
  // The installed script writes here. Whether this file exists, and what it holds, shows whether a
  // program was started and with which arguments.
  std::string record = dir / "started";

  // The script writes "client", each argument on its own line, then "END". A run with the single
  // argument /CONFIG therefore leaves "client\n/CONFIG\nEND\n".
  void InstallClient() {
    WriteScript(client, "{ printf 'client\\n'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'END\\n'; } > '" +
                            record + "'\n");
  }
  // Writes a REGEDIT4 file with one key, the App Paths entry for the client, followed by the
  // caller's value lines verbatim. An empty argument gives the key with no values.
  void WriteHive(const std::string& entryLines) {
    WriteText(dir / "hklm.reg",
              "REGEDIT4\n\n" + std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                                           "Paths\\NorvexUpdate.exe]\n") +
                  entryLines);
  }
  // Returns the client's folder, with a trailing "/" when trailing is true, to check that the
  // applet does not add a second delimiter.
  std::string EscapedFolder(bool trailing) const {
    std::string folder = dir / "Programme/Norvex";
    if (trailing) folder += "/";
    return folder;
  }
};

// The started process runs on its own, so this polls every 10 ms, ms/10 times (5000 gives 500
// tries), until the text ends in "END\n". After the timeout it returns whatever is there, so a
// failed comparison shows the partial or empty record.
std::string WaitForRecord(const std::string& file, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    std::string text = ReadText(file);
    // The size check comes first so that size() - 4 cannot wrap around on a shorter text.
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadText(file);
}

TEST(Applet, AnswersTheControlPanelMessages) {
  Applet applet;
  ASSERT_TRUE(applet.Loaded()) << dlerror();
  EXPECT_NE(applet.Send(CPL_INIT), 0);
  EXPECT_EQ(applet.Send(CPL_GETCOUNT), 1);

  // Every field is preset to -1 so each check proves the applet wrote that field.
  CPLINFO info{-1, -1, -1, -1};
  EXPECT_EQ(applet.Send(CPL_INQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_GT(info.idIcon, 0);
  EXPECT_EQ(info.idName, CPL_DYNAMIC_RES);
  EXPECT_EQ(info.idInfo, CPL_DYNAMIC_RES);

  NEWCPLINFOA newInfo;
  // Filling with 0x7F makes any byte the applet did not write visible. An empty szHelpFile proves
  // the applet terminated it.
  std::memset(&newInfo, 0x7F, sizeof newInfo);
  EXPECT_EQ(applet.Send(CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&newInfo)), 0);
  EXPECT_EQ(newInfo.dwSize, sizeof newInfo);
  EXPECT_STREQ(newInfo.szName, "NorvexUpdate");
  EXPECT_STREQ(newInfo.szInfo, "NorvexUpdate - Software Updates im Handumdrehen");
  EXPECT_STREQ(newInfo.szHelpFile, "");

  // Only applet 0 exists; missing structures are refused, not written.
  EXPECT_NE(applet.Send(CPL_INQUIRE, 1, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_NE(applet.Send(CPL_NEWINQUIRE, 0, 0), 0);
  EXPECT_EQ(applet.Send(CPL_SELECT), 0);
  EXPECT_EQ(applet.Send(CPL_STOP), 0);
  EXPECT_EQ(applet.Send(CPL_EXIT), 0);
}

TEST(Applet, DoubleClickStartsTheClientInConfigurationMode) {
  // Four runs: the folder with and without a trailing slash, each started directly and through a
  // wine script found on PATH.
  for (bool trailing : {false, true}) {
    for (bool wine : {false, true}) {
      Machine m;
      m.InstallClient();
      m.WriteHive("\"Path\"=\"" + m.EscapedFolder(trailing) + "\"\n");
      ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + (m.dir / "hklm.reg"));
      if (wine) {
        WriteScript(m.dir / "bin/wine", "{ printf 'wine\\n'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf "
                                        "'END\\n'; } > '" + m.record + "'\n");
      }
      // PATH holds only the machine's bin folder. Only the wine runs put a script there, so the
      // other runs cannot start through it.
      ScopedEnv path("PATH", m.dir / "bin");

      Applet applet;
      ASSERT_TRUE(applet.Loaded());
      applet.Send(CPL_INIT);
      // The result is 0 as soon as the start is requested; whether the start succeeded is checked
      // through the record.
      EXPECT_EQ(applet.Send(CPL_DBLCLK, 0, 0), 0);
      // A trailing delimiter is not doubled: the exact file is started.
      const std::string expected = wine ? "wine\n" + m.client + "\n/CONFIG\nEND\n" : "client\n/CONFIG\nEND\n";
      EXPECT_EQ(WaitForRecord(m.record, 5000), expected) << "trailing=" << trailing << " wine=" << wine;
      applet.Send(CPL_STOP);
      applet.Send(CPL_EXIT);
    }
  }
}

// Keeps the current folder of the test and restores it.
struct ScopedCwd {
  // Default member initializers run before the constructor body, so old holds the folder from
  // before the change.
  std::filesystem::path old = std::filesystem::current_path();
  explicit ScopedCwd(const std::string& dir) { std::filesystem::current_path(dir); }
  ~ScopedCwd() { std::filesystem::current_path(old); }
};

TEST(Applet, NeverStartsAClientRelativeToTheCurrentFolder) {
  // A relative "Path", or none (the folder is then a lone delimiter): a
  // file of that name in the current folder must not be taken for the
  // client.
  for (const char* entry : {"\"Path\"=\"rel/dir\"\n", "@=\"C:\\\\x\\\\NorvexUpdate.exe\"\n"}) {
    Machine m;
    for (const char* name : {"rel/dir/NorvexUpdate.exe", "\\NorvexUpdate.exe"})
      WriteScript(m.dir / name, "echo started > '" + m.record + "'\n");
    m.WriteHive(entry);
    ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + (m.dir / "hklm.reg"));
    ScopedEnv path("PATH", m.dir / "bin");
    // With the temp folder as the current folder, any resolution relative to it would find the
    // scripts planted above.
    ScopedCwd cwd(m.dir.str());
    Applet applet;
    ASSERT_TRUE(applet.Loaded());
    EXPECT_EQ(applet.Send(CPL_DBLCLK, 0, 0), 0);
    // Gives a wrongly started script 200 ms to write the record; a missing file after that counts
    // as not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m.record)) << entry;
  }
}

TEST(Applet, DoubleClickWithoutAClientDoesNothing) {
  struct Case {
    const char* what;
    bool install;
    std::string hive;  // empty: no App Paths entry at all
  };
  // probe only supplies paths for the case table. Its files are never created, and each case
  // builds its own Machine.
  Machine probe;
  const Case cases[] = {
      {"no App Paths entry", true, ""},
      {"entry without Path", true, "@=\"" + probe.client + "\"\n"},
      {"Path but no file", false, "\"Path\"=\"" + probe.EscapedFolder(false) + "\"\n"},
      {"broken registry", true, "\"Path\"=dword:xyz\n"},
      {"Path is no string", true, "\"Path\"=dword:00000001\n"},
  };
  for (const Case& c : cases) {
    Machine m;
    if (c.install) m.InstallClient();
    // Only the header is written, so the App Paths key itself is missing.
    if (c.hive.empty())
      WriteText(m.dir / "hklm.reg", "REGEDIT4\n");
    else
      m.WriteHive(c.hive);
    ScopedEnv reg("NORVEX_REGISTRY", "HKLM=" + (m.dir / "hklm.reg"));
    ScopedEnv path("PATH", m.dir / "bin");
    Applet applet;
    ASSERT_TRUE(applet.Loaded());
    EXPECT_EQ(applet.Send(CPL_DBLCLK, 0, 0), 0) << c.what;
    // Index 3 is out of range and is refused whatever the registry holds.
    EXPECT_NE(applet.Send(CPL_DBLCLK, 3, 0), 0) << c.what;  // no such applet
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m.record)) << c.what;
  }
}

}  // namespace
