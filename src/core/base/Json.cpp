/*
 * Builds indented JSON by appending to one string. BeforeValue writes the comma and line break
 * before each element unless a key has just been written. Open and Close keep the depth and track
 * whether the current level is still empty, and JsonString escapes every key and string.
 */
#include "Json.h"

std::string JsonString(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void TJsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ > 0) {
    if (!first_) text_ += ",";
    // Each element inside a container starts on its own line, indented two spaces per level; a
    // top-level value gets neither comma nor break.
    text_ += "\n" + std::string(static_cast<size_t>(depth_) * 2, ' ');
  }
  first_ = false;
}

void TJsonWriter::Open(char bracket) {
  BeforeValue();
  text_ += bracket;
  ++depth_;
  first_ = true;
}

void TJsonWriter::Close(char bracket) {
  --depth_;
  // An empty container closes on the same line, giving "{}" or "[]"; otherwise the bracket goes on
  // its own line at the outer indent.
  if (!first_) text_ += "\n" + std::string(static_cast<size_t>(depth_) * 2, ' ');
  text_ += bracket;
  first_ = false;
}

TJsonWriter& TJsonWriter::BeginObject() {
  Open('{');
  return *this;
}
TJsonWriter& TJsonWriter::EndObject() {
  Close('}');
  return *this;
}
TJsonWriter& TJsonWriter::BeginArray() {
  Open('[');
  return *this;
}
TJsonWriter& TJsonWriter::EndArray() {
  Close(']');
  return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  text_ += JsonString(name) + ": ";
  afterKey_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::Value(std::string_view text) {
  BeforeValue();
  text_ += JsonString(text);
  return *this;
}

TJsonWriter& TJsonWriter::Value(int64_t number) {
  BeforeValue();
  text_ += std::to_string(number);
  return *this;
}

TJsonWriter& TJsonWriter::Value(bool flag) {
  BeforeValue();
  text_ += flag ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}
