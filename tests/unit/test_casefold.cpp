// Names compared without regard to case in any script: the folding itself
// and the places that rely on it (recent projects, server names, files,
// registry keys).
#include <gtest/gtest.h>

#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"

namespace {

TEST(CaseFold, FoldsEveryScriptSimply) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/p/Ä", "/p/ä", true},
      {"ÖSTERREICH.TXT", "österreich.txt", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ", true},
      {"σίσυφος", "σίσυφοσ", true},  // final sigma folds like sigma
      {"ДОКУМЕНТ", "документ", true},
      {"Ǆ", "ǆ", true},               // titlecase digraphs fold too
      {"Ꭰ", "ꭰ", true},               // Cherokee folds to its capitals
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // Deseret, outside the BMP
      {"K", "\xE2\x84\xAA", true},    // KELVIN SIGN
      {"straße", "STRASSE", false},   // simple folding keeps ß one character
      {"a", "á", false},
      {"ab", "a", false},
      {"\xC3", "\xC3", true},  // broken UTF-8 is compared byte for byte
      {"\xC3", "\xE3", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFolded(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << c.a << " | " << c.b;
  }
  EXPECT_EQ(FoldCase("GRÜẞE \xFF"), "grüße \xFF");
  EXPECT_EQ(FoldCase(U'İ'), U'İ');  // only a full (two-character) folding exists
  EXPECT_EQ(FoldCase(U'Ω'), U'ω');
}

TEST(CaseFold, UsedWhereNamesAreComparedWithoutRegardToCase) {
  TAdminConfiguration config;
  config.AddMRU("/p/ä/Projekt.nvs");
  config.AddMRU("/q/other.nvs");
  config.AddMRU("/P/Ä/projekt.NVS");
  ASSERT_EQ(config.MRUList()->Count(), 2);
  EXPECT_EQ((*config.MRUList())[0], "/p/ä/Projekt.nvs");

  TFiles files;
  TFile* f = files.Add();
  f->Location()->SetLocalSource("C:\\Документы\\Größe.dll");
  f->Location()->SetTarget("{app}\\ΈΚΔΟΣΗ\\Größe.dll");
  EXPECT_TRUE(files.ContainsFile("c:\\ДОКУМЕНТЫ\\größe.DLL\\", "{APP}\\έκδοση\\größe.dll", f->Mode()));
  EXPECT_FALSE(files.ContainsFile("c:\\документы\\GRÖSSE.dll", "{APP}\\έκδοση\\größe.DLL", f->Mode()));

  // Server names: "Σύνοψη.tx_" and "σύνοψη.tx_" are one file on the server.
  TFiles names;
  names.Add()->Location()->SetLocalSource("a/Σύνοψη.txt");
  names.Add()->Location()->SetLocalSource("b/σύνοψη.txt");
  names.AssignServerNames();
  EXPECT_EQ(names.Items(1)->Location()->Source(), "σύνοψη.tx1");

  TRegistryInis regs;
  TRegistryIni* r = regs.Add();
  r->SetKey("HKEY_CURRENT_USER\\Software\\Компания\\Größe");
  EXPECT_TRUE(regs.ContainsKey("hkey_current_user\\software\\КОМПАНИЯ\\GRÖßE", r->UpdateType()));
  EXPECT_FALSE(regs.ContainsKey("hkey_current_user\\software\\компания\\grösse", r->UpdateType()));
}

}  // namespace
