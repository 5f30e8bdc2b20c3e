#include "aCRC32.h"

#include <libdeflate.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "system/RegularFile.h"

uint32_t Crc32Update(uint32_t state, const void* bytes, size_t count) {
  // Same CRC as zlib's crc32(), but folded with carry-less multiplies where
  // the processor has them: about twice as fast, which is what bounds the
  // checksum of a payload file that sits in the page cache. The library
  // keeps the finalised form between calls; ours is the raw register.
  return libdeflate_crc32(state ^ 0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
}

namespace {

// The rest of an open file's CRC; nothing on a read error.
std::optional<int32_t> Crc32OfRest(TRegularFile& in) {
  static constexpr size_t kBlock = 65520;
  // Not cleared: checksums of many small files are taken one after another.
  const std::unique_ptr<char[]> buf(new char[kBlock]);
  uint32_t state = 0xFFFFFFFFu;
  for (;;) {
    const std::ptrdiff_t n = in.Read(buf.get(), kBlock);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    state = Crc32Update(state, buf.get(), static_cast<size_t>(n));
  }
  return static_cast<int32_t>(state ^ 0xFFFFFFFFu);
}

}  // namespace

int32_t FileCrc32(const std::string& fileName) {
  // Opened for shared reading: a file another process writes can still be
  // checksummed. Only a regular file: a pipe would block the open.
  TRegularFile in;
  if (!in.Open(fileName)) return 0;
  return Crc32OfRest(in).value_or(0);
}

std::optional<int32_t> ReadFileCrc32(const std::string& fileName) {
  TRegularFile in;
  if (!in.Open(fileName)) return std::nullopt;
  return Crc32OfRest(in);
}

std::optional<int32_t> FileCrc32IfSize(const std::string& fileName, uint64_t size) {
  TRegularFile in;
  if (!in.Open(fileName) || in.Size() != size) return std::nullopt;
  return Crc32OfRest(in);
}

static std::string AnsiBytes(std::string_view text) {
  try {
    return Utf8ToCp1252(text);
  } catch (const ECodePageError&) {
    return std::string(text);  // not representable: the raw bytes count
  }
}

int32_t StringCrc32(std::string_view text) {
  std::string bytes = AnsiBytes(text);
  if (bytes.empty()) return 0;
  size_t n = bytes.size() % 65536;
  uint32_t state = Crc32Update(0xFFFFFFFFu, bytes.data(), n);
  return static_cast<int32_t>(state ^ 0xFFFFFFFFu);
}

std::string TrustLowerCase(std::string_view utf8) {
  std::string b = AnsiBytes(utf8);
  for (char& ch : b) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      c = static_cast<unsigned char>(c + 0x20);
    else if (c == 0x8A || c == 0x8C || c == 0x8E)
      c = static_cast<unsigned char>(c + 0x10);
    else if (c == 0x9F)
      c = 0xFF;
    ch = static_cast<char>(c);
  }
  return Cp1252ToUtf8(b);
}

std::string ChecksumText(int32_t checksum) { return std::to_string(checksum); }

int32_t FileSizeOf(const std::string& fileName) {
  std::error_code ec;
  auto path = U8Path(fileName);
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFFu));
}
