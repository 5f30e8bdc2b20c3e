#pragma once
// Text helpers every layer uses. Text is UTF-8; "case-insensitive" here
// means ASCII letters only unless a function says otherwise.
#include <string>
#include <string_view>

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Lower/upper case over UTF-8 text for the Latin-1 range as Windows does it.
std::string AnsiLowerCase(std::string_view utf8);
// Without leading and trailing blanks and control characters (<= ' ').
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
// File name part of a path; "\", "/" and ":" separate.
std::string ExtractFileName(std::string_view path);
