/*
 * Converts text between UTF-8 in memory and Windows-1252 bytes. Bytes 00..7F and A0..FF stand for
 * the code point of the same value, and bytes 80..9F take their characters from kHigh. ByteFor
 * inverts that mapping and NextCodePoint decodes and checks each UTF-8 sequence, so Utf8ToCp1252,
 * IsCp1252Representable and WithoutUnrepresentable agree on which text is refused. TextFileToUtf8
 * chooses between keeping the bytes as UTF-8 and reading them as 1252.
 */
#include "Cp1252.h"

#include "Utf16.h"

#include <cstdint>

namespace {
// Characters of the bytes 80..9F. The five bytes Windows leaves undefined
// map to the C1 control of the same value, so every byte round-trips.
const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 00..7F and A0..FF equal their code point; any other value is looked up in the 32 table
// entries, e.g. U+20AC is entry 0 and gives byte 0x80. Anything else, such as U+0100, gives -1.
int ByteFor(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Three bytes suffice here: every value passed in is either a byte below 0x100 or a table entry,
// and all of these lie below U+10000.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns false on malformed input.
bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len;
  if (c < 0x80) {
    cp = c;
    len = 1;
  } else if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    len = 2;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    len = 3;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07;
    len = 4;
  } else {
    return false;
  }
  if (i + static_cast<size_t>(len) > s.size()) return false;
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The smallest value each length may carry, indexed by len; for example C0 80 decodes to 0,
  // which is below 0x80, and is refused as overlong.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<size_t>(len);
  return true;
}
}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp;
    size_t at = i;
    // at keeps the sequence's start for the reported position; a malformed sequence and a
    // character without a byte end in the same exception.
    int b = NextCodePoint(utf8, i, cp) ? ByteFor(cp) : -1;
    if (b < 0) {
      std::string shown(utf8.substr(0, 60));
      throw ECodePageError("Der Text \"" + shown + (utf8.size() > 60 ? "...\"" : "\"") +
                           " enthält ein Zeichen, das nicht gespeichert werden kann (Position " +
                           std::to_string(at + 1) + ").");
    }
    out += static_cast<char>(b);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char ch : cp1252) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(out, kHigh[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

bool IsCp1252Representable(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    if (!NextCodePoint(utf8, i, cp) || ByteFor(cp) < 0) return false;
  }
  return true;
}

std::string WithoutUnrepresentable(std::string_view utf8, std::string& removed) {
  std::string kept;
  kept.reserve(utf8.size());
  removed.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t start = i;
    uint32_t cp;
    std::string_view ch;
    // A malformed sequence skips only its first byte, so the bytes after it are decoded on their
    // own, and it is recorded as the replacement character.
    if (!NextCodePoint(utf8, i, cp)) {
      i = start + 1;
      ch = "\xEF\xBF\xBD";
    } else if (ByteFor(cp) < 0) {
      ch = utf8.substr(start, i - start);
    } else {
      kept.append(utf8.substr(start, i - start));
      continue;
    }
    if (removed.find(ch) == std::string::npos) removed.append(ch);
  }
  return kept;
}

std::string TextFileToUtf8(std::string bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  // The byte order mark is removed before the check, so a UTF-8 file that has one is still read as
  // UTF-8 and the mark never reaches the text.
  if (!IsValidUtf8(bytes)) return Cp1252ToUtf8(bytes);
  return bytes;
}
