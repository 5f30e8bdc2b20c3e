// The base layer: the atomic file contract shared by writes and copies,
// the formatting helper and the text helpers other layers rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "TestSupport.h"
#include "platform_test_support.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace

// Both ways of replacing a file keep the same promise: the target is the
// new file, or on failure the old one, and no temporary file remains.
TEST(FileUtil, WriteAndCopyReplaceWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const std::string& target)> replace;
  };
  const Case cases[] = {
      {"write", [](const TempDir&, const std::string& t) { WriteFileAtomic(t, "neu"); }},
      {"copy",
       [](const TempDir& d, const std::string& t) {
         WriteFileAtomic(d / "source", "neu");
         CopyFileAtomic(d / "source", t);
       }},
      {"copy in pieces",
       [](const TempDir& d, const std::string& t) {
         WriteFileAtomic(d / "source", "neu");
         uint64_t seen = 0;
         CopyFileAtomic(d / "source", t, [&](uint64_t done, uint64_t total) {
           EXPECT_EQ(total, 3u);
           seen = done;
         });
         EXPECT_EQ(seen, 3u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "target.txt";
    WriteFileAtomic(target, "alt");
    c.replace(dir, target);
    EXPECT_EQ(ReadFileBytes(target), "neu");
  }

  TempDir dir;
  const std::string target = dir / "target.txt";
  WriteFileAtomic(target, "alt");
  EXPECT_THROW(CopyFileAtomic(dir / "missing", target), EFileError);
  EXPECT_THROW(CopyFileAtomic(dir / "missing", target, nullptr), EFileError);
  // Stopped by its caller after the first piece of a larger file.
  WriteFileAtomic(dir / "large", std::string(9u << 20, 'l'));
  EXPECT_THROW(CopyFileAtomic(dir / "large", target, [](uint64_t, uint64_t) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  fs::remove(dir / "large");
  EXPECT_THROW(WriteFileAtomic(dir / "no-folder/target.txt", "x"), EFileError);
  // A folder in the way of the rename.
  fs::create_directory(dir / "blocked");
  fs::create_directory(dir / "blocked/inner");
  EXPECT_THROW(CopyFileAtomic(target, dir / "blocked"), EFileError);
  EXPECT_THROW(CopyFileAtomic(target, dir / "blocked", nullptr), EFileError);
  EXPECT_THROW(WriteFileAtomic(dir / "blocked", "x"), EFileError);
  EXPECT_EQ(ReadFileBytes(target), "alt");
  EXPECT_EQ(FilesIn(dir.str()), 1u);
  EXPECT_EQ(FilesIn(dir / "blocked"), 0u);
}

TEST(Format, PrintfTemplatesOfAnyLength) {
  EXPECT_EQ(Format("Datei \"%s\" (%d)", "a.exe", 3), "Datei \"a.exe\" (3)");
  const std::string longText(5000, 'x');
  EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(Text, TrimAndCaseHelpers) {
  EXPECT_EQ(TrimView(" \t\r\n a b \x01\r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_TRUE(SameText("HKEY_Local_Machine", "hkey_local_machine"));
  EXPECT_FALSE(SameText("Ä", "ä"));  // ASCII only
  EXPECT_TRUE(StartsWithNoCase("FTP://host", "ftp://"));
  EXPECT_FALSE(StartsWithNoCase("ft", "ftp"));
  EXPECT_EQ(AnsiLowerCase("ÄÖÜ×ABC"), "äöü×abc");
  EXPECT_EQ(ExtractFileName("C:\\Programme\\x/y.exe"), "y.exe");
}

TEST(Cp1252, EditorsRemoveWhatTheFileCannotHold) {
  struct Case {
    std::string text, kept, removed;
  } cases[] = {
      {"Grüße €", "Grüße €", ""},                               // Latin-1 and the Euro sign stay
      {"a\xE2\x9C\x93" "b\xE2\x9C\x93" "c", "abc", "\xE2\x9C\x93"},  // each refused character named once
      {"\xF0\x9F\x98\x80x\xCE\xA9", "x", "\xF0\x9F\x98\x80\xCE\xA9"},  // emoji and Greek, in order
      {"ok\xFF", "ok", "\xEF\xBF\xBD"},                           // a byte that is no UTF-8
  };
  for (const Case& c : cases) {
    std::string removed = "stale";
    EXPECT_EQ(WithoutUnrepresentable(c.text, removed), c.kept) << c.text;
    EXPECT_EQ(removed, c.removed) << c.text;
    EXPECT_TRUE(IsCp1252Representable(WithoutUnrepresentable(c.text, removed)));
  }
}
