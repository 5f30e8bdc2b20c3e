#pragma once
// A small JSON writer for the reports of the command-line programs: values
// are appended in order, strings escaped (UTF-8 kept as it is, control
// characters as \u00XX), numbers written without a locale.
#include <cstdint>
#include <string>
#include <string_view>

// "text" with the escapes JSON needs.
std::string JsonString(std::string_view text);

// Builds one document: Begin/End of objects and arrays, keys and values;
// commas are placed by the writer. Indented two spaces per level.
class TJsonWriter {
 public:
  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  // The name of the next value inside an object.
  TJsonWriter& Key(std::string_view name);
  TJsonWriter& Value(std::string_view text);
  TJsonWriter& Value(const char* text) { return Value(std::string_view(text)); }
  TJsonWriter& Value(int64_t number);
  TJsonWriter& Value(int number) { return Value(static_cast<int64_t>(number)); }
  TJsonWriter& Value(bool flag);
  TJsonWriter& Null();
  // The document, ended by a line break.
  std::string Text() const { return text_ + "\n"; }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string text_;
  int depth_ = 0;
  bool first_ = true;      // no element yet at this level
  bool afterKey_ = false;  // a key was written, its value comes next
};
