#pragma once
// The XML syntax of the property streamer: one element per property, no
// attributes, every byte outside a small safe set written as a character
// reference, lines ended by "\r\n". The reader is a tolerant scanner that
// reads what the writer writes and skips what it does not know.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Prop.h"

// A character reference the format cannot hold ("&#x65E5;", "&#233;",
// "&amp;"): reading it as anything would change the text. `offset` is its
// place in the value read.
class EXmlReferenceError : public EXmlError {
 public:
  EXmlReferenceError(std::string reference, size_t offset);
  const std::string& Reference() const { return reference_; }
  size_t Offset() const { return offset_; }

 private:
  std::string reference_;
  size_t offset_;
};

// "&#xHH;" for every byte that is not a blank, ",", "-", a digit or an
// ASCII letter.
std::string XmlEscape(std::string_view bytes);
// Replaces "&#xHH;" by the byte; a "&" that begins no reference stays.
// Throws EXmlReferenceError for any other reference.
std::string XmlUnescape(std::string_view text);
std::string Base64Encode(std::string_view bytes);
// Ignores every character outside the alphabet.
std::string Base64Decode(std::string_view text);
// Shortest general form with up to 15 significant digits, "." separator.
std::string FormatFloat15(double value);

class TXmlProperty : public TCustomProperty {
 public:
  enum class Encoding { None, Iso88591, Utf8 };

  // Registers the class handlers for string lists, bitmaps and collections.
  TXmlProperty(TPersistent* root, std::string rootName);

  // Appends the whole document for the root to out. Throws ECodePageError
  // when a text cannot be written in the file's code page.
  void SaveToStream(std::string& out);
  // The same document handed to sink in pieces of a few hundred KB, so a
  // large project is never held whole as text.
  void SaveToSink(const std::function<void(std::string_view)>& sink);
  // Resets the root and reads the document. Throws EXmlError on an unknown
  // enumeration name, a bad declaration, a character reference the format
  // cannot hold (naming its element and line) or an oversized document.
  void LoadFromStream(std::string_view data);
  // The same for a document that `read` hands out piece by piece (up to
  // the given number of bytes into the buffer, 0 at its end): only a
  // window of the text is held while the model is built, unless an
  // unknown element has to be skipped, which reads the rest at once.
  // What `read` throws passes through.
  using TSource = std::function<size_t(char* buffer, size_t capacity)>;
  void LoadFromSource(const TSource& read);

  const std::string& RootName() const { return rootName_; }
  // A document without the root element (another document, UTF-16 text,
  // attributes on the root) is refused with the reason instead of reading
  // as reset values.
  bool RequireRoot = false;
  double DocVersion = 1.0;
  Encoding DocEncoding = Encoding::None;
  bool Standalone = true;
  // The address in the comment line every document starts with.
  static constexpr const char* kMakerAddress = "https://norvex.example/";

  // Handler services.
  void WriteIndent() override;
  void WriteRaw(std::string_view text) override { out_->append(text); }
  void WriteLineBreak() override { out_->append("\r\n"); }
  void BeginObject(const std::string& name) override;
  void EndObject(const std::string& name) override;
  void WriteObject(TPersistent* obj, const std::string& name) override;
  void ReadObject(TPersistent* obj, const std::string& name) override { ReadObjectElement(obj, name, false); }
  std::string ReadValueText() override;
  // Text values: UTF-8 inside, escaped Windows-1252 in the file.
  static std::string EncodeText(std::string_view utf8);
  static std::string DecodeText(std::string_view raw);

 private:
  void WriteProperty(TPersistent* obj, const PropInfo& p, const Handler* handler);
  void ReadObjectElement(TPersistent* obj, const std::string& name, bool rootFlag);
  void ReadProperty(TPersistent* obj, const PropInfo& p, const Handler* handler);
  // The next tag (a view into the document); empty at the end of the
  // current element or of the document.
  std::string_view NextTag(const std::string& currentElement);
  std::string_view ReadValueView();
  void Load();
  // Positions are offsets into the whole document; in_ holds its text
  // from base_ on. Find reads on from the source until it finds c (npos at
  // the document's end) and may drop the text before `from`.
  size_t Find(char c, size_t from);
  bool More(size_t keepFrom);
  size_t End() const { return base_ + in_.size(); }
  std::string_view Slice(size_t from, size_t count) const { return in_.substr(from - base_, count); }
  // Reads the rest of the document and keeps it from pos_ on: the skip
  // looks ahead for closing tags.
  void HoldRest();
  void ParseDeclaration(std::string_view tag);
  void SkipElement(std::string_view tag);

  std::string rootName_;
  int indent_ = 0;
  std::string* out_ = nullptr;
  const std::function<void(std::string_view)>* sink_ = nullptr;
  std::string_view in_;
  size_t pos_ = 0;
  size_t base_ = 0;
  // The source and the window of its text; whole_ once nothing more may
  // be dropped (a document given whole, or the rest held for a skip).
  const TSource* source_ = nullptr;
  std::string window_;
  bool sourceEnded_ = true;
  bool whole_ = true;
  // Line breaks in the text dropped so far, for the place of an error.
  size_t linesDropped_ = 0;
  // The document's first bytes, for the reason of a missing root.
  std::string head_;
  // Whether the last NextTag ended at the closing tag (not the document's end).
  bool endedAtClose_ = false;
  bool rootOpened_ = false, rootClosed_ = false;
  // The first tag at the document's top level, for the reason of a
  // missing root.
  std::string firstTag_;
  bool firstTagSeen_ = false;
  // Where the value read last began, and the element it belongs to.
  size_t valueStart_ = 0;
  std::string valueElement_;
  std::string MissingRootReason() const;
  std::string PlaceOf(const EXmlReferenceError& e) const;
  // Every closing tag of the document as (hash of its name, position),
  // sorted; built on the first skip. Eight bytes per closing tag whatever
  // the names, so neither many distinct nor many equal names can blow it up.
  bool closeIndexBuilt_ = false;
  std::vector<uint64_t> closeIndex_;
  uint64_t hashSeed_ = 0;
  uint32_t CloseTagHash(std::string_view name) const;
  // Tags known to have no closing tag ahead: the reader only moves
  // forward, so a tag repeated without ever being closed costs one lookup.
  std::unordered_map<std::string, bool> unclosed_;
};
