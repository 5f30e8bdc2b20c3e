// Registry page figures: importing a key with 20,000 values in 2,000
// subkeys from a .reg file and rebuilding the target tree (target: 1 s),
// and expanding a browser key with 500 subkeys (target: 100 ms).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "edit/RegistryEntries.h"
#include "model/NorvexUpdScript.h"
#include "system/Registry.h"

#ifdef NORVEX_BENCH_GUI
#include <QApplication>
#include <QTreeWidget>

#include "dialogs/RegistryBrowser.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from a to b as a fraction, so sub-millisecond timings still show.
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Builds the .reg text for `keys` keys with `valuesPerKey` values each; for example, key 123 lands
// in Gruppe3\Ebene12\Key123, so every Gruppe/Ebene pair gets 10 keys.
std::string BigReg(int keys, int valuesPerKey) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int k = 0; k < keys; ++k) {
    // Ten top keys, each with nested levels, so the import walks a real tree.
    text += "[HKEY_CURRENT_USER\\Software\\Bench\\Gruppe" + std::to_string(k % 10) + "\\Ebene" +
            std::to_string(k / 10 % 20) + "\\Key" + std::to_string(k) + "]\r\n";
    for (int v = 0; v < valuesPerKey; ++v) {
      // Values alternate: odd indices become dwords (v = 3 gives dword:00001003, eight hex
      // digits), even indices become strings.
      if (v % 2)
        text += "\"Zahl" + std::to_string(v) + "\"=dword:0000" + std::to_string(1000 + v) + "\r\n";
      else
        text += "\"Text" + std::to_string(v) + "\"=\"C:\\\\Programme\\\\Bench\\\\" + std::to_string(k) + "\"\r\n";
    }
    // A blank line closes each key's section, as .reg files expect.
    text += "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / "nvx_bench_registry";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "big.reg").string();
  // Binary mode writes the \r\n line ends unchanged; 2000 keys of 10 values give the 20,000 values
  // the figures name.
  std::ofstream(file, std::ios::binary) << BigReg(2000, 10);

  // t0 to t1 covers only reading and parsing the file into the view.
  auto t0 = Clock::now();
  TRegistryView view;
  view.LoadFile(file);
  auto t1 = Clock::now();

  TProgram program;
  int modified = 0;
  program.OnModified = [&] { ++modified; };
  TRegTargetTree tree;
  TRegTargetNode* target = tree.AddRootKey(tree.AddRoot(), 2);
  auto t2 = Clock::now();
  // The import is timed apart from the rebuild (t3 to t4), and the sum of both is checked against
  // the 1 s target.
  const int added = ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Bench\\"}}, tree, target,
                                          *program.RegistryInis());
  auto t3 = Clock::now();
  tree.Rebuild(*program.RegistryInis());
  auto t4 = Clock::now();
  // A second drop of the same key finds every value present.
  const int again = ImportRegistrySources(view, {{"HKEY_CURRENT_USER\\Software\\Bench\\"}}, tree,
                                          tree.Find(rutAdd, "HKEY_LOCAL_MACHINE\\"), *program.RegistryInis());
  auto t5 = Clock::now();

  std::printf("registry import: %d values in 2000 subkeys\n", added);
  std::printf("  reading the .reg file (%.1f MB):   %8.1f ms\n",
              static_cast<double>(std::filesystem::file_size(file)) / 1e6, Ms(t0, t1));
  std::printf("  import into the program:           %8.1f ms\n", Ms(t2, t3));
  std::printf("  rebuilding the target tree:        %8.1f ms\n", Ms(t3, t4));
  std::printf("  import + rebuild (target 1000 ms): %8.1f ms\n", Ms(t2, t4));
  std::printf("  duplicate drop (%d added):          %8.1f ms\n", again, Ms(t4, t5));

  // Each of the 500 sections adds Breit\UnterschluesselN\Kind, so Breit ends up with 500 direct
  // subkeys, each holding one child.
  std::string wide = "Windows Registry Editor Version 5.00\r\n";
  for (int i = 0; i < 500; ++i)
    wide += "[HKEY_CURRENT_USER\\Breit\\Unterschluessel" + std::to_string(i) + "\\Kind]\r\n\"v\"=\"x\"\r\n";
  // Held in a shared pointer because the GUI tree view below is given the same view.
  auto wideView = std::make_shared<TRegistryView>();
  wideView->LoadText(wide, "wide.reg");
  auto t6 = Clock::now();
  // Only the listing is timed; the LoadText parse is outside t6 to t7.
  const auto children = RegistryBrowseKeys(wideView->OpenKey(TRegRoot::CurrentUser, "Breit"), false);
  auto t7 = Clock::now();
  std::printf("browser: listing a key with %zu subkeys: %8.2f ms\n", children.size(), Ms(t6, t7));

#ifdef NORVEX_BENCH_GUI
  // The offscreen platform must be set before QApplication exists, so the tree runs without a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TRegistryTreeView browser(nullptr, wideView);
  // The second child of the first top-level item is taken as the current-user root, and it is
  // expanded first so its children exist to search.
  QTreeWidgetItem* hkcu = browser.topLevelItem(0)->child(1);
  QTreeWidgetItem* breit = nullptr;
  hkcu->setExpanded(true);
  for (int i = 0; i < hkcu->childCount(); ++i)
    if (hkcu->child(i)->text(0) == QStringLiteral("Breit")) breit = hkcu->child(i);
  auto t8 = Clock::now();
  // This expansion of the 500-subkey key is what the 100 ms target measures.
  breit->setExpanded(true);
  auto t9 = Clock::now();
  std::printf("browser: expanding it in the tree (target 100 ms): %8.2f ms (%d nodes)\n", Ms(t8, t9),
              breit->childCount());
#else
  (void)argc;
  (void)argv;
#endif
  std::filesystem::remove_all(dir);
  return 0;
}
