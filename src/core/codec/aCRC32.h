#pragma once
// CRC-32 (the zlib/ISO-HDLC polynomial) and the measurements of a file's
// outline. A checksum value is the final CRC as a signed 32-bit number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Raw state: starts at 0xFFFFFFFF, finalised by xor 0xFFFFFFFF.
uint32_t Crc32Update(uint32_t state, const void* bytes, size_t count);
// CRC of the whole file read in 65520-byte blocks; 0 when it cannot be read.
int32_t FileCrc32(const std::string& fileName);
// The same, nothing when it is no regular file or cannot be read.
std::optional<int32_t> ReadFileCrc32(const std::string& fileName);
// The CRC of a regular file that has exactly `size` bytes, from one open;
// nothing when it has another size (then it is not read) or cannot be read.
std::optional<int32_t> FileCrc32IfSize(const std::string& fileName, uint64_t size);
// CRC of the text's Windows-1252 bytes, of the first (length mod 65536).
int32_t StringCrc32(std::string_view text);
// "-873187034" style decimal text.
std::string ChecksumText(int32_t checksum);
// Size in bytes (low 32 bits) of a regular file, 0 when there is none.
int32_t FileSizeOf(const std::string& fileName);
// Lower case as the trust checksums take it (Windows-1252 letters).
std::string TrustLowerCase(std::string_view utf8);
