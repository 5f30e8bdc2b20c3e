#pragma once
// Text is UTF-8 in memory and Windows-1252 in the files.
#include <stdexcept>
#include <string>
#include <string_view>

class ECodePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ECodePageError naming the text when a character has no
// Windows-1252 byte (or the text is not valid UTF-8).
std::string Utf8ToCp1252(std::string_view utf8);
// Every byte has a character, so this never fails.
std::string Cp1252ToUtf8(std::string_view cp1252);
// True when every character of the text can be written to a file.
bool IsCp1252Representable(std::string_view utf8);
// The text without the characters Windows-1252 cannot hold; those go to
// `removed`, each once, in the order they first appear (bytes that are not
// UTF-8 count as U+FFFD). What an editor uses to refuse such characters
// while they are typed or pasted, rather than fail at save time.
std::string WithoutUnrepresentable(std::string_view utf8, std::string& removed);

// Text taken from a file of the vendor's computer (a dialog text, an ini
// file): a UTF-8 byte order mark is dropped; valid UTF-8 stays, anything
// else is read as Windows-1252. Every reader of such files goes through
// here, so the same file always gives the same text.
std::string TextFileToUtf8(std::string bytes);
