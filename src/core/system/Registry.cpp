#include "Registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "PlatformInternal.h"
#include "base/CaseFold.h"
#include "base/Utf16.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Text.h"

namespace {

// Hive files of real systems stay far below this; it only stops a wrong
// path (a disk image, say) from filling memory.
constexpr size_t kMaxHiveSize = size_t{512} << 20;
// The registry's own limit of key levels. The tree is freed recursively,
// so a deeper key in a hostile file would overflow the stack.
constexpr size_t kMaxKeyDepth = 512;

const char* const kRootNames[kRegRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of a hive file as UTF-8: regedit 5 writes UTF-16LE with a byte
// order mark, REGEDIT4 the ANSI code page, Wine plain ASCII.
std::string DecodeHiveText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return Utf16ToUtf8(LEBytesToUtf16(bytes.substr(2)));
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    std::string swapped(bytes.substr(2));
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return Utf16ToUtf8(LEBytesToUtf16(swapped));
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

enum class HiveFormat { Regedit5, Regedit4, Wine };

struct ParseError {
  size_t line;
  std::string message;
};

// One change to the tree; all of a file's changes are collected first so
// that a broken file leaves the view untouched.
struct Op {
  enum Kind { SelectKey, DeleteKey, SetValue, DeleteValue } kind;
  TRegRoot root = TRegRoot::LocalMachine;
  std::vector<std::string> path;
  TRegValue value;
};

struct RelativeRoot {
  TRegRoot root;
  std::vector<std::string> prefix;
};

class HiveParser {
 public:
  HiveParser(std::string_view text, std::optional<TRegRoot> defaultRoot) : text_(text) {
    if (defaultRoot) relative_ = RelativeRoot{*defaultRoot, {}};
    configuredRoot_ = defaultRoot.has_value();
    size_t start = 0;
    while (start < text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      lines_.push_back(text_.substr(start, end - start));
      start = end + 1;
    }
  }

  std::vector<Op> Parse() {
    size_t i = 0;
    while (i < lines_.size() && TrimView(lines_[i]).empty()) ++i;
    if (i == lines_.size()) return {};  // an empty file is an empty hive
    std::string_view header = TrimView(lines_[i]);
    if (header == "Windows Registry Editor Version 5.00")
      format_ = HiveFormat::Regedit5;
    else if (header == "REGEDIT4")
      format_ = HiveFormat::Regedit4;
    else if (StartsWithNoCase(header, "WINE REGISTRY Version"))
      format_ = HiveFormat::Wine;
    else
      throw ParseError{i + 1,
                       "unbekanntes Dateiformat (erwartet wird \"Windows Registry Editor Version 5.00\", "
                       "\"REGEDIT4\" oder \"WINE REGISTRY Version 2\")"};
    for (++i; i < lines_.size(); ++i) {
      std::string_view line = TrimView(lines_[i]);
      if (line.empty()) continue;
      if (line[0] == ';') {
        ReadComment(line, i);
        continue;
      }
      if (line[0] == '#' && format_ == HiveFormat::Wine) continue;  // #time=, #arch=, #class=, #link
      if (line[0] == '[') {
        ReadKey(line, i);
      } else if (line[0] == '"' || line[0] == '@') {
        ReadValue(i);
      } else {
        throw ParseError{i + 1, "Zeile nicht verstanden: \"" + std::string(line.substr(0, 60)) + "\""};
      }
    }
    return std::move(ops_);
  }

 private:
  void ReadComment(std::string_view line, size_t lineIndex) {
    constexpr std::string_view kRelative = ";; All keys relative to ";
    if (format_ != HiveFormat::Wine || configuredRoot_ || !StartsWithNoCase(line, kRelative)) return;
    size_t pos = 0;
    std::string rel = Utf16ToUtf8(Unescape(line.substr(kRelative.size()), pos, '\0', lineIndex));
    auto parts = SplitKeyPath(rel);
    if (parts.size() == 1 && SameFolded(parts[0], "Machine")) {
      relative_ = RelativeRoot{TRegRoot::LocalMachine, {}};
    } else if (parts.size() == 2 && SameFolded(parts[0], "User") && SameFolded(parts[1], ".Default")) {
      relative_ = RelativeRoot{TRegRoot::Users, {".DEFAULT"}};
    } else if (parts.size() == 2 && SameFolded(parts[0], "User")) {
      relative_ = RelativeRoot{TRegRoot::CurrentUser, {}};
    }
  }

  void ReadKey(std::string_view line, size_t lineIndex) {
    std::string name;
    if (format_ == HiveFormat::Wine) {
      size_t pos = 1;
      name = Utf16ToUtf8(Unescape(line, pos, ']', lineIndex));
      if (pos >= line.size() || line[pos] != ']')
        throw ParseError{lineIndex + 1, "Schlüsselname ohne schließende Klammer \"]\""};
      // Wine follows the bracket with the key's modification time.
    } else {
      size_t close = line.rfind(']');
      if (close == std::string_view::npos)
        throw ParseError{lineIndex + 1, "Schlüsselname ohne schließende Klammer \"]\""};
      name = std::string(line.substr(1, close - 1));
    }
    bool remove = !name.empty() && name[0] == '-';
    if (remove) name.erase(0, 1);
    auto parts = SplitKeyPath(name);
    if (parts.empty()) throw ParseError{lineIndex + 1, "leerer Schlüsselname"};

    Op op;
    op.kind = remove ? Op::DeleteKey : Op::SelectKey;
    std::optional<TRegRoot> named;
    if (format_ != HiveFormat::Wine) named = RegRootFromName(parts[0]);
    if (named) {
      op.root = *named;
      parts.erase(parts.begin());
    } else if (relative_) {
      op.root = relative_->root;
      op.path = relative_->prefix;
    } else if (format_ == HiveFormat::Wine) {
      throw ParseError{lineIndex + 1, "unbekannt, zu welchem Stammschlüssel die Schlüssel gehören"};
    } else {
      throw ParseError{lineIndex + 1, "unbekannter Stammschlüssel \"" + std::string(parts[0]) + "\""};
    }
    if (op.path.size() + parts.size() > kMaxKeyDepth)
      throw ParseError{lineIndex + 1, "Schlüssel mit mehr als " + std::to_string(kMaxKeyDepth) + " Ebenen"};
    for (auto p : parts) op.path.emplace_back(p);
    haveKey_ = true;
    keyDeleted_ = remove;
    ops_.push_back(std::move(op));
  }

  void ReadValue(size_t& lineIndex) {
    const size_t firstLine = lineIndex;
    std::string_view line = TrimView(lines_[lineIndex]);
    if (!haveKey_) throw ParseError{firstLine + 1, "Wert vor dem ersten Schlüssel"};
    TRegValue value;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else {
      pos = 1;
      value.name = Utf16ToUtf8(Unescape(line, pos, '"', lineIndex));
      if (pos >= line.size()) throw ParseError{firstLine + 1, "Wertname ohne schließendes Anführungszeichen"};
      ++pos;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') throw ParseError{firstLine + 1, "\"=\" nach dem Wertnamen fehlt"};
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::string_view data = line.substr(pos);

    Op op;
    op.kind = Op::SetValue;
    if (data == "-") {
      op.kind = Op::DeleteValue;
    } else if (!data.empty() && data[0] == '"') {
      value.type = RegType::String;
      value.data = QuotedString(data, lineIndex);
    } else if (StartsWithNoCase(data, "str(")) {
      size_t close = data.find("):");
      uint32_t type = 0;
      if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), type))
        throw ParseError{firstLine + 1, "ungültiger Werttyp"};
      value.type = type;
      value.data = QuotedString(data.substr(close + 2), lineIndex);
    } else if (StartsWithNoCase(data, "dword:")) {
      uint32_t n = 0;
      if (!ParseHexNumber(TrimView(data.substr(6)), n))
        throw ParseError{firstLine + 1, "ungültige Zahl \"" + std::string(data.substr(0, 40)) + "\""};
      value.type = RegType::DWord;
      for (int k = 0; k < 4; ++k) value.data += static_cast<char>((n >> (8 * k)) & 0xFF);
    } else if (StartsWithNoCase(data, "hex")) {
      std::string hexText;
      size_t colon = data.find(':');
      if (colon == std::string_view::npos) throw ParseError{firstLine + 1, "ungültiger Werttyp"};
      std::string_view kind = data.substr(0, colon);
      if (SameFolded(kind, "hex")) {
        value.type = RegType::Binary;
      } else if (kind.size() > 5 && StartsWithNoCase(kind, "hex(") && kind.back() == ')') {
        if (!ParseHexNumber(kind.substr(4, kind.size() - 5), value.type))
          throw ParseError{firstLine + 1, "ungültiger Werttyp"};
      } else {
        throw ParseError{firstLine + 1, "ungültiger Werttyp"};
      }
      std::string_view part = data.substr(colon + 1);
      // A trailing "\" continues the byte list on the next line.
      for (;;) {
        part = TrimView(part);
        bool more = !part.empty() && part.back() == '\\';
        if (more) part.remove_suffix(1);
        hexText += part;
        if (!more) break;
        if (++lineIndex >= lines_.size()) throw ParseError{firstLine + 1, "Fortsetzungszeile fehlt"};
        part = lines_[lineIndex];
      }
      value.data = HexBytes(hexText, firstLine);
      value.data = NormaliseHexText(value.type, value.data);
    } else {
      throw ParseError{firstLine + 1, "ungültiger Wert \"" + std::string(data.substr(0, 40)) + "\""};
    }
    if (keyDeleted_) return;  // values below a deleted key are ignored, as regedit does
    op.value = std::move(value);
    ops_.push_back(std::move(op));
  }

  // A quoted string starting at data[0] == '"', as stored bytes (UTF-16LE
  // with terminating zero). Nothing but blanks may follow it.
  std::string QuotedString(std::string_view data, size_t lineIndex) {
    if (data.empty() || data[0] != '"') throw ParseError{lineIndex + 1, "Anführungszeichen erwartet"};
    size_t pos = 1;
    std::u16string text = Unescape(data, pos, '"', lineIndex);
    if (pos >= data.size()) throw ParseError{lineIndex + 1, "Text ohne schließendes Anführungszeichen"};
    if (!TrimView(data.substr(pos + 1)).empty())
      throw ParseError{lineIndex + 1, "unerwarteter Text nach dem Wert"};
    text += u'\0';
    return Utf16ToLEBytes(text);
  }

  // Reads from text[pos] up to the unescaped stop character (pos then
  // points at it, or at the end when it is missing).
  std::u16string Unescape(std::string_view text, size_t& pos, char stop, size_t lineIndex) {
    std::u16string out;
    while (pos < text.size()) {
      char c = text[pos];
      if (c == stop) return out;
      if (c != '\\' || pos + 1 >= text.size()) {
        size_t end = pos + 1;
        while (end < text.size() && text[end] != stop && text[end] != '\\') ++end;
        out += Utf8ToUtf16(text.substr(pos, end - pos));
        pos = end;
        continue;
      }
      char e = text[pos + 1];
      if (format_ != HiveFormat::Wine) {
        // regedit escapes only the backslash and the quote.
        if (e == '\\' || e == '"') {
          out += static_cast<char16_t>(e);
        } else {
          out += u'\\';
          out += Utf8ToUtf16(std::string_view(&text[pos + 1], 1));
        }
        pos += 2;
        continue;
      }
      pos += 2;
      switch (e) {
        case 'a': out += u'\a'; break;
        case 'b': out += u'\b'; break;
        case 'e': out += u'\x1b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'v': out += u'\v'; break;
        case 'x': {
          uint32_t v = 0;
          int n = 0;
          while (n < 4 && pos < text.size() && HexDigit(text[pos]) >= 0) v = v * 16 + HexDigit(text[pos++]), ++n;
          if (n == 0) throw ParseError{lineIndex + 1, "ungültige Escape-Sequenz \"\\x\""};
          out += static_cast<char16_t>(v);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            uint32_t v = static_cast<uint32_t>(e - '0');
            for (int n = 1; n < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++n)
              v = v * 8 + static_cast<uint32_t>(text[pos++] - '0');
            out += static_cast<char16_t>(v);
          } else {
            pos -= 1;  // the escaped character itself, which may be UTF-8
            size_t end = pos + 1;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            out += Utf8ToUtf16(text.substr(pos, end - pos));
            pos = end;
          }
      }
    }
    return out;
  }

  static bool ParseHexNumber(std::string_view text, uint32_t& out) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
  }

  static std::string HexBytes(std::string_view text, size_t lineIndex) {
    std::string out;
    text = TrimView(text);
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
      size_t comma = text.find(',', start);
      std::string_view tok = TrimView(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      bool last = comma == std::string_view::npos;
      if (tok.empty() && last && !out.empty()) break;  // trailing comma
      int hi = tok.size() >= 1 ? HexDigit(tok[0]) : -1;
      int lo = tok.size() == 2 ? HexDigit(tok[1]) : (tok.size() == 1 ? 0 : -1);
      if (tok.empty() || tok.size() > 2 || hi < 0 || lo < 0)
        throw ParseError{lineIndex + 1, "ungültige Hexadezimaldaten \"" + std::string(tok.substr(0, 20)) + "\""};
      out += static_cast<char>(tok.size() == 2 ? hi * 16 + lo : hi);
      if (last) break;
      start = comma + 1;
    }
    return out;
  }

  // REGEDIT4 writes the bytes of string types in the ANSI code page; the
  // view keeps every string as Windows does, in UTF-16LE.
  std::string NormaliseHexText(uint32_t type, const std::string& bytes) const {
    if (format_ != HiveFormat::Regedit4) return bytes;
    if (type != RegType::String && type != RegType::ExpandString && type != RegType::MultiString) return bytes;
    return Utf16ToLEBytes(Utf8ToUtf16(Cp1252ToUtf8(bytes)));
  }

  std::string_view text_;
  std::vector<std::string_view> lines_;
  HiveFormat format_ = HiveFormat::Regedit5;
  std::optional<RelativeRoot> relative_;
  bool configuredRoot_ = false;
  bool haveKey_ = false;
  bool keyDeleted_ = false;
  std::vector<Op> ops_;
};

TRegKeyNode* ChildOf(TRegKeyNode* node, const std::string& name, bool create) {
  std::string folded = FoldRegistryName(name);
  auto it = node->subKeys.find(folded);
  if (it != node->subKeys.end()) return it->second.get();
  if (!create) return nullptr;
  auto child = std::make_unique<TRegKeyNode>();
  child->name = name;
  TRegKeyNode* raw = child.get();
  node->subKeys.emplace(std::move(folded), std::move(child));
  return raw;
}

std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldRegistryName(a) < FoldRegistryName(b); });
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string FoldRegistryName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // Latin-1 capitals (U+00C0..U+00DE without U+00D7), enough for the
      // umlauts of German key names.
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

const char* RegRootName(TRegRoot root) { return kRootNames[static_cast<int>(root)]; }

std::optional<TRegRoot> RegRootFromName(std::string_view name) {
  static const struct {
    const char* name;
    TRegRoot root;
  } kShort[] = {{"HKCR", TRegRoot::ClassesRoot}, {"HKCU", TRegRoot::CurrentUser}, {"HKLM", TRegRoot::LocalMachine},
                {"HKU", TRegRoot::Users}, {"HKCC", TRegRoot::CurrentConfig}};
  for (int i = 0; i < kRegRootCount; ++i)
    if (SameFolded(name, kRootNames[i])) return static_cast<TRegRoot>(i);
  for (const auto& s : kShort)
    if (SameFolded(name, s.name)) return s.root;
  return std::nullopt;
}

bool SplitRegistryPath(std::string_view fullPath, TRegRoot& root, std::string& rest) {
  size_t slash = fullPath.find('\\');
  auto r = RegRootFromName(fullPath.substr(0, slash));
  if (!r) return false;
  root = *r;
  rest = slash == std::string_view::npos ? std::string() : std::string(fullPath.substr(slash + 1));
  return true;
}

std::string RegTypeName(uint32_t type) {
  static const char* const kNames[] = {"REG_NONE",
                                       "REG_SZ",
                                       "REG_EXPAND_SZ",
                                       "REG_BINARY",
                                       "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",
                                       "REG_MULTI_SZ",
                                       "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR",
                                       "REG_RESOURCE_REQUIREMENTS_LIST",
                                       "REG_QWORD"};
  return type < std::size(kNames) ? kNames[type] : std::string();
}

// ---------------------------------------------------------------------------

std::string TRegValue::AsString() const {
  if (!IsString()) return {};
  std::u16string text = LEBytesToUtf16(data);
  size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return Utf16ToUtf8(text);
}

std::vector<std::string> TRegValue::AsStrings() const {
  std::vector<std::string> out;
  if (type != RegType::MultiString) return out;
  std::u16string text = LEBytesToUtf16(data);
  size_t start = 0;
  while (start < text.size()) {
    size_t zero = text.find(u'\0', start);
    if (zero == std::u16string::npos) zero = text.size();
    if (zero == start) break;  // the empty string ends the list
    out.push_back(Utf16ToUtf8(std::u16string_view(text).substr(start, zero - start)));
    start = zero + 1;
  }
  return out;
}

std::optional<uint32_t> TRegValue::AsDword() const {
  if (data.size() != 4 || (type != RegType::DWord && type != RegType::DWordBigEndian)) return std::nullopt;
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    int shift = type == RegType::DWord ? 8 * k : 8 * (3 - k);
    v |= static_cast<uint32_t>(static_cast<unsigned char>(data[static_cast<size_t>(k)])) << shift;
  }
  return v;
}

std::optional<uint64_t> TRegValue::AsQword() const {
  if (data.size() != 8 || type != RegType::QWord) return std::nullopt;
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v |= static_cast<uint64_t>(static_cast<unsigned char>(data[static_cast<size_t>(k)])) << (8 * k);
  return v;
}

// ---------------------------------------------------------------------------

std::vector<std::string> TRegistryKey::SubKeyNames() const {
  std::vector<std::string> names;
  if (node_)
    for (const auto& [folded, child] : node_->subKeys) names.push_back(child->name);
  return SortedNames(std::move(names));
}

std::vector<std::string> TRegistryKey::ValueNames() const {
  std::vector<std::string> names;
  if (node_)
    for (const auto& [folded, value] : node_->values) names.push_back(value.name);
  return SortedNames(std::move(names));
}

std::vector<TRegValue> TRegistryKey::Values() const {
  std::vector<TRegValue> out;
  for (const auto& name : ValueNames()) out.push_back(*Value(name));
  return out;
}

const TRegValue* TRegistryKey::Value(std::string_view name) const {
  if (!node_) return nullptr;
  auto it = node_->values.find(FoldRegistryName(name));
  return it == node_->values.end() ? nullptr : &it->second;
}

bool TRegistryKey::ReadString(std::string_view name, std::string& out) const {
  const TRegValue* v = Value(name);
  if (!v || !v->IsString()) return false;
  out = v->AsString();
  return true;
}

bool TRegistryKey::ReadDword(std::string_view name, uint32_t& out) const {
  const TRegValue* v = Value(name);
  if (!v) return false;
  auto n = v->AsDword();
  if (!n) return false;
  out = *n;
  return true;
}

TRegistryKey TRegistryKey::OpenSubKey(std::string_view relativePath) const {
  if (!node_ || !view_) return {};
  std::string path = path_;
  if (!path.empty() && !relativePath.empty()) path += '\\';
  path += relativePath;
  return view_->OpenKey(root_, path);
}

// ---------------------------------------------------------------------------

TRegistryView::TRegistryView() {
  for (auto& r : roots_) r = std::make_unique<TRegKeyNode>();
}

TRegistryView::~TRegistryView() = default;

void TRegistryView::LoadFile(const std::string& fileName, std::optional<TRegRoot> defaultRoot) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(fileName, kMaxHiveSize);
  } catch (const EFileError& e) {
    throw ERegistryError("Registrierungsdatei kann nicht gelesen werden: " + std::string(e.what()));
  }
  LoadText(bytes, fileName, defaultRoot);
}

void TRegistryView::LoadText(std::string_view bytes, const std::string& sourceName,
                             std::optional<TRegRoot> defaultRoot) {
  std::string text = DecodeHiveText(bytes);
  std::vector<Op> ops;
  try {
    ops = HiveParser(text, defaultRoot).Parse();
  } catch (const ParseError& e) {
    throw ERegistryError("Fehler in der Registrierungsdatei " + sourceName + ", Zeile " +
                         std::to_string(e.line) + ": " + e.message);
  }
  TRegKeyNode* current = nullptr;
  for (Op& op : ops) {
    int r = static_cast<int>(op.root);
    switch (op.kind) {
      case Op::SelectKey:
        rootLoaded_[r] = true;
        current = roots_[r].get();
        for (const auto& name : op.path) current = ChildOf(current, name, true);
        break;
      case Op::DeleteKey: {
        rootLoaded_[r] = true;
        current = nullptr;
        if (op.path.empty()) {
          roots_[r]->subKeys.clear();
          roots_[r]->values.clear();
          break;
        }
        TRegKeyNode* parent = roots_[r].get();
        for (size_t k = 0; parent && k + 1 < op.path.size(); ++k) parent = ChildOf(parent, op.path[k], false);
        if (parent) parent->subKeys.erase(FoldRegistryName(op.path.back()));
        break;
      }
      case Op::SetValue:
        if (current) {
          // A value written again keeps the spelling of its name, as in
          // the registry.
          auto [it, added] = current->values.try_emplace(FoldRegistryName(op.value.name), op.value);
          if (!added) {
            op.value.name = it->second.name;
            it->second = std::move(op.value);
          }
        }
        break;
      case Op::DeleteValue:
        if (current) current->values.erase(FoldRegistryName(op.value.name));
        break;
    }
  }
}

TRegistryKey TRegistryView::MakeKey(std::shared_ptr<const TRegKeyNode> node, TRegRoot root, std::string path) const {
  TRegistryKey key;
  if (!node) return key;
  key.node_ = std::move(node);
  key.view_ = this;
  key.root_ = root;
  key.path_ = std::move(path);
  return key;
}

TRegistryKey TRegistryView::OpenKey(TRegRoot root, std::string_view path) const {
  const TRegKeyNode* node = roots_[static_cast<int>(root)].get();
  auto parts = SplitKeyPath(path);
  if (root == TRegRoot::ClassesRoot && !rootLoaded_[static_cast<int>(root)]) {
    // As on Windows (and in Wine), the classes root shows the machine's
    // Software\Classes.
    const TRegKeyNode* classes = roots_[static_cast<int>(TRegRoot::LocalMachine)].get();
    for (const char* name : {"software", "classes"}) {
      if (!classes) break;
      auto it = classes->subKeys.find(name);
      classes = it != classes->subKeys.end() ? it->second.get() : nullptr;
    }
    if (classes) node = classes;
  }
  std::string normalised;
  for (auto part : parts) {
    auto it = node->subKeys.find(FoldRegistryName(part));
    if (it == node->subKeys.end()) return {};
    node = it->second.get();
    if (!normalised.empty()) normalised += '\\';
    normalised += node->name;  // the stored spelling
  }
  // The nodes belong to the view; the key only borrows them.
  return MakeKey(std::shared_ptr<const TRegKeyNode>(std::shared_ptr<const TRegKeyNode>(), node), root,
                 std::move(normalised));
}

TRegistryKey TRegistryView::OpenKeyPath(std::string_view fullPath) const {
  TRegRoot root;
  std::string rest;
  if (!SplitRegistryPath(fullPath, root, rest)) return {};
  return OpenKey(root, rest);
}

// ---------------------------------------------------------------------------

namespace {

struct HiveSource {
  std::optional<TRegRoot> root;
  std::string path;
};

std::vector<HiveSource> ConfiguredHives(bool& configured) {
  std::vector<HiveSource> out;
  configured = false;
  if (const char* env = std::getenv("NORVEX_REGISTRY")) {
    configured = true;
    std::string_view list(env);
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string_view::npos) end = list.size();
      std::string_view entry = TrimView(list.substr(start, end - start));
      start = end + 1;
      if (entry.empty()) continue;
      HiveSource src;
      size_t eq = entry.find('=');
      if (eq != std::string_view::npos) {
        auto root = RegRootFromName(TrimView(entry.substr(0, eq)));
        if (!root)
          throw ERegistryError("NORVEX_REGISTRY: unbekannter Stammschlüssel \"" +
                               std::string(TrimView(entry.substr(0, eq))) + "\"");
        src.root = root;
        src.path = std::string(TrimView(entry.substr(eq + 1)));
      } else {
        src.path = std::string(entry);
      }
      out.push_back(std::move(src));
    }
    return out;
  }
  std::string prefix = WinePrefixFolder();
  if (!prefix.empty()) {
    std::error_code ec;
    for (const auto& [file, root] : {std::pair{"system.reg", TRegRoot::LocalMachine}, std::pair{"user.reg", TRegRoot::CurrentUser}}) {
      std::string path = prefix + "/" + file;
      if (std::filesystem::is_regular_file(U8Path(path), ec)) out.push_back({root, path});
    }
  }
  return out;
}

std::string SourceStamp(const std::vector<HiveSource>& sources) {
  std::string stamp;
  for (const auto& s : sources) {
    std::error_code ec;
    auto p = U8Path(s.path);
    auto time = std::filesystem::last_write_time(p, ec).time_since_epoch().count();
    auto size = std::filesystem::file_size(p, ec);
    if (ec) size = static_cast<uintmax_t>(-1);
    stamp += (s.root ? RegRootName(*s.root) : "") + std::string("=") + s.path + "|" + std::to_string(time) + "|" +
             std::to_string(size) + ";";
  }
  return stamp;
}

}  // namespace

std::shared_ptr<const TRegistryView> TRegistryView::System() {
  static std::mutex mutex;
  static std::string cachedStamp;
  static bool cachedValid = false;
  static std::shared_ptr<const TRegistryView> cachedView;
  static std::string cachedError;

  bool configured = false;
  std::vector<HiveSource> sources;
  std::string stamp;
  std::string configError;
  try {
    sources = ConfiguredHives(configured);
    stamp = (configured ? "env:" : "wine:") + SourceStamp(sources);
  } catch (const ERegistryError& e) {
    configError = e.what();
    stamp = "error:" + configError;
  }
  if (!configured && configError.empty())
    if (auto native = NativeRegistryView()) return native;

  std::lock_guard<std::mutex> lock(mutex);
  if (!cachedValid || stamp != cachedStamp) {
    cachedStamp = stamp;
    cachedValid = true;
    cachedView.reset();
    cachedError = configError;
    if (cachedError.empty()) {
      try {
        auto view = std::make_shared<TRegistryView>();
        for (const auto& s : sources) view->LoadFile(s.path, s.root);
        cachedView = std::move(view);
      } catch (const ERegistryError& e) {
        cachedError = e.what();
      }
    }
  }
  if (!cachedError.empty()) throw ERegistryError(cachedError);
  return cachedView;
}

std::vector<std::string> TRegistryView::SystemSources() {
  std::vector<std::string> out;
  bool configured = false;
  try {
    for (const auto& s : ConfiguredHives(configured))
      out.push_back(std::string(s.root ? RegRootName(*s.root) : "") + "=" + s.path);
  } catch (const ERegistryError&) {
  }
  return out;
}
