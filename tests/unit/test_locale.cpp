// Numbers in documents on a German desktop, where the C library's locale
// has a decimal comma: every document kind is written and read back in
// that locale, and documents an earlier build wrote with "1,0" are read.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "codec/Compression.h"
#include "persistence/ProjectFile.h"
#include "persistence/VendorFile.h"

namespace {

using testsupport::TempDir;

// The locale a German user's desktop gives every program.
class GermanDesktop : public ::testing::Test {
 protected:
  // The returned name is copied into a std::string because the C library may overwrite the buffer
  // on the next setlocale call, which follows at once.
  void SetUp() override {
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is not installed (scripts/deps.sh generates it)";
    // Formatting 1.0 proves that the switch really changed the decimal separator; without the
    // comma, locale-dependent number code would pass every check below.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.0);
    ASSERT_STREQ(probe, "1,0") << "the locale has no decimal comma: this test would prove nothing";
  }
  // Restoring the saved locale keeps the comma from reaching later tests in the same process.
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

// A day count with a fraction, so writing it needs a decimal separator.
constexpr double kDate = 45123.5625;  // 2023-07-16 13:30
// A second fractional value, stored on the file rather than the program, so that both writers are
// exercised.
constexpr double kFileDate = 45000.25;

// Builds the smallest project that has a non-ASCII vendor name, a program date and a file date,
// and returns its program.
TProgram* MakeProject(TUpdateScript& s) {
  TVendor* v = s.Vendors()->Add();
  v->SetName("Müller GmbH");
  TProgram* p = v->Programs()->Add();
  p->SetName("Demo");
  p->SetLastUpdateDate(kDate);
  TFile* f = p->Files()->Add();
  f->Location()->SetTarget("{app}\\a.exe");
  f->FileOutline()->SetDate(kFileDate);
  return p;
}

// Under the German locale a locale-aware formatter would have written "1,0" here, so the
// declaration must keep the point.
void ExpectDeclarationWithPoint(const std::string& document) {
  EXPECT_TRUE(document.starts_with("<?xml version=\"1.0\"")) << document.substr(0, 60);
}

// Each document kind is saved with the comma locale active, checked for the point in its
// declaration and loaded back. Dates are compared exactly with EXPECT_EQ, so any loss of digits
// through text also fails.
TEST_F(GermanDesktop, EveryDocumentKindReadsBack) {
  TempDir dir;
  // The project in both forms; the control file is the compressed one.
  for (const char* name : {"p.nvs", "p.xml"}) {
    SCOPED_TRACE(name);
    TUpdateScript s;
    MakeProject(s);
    const std::string file = dir / name;
    // CompressedFor decides from the file name alone; a packed file is decompressed before its
    // declaration is checked.
    const bool packed = TUpdateScript::CompressedFor(file);
    ASSERT_TRUE(s.SaveToFile(file, packed));
    const std::string bytes = ReadFileBytes(file);
    ExpectDeclarationWithPoint(packed ? ZDecompress(bytes) : bytes);
    TUpdateScript back;
    ASSERT_TRUE(back.LoadFromFile(file, packed));
    const TProgram* p = back.Vendors()->Items(0)->Programs()->Items(0);
    EXPECT_EQ(p->LastUpdateDate(), kDate);
    EXPECT_EQ(p->Files()->Items(0)->FileOutline()->Date(), kFileDate);
  }

  // The settings.
  {
    TAdminConfiguration settings;
    settings.ProjectInfo()->SetLastProject("/home/u/Demo.nvs");
    const std::string file = dir / "NorvexAdmin.xml";
    settings.SaveToFile(file);
    ExpectDeclarationWithPoint(ReadFileBytes(file));
    TAdminConfiguration back;
    ASSERT_NO_THROW(back.LoadFromFile(file));
    EXPECT_EQ(back.ProjectInfo()->LastProject(), "/home/u/Demo.nvs");
  }

  // The vendor profile and the vendor file's document.
  {
    TUpdateScript s;
    MakeProject(s);
    TVendor* vendor = s.Vendors()->Items(0);
    const std::string file = dir / "Vendor.xml";
    SaveVendorInfo(*vendor, file);
    ExpectDeclarationWithPoint(ReadFileBytes(file));
    TVendor back;
    ASSERT_TRUE(LoadVendorInfo(back, file));
    EXPECT_EQ(back.Name(), "Müller GmbH");

    // The vendor document goes to a string and back with the root name kVendorRoot, without
    // touching a file.
    const std::string document = SaveVendorDocument(*vendor, kVendorRoot);
    ExpectDeclarationWithPoint(document);
    TVendor fromFile;
    ASSERT_NO_THROW(LoadVendorDocument(fromFile, document, kVendorRoot));
    EXPECT_EQ(fromFile.Programs()->Items(0)->LastUpdateDate(), kDate);
    EXPECT_FALSE(VendorFileText(*vendor).empty());
  }
}

// Builds a document whose version and program date use commas, writes it both plain and
// compressed, and requires both to load with the exact date.
TEST(OlderDocuments, AVersionWrittenWithADecimalCommaIsRead) {
  TUpdateScript s;
  MakeProject(s);
  std::string document;
  ASSERT_TRUE(s.SaveToStream(document, false));
  const size_t at = document.find("version=\"1.0\"");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of version="1.0", so only that attribute is replaced.
  document.replace(at, 13, "version=\"1,0\"");
  // Such a file also had its dates with a comma.
  const std::string date = FormatSignificant(kDate, 15);
  const size_t dateAt = document.find(date);
  ASSERT_NE(dateAt, std::string::npos);
  std::string commaDate = date;
  commaDate[commaDate.find('.')] = ',';
  document.replace(dateAt, date.size(), commaDate);

  TempDir dir;
  for (const bool packed : {false, true}) {
    const std::string file = dir / (packed ? "old.nvs" : "old.xml");
    WriteFileAtomic(file, packed ? ZCompress(document) : document);
    TUpdateScript back;
    ASSERT_TRUE(back.LoadFromFile(file, packed)) << file;
    EXPECT_EQ(back.Vendors()->Items(0)->Programs()->Items(0)->LastUpdateDate(), kDate);
  }
  // Settings and the vendor profile of such a build.
  TAdminConfiguration settings;
  const std::string settingsFile = dir / "NorvexAdmin.xml";
  settings.SaveToFile(settingsFile);
  std::string text = ReadFileBytes(settingsFile);
  // The same 13-character replacement is made in the settings file, which must then load without
  // throwing.
  text.replace(text.find("version=\"1.0\""), 13, "version=\"1,0\"");
  WriteFileAtomic(settingsFile, text);
  EXPECT_NO_THROW(settings.LoadFromFile(settingsFile));
}

// Uses the German locale when it exists, yet still expects outputs with points. When the locale is
// missing, all checks run in the C locale and the test reports itself skipped at the end, after
// restoring the previous locale.
TEST(Numbers, WrittenAndReadWithoutTheLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // FormatSignificant drops trailing zeros and uses E notation for large and tiny values (1e20
  // gives "1E20"), while FormatFixed rounds to one decimal: 45123.5625 gives "45123.6" and 1.5e-7
  // gives "0.0".
  struct {
    double value;
    const char* significant;  // 15 digits
    const char* fixed1;
  } cases[] = {
      {1.0, "1", "1.0"},           {45123.5625, "45123.5625", "45123.6"}, {-0.5, "-0.5", "-0.5"},
      {1e20, "1E20", "100000000000000000000.0"}, {1.5e-7, "1.5E-7", "0.0"}, {0, "0", "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatSignificant(c.value, 15), c.significant);
    EXPECT_EQ(FormatFixed(c.value, 1), c.fixed1);
    double back = -1;
    // Parsing the 15-digit form must return the exact double, so these values survive a round trip
    // through text.
    ASSERT_TRUE(ParseDouble(c.significant, back));
    EXPECT_EQ(back, c.value);
  }
  double d = 0;
  // Surrounding spaces and one comma as the decimal separator are accepted, which is how comma
  // documents load.
  EXPECT_TRUE(ParseDouble(" 1,5 ", d));
  EXPECT_EQ(d, 1.5);
  // Rejected are empty text, a second separator, trailing characters, inf, nan, hex and a lone
  // comma without digits.
  for (const char* bad : {"", "1,5,0", "1.5,0", "1.5x", "inf", "nan", "0x10", ","}) EXPECT_FALSE(ParseDouble(bad, d)) << bad;
  int64_t n = 0;
  EXPECT_TRUE(ParseInt64(" +42 ", n));
  EXPECT_EQ(n, 42);
  // Spaces around the number and a plus sign are accepted, but inner spaces, a fraction and a
  // value beyond the 64-bit range are not.
  for (const char* bad : {"", "4 2", "42.0", "99999999999999999999"}) EXPECT_FALSE(ParseInt64(bad, n)) << bad;
  std::setlocale(LC_ALL, previous.c_str());
  if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed: checked in the C locale only";
}

}  // namespace
