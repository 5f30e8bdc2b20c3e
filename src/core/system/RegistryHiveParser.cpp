/*
 * Turns the text of a registry hive file into an ordered list of Op changes without touching any
 * tree. DecodeHiveText first brings raw file bytes to UTF-8. ParseHiveText then builds a
 * HiveParser, which splits the text into lines when it is constructed. Its Parse reads the header
 * line to fix the format, then walks the remaining lines and hands key lines to ReadKey, value
 * lines to ReadValue and ';' lines to ReadComment. State carried from line to line (format,
 * relative root, whether a key was seen and whether it is being deleted) decides how each later
 * line is read, so values belong to the key line read last. A malformed line throws ParseError
 * with a 1-based line number.
 */
#include "RegistryHiveParser.h"

#include <utility>

#include "base/CaseFold.h"
#include "base/Cp1252.h"
#include "base/Text.h"
#include "base/Utf16.h"

namespace reghive {

// Cuts at each backslash; a leading, doubled or trailing backslash yields an empty segment, which
// the end > start check drops.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Uses <= so the segment after the last backslash is cut too; start ends at size + 1, which
  // stops the loop.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Chooses the decoding by the leading bytes: FF FE is UTF-16 little endian, and FE FF is big
// endian, swapped into little endian first. Otherwise a UTF-8 byte order mark is dropped, and the
// rest is kept when it is valid UTF-8 and read as code page 1252 when it is not.
std::string DecodeHiveText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return Utf16ToUtf8(LEBytesToUtf16(bytes.substr(2)));
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    std::string swapped(bytes.substr(2));
    // Swaps each byte pair; an odd last byte has no partner and stays where it is.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return Utf16ToUtf8(LEBytesToUtf16(swapped));
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Plain ASCII is valid UTF-8, so it comes back unchanged.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

namespace {

// The registry's own limit of key levels. The tree is freed recursively,
// so a deeper key in a hostile file would overflow the stack.
constexpr size_t kMaxKeyDepth = 512;

// The value 0 to 15 of one hex digit, or -1 for any other character, which callers use as the stop
// or error signal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HiveFormat { Regedit5, Regedit4, Wine };

// Root and leading path parts put before every key name that does not name a root itself. For
// example Users with prefix .DEFAULT makes [Software] select Users\.DEFAULT\Software.
struct RelativeRoot {
  TRegRoot root;
  std::vector<std::string> prefix;
};

class HiveParser {
 public:
  // A root given by the caller is the relative root from the start, and configuredRoot_ keeps
  // Wine's comment from replacing it. Lines are split on LF only and are views into text, so text
  // must outlive the parser; a final LF adds no empty line, because the loop stops when start
  // reaches the size.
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

  // Leading blank lines are skipped, and a file of nothing but blanks yields no ops. The header is
  // compared exactly after trimming, except the Wine header, which only has to begin with its
  // words in any case.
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
    // After the header, each line is sorted by its first character; '#' counts only in Wine files,
    // and any other unknown first character throws.
    for (++i; i < lines_.size(); ++i) {
      std::string_view line = TrimView(lines_[i]);
      if (line.empty()) continue;
      if (line[0] == ';') {
        ReadComment(line, i);
        continue;
      }
      if (line[0] == '#' && format_ == HiveFormat::Wine) {
        // #time=, #arch=, #class= say nothing the view shows; #link makes
        // the key a symbolic link.
        if (line == "#link" && haveKey_ && !keyDeleted_) ops_.push_back(Op{Op::MarkLink, ops_.back().root, {}, {}});
        continue;
      }
      if (line[0] == '[') {
        ReadKey(line, i);
      } else if (line[0] == '"' || line[0] == '@') {
        // ReadValue takes i by reference, so a byte list continued over several lines moves this
        // loop past them.
        ReadValue(i);
      } else {
        throw ParseError{i + 1, "Zeile nicht verstanden: \"" + std::string(line.substr(0, 60)) + "\""};
      }
    }
    return std::move(ops_);
  }

 private:
  // Acts only on Wine files without a caller-given root, and only on the relative marker; other
  // comments change nothing. The rest of the line is unescaped like a Wine key name, with '\0' as
  // the stop so it runs to the end of the line.
  void ReadComment(std::string_view line, size_t lineIndex) {
    constexpr std::string_view kRelative = ";; All keys relative to ";
    if (format_ != HiveFormat::Wine || configuredRoot_ || !StartsWithNoCase(line, kRelative)) return;
    size_t pos = 0;
    std::string rel = Utf16ToUtf8(Unescape(line.substr(kRelative.size()), pos, '\0', lineIndex));
    auto parts = SplitKeyPath(rel);
    // Machine maps to LocalMachine. User\.Default maps to Users under .DEFAULT. Any other two-part
    // User path maps to CurrentUser. Other forms leave the relative root as it was.
    if (parts.size() == 1 && SameFolded(parts[0], "Machine")) {
      relative_ = RelativeRoot{TRegRoot::LocalMachine, {}};
    } else if (parts.size() == 2 && SameFolded(parts[0], "User") && SameFolded(parts[1], ".Default")) {
      relative_ = RelativeRoot{TRegRoot::Users, {".DEFAULT"}};
    } else if (parts.size() == 2 && SameFolded(parts[0], "User")) {
      relative_ = RelativeRoot{TRegRoot::CurrentUser, {}};
    }
  }

  // Wine names are escaped and end at the first unescaped ']', after which comes the key's time.
  // Regedit names are taken verbatim up to the last ']' on the line, so they may contain ']'.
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
    // A leading '-' turns the line into a deletion of that key.
    bool remove = !name.empty() && name[0] == '-';
    if (remove) name.erase(0, 1);
    auto parts = SplitKeyPath(name);
    if (parts.empty()) throw ParseError{lineIndex + 1, "leerer Schlüsselname"};

    Op op;
    op.kind = remove ? Op::DeleteKey : Op::SelectKey;
    std::optional<TRegRoot> named;
    // Only regedit formats name the root in the first part; Wine names are always relative.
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
    // The prefix counts toward the depth; a prefix of one part plus 512 named parts makes 513 and
    // throws.
    if (op.path.size() + parts.size() > kMaxKeyDepth)
      throw ParseError{lineIndex + 1, "Schlüssel mit mehr als " + std::to_string(kMaxKeyDepth) + " Ebenen"};
    for (auto p : parts) op.path.emplace_back(p);
    // Later value lines rely on these two flags: a value needs a key before it, and values under a
    // deleted key are dropped.
    haveKey_ = true;
    keyDeleted_ = remove;
    ops_.push_back(std::move(op));
  }

  // '@' is the default value and keeps an empty name. Blanks may stand on either side of '='.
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
      // A plain quoted string is stored as a String value in UTF-16LE.
      value.data = QuotedString(data, lineIndex);
    } else if (StartsWithNoCase(data, "str(")) {
      // Wine's typed string; the type is hex between the parentheses, so str(2):"x" gives type 2
      // with the quoted text as its data.
      size_t close = data.find("):");
      uint32_t type = 0;
      if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), type))
        throw ParseError{firstLine + 1, "ungültiger Werttyp"};
      value.type = type;
      value.data = QuotedString(data.substr(close + 2), lineIndex);
    } else if (StartsWithNoCase(data, "dword:")) {
      // At most 8 hex digits, stored little endian; dword:00000102 becomes the bytes 02 01 00 00.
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
        // A backslash on the last line of the file has nothing to continue with and throws.
        if (++lineIndex >= lines_.size()) throw ParseError{firstLine + 1, "Fortsetzungszeile fehlt"};
        part = lines_[lineIndex];
      }
      // Byte errors are reported at the value's first line, even when the byte list spans several
      // lines.
      value.data = HexBytes(hexText, firstLine);
      value.data = NormaliseHexText(value.type, value.data);
    } else {
      throw ParseError{firstLine + 1, "ungültiger Wert \"" + std::string(data.substr(0, 40)) + "\""};
    }
    // The value is still fully parsed first, so a malformed value under a deleted key still
    // throws.
    if (keyDeleted_) return;  // values below a deleted key are ignored, as regedit does
    op.value = std::move(value);
    ops_.push_back(std::move(op));
  }

  // A quoted string starting at data[0] == '"', as stored bytes (UTF-16LE
  // with terminating zero). Nothing but blanks may follow it.
  std::string QuotedString(std::string_view data, size_t lineIndex) {
    // Re-checks the opening quote because the str( path passes whatever follows "):".
    if (data.empty() || data[0] != '"') throw ParseError{lineIndex + 1, "Anführungszeichen erwartet"};
    size_t pos = 1;
    std::u16string text = Unescape(data, pos, '"', lineIndex);
    if (pos >= data.size()) throw ParseError{lineIndex + 1, "Text ohne schließendes Anführungszeichen"};
    if (!TrimView(data.substr(pos + 1)).empty())
      throw ParseError{lineIndex + 1, "unerwarteter Text nach dem Wert"};
    // The terminating zero is stored as well; "ab" becomes the six bytes 61 00 62 00 00 00.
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
            // Up to 3 octal digits; \101 gives 65, 'A'.
            for (int n = 1; n < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++n)
              v = v * 8 + static_cast<uint32_t>(text[pos++] - '0');
            out += static_cast<char16_t>(v);
          } else {
            // An unknown escape stands for the character itself. end skips UTF-8 continuation
            // bytes, so a multi-byte character after the backslash stays whole.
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
    // One to 8 hex digits, so the value always fits in 32 bits; no sign or prefix is accepted, and
    // out stays unchanged on failure.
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

  // Comma-separated tokens of one or two hex digits, blanks around them ignored; "01, ff," gives
  // 01 FF. One comma may trail after at least one byte, and empty text gives no bytes.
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
      // A one-digit token gets lo = 0 only to pass the check below; its byte is hi alone, so "a"
      // gives 0A.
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
    // Only the three string types are converted. Each byte is read as code page 1252 and widened
    // to UTF-16LE, so the byte E4 becomes E4 00.
    if (type != RegType::String && type != RegType::ExpandString && type != RegType::MultiString) return bytes;
    return Utf16ToLEBytes(Utf8ToUtf16(Cp1252ToUtf8(bytes)));
  }

  std::string_view text_;
  std::vector<std::string_view> lines_;
  // Parse sets this from the header before any other line is read.
  HiveFormat format_ = HiveFormat::Regedit5;
  std::optional<RelativeRoot> relative_;
  bool configuredRoot_ = false;
  // Set by the first key line; a value line before it throws.
  bool haveKey_ = false;
  // True while the last key line was a deletion.
  bool keyDeleted_ = false;
  std::vector<Op> ops_;
};

}  // namespace

// The parser lives only for this call; the returned ops hold their own strings, not views into
// text.
std::vector<Op> ParseHiveText(std::string_view text, std::optional<TRegRoot> defaultRoot) {
  return HiveParser(text, defaultRoot).Parse();
}

}  // namespace reghive
