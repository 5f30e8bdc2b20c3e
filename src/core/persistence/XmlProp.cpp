/*
 * Reads and writes an object tree as XML-like text, with escaping and Base64 helpers. Writing
 * walks each object's properties in WriteOrder and uses the registered handlers where HandlersFor
 * finds them. Output goes to out_, and when a sink is set it is handed over in pieces of 256 KiB.
 * Reading takes a whole string, or pulls 64 KiB steps from a source into a window, and matches
 * each child tag to a property, a class handler or the root; it skips any element it does not
 * know. Load resets the per-document state before each read and turns reference errors into
 * messages that name the element and line.
 */
#include "XmlProp.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/Cp1252.h"
#include "base/Numbers.h"


// --- text helpers ------------------------------------------------------------

static inline bool IsSafe(unsigned char c) {
  // Only the blank, comma, hyphen, digits and ASCII letters go out as themselves; every other
  // byte, including all bytes above 0x7F, becomes a reference.
  return c == ' ' || c == ',' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

std::string XmlEscape(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsSafe(c)) {
      r += ch;
    } else {
      // Each unsafe byte becomes exactly six characters, e.g. '<' (0x3C) gives "&#x3C;", the only
      // reference form the reader accepts.
      char ref[6] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 15], ';'};
      r.append(ref, 6);
    }
  }
  return r;
}

static inline int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

EXmlReferenceError::EXmlReferenceError(std::string reference, size_t offset)
    : EXmlError("Ungültige Zeichenreferenz \"" + reference + "\""), reference_(std::move(reference)), offset_(offset) {}

static inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The reference starting at t[i] as the message shows it: up to its ";",
// printable ASCII only, short.
static std::string ReferenceText(std::string_view t, size_t i) {
  std::string r;
  for (size_t j = i; j < t.size() && r.size() < 16; ++j) {
    const unsigned char c = static_cast<unsigned char>(t[j]);
    r += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    if (c == ';') break;
  }
  return r;
}

// At t[i] == '&': the byte of a "&#xHH;" reference, or -1 when no
// reference begins here (the "&" is text). The writer makes no other
// reference, so any other one ("&#x65E5;", "&#233;", "&#x4;", "&amp;")
// came from elsewhere and has no byte that could stand for it.
static int ReferenceAt(std::string_view t, size_t i) {
  if (i + 1 < t.size() && t[i + 1] == '#') {
    // Needs the exact shape & # x H H ; of six characters, so i + 5 must still lie inside t.
    if (i + 5 < t.size() && t[i + 2] == 'x' && t[i + 5] == ';') {
      const int hi = HexVal(t[i + 3]), lo = HexVal(t[i + 4]);
      if (hi >= 0 && lo >= 0) return hi * 16 + lo;
    }
    // Anything else after "&#" is an error, not text, including an uppercase "&#X".
    throw EXmlReferenceError(ReferenceText(t, i), i);
  }
  size_t j = i + 1;
  if (j < t.size() && IsAsciiLetter(t[j])) {
    while (j < t.size() && (IsAsciiLetter(t[j]) || (t[j] >= '0' && t[j] <= '9'))) ++j;
    // A named entity such as "&amp;" is rejected as well; an ampersand followed by letters but no
    // semicolon, like "&b c", stays plain text.
    if (j < t.size() && t[j] == ';') throw EXmlReferenceError(ReferenceText(t, i), i);
  }
  return -1;
}

std::string XmlUnescape(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '&') {
      if (int byte = ReferenceAt(t, i); byte >= 0) {
        r += static_cast<char>(byte);
        // The whole six-character reference is skipped, and its byte is not looked at again, so
        // "&#x26;" yields a literal '&'.
        i += 6;
        continue;
      }
    }
    r += t[i++];
  }
  return r;
}

std::string Base64Encode(std::string_view bytes) {
  // Four output characters for each started group of three input bytes, plus one for the NUL that
  // EVP_EncodeBlock writes and the resize then drops.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock pads with '=' and adds no line breaks; the writer wraps its output at 76
  // characters itself.
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  // Line breaks, '=' padding and any other byte outside the alphabet are skipped, so wrapped text
  // decodes as one stream.
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Each full byte is taken from the top of the gathered bits, and leftover bits stay in acc,
    // e.g. "TWE=" gives 'M', then 'a', then two unused bits.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string FormatFloat15(double v) { return FormatSignificant(v, 15); }

std::string TXmlProperty::EncodeText(std::string_view utf8) { return XmlEscape(Utf8ToCp1252(utf8)); }

std::string TXmlProperty::DecodeText(std::string_view raw) {
  // XmlUnescape and Cp1252ToUtf8 in one pass: this runs for every text
  // value of a document, and most of them are plain ASCII.
  std::string r;
  r.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    // Plain ASCII runs are copied whole.
    size_t run = i;
    // Eight bytes at a time while none is '&' or above 0x7F.
    while (run + 8 <= raw.size()) {
      uint64_t w;
      // memcpy avoids an unaligned or type-punned read.
      std::memcpy(&w, raw.data() + run, 8);
      const uint64_t amp = w ^ 0x2626262626262626ull;  // a zero byte where '&' was
      // (x - 0x01..) & ~x & 0x80.. is nonzero exactly when some byte of x is zero, that is, when
      // some byte of w is '&'; w & 0x80.. catches bytes above 0x7F. Either one ends the eight-byte
      // steps, and the bytewise loop below finds the exact place.
      if (((amp - 0x0101010101010101ull) & ~amp & 0x8080808080808080ull) | (w & 0x8080808080808080ull)) break;
      run += 8;
    }
    while (run < raw.size() && raw[run] != '&' && static_cast<unsigned char>(raw[run]) < 0x80) ++run;
    if (run > i) {
      r.append(raw.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // Reached only at an '&' or at a byte above 0x7F; ReferenceAt may throw, and its offset is
    // then relative to raw.
    if (int byte = c == '&' ? ReferenceAt(raw, i) : -1; byte >= 0) {
      c = static_cast<unsigned char>(byte);
      i += 6;
    } else {
      ++i;
    }
    // A byte from a reference is treated like a raw byte: below 0x80 it is ASCII, and above it it
    // is one Windows-1252 character converted to UTF-8, so "&#xE9;" is converted as the single
    // byte 0xE9.
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else {
      char b = static_cast<char>(c);
      r += Cp1252ToUtf8(std::string_view(&b, 1));
    }
  }
  return r;
}

static int32_t ToInt32(std::string_view s) {
  int64_t v;
  // Text that does not parse, or is out of range, reads as 0, e.g. "3000000000" parses as int64
  // but exceeds INT32_MAX.
  if (!ParseInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// --- construction ------------------------------------------------------------

TXmlProperty::TXmlProperty(TPersistent* root, std::string rootName)
    : TCustomProperty(root), rootName_(std::move(rootName)) {
  // The three built-in class handlers; handlers registered later, such as the project's, come
  // before them in the registry.
  RegisterClassHandler<TStrings>(
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string& tag) {
        if (tag != "String") return false;
        // Every list line counts against the element budget before it is stored.
        s.CountElement();
        static_cast<TStrings*>(o)->Add(DecodeText(s.ReadValueText()));
        return true;
      },
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        for (const std::string& line : static_cast<TStrings*>(o)->Lines()) {
          s.WriteIndent();
          s.WriteRaw("<String>");
          s.WriteRaw(EncodeText(line));
          s.WriteRaw("</String>");
          s.WriteLineBreak();
        }
      },
      [](TCustomProperty&, TPersistent* o, const PropInfo*) { static_cast<TStrings*>(o)->Clear(); });

  RegisterClassHandler<TBitmap>(
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string& tag) {
        if (tag != "ImageData") return false;
        std::string bytes = Base64Decode(s.ReadValueText());
        auto* bmp = static_cast<TBitmap*>(o);
        // Ten bytes or fewer decode to an empty picture instead of being stored.
        if (bytes.size() > 10)
          bmp->SetData(bytes);
        else
          bmp->Clear();
        return true;
      },
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        s.BeginObject("ImageData");
        std::string b64 = Base64Encode(static_cast<TBitmap*>(o)->Data());
        // Base64 is written in lines of 76 characters, the last one shorter; an empty picture
        // still writes the element, with one blank line in it.
        for (size_t i = 0; i < b64.size(); i += 76) {
          if (i) s.WriteLineBreak();
          s.WriteRaw(std::string_view(b64).substr(i, 76));
        }
        s.WriteLineBreak();
        s.EndObject("ImageData");
      },
      [](TCustomProperty&, TPersistent* o, const PropInfo*) { static_cast<TBitmap*>(o)->Clear(); });

  RegisterClassHandler<TCollection>(
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string& tag) {
        if (tag != "Item") return false;
        // An item weighs kItemWeight against the budget, and it is charged before the object is
        // created.
        s.CountElement(kItemWeight);
        auto* c = static_cast<TCollection*>(o);
        // Reading is set only while AddItem runs, and it is cleared again whether AddItem returns
        // or throws.
        c->SetReading(true);
        TCollectionItem* item;
        try {
          item = c->AddItem();
        } catch (...) {
          c->SetReading(false);
          throw;
        }
        c->SetReading(false);
        // The item is already in the collection before its contents are read.
        s.ReadObject(item, "Item");
        return true;
      },
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        auto* c = static_cast<TCollection*>(o);
        for (int i = 0; i < c->Count(); ++i) s.WriteObject(c->ItemAt(i), "Item");
      },
      [](TCustomProperty&, TPersistent* o, const PropInfo*) { static_cast<TCollection*>(o)->Clear(); });
}

// --- writing -----------------------------------------------------------------

void TXmlProperty::WriteIndent() { out_->append(static_cast<size_t>(indent_), ' '); }

void TXmlProperty::BeginObject(const std::string& name) {
  WriteIndent();
  out_->append("<").append(name).append(">\r\n");
  // Each nested element is indented by two more blanks.
  indent_ += 2;
}

void TXmlProperty::EndObject(const std::string& name) {
  indent_ -= 2;
  WriteIndent();
  out_->append("</").append(name).append(">\r\n");
  // With a sink, output is handed over only at element ends, once 256 KiB have gathered, so a
  // piece never cuts a tag in half.
  if (sink_ && out_->size() >= (256u << 10)) {
    (*sink_)(*out_);
    out_->clear();
  }
}

void TXmlProperty::SaveToStream(std::string& out) {
  out_ = &out;
  indent_ = 0;
  out.append("<?xml version=\"").append(FormatFixed(DocVersion, 1)).append("\"");
  // With Encoding::None no encoding attribute is written at all.
  if (DocEncoding != Encoding::None)
    out.append(" encoding=\"").append(DocEncoding == Encoding::Utf8 ? "UTF-8" : "ISO-8859-1").append("\"");
  if (Standalone) out.append(" standalone=\"yes\"");
  out.append(" ?>\r\n");
  out.append("<!-- created with TXmlProperty V1.1 (").append(kMakerAddress).append(") -->\r\n");
  WriteObject(Root(), rootName_);
  indent_ = 0;
  out_ = nullptr;
}

void TXmlProperty::SaveToSink(const std::function<void(std::string_view)>& sink) {
  // piece becomes the out_ of SaveToStream; EndObject empties it into the sink along the way, and
  // the rest is handed over here.
  std::string piece;
  piece.reserve(300u << 10);
  sink_ = &sink;
  try {
    SaveToStream(piece);
  } catch (...) {
    // sink_ must not outlive this call, since it points at the caller's function.
    sink_ = nullptr;
    throw;
  }
  sink_ = nullptr;
  if (!piece.empty()) sink(piece);
}

void TXmlProperty::WriteObject(TPersistent* obj, const std::string& name) {
  BeginObject(name);
  if (obj) {
    const ClassHandlers& ch = HandlersFor(obj);
    const auto& props = obj->Class().Props();
    for (const PropInfo* p : obj->Class().WriteOrder())
      WriteProperty(obj, *p, ch.byProp[static_cast<size_t>(p - props.data())]);
    // Class handler output (list lines, items, image data) follows all the properties of the
    // object.
    if (ch.classHandler && ch.classHandler->writer) ch.classHandler->writer(*this, obj, nullptr, name);
  }
  EndObject(name);
}

void TXmlProperty::WriteProperty(TPersistent* obj, const PropInfo& p, const Handler* handler) {
  if (p.kind == PropKind::Object) {
    // An object property becomes a nested element named after the property, even when the object
    // pointer is null.
    WriteObject(p.getObj(obj), p.name);
    return;
  }
  WriteIndent();
  out_->append("<").append(p.name).append(">");
  if (handler && handler->writer) {
    handler->writer(*this, obj, &p, p.name);
  } else {
    switch (p.kind) {
      case PropKind::Integer:
      case PropKind::Int64:
        out_->append(std::to_string(p.getOrd(obj)));
        break;
      case PropKind::Bool:
        out_->append(p.getOrd(obj) ? "True" : "False");
        break;
      case PropKind::Char: {
        char c = static_cast<char>(p.getOrd(obj));
        // A zero char writes an empty element.
        out_->append(XmlEscape(std::string_view(&c, c ? 1 : 0)));
        break;
      }
      case PropKind::Enum:
        // at() throws for an ordinal outside the enum's names.
        out_->append(p.enumInfo->names.at(static_cast<size_t>(p.getOrd(obj))));
        break;
      case PropKind::Set: {
        uint64_t bits = static_cast<uint64_t>(p.getOrd(obj));
        out_->append("[");
        bool first = true;
        // Sets go out as "[a,b]", and only the bits below both 64 and the name count are written,
        // e.g. bits 0b101 give "[names[0],names[2]]".
        for (size_t i = 0; i < p.enumInfo->names.size() && i < 64; ++i)
          if ((bits >> i) & 1u) {
            if (!first) out_->append(",");
            out_->append(p.enumInfo->names[i]);
            first = false;
          }
        out_->append("]");
        break;
      }
      case PropKind::Float:
        out_->append(FormatFloat15(p.getFloat(obj)));
        break;
      case PropKind::String:
        out_->append(EncodeText(p.getStr(obj)));
        break;
      case PropKind::WString:
        // WString values are escaped byte by byte with no code-page conversion, so each UTF-8 byte
        // becomes one reference.
        out_->append(XmlEscape(p.getStr(obj)));
        break;
      case PropKind::Object:
        break;
    }
  }
  out_->append("</").append(p.name).append(">\r\n");
}

// --- reading -----------------------------------------------------------------

void TXmlProperty::LoadFromStream(std::string_view data) {
  // The whole text is in_ at once: sourceEnded_ stops More from pulling, and base_ stays zero.
  in_ = data;
  source_ = nullptr;
  sourceEnded_ = true;
  whole_ = true;
  Load();
}

void TXmlProperty::LoadFromSource(const TSource& read) {
  in_ = {};
  source_ = &read;
  sourceEnded_ = false;
  whole_ = false;
  // Whether Load returns or throws, the source pointer is released, and the window and head
  // buffers are swapped with empty strings to free their memory.
  struct TEnd {
    TXmlProperty& x;
    ~TEnd() {
      x.source_ = nullptr;
      std::string().swap(x.window_);
      std::string().swap(x.head_);
    }
  } end{*this};
  Load();
}

// The window grows by this much whenever the text held runs out.
static constexpr size_t kWindowStep = 64u << 10;

bool TXmlProperty::More(size_t keepFrom) {
  if (sourceEnded_) return false;
  if (!whole_) {
    // Text before keepFrom is no longer needed; it goes once it is the
    // larger part of the window, so the moves cost no more than the reading.
    const size_t drop = std::min(keepFrom, End()) - base_;
    if (drop > 0 && drop >= window_.size() / 2) {
      // Before the first drop, up to 512 bytes of the document's start are kept in head_, so
      // MissingRootReason can still look at them.
      if (base_ == 0) head_.assign(window_, 0, std::min<size_t>(window_.size(), 512));
      // Dropped lines are counted so that PlaceOf still reports the line number within the whole
      // document.
      linesDropped_ +=
          static_cast<size_t>(std::count(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(drop), '\n'));
      window_.erase(0, drop);
      // base_ is the document offset of window_[0]; all positions stay document offsets.
      base_ += drop;
    }
  }
  const size_t held = window_.size();
  window_.resize(held + kWindowStep);
  size_t n = 0;
  try {
    // The source fills up to kWindowStep bytes after the held text and returns how many it wrote;
    // any larger count is clamped below.
    n = (*source_)(window_.data() + held, kWindowStep);
  } catch (...) {
    // A source that throws leaves the window as it was, and it is not asked again.
    window_.resize(held);
    in_ = window_;
    sourceEnded_ = true;
    throw;
  }
  window_.resize(held + std::min(n, kWindowStep));
  in_ = window_;
  // A read of zero bytes marks the end of the source.
  if (n == 0) sourceEnded_ = true;
  return n > 0;
}

size_t TXmlProperty::Find(char c, size_t from) {
  size_t scan = from;
  for (;;) {
    // Positions are document offsets, and in_ holds the text from base_ on.
    const size_t at = in_.find(c, scan - base_);
    if (at != std::string_view::npos) return base_ + at;
    // Only the newly read part is searched next, while the text from `from` on is kept in the
    // window.
    scan = End();
    if (!More(from)) return std::string_view::npos;
  }
}

void TXmlProperty::HoldRest() {
  if (whole_) return;
  // After this pull whole_ is set, so later pulls drop nothing, and everything from pos_ on stays
  // in the window up to the end.
  More(pos_);  // drops what lies behind, one last time
  whole_ = true;
  while (More(pos_)) {
  }
}

void TXmlProperty::Load() {
  pos_ = 0;
  base_ = 0;
  linesDropped_ = 0;
  window_.clear();
  head_.clear();
  // The close-tag index and the memo of unclosed tags belong to one document, and SkipElement
  // rebuilds them when it first needs them.
  closeIndexBuilt_ = false;
  closeIndex_.clear();
  unclosed_.clear();
  rootOpened_ = rootClosed_ = false;
  firstTag_.clear();
  firstTagSeen_ = false;
  valueStart_ = 0;
  valueElement_.clear();
  std::string error;
  try {
    // The root is read through the root object itself: its children are matched until the input
    // ends, and a child tag equal to rootName_ opens the real root.
    ReadObjectElement(Root(), rootName_, true);
    if (!rootOpened_ && RequireRoot)
      error = MissingRootReason();
    else if (rootOpened_ && !rootClosed_)
      // A document cut off inside its root element would read as a part
      // of what it was.
      error = "Das Dokument endet, bevor <" + rootName_ + "> geschlossen ist.";
  } catch (const EXmlReferenceError& e) {
    // Only reference errors are rewritten with element and line; other exceptions leave Load
    // unchanged once the state is released.
    error = PlaceOf(e);
  } catch (...) {
    in_ = {};
    std::vector<uint64_t>().swap(closeIndex_);
    unclosed_.clear();
    throw;
  }
  in_ = {};
  valueElement_.clear();
  std::vector<uint64_t>().swap(closeIndex_);
  unclosed_.clear();
  // The state is released on both paths before the message is thrown.
  if (!error.empty()) throw EXmlError(error);
}

// Tag text for a message: printable ASCII, short.
static std::string ShownTag(std::string_view tag) {
  std::string r;
  for (char ch : tag.substr(0, 40)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    r += c >= 0x20 && c < 0x7F ? ch : '?';
  }
  if (tag.size() > 40) r += "...";
  return r;
}

std::string TXmlProperty::MissingRootReason() const {
  const std::string root = "<" + rootName_ + ">";
  // Once the window has moved, head_ holds the first bytes of the document.
  const std::string_view head = base_ == 0 ? in_ : std::string_view(head_);
  // UTF-16 text has a NUL byte beside every ASCII character; no document
  // of this format has any.
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
      head.substr(0, 512).find('\0') != std::string_view::npos)
    return "Das Dokument ist als UTF-16 gespeichert; erwartet wird 8-Bit-Text mit dem Element " + root + ".";
  if (!firstTagSeen_) return "Das Dokument enthält kein Element " + root + ".";
  std::string_view name(firstTag_);
  // The name ends at the first blank. If it is the root name, the mismatch came from the text
  // after it, because a tag equal to the root name opens the root.
  name = name.substr(0, name.find_first_of(" \t\r\n"));
  if (SameText(name, rootName_))
    return "Das Element " + root + " trägt Attribute (<" + ShownTag(firstTag_) + ">), die dieses Format nicht kennt.";
  return "Das Dokument beginnt mit <" + ShownTag(firstTag_) + "> statt mit " + root + ".";
}

std::string TXmlProperty::PlaceOf(const EXmlReferenceError& e) const {
  // The reference's offset is relative to the value text read from valueStart_, and clamp keeps
  // the result inside the held text, e.g. valueStart_ 100 and offset 7 point at document offset
  // 107, which is then made relative to base_.
  const size_t at = std::clamp(valueStart_ + e.Offset(), base_, End()) - base_;
  // Lines are counted from the start of the held text, plus the newlines already dropped.
  const size_t line =
      1 + linesDropped_ + static_cast<size_t>(std::count(in_.begin(), in_.begin() + static_cast<ptrdiff_t>(at), '\n'));
  return "Ungültige Zeichenreferenz \"" + e.Reference() + "\" in <" + ShownTag(valueElement_) + ">, Zeile " +
         std::to_string(line) + ": Zeichen stehen in dieser Datei nur als &#xHH; mit zwei Hexadezimalziffern.";
}

std::string_view TXmlProperty::ReadValueView() {
  valueStart_ = pos_;
  // pos_ moves past the '<', so NextTag's search for the next '<' passes over the value's own
  // closing tag.
  size_t lt = Find('<', pos_);
  std::string_view v;
  if (lt == std::string_view::npos) {
    // With no further '<', the value runs to the end of the input.
    v = Slice(pos_, End() - pos_);
    pos_ = End();
  } else {
    v = Slice(pos_, lt - pos_);
    pos_ = lt + 1;
  }
  return v;
}

std::string TXmlProperty::ReadValueText() { return std::string(ReadValueView()); }

static std::string_view AttributeValue(std::string_view tag, std::string_view name) {
  // The name is searched in a lower-cased copy, so callers pass it in lower case; the value is cut
  // from the original tag, keeping its case.
  std::string lower = LowerAscii(tag);
  size_t at = 0;
  // A hit inside a longer word is tried too, but it counts only if '=' follows, after optional
  // blanks.
  while ((at = lower.find(name, at)) != std::string::npos) {
    size_t i = at + name.size();
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && tag[i] == ' ') ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char q = tag[i];
        size_t end = tag.find(q, i + 1);
        // A missing closing quote takes the rest of the tag.
        if (end == std::string_view::npos) end = tag.size();
        return tag.substr(i + 1, end - i - 1);
      }
      size_t s = i;
      while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) || std::strchr("-./:\\_", tag[i])))
        ++i;
      return tag.substr(s, i - s);
    }
    at += name.size();
  }
  return {};
}

void TXmlProperty::ParseDeclaration(std::string_view tag) {
  std::string lower = LowerAscii(tag);
  if (lower.find("version") != std::string::npos) {
    std::string v(AttributeValue(tag, "version"));
    // "1,0" came from builds that wrote the version with the desktop's
    // decimal comma; the rest of such a document is sound.
    double d;
    if (!ParseDouble(v, d))
      throw EXmlError("Ungültige Versionsangabe im Dokument: \"" + v + "\"");
    DocVersion = d;
  }
  std::string enc(AttributeValue(tag, "encoding"));
  // An unknown or absent encoding leaves DocEncoding as it was.
  if (SameText(enc, "UTF-8"))
    DocEncoding = Encoding::Utf8;
  else if (SameText(enc, "ISO-8859-1") || SameText(enc, "iso8859-1"))
    DocEncoding = Encoding::Iso88591;
  if (lower.find("standalone") != std::string::npos) {
    std::string_view sa = AttributeValue(tag, "standalone");
    // Any value other than yes, including an empty one written as standalone="", sets Standalone
    // to false; the bare word standalone with no '=' changes nothing.
    if (!sa.empty() || lower.find("standalone=") != std::string::npos) Standalone = SameText(sa, "yes");
  }
}

std::string_view TXmlProperty::NextTag(const std::string& current) {
  for (;;) {
    size_t lt = Find('<', pos_);
    if (lt == std::string_view::npos) {
      pos_ = End();
      // endedAtClose_ false tells the caller that the input ran out, not that the element closed.
      endedAtClose_ = false;
      return {};
    }
    pos_ = lt + 1;
    size_t gt = Find('>', pos_);
    std::string_view tag;
    // A tag without '>' runs to the end of the input.
    if (gt == std::string_view::npos) {
      tag = Slice(pos_, End() - pos_);
      pos_ = End();
    } else {
      tag = Slice(pos_, gt - pos_);
      pos_ = gt + 1;
    }
    // Declarations, comments and other "<?" or "<!" tags are passed over; only one that contains
    // "?xml" is parsed.
    if (!tag.empty() && (tag[0] == '?' || tag[0] == '!')) {
      if (LowerAscii(tag).find("?xml") != std::string::npos) ParseDeclaration(tag);
      continue;
    }
    // Only the closing tag of the current element, matched without case, ends it; any other
    // closing tag is returned as a tag that begins with '/'.
    if (tag.size() == current.size() + 1 && tag[0] == '/' && SameText(tag.substr(1), current)) {
      endedAtClose_ = true;
      return {};
    }
    return tag;
  }
}

uint32_t TXmlProperty::CloseTagHash(std::string_view name) const {
  // FNV-1a from a per-run seed: a document cannot be made of names that
  // all land on the tag being skipped.
  uint64_t h = 14695981039346656037ull ^ hashSeed_;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  // The 64-bit hash is folded to 32 bits, which fill the upper half of each index entry.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

void TXmlProperty::SkipElement(std::string_view name) {
  // The name may lie in the window, which the rest of the document moves.
  const std::string tag(name);
  HoldRest();
  // Continue after "</tag>"; when there is none, go on where we are (the
  // inner tags then count as the enclosing object's). Positions below are
  // those of the text held, which no longer moves.
  const size_t pos = pos_ - base_;
  // Checks for "</tag>" at a position taken from the index, since different names can share a
  // hash.
  auto matchesAt = [&](size_t at) {
    return at + tag.size() + 3 <= in_.size() && in_.compare(at + 2, tag.size(), tag) == 0 &&
           in_[at + tag.size() + 2] == '>';
  };
  if (in_.size() > UINT32_MAX) {  // beyond the index's positions: search
    std::string close = "</" + tag + ">";
    size_t at = in_.find(close, pos);
    // With no closing tag, pos_ stays where it is.
    if (at != std::string_view::npos) pos_ = base_ + at + close.size();
    return;
  }
  if (!closeIndexBuilt_) {
    closeIndexBuilt_ = true;
    // One seed per process, drawn at the first skip. The index is built once per document over
    // every "</...>" in the held text, and each entry holds the name's hash above its position.
    static const uint64_t seed = std::random_device{}() * 0x9E3779B97F4A7C15ull;
    hashSeed_ = seed;
    size_t at = 0;
    while ((at = in_.find("</", at)) != std::string_view::npos) {
      size_t gt = in_.find('>', at + 2);
      if (gt == std::string_view::npos) break;
      closeIndex_.push_back(uint64_t{CloseTagHash(in_.substr(at + 2, gt - at - 2))} << 32 | at);
      // Steps on by two only, so a "</" inside a closing tag's name is indexed as well.
      at += 2;
    }
    // Once sorted, the entries of one hash sit together in position order.
    std::sort(closeIndex_.begin(), closeIndex_.end());
  }
  // pos_ only grows within a document, so a tag that had no later close at an earlier skip has
  // none now either.
  if (unclosed_.count(tag)) return;
  uint64_t h = CloseTagHash(tag);
  // lower_bound on hash and position finds that hash's first entry at or after the current
  // position, e.g. hash h and pos 500 start at the entry (h, 500) or the next one.
  auto it = std::lower_bound(closeIndex_.begin(), closeIndex_.end(), h << 32 | pos);
  for (; it != closeIndex_.end() && (*it >> 32) == h; ++it) {
    size_t at = static_cast<size_t>(*it & 0xFFFFFFFFu);
    if (matchesAt(at)) {
      // Go on right after "</tag>": the two characters "</", the name, and ">".
      pos_ = base_ + at + tag.size() + 3;
      return;
    }
  }
  // The memo is emptied rather than allowed to grow past 65536 names.
  if (unclosed_.size() >= 65536) unclosed_.clear();
  unclosed_.emplace(tag, true);
}

void TXmlProperty::ReadObjectElement(TPersistent* obj, const std::string& name, bool rootFlag) {
  // Every object is reset before its element is read, so properties missing from the document end
  // at zero values or at what their reset handlers set.
  ResetObject(obj);
  const ClassInfo& ci = obj->Class();
  const auto& props = ci.Props();
  const ClassHandlers& ch = HandlersFor(obj);
  // Documents list the properties in the writer's order, so the one after
  // the last match is the likely next one; the lookup is the fallback.
  const auto& order = ci.WriteOrder();
  size_t next = 0;
  for (;;) {
    std::string_view tag = NextTag(name);
    if (tag.empty()) break;
    // Attributes are tolerated: "Name lang=7" is the property Name.
    std::string_view key(tag);
    size_t blank = key.find(' ');
    if (blank != std::string_view::npos) key = key.substr(0, blank);
    // Only the first tag met at root level is kept, cut to 200 bytes, for MissingRootReason.
    if (rootFlag && !firstTagSeen_) {
      firstTagSeen_ = true;
      firstTag_ = std::string(tag.substr(0, 200));
    }
    // Remembered for the message PlaceOf builds if a reference error follows.
    valueElement_ = key;
    bool handled = false;
    const PropInfo* p = nullptr;
    // Fast path: the property after the last matched one in WriteOrder, compared exactly first and
    // then without case.
    if (next < order.size() && (order[next]->name == key || SameText(order[next]->name, key))) {
      p = order[next++];
    } else if ((p = ci.Find(key)) != nullptr) {
      // After a lookup, the guess moves on to the property that follows the one found.
      next = static_cast<size_t>(std::find(order.begin(), order.end(), p) - order.begin()) + 1;
    }
    if (p) {
      ReadProperty(obj, *p, ch.byProp[static_cast<size_t>(p - props.data())]);
      handled = true;
    }
    // A matched property name wins over the class handler, which sees only the tags no property
    // claims.
    if (!handled && ch.classHandler && ch.classHandler->reader)
      handled = ch.classHandler->reader(*this, obj, nullptr, std::string(tag));
    // At root level, an element named like the root is read into the same object, and the outer
    // loop then goes on; rootClosed_ records whether any such element was closed.
    if (!handled && rootFlag && SameText(tag, name)) {
      rootOpened_ = true;
      ReadObjectElement(obj, name, false);
      rootClosed_ = rootClosed_ || endedAtClose_;
      handled = true;
    }
    // Unknown elements, including a second element with attributes at root level, are skipped by
    // name.
    if (!handled) SkipElement(key);
  }
}

void TXmlProperty::ReadProperty(TPersistent* obj, const PropInfo& p, const Handler* handler) {
  if (p.kind == PropKind::Object) {
    // A null sub-object has nowhere to read into, so its element is skipped.
    if (TPersistent* sub = p.getObj(obj))
      ReadObjectElement(sub, p.name, false);
    else
      SkipElement(p.name);
    return;
  }
  if (handler && handler->reader) {
    // A property handler reads its own value text, and nothing more is read here after it.
    handler->reader(*this, obj, &p, p.name);
    return;
  }
  std::string_view v = ReadValueView();
  switch (p.kind) {
    case PropKind::Integer:
      p.setOrd(obj, ToInt32(v));
      break;
    case PropKind::Int64: {
      int64_t x;
      // Int64 values that do not parse read as 0.
      p.setOrd(obj, ParseInt64(v, x) ? x : 0);
      break;
    }
    case PropKind::Bool:
      // Anything but "True", in any case, reads as false.
      p.setOrd(obj, SameText(v, "True") ? 1 : 0);
      break;
    case PropKind::Char: {
      std::string u = XmlUnescape(v);
      // A Char keeps only the first unescaped byte, and an empty value gives 0.
      p.setOrd(obj, u.empty() ? 0 : static_cast<unsigned char>(u[0]));
      break;
    }
    case PropKind::Enum: {
      std::string name = Trim(v);
      int idx = p.enumInfo->IndexOf(name);
      // Unlike a bad number, an unknown enum name fails the whole load.
      if (idx < 0)
        throw EXmlError("Ungültiger Wert \"" + name.substr(0, 60) + "\" für " + p.name + " (" +
                        p.enumInfo->typeName + ")");
      p.setOrd(obj, idx);
      break;
    }
    case PropKind::Set: {
      std::string_view s = v;
      size_t b = s.find('['), e = s.rfind(']');
      // The text between the first '[' and the last ']' is used; a missing ']' takes the rest, and
      // without '[' the whole value is the list.
      if (b != std::string_view::npos) s = s.substr(b + 1, (e != std::string_view::npos && e > b ? e : s.size()) - b - 1);
      uint64_t bits = 0;
      size_t start = 0;
      // Elements are separated by "," or blanks ("[osAll osWindowsXP]").
      constexpr std::string_view kSeparators = ", \t\r\n";
      while (start <= s.size()) {
        size_t comma = s.find_first_of(kSeparators, start);
        std::string item = Trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty()) {
          int idx = p.enumInfo->IndexOf(item);
          // Names past the 64th ordinal cannot fit in the 64-bit mask and are refused like unknown
          // names.
          if (idx < 0 || idx >= 64)
            throw EXmlError("Ungültiger Wert \"" + item.substr(0, 60) + "\" für " + p.name + " (" +
                            p.enumInfo->typeName + ")");
          bits |= uint64_t{1} << idx;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      p.setOrd(obj, static_cast<int64_t>(bits));
      break;
    }
    case PropKind::Float: {
      double d = 0;
      if (!ParseDouble(v, d)) d = 0;
      p.setFloat(obj, d);
      break;
    }
    case PropKind::String:
      p.setStr(obj, DecodeText(v));
      break;
    case PropKind::WString:
      // WString values are unescaped without any code-page conversion, the same way they were
      // written.
      p.setStr(obj, XmlUnescape(v));
      break;
    case PropKind::Object:
      break;
  }
}
