// The version resource reader for PE files (.exe/.dll of Windows programs).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "TestSupport.h"
#include "platform_test_support.h"
#include "system/SysUtils.h"

using testsupport::TempDir;
using platform_test::WriteText;

namespace {

struct PeLayout {
  bool pe32plus = false;
  uint32_t ms = 0x00010002, ls = 0x00030004;
  bool withIconFirst = true;  // another resource type before RT_VERSION
  bool withVersion = true;
  std::string children;  // blocks after the fixed part (StringFileInfo, ...)
};

// Little-endian store that grows the buffer with zero bytes as needed; bits above the low 16 are
// dropped.
void Put16(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A block of the version resource: header, key, value, children, each
// part padded to 32 bits. text: the value counts in characters.
std::string VersionBlock(const std::u16string& key, const std::string& value, bool text,
                         const std::string& children = "") {
  // Room for the header fields: total length, value length and type, filled in once the block is
  // complete.
  std::string b(6, '\0');
  for (char16_t c : key + u'\0') {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  while (b.size() % 4) b += '\0';
  b += value;
  while (b.size() % 4) b += '\0';
  b += children;
  // The total covers key, value, padding and children, so a parent built around its children
  // encloses them.
  Put16(b, 0, static_cast<uint32_t>(b.size()));
  Put16(b, 2, static_cast<uint32_t>(text ? value.size() / 2 : value.size()));
  Put16(b, 4, text ? 1 : 0);
  return b;
}

std::string Utf16Z(const std::u16string& text) {
  std::string out;
  for (char16_t c : text + u'\0') {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A minimal PE image: headers, one ".rsrc" section with a resource tree
// (type -> name -> language) and a VS_VERSIONINFO block.
std::string BuildPe(const PeLayout& layout) {
  // The tree sits at RVA 0x1000 but file offset 0x200, so the reader must map the data entry's RVA
  // through the section header to reach the bytes.
  const uint32_t sectionRva = 0x1000, sectionFile = 0x200;
  std::string res;
  // Root directory: entries sorted by id, RT_ICON (3) then RT_VERSION (16).
  const uint32_t types = (layout.withIconFirst ? 1 : 0) + (layout.withVersion ? 1 : 0);
  // The directory header is 16 bytes with its id-entry count at offset 14; the 8-byte entries
  // follow from offset 16.
  Put16(res, 14, types);
  size_t entry = 16;
  size_t next = 16 + types * 8;
  auto addChain = [&](uint32_t typeId, const std::string& payload) {
    // Each type gets a 24-byte name directory, a 24-byte language directory, a 16-byte data entry,
    // then its payload. With the icon first: types is 2, next starts at 32, the icon's data lies
    // at 96 to 136, where the version's chain begins.
    size_t nameDir = next, langDir = nameDir + 24, dataEntry = langDir + 24, data = dataEntry + 16;
    Put32(res, entry, typeId);
    // The high bit marks an offset to a subdirectory; the data entry at the chain's end is
    // referenced without it.
    Put32(res, entry + 4, 0x80000000u | static_cast<uint32_t>(nameDir));
    entry += 8;
    Put16(res, nameDir + 14, 1);
    Put32(res, nameDir + 16, 1);
    Put32(res, nameDir + 20, 0x80000000u | static_cast<uint32_t>(langDir));
    Put16(res, langDir + 14, 1);
    Put32(res, langDir + 16, 0x0407);
    Put32(res, langDir + 20, static_cast<uint32_t>(dataEntry));
    Put32(res, dataEntry, sectionRva + static_cast<uint32_t>(data));
    Put32(res, dataEntry + 4, static_cast<uint32_t>(payload.size()));
    res.resize(data);
    res += payload;
    while (res.size() % 4) res += '\0';
    next = res.size();
  };
  if (layout.withIconFirst) addChain(3, std::string(40, 'I'));
  if (layout.withVersion) {
    std::string vi;
    const std::u16string key = u"VS_VERSION_INFO";
    // Value length 52 is the fixed part from offset 40 to 92; the key plus terminator fills
    // offsets 6 to 37, padded to 40.
    Put16(vi, 2, 52);
    for (size_t i = 0; i <= key.size(); ++i) Put16(vi, 6 + i * 2, i < key.size() ? key[i] : 0);
    vi.resize(40);
    Put32(vi, 40, 0xFEEF04BD);
    Put32(vi, 44, 0x00010000);
    Put32(vi, 48, layout.ms);
    Put32(vi, 52, layout.ls);
    Put32(vi, 56, layout.ms);
    Put32(vi, 60, layout.ls);
    vi.resize(92);
    vi += layout.children;
    Put16(vi, 0, static_cast<uint32_t>(vi.size()));
    addChain(16, vi);
  }

  std::string img(sectionFile, '\0');
  // The pointer at 0x3C leads to the PE signature at 0x40, with the 20-byte COFF header right
  // after it at 0x44.
  img[0] = 'M';
  img[1] = 'Z';
  Put32(img, 0x3C, 0x40);
  img.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t coff = 0x44, opt = coff + 20;
  // Machine, optional-header size and magic together select PE32 or PE32+; the image has one
  // section.
  const uint32_t optSize = layout.pe32plus ? 240 : 224;
  Put16(img, coff, layout.pe32plus ? 0x8664 : 0x14C);
  Put16(img, coff + 2, 1);
  Put16(img, coff + 16, optSize);
  Put16(img, opt, layout.pe32plus ? 0x20B : 0x10B);
  // Data directories start after the directory count; the resource directory is the third of the
  // 8-byte entries, hence dirs + 16.
  const size_t dirs = opt + (layout.pe32plus ? 112 : 96);
  Put32(img, opt + (layout.pe32plus ? 108 : 92), 16);
  Put32(img, dirs + 16, sectionRva);
  Put32(img, dirs + 20, static_cast<uint32_t>(res.size()));
  // The single section header follows the optional header; its raw data begins at 0x200, where the
  // padded headers end.
  const size_t sec = opt + optSize;
  img.replace(sec, 5, ".rsrc");
  Put32(img, sec + 8, static_cast<uint32_t>(res.size()));
  Put32(img, sec + 12, sectionRva);
  Put32(img, sec + 16, static_cast<uint32_t>(res.size()));
  Put32(img, sec + 20, sectionFile);
  img.resize(sectionFile);
  return img + res;
}

bool Version(const std::string& image, FileVersionNumbers& v) { return GetFileVersionNumbersFromImage(image, v); }

TEST(PeVersion, ReadsTheFixedFileVersionOf32And64BitImages) {
  for (bool plus : {false, true}) {
    for (bool icon : {false, true}) {
      PeLayout layout;
      layout.pe32plus = plus;
      layout.withIconFirst = icon;
      // These give 5.65535.7.65535; the 65535 halves check that each number is read unsigned and
      // kept apart from its neighbour, in every layout with or without a type ahead of RT_VERSION.
      layout.ms = 0x0005FFFF;
      layout.ls = 0x00070000 | 65535;
      FileVersionNumbers v;
      ASSERT_TRUE(Version(BuildPe(layout), v)) << plus << icon;
      EXPECT_EQ(v.major, 5);
      EXPECT_EQ(v.minor, 65535);
      EXPECT_EQ(v.release, 7);
      EXPECT_EQ(v.build, 65535);
    }
  }
}

TEST(PeVersion, ReadsStringTablesTranslationsAndTheProductVersion) {
  PeLayout layout;
  // Translation is binary: its bytes form the words 0x0407 and 0x04E4, joined first-word-high into
  // 0x040704E4, matching the string table's key.
  layout.children =
      VersionBlock(u"StringFileInfo", "", true,
                   VersionBlock(u"040704E4", "", true,
                                VersionBlock(u"ProductName", Utf16Z(u"Werkzeug Ä"), true) +
                                    VersionBlock(u"FileVersion", Utf16Z(u"1.2.3.4"), true) +
                                    VersionBlock(u"Comments", "", true))) +
      VersionBlock(u"VarFileInfo", "", true, VersionBlock(u"Translation", std::string("\x07\x04\xE4\x04", 4), false));
  TPeVersionInfo info;
  ASSERT_TRUE(GetPeVersionInfoFromImage(BuildPe(layout), info));
  const auto numbers = [](const FileVersionNumbers& v) { return std::tie(v.major, v.minor, v.release, v.build); };
  EXPECT_EQ(numbers(info.file), std::make_tuple(1, 2, 3, 4));
  EXPECT_EQ(numbers(info.product), std::make_tuple(1, 2, 3, 4));
  EXPECT_EQ(info.resourceLanguage, 0x0407);
  EXPECT_EQ(info.translations, std::vector<uint32_t>{0x040704E4u});
  ASSERT_EQ(info.stringTables.size(), 1u);
  EXPECT_EQ(info.stringTables[0].language, "040704E4");
  // Strings come back as UTF-8 in file order; an empty value gives an empty string.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"ProductName", "Werkzeug Ä"}, {"FileVersion", "1.2.3.4"}, {"Comments", ""}};
  EXPECT_EQ(info.stringTables[0].strings, strings);

  // A string table cut short keeps what came before it, and the fixed part.
  layout.children = VersionBlock(u"StringFileInfo", "", true,
                                 VersionBlock(u"040704E4", "", true,
                                              VersionBlock(u"ProductName", Utf16Z(u"Werkzeug"), true) +
                                                  std::string("\xFF\x7F\x00\x00", 4)));
  // The four trailing bytes read as a child header claiming 0x7FFF bytes, far past the enclosing
  // table, so reading stops there.
  ASSERT_TRUE(GetPeVersionInfoFromImage(BuildPe(layout), info));
  ASSERT_EQ(info.stringTables.size(), 1u);
  EXPECT_EQ(info.stringTables[0].strings.size(), 1u);
  // No version resource at all: false, never a made-up 1.0.0.0.
  layout.withVersion = false;
  EXPECT_FALSE(GetPeVersionInfoFromImage(BuildPe(layout), info));
}

TEST(PeVersion, ReadsFromFiles) {
  TempDir dir;
  WriteText(dir / "app.exe", BuildPe({}));
  FileVersionNumbers v;
  ASSERT_TRUE(GetFileVersionNumbers(dir / "app.exe", v));
  EXPECT_EQ(v.major, 1);
  EXPECT_EQ(v.minor, 2);
  EXPECT_EQ(v.release, 3);
  EXPECT_EQ(v.build, 4);

  PeLayout none;
  none.withVersion = false;
  WriteText(dir / "plain.dll", BuildPe(none));
  WriteText(dir / "empty.exe", "");
  v = {9, 9, 9, 9};
  // No version resource, an empty file, a missing file, a directory, and the running test binary,
  // which is no PE image.
  for (const std::string& f : {dir / "plain.dll", dir / "empty.exe", dir / "missing.exe", dir.str(),
                               std::string("/proc/self/exe")}) {
    EXPECT_FALSE(GetFileVersionNumbers(f, v)) << f;
  }
  EXPECT_EQ(v.major, 9);  // untouched on failure
}

TEST(PeVersion, TruncatedOrDamagedImagesGiveFalse) {
  for (bool plus : {false, true}) {
    PeLayout layout;
    layout.pe32plus = plus;
    const std::string good = BuildPe(layout);
    FileVersionNumbers v;
    // Every proper prefix must fail, even one short only the last payload byte.
    for (size_t len = 0; len < good.size(); ++len)
      EXPECT_FALSE(Version(good.substr(0, len), v)) << "length " << len;
    // Every 32-bit word set to all ones or to zero in turn: some still
    // read, none may crash or read outside the image.
    for (size_t at = 0; at + 4 <= good.size(); at += 2) {
      // All ones, zero, and a value just below the largest signed 32-bit number, so adding a small
      // size passes it; stepping by 2 also hits each 16-bit field.
      for (uint32_t value : {0xFFFFFFFFu, 0u, 0x7FFFFFF0u}) {
        std::string bad = good;
        Put32(bad, at, value);
        Version(bad, v);
      }
    }
  }
}

TEST(PeVersion, HostileHeadersAreRefused) {
  const std::string good = BuildPe({});
  FileVersionNumbers v;
  struct Patch {
    size_t at;
    uint32_t value;
    const char* what;
  };
  // Offsets in the default PE32 layout: optional header at 0x58, section header 224 bytes later,
  // resource tree at 0x200.
  const size_t opt = 0x44 + 20, sec = opt + 224, res = 0x200;
  // At res + 24 is the second root entry's type id, RT_VERSION after the icon; at res + 28 its
  // pointer, keeping the high bit but aimed outside the section.
  const Patch patches[] = {
      {0x3C, 0xFFFFFFF0u, "PE header offset beyond the file"},
      {0x44 + 16, 0, "optional header too small for the resource directory"},
      {opt + 92, 2, "fewer than three data directories"},
      {sec + 16, 0x10, "resource section shorter than its tree"},
      {sec + 20, 0xFFFFFF00u, "section data beyond the file"},
      {res + 16 + 8, 99, "no version resource among the types"},
      {res + 16 + 12, 0x80000000u | 0xFFFFF0u, "type directory beyond the section"},
  };
  for (const auto& p : patches) {
    std::string bad = good;
    Put32(bad, p.at, p.value);
    EXPECT_FALSE(Version(bad, v)) << p.what;
  }
  std::string magic = good;
  Put16(magic, opt, 0x107);
  EXPECT_FALSE(Version(magic, v));
}

TEST(PeVersion, ModuleVersionFallsBackToLanguageFilesThenTheBuild) {
  const std::string exe = ExecutablePath();
  const std::string deu = exe + ".deu", enu = exe + ".enu";  // the test binary has no extension
  struct Cleanup {
    std::string a, b;
    ~Cleanup() {
      std::filesystem::remove(a);
      std::filesystem::remove(b);
    }
  } cleanup{deu, enu};

  FileVersionNumbers built;
  // With no language file beside the binary, the version comes from NORVEX_VERSION.
  std::sscanf(NORVEX_VERSION, "%d.%d.%d.%d", &built.major, &built.minor, &built.release, &built.build);
  FileVersionNumbers v = GetModuleVersion();
  EXPECT_EQ(std::tie(v.major, v.minor, v.release, v.build),
            std::tie(built.major, built.minor, built.release, built.build));

  PeLayout layout;
  layout.ms = 0x00020000;
  layout.ls = 0x00000009;
  WriteText(enu, BuildPe(layout));
  v = GetModuleVersion();
  EXPECT_EQ(v.major, 2);
  EXPECT_EQ(v.build, 9);
  // With both files present the .deu one wins, giving 3.1.
  layout.ms = 0x00030001;
  WriteText(deu, BuildPe(layout));
  v = GetModuleVersion();
  EXPECT_EQ(v.major, 3);
  EXPECT_EQ(v.minor, 1);
}

}  // namespace
