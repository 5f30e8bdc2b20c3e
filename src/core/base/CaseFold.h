#pragma once
// Comparing names "without regard to case" for any script, not only ASCII:
// simple Unicode case folding (one code point to one code point), as the
// file systems and registries of the vendor's and the end user's Windows
// machines treat names. Every such comparison goes through here.
#include <string>
#include <string_view>

// The folded form of one code point (itself when it has none).
char32_t FoldCase(char32_t c);
// UTF-8 text with every character folded; bytes that are not valid UTF-8
// are kept as they are. Equal results mean equal names without regard to
// case, so the result also serves as a key of sets and maps.
std::string FoldCase(std::string_view utf8);
// FoldCase(a) == FoldCase(b), without building either.
bool SameFolded(std::string_view a, std::string_view b);
