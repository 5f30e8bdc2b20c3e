// Reads VS_FIXEDFILEINFO from the version resource of a PE image (.exe,
// .dll), 32 or 64 bit. Every read is checked against the image size, so a
// truncated or hostile file gives false and never reads out of bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "RegularFile.h"
#include "SysUtils.h"
#include "base/FileUtil.h"

namespace {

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
  bool InRange(uint64_t offset, size_t n) const { return offset <= Size() && n <= Size() - offset; }
};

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
  explicit FileSource(const std::string& fileName) { ok_ = file_.Open(fileName); }
  bool Ok() const { return ok_; }
  uint64_t Size() const override { return file_.Size(); }
  bool Read(uint64_t offset, void* out, size_t n) override {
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

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// A version resource is a few KB; more only means a broken directory.
constexpr uint32_t kMaxVersionResource = 1u << 20;

struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class PeImage {
 public:
  explicit PeImage(ByteSource& src) : src_(src) {}

  bool FileVersion(FileVersionNumbers& v) {
    uint32_t resRva = 0, resSize = 0;
    if (!ReadHeaders(resRva, resSize) || resRva == 0 || resSize == 0) return false;
    uint64_t resBase = 0;
    if (!RvaToOffset(resRva, resBase)) return false;

    // Three fixed levels: type -> name -> language; no recursion, so a
    // directory that points at itself cannot loop.
    uint32_t entry = 0;
    if (!FindEntry(resBase, 0, true, kRtVersion, entry) || !(entry & 0x80000000u)) return false;
    if (!FindEntry(resBase, entry & 0x7FFFFFFFu, false, 0, entry) || !(entry & 0x80000000u)) return false;
    if (!FindEntry(resBase, entry & 0x7FFFFFFFu, false, 0, entry) || (entry & 0x80000000u)) return false;

    uint32_t dataRva = 0, dataSize = 0;
    if (!src_.U32(resBase + entry, dataRva) || !src_.U32(resBase + entry + 4, dataSize)) return false;
    if (dataSize < 40 + 52 || dataSize > kMaxVersionResource) return false;
    uint64_t data = 0;
    if (!RvaToOffset(dataRva, data) || data + dataSize > src_.Size()) return false;
    return ReadVersionInfo(data, dataSize, v);
  }

 private:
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
    if (!src_.U32(opt + dirOffset + 16, resRva) || !src_.U32(opt + dirOffset + 20, resSize)) return false;

    uint64_t sectionTable = opt + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
      uint64_t s = sectionTable + uint64_t{i} * 40;
      Section sec{};
      if (!src_.U32(s + 8, sec.virtualSize) || !src_.U32(s + 12, sec.virtualAddress) ||
          !src_.U32(s + 16, sec.rawSize) || !src_.U32(s + 20, sec.rawOffset))
        return false;
      sections_.push_back(sec);
    }
    return !sections_.empty();
  }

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
  bool FindEntry(uint64_t resBase, uint32_t dirOffset, bool byId, uint32_t id, uint32_t& result) {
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
        return true;
      }
    }
    return false;
  }

  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO",
  // padding to 32 bits, then VS_FIXEDFILEINFO.
  bool ReadVersionInfo(uint64_t data, uint32_t size, FileVersionNumbers& v) {
    uint16_t length = 0, valueLength = 0;
    if (!src_.U16(data, length) || !src_.U16(data + 2, valueLength)) return false;
    if (length > size || valueLength < 52) return false;
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    for (size_t i = 0; i < std::size(kKey); ++i) {  // including the terminating zero
      uint16_t c = 0;
      if (!src_.U16(data + 6 + i * 2, c) || c != kKey[i]) return false;
    }
    uint64_t fixed = data + ((6 + std::size(kKey) * 2 + 3) & ~uint64_t{3});
    if (fixed + 52 > data + size) return false;
    uint32_t signature = 0, ms = 0, ls = 0;
    if (!src_.U32(fixed, signature) || signature != kFixedFileInfoSignature) return false;
    if (!src_.U32(fixed + 8, ms) || !src_.U32(fixed + 12, ls)) return false;
    v.major = static_cast<int>(ms >> 16);
    v.minor = static_cast<int>(ms & 0xFFFF);
    v.release = static_cast<int>(ls >> 16);
    v.build = static_cast<int>(ls & 0xFFFF);
    return true;
  }

  ByteSource& src_;
  std::vector<Section> sections_;
};

}  // namespace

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
