#pragma once
// UTF-8 <-> UTF-16 for the Windows data formats (registry values, version
// resources). Broken sequences become U+FFFD instead of failing.
#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Little-endian byte forms.
std::string Utf16ToLEBytes(std::u16string_view utf16);
std::u16string LEBytesToUtf16(std::string_view bytes);
bool IsValidUtf8(std::string_view text);
