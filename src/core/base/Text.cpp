/*
 * ASCII-only case mapping and comparison, trimming and path splitting over UTF-8 text; only
 * AnsiLowerCase goes beyond ASCII, by passing the text to FoldCase.
 */
#include "Text.h"

#include "CaseFold.h"

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Bytes outside 'A'..'Z' are compared as they are, so UTF-8 letters such as "Ä" and "ä" count
    // as different.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size check comes first, so substr always yields exactly prefix.size() bytes.
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Older callers' name for FoldCase: every name compared without regard to
// case folds the same way, in any script.
std::string AnsiLowerCase(std::string_view s) { return FoldCase(s); }

// The cast keeps UTF-8 bytes (0x80 and above) from counting as blanks; the view shares storage
// with s, so it must not outlive that text.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string ExtractFileName(std::string_view path) {
  // ':' separates too, so "C:datei.txt" gives "datei.txt"; a path without any separator is
  // returned whole.
  size_t p = path.find_last_of("\\/:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}
