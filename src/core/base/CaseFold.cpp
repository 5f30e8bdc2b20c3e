#include "CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct TFoldRun {
  uint32_t first, last;
  int32_t delta;
  uint32_t stride;
};

// Generated from Unicode's CaseFolding.txt (statuses C and S).
constexpr TFoldRun kRuns[] = {
#include "CaseFoldTable.inc"
};

// Decodes one UTF-8 character at s[i]; false (and nothing consumed) for a
// byte that does not start a valid sequence.
bool Decode(std::string_view s, size_t& i, char32_t& c) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  size_t len;
  char32_t cp;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // No overlong forms, surrogates or values past U+10FFFF.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  c = cp;
  i += len;
  return true;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next folded code point of s at i, or the raw byte (as a value above
// U+10FFFF, so it never equals a character) when s is not valid UTF-8 there.
char32_t NextFolded(std::string_view s, size_t& i) {
  char32_t c;
  if (Decode(s, i, c)) return FoldCase(c);
  return 0x110000 + static_cast<unsigned char>(s[i++]);
}

}  // namespace

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // The last run that starts at or before c.
  const auto* it = std::upper_bound(std::begin(kRuns), std::end(kRuns), static_cast<uint32_t>(c),
                                    [](uint32_t v, const TFoldRun& r) { return v < r.first; });
  if (it == std::begin(kRuns)) return c;
  const TFoldRun& r = *(it - 1);
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<int32_t>(c) + r.delta);
}

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t c;
    if (Decode(s, i, c))
      Encode(FoldCase(c), out);
    else
      out += s[i++];
  }
  return out;
}

bool SameFolded(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x < 0x80 && y < 0x80) {  // the common case: plain ASCII
      if (FoldCase(char32_t{x}) != FoldCase(char32_t{y})) return false;
      ++i, ++j;
      continue;
    }
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}
