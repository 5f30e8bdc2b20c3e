// Reads the version resource of a PE image (.exe, .dll), 32 or 64 bit:
// VS_FIXEDFILEINFO, the string tables and the translations. Every read is checked against the image size, so a
// truncated or hostile file gives false and never reads out of bounds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "RegularFile.h"
#include "SysUtils.h"
#include "base/FileUtil.h"
#include "base/Utf16.h"

namespace {

// Bounds-checked random access to an image; U16 and U32 assemble little-endian values, the byte
// order of PE fields.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // False when [offset, offset + n) is not inside the image.
  virtual bool Read(uint64_t offset, void* out, size_t n) = 0;

  bool U16(uint64_t offset, uint16_t& v) {
    unsigned char b[2];
    if (!Read(offset, b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint64_t offset, uint32_t& v) {
    unsigned char b[4];
    if (!Read(offset, b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
        (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }

 protected:
  // Checks offset <= Size() first and then compares n with Size() - offset, so offset + n is never
  // computed and cannot wrap around.
  bool InRange(uint64_t offset, size_t n) const { return offset <= Size() && n <= Size() - offset; }
};

// Holds only a view, so the image bytes must outlive the source; here it lives within a single
// call.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  uint64_t Size() const override { return data_.size(); }
  bool Read(uint64_t offset, void* out, size_t n) override {
    if (!InRange(offset, n)) return false;
    std::memcpy(out, data_.data() + offset, n);
    return true;
  }

 private:
  std::string_view data_;
};

// Opened only as a regular file: a pipe or device never blocks the open
// or feeds endless bytes.
class FileSource : public ByteSource {
 public:
  // Callers check Ok() before building a PeImage on the source.
  explicit FileSource(const std::string& fileName) { ok_ = file_.Open(fileName); }
  bool Ok() const { return ok_; }
  uint64_t Size() const override { return file_.Size(); }
  bool Read(uint64_t offset, void* out, size_t n) override {
    // Seeks on every call, so reads may jump anywhere in the file. Short reads are repeated until
    // n bytes have arrived, and a zero or negative count fails the whole read instead of leaving
    // partial data.
    if (!InRange(offset, n) || !file_.Seek(offset)) return false;
    auto* to = static_cast<char*>(out);
    while (n > 0) {
      const std::ptrdiff_t got = file_.Read(to, n);
      if (got <= 0) return false;
      to += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  TRegularFile file_;
  bool ok_ = false;
};

// The resource type id of version resources in the PE format.
constexpr uint32_t kRtVersion = 16;
// The magic value that opens every VS_FIXEDFILEINFO.
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// A version resource is a few KB; more only means a broken directory.
constexpr uint32_t kMaxVersionResource = 1u << 20;

// One section table row: where the section lies in memory (virtualAddress, virtualSize) and where
// its bytes lie in the file (rawOffset, rawSize).
struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class PeImage {
 public:
  explicit PeImage(ByteSource& src) : src_(src) {}

  // Reads only the fixed part, skipping the string tables and translations.
  bool FileVersion(FileVersionNumbers& v) {
    TPeVersionInfo info;
    if (!VersionInfo(info, false)) return false;
    v = info.file;
    return true;
  }

  // withStrings: also the blocks after the fixed part.
  bool VersionInfo(TPeVersionInfo& info, bool withStrings) {
    uint32_t resRva = 0, resSize = 0;
    // An RVA or size of zero means the image has no resource directory.
    if (!ReadHeaders(resRva, resSize) || resRva == 0 || resSize == 0) return false;
    uint64_t resBase = 0;
    if (!RvaToOffset(resRva, resBase)) return false;

    // Three fixed levels: type -> name -> language; no recursion, so a
    // directory that points at itself cannot loop.
    uint32_t entry = 0;
    // The high bit of OffsetToData marks a subdirectory. The first two levels must point to
    // directories and the third must point to a data entry, which is why the test flips below; all
    // offsets are relative to resBase.
    if (!FindEntry(resBase, 0, true, kRtVersion, entry) || !(entry & 0x80000000u)) return false;
    // At the name and language levels the first entry is taken, whatever its id; the language id
    // found is recorded.
    if (!FindEntry(resBase, entry & 0x7FFFFFFFu, false, 0, entry) || !(entry & 0x80000000u)) return false;
    uint32_t language = 0;
    if (!FindEntry(resBase, entry & 0x7FFFFFFFu, false, 0, entry, &language) || (entry & 0x80000000u)) return false;
    info.resourceLanguage = static_cast<uint16_t>(language);

    uint32_t dataRva = 0, dataSize = 0;
    // The data entry holds the RVA of the resource, then its size.
    if (!src_.U32(resBase + entry, dataRva) || !src_.U32(resBase + entry + 4, dataSize)) return false;
    // The minimum is the root block header and key (6 bytes + 16 UTF-16 characters with terminator
    // = 38, aligned to 40) plus the 52-byte VS_FIXEDFILEINFO.
    if (dataSize < 40 + 52 || dataSize > kMaxVersionResource) return false;
    uint64_t data = 0;
    // The whole resource must lie inside the file, not only its start.
    if (!RvaToOffset(dataRva, data) || data + dataSize > src_.Size()) return false;
    return ReadVersionInfo(data, dataSize, info, withStrings);
  }

 private:
  // Checks "MZ", follows the e_lfanew field at 0x3C to the "PE\0\0" signature, then reads
  // NumberOfSections (+2) and SizeOfOptionalHeader (+16) from the 20-byte COFF header that
  // follows.
  bool ReadHeaders(uint32_t& resRva, uint32_t& resSize) {
    char mz[2];
    if (!src_.Read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return false;
    uint32_t peOffset = 0;
    if (!src_.U32(0x3C, peOffset)) return false;
    char sig[4];
    if (!src_.Read(peOffset, sig, 4) || std::memcmp(sig, "PE\0\0", 4) != 0) return false;
    uint64_t coff = uint64_t{peOffset} + 4;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!src_.U16(coff + 2, sectionCount) || !src_.U16(coff + 16, optionalSize)) return false;
    uint64_t opt = coff + 20;
    if (!src_.U16(opt, magic)) return false;
    uint64_t countOffset, dirOffset;
    // The magic selects the layout: PE32+ has wider fields, which moves NumberOfRvaAndSizes from
    // 92 to 108 and the data directories from 96 to 112.
    if (magic == 0x10B) {  // PE32
      countOffset = 92, dirOffset = 96;
    } else if (magic == 0x20B) {  // PE32+
      countOffset = 108, dirOffset = 112;
    } else {
      return false;
    }
    uint32_t dirCount = 0;
    if (!src_.U32(opt + countOffset, dirCount) || dirCount < 3) return false;
    // The resource directory is the third entry; it must lie inside the
    // optional header the file declares.
    if (dirOffset + 3 * 8 > optionalSize) return false;
    // Each directory entry is 8 bytes and the resources are index 2, hence +16 and +20; for PE32
    // these are opt + 112 and opt + 116.
    if (!src_.U32(opt + dirOffset + 16, resRva) || !src_.U32(opt + dirOffset + 20, resSize)) return false;

    // The section table follows the declared optional header size, not a fixed one; each 40-byte
    // row holds VirtualSize at +8, VirtualAddress at +12, SizeOfRawData at +16 and
    // PointerToRawData at +20.
    uint64_t sectionTable = opt + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
      uint64_t s = sectionTable + uint64_t{i} * 40;
      Section sec{};
      if (!src_.U32(s + 8, sec.virtualSize) || !src_.U32(s + 12, sec.virtualAddress) ||
          !src_.U32(s + 16, sec.rawSize) || !src_.U32(s + 20, sec.rawOffset))
        return false;
      sections_.push_back(sec);
    }
    // Without sections no RVA can be mapped, so the image is rejected here.
    return !sections_.empty();
  }

  // The first section whose span contains the RVA decides; the span is virtualSize, or rawSize
  // when virtualSize is zero. For example, with VA 0x3000 and rawOffset 0x1C00, RVA 0x3010 maps to
  // file offset 0x1C10.
  bool RvaToOffset(uint32_t rva, uint64_t& offset) const {
    for (const Section& s : sections_) {
      uint64_t span = s.virtualSize ? s.virtualSize : s.rawSize;
      if (rva >= s.virtualAddress && rva - uint64_t{s.virtualAddress} < span) {
        uint64_t delta = rva - uint64_t{s.virtualAddress};
        if (delta >= s.rawSize) return false;  // not backed by the file
        offset = uint64_t{s.rawOffset} + delta;
        return offset < src_.Size();
      }
    }
    return false;
  }

  // The OffsetToData of the entry with the given id, or of the first entry
  // when byId is false.
  bool FindEntry(uint64_t resBase, uint32_t dirOffset, bool byId, uint32_t id, uint32_t& result,
                 uint32_t* foundId = nullptr) {
    // A directory has a 16-byte header with the counts of named entries (+12) and id entries
    // (+14), followed by 8-byte entries. Named entries have the high bit set and never match an
    // id; for them foundId is 0.
    uint64_t dir = resBase + dirOffset;
    uint16_t named = 0, ids = 0;
    if (!src_.U16(dir + 12, named) || !src_.U16(dir + 14, ids)) return false;
    uint32_t count = uint32_t{named} + ids;
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t e = dir + 16 + uint64_t{i} * 8;
      uint32_t name = 0, offset = 0;
      if (!src_.U32(e, name) || !src_.U32(e + 4, offset)) return false;
      if (!byId || (!(name & 0x80000000u) && name == id)) {
        result = offset;
        if (foundId) *foundId = name & 0x80000000u ? 0 : name;
        return true;
      }
    }
    return false;
  }

  // A block of the version resource: wLength, wValueLength, wType, the
  // key (UTF-16, zero-terminated), padding to 32 bits, the value, padding,
  // the child blocks up to wLength.
  struct Block {
    uint64_t end = 0;
    uint16_t valueLength = 0, type = 0;
    std::u16string key;
    uint64_t value = 0, children = 0;
  };

  // Rounds up to a multiple of 4: 0x25 gives 0x28, and 0x28 stays 0x28.
  static uint64_t Align4(uint64_t at) { return (at + 3) & ~uint64_t{3}; }

  // The length must cover the 6-byte header and stay within limit, the parent's end, so every
  // block has end > at and the loops over children always advance. For a key "040904B0" at offset
  // 0, the terminator sits at 22 and the value starts at Align4(24) = 24.
  bool ReadBlock(uint64_t at, uint64_t limit, Block& b) {
    uint16_t length = 0;
    if (!src_.U16(at, length) || !src_.U16(at + 2, b.valueLength) || !src_.U16(at + 4, b.type)) return false;
    if (length < 6 || at + length > limit) return false;
    b.end = at + length;
    b.key.clear();
    uint64_t p = at + 6;
    for (;; p += 2) {
      uint16_t c = 0;
      if (p + 2 > b.end || !src_.U16(p, c)) return false;
      if (c == 0) break;
      b.key.push_back(static_cast<char16_t>(c));
    }
    b.value = Align4(p + 2);
    // Text values count their length in characters.
    const uint64_t valueBytes = b.type == 1 ? uint64_t{b.valueLength} * 2 : b.valueLength;
    // value and children are clamped to the block end, so a too-large valueLength cannot point
    // reading past the block.
    b.children = std::min(b.end, Align4(b.value + valueBytes));
    if (b.value > b.end) b.value = b.end;
    return true;
  }

  // Stops at the first zero character or at end, so a missing terminator just ends the text.
  std::string TextAt(uint64_t at, uint64_t end) {
    std::u16string text;
    for (uint64_t p = at; p + 2 <= end; p += 2) {
      uint16_t c = 0;
      if (!src_.U16(p, c) || c == 0) break;
      text.push_back(static_cast<char16_t>(c));
    }
    return Utf16ToUtf8(text);
  }

  // VS_VERSIONINFO: L"VS_VERSION_INFO" with VS_FIXEDFILEINFO as its value,
  // then StringFileInfo and VarFileInfo.
  bool ReadVersionInfo(uint64_t data, uint32_t size, TPeVersionInfo& info, bool withStrings) {
    Block root;
    if (!ReadBlock(data, data + size, root) || root.key != u"VS_VERSION_INFO" || root.valueLength < 52)
      return false;
    // The fixed part is the root's value and must fit inside the root block.
    const uint64_t fixed = root.value;
    if (fixed + 52 > root.end) return false;
    uint32_t signature = 0, fileMs = 0, fileLs = 0, productMs = 0, productLs = 0;
    if (!src_.U32(fixed, signature) || signature != kFixedFileInfoSignature) return false;
    if (!src_.U32(fixed + 8, fileMs) || !src_.U32(fixed + 12, fileLs) || !src_.U32(fixed + 16, productMs) ||
        !src_.U32(fixed + 20, productLs))
      return false;
    // Each MS/LS pair splits into four 16-bit numbers: MS 0x00050002 and LS 0x00070001 give
    // 5.2.7.1.
    auto numbers = [](uint32_t ms, uint32_t ls) {
      return FileVersionNumbers{static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                                static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF)};
    };
    info.file = numbers(fileMs, fileLs);
    info.product = numbers(productMs, productLs);
    if (!withStrings) return true;
    // Children are read in order within their parents' bounds; a damaged
    // block ends its parent's list, not the whole reading.
    Block child;
    for (uint64_t at = Align4(root.children); at < root.end && ReadBlock(at, root.end, child);
         at = Align4(child.end)) {
      if (child.key == u"StringFileInfo") {
        Block table;
        for (uint64_t t = Align4(child.children); t < child.end && ReadBlock(t, child.end, table);
             t = Align4(table.end)) {
          TPeStringTable out;
          // The table key is stored as written, e.g. "040904B0" (language and code page in hex).
          out.language = Utf16ToUtf8(table.key);
          Block entry;
          for (uint64_t e = Align4(table.children); e < table.end && ReadBlock(e, table.end, entry);
               e = Align4(entry.end))
            out.strings.emplace_back(Utf16ToUtf8(entry.key), TextAt(entry.value, entry.end));
          info.stringTables.push_back(std::move(out));
        }
      } else if (child.key == u"VarFileInfo") {
        Block var;
        for (uint64_t v = Align4(child.children); v < child.end && ReadBlock(v, child.end, var);
             v = Align4(var.end)) {
          if (var.key != u"Translation") continue;
          // Each pair of 16-bit language and code page values is packed as lang << 16 | codePage,
          // so 0x0409 and 0x04B0 give 0x040904B0; reading is bounded by both the value's end and
          // the block's end.
          for (uint64_t p = var.value; p + 4 <= var.children && p + 4 <= var.end; p += 4) {
            uint16_t lang = 0, codePage = 0;
            if (!src_.U16(p, lang) || !src_.U16(p + 2, codePage)) break;
            info.translations.push_back(uint32_t{lang} << 16 | codePage);
          }
        }
      }
    }
    return true;
  }

  ByteSource& src_;
  std::vector<Section> sections_;
};

}  // namespace

bool GetPeVersionInfoFromImage(std::string_view image, TPeVersionInfo& info) {
  MemorySource src(image);
  // The result is built in a local copy, so info stays unchanged when reading fails; the other
  // three entry points do the same.
  TPeVersionInfo found;
  if (!PeImage(src).VersionInfo(found, true)) return false;
  info = std::move(found);
  return true;
}

bool GetPeVersionInfo(const std::string& fileName, TPeVersionInfo& info) {
  FileSource src(fileName);
  // A file that cannot be opened as a regular file gives false before any parsing.
  if (!src.Ok()) return false;
  TPeVersionInfo found;
  if (!PeImage(src).VersionInfo(found, true)) return false;
  info = std::move(found);
  return true;
}

bool GetFileVersionNumbersFromImage(std::string_view image, FileVersionNumbers& v) {
  MemorySource src(image);
  FileVersionNumbers found;
  if (!PeImage(src).FileVersion(found)) return false;
  v = found;
  return true;
}

bool GetFileVersionNumbers(const std::string& fileName, FileVersionNumbers& v) {
  FileSource src(fileName);
  if (!src.Ok()) return false;
  FileVersionNumbers found;
  if (!PeImage(src).FileVersion(found)) return false;
  v = found;
  return true;
}
