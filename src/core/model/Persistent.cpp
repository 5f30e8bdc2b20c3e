/*
 * Implements the reflection lookups (enum names and ClassInfo property tables), the per-thread
 * silent-notification state, and the value classes TStrings, TBitmap and TCollection. Each
 * mutating member ends by reporting a change: TStrings and TBitmap call their own OnChange, while
 * TCollection calls Changed. Changed either forwards through the OnModified slot to the holder or,
 * inside a TSilentScope, only records that something changed. Items added to a collection are
 * hooked so that their own changes count as changes of that collection.
 */
#include "Persistent.h"
#include "base/CaseFold.h"

#include <algorithm>
#include <cstring>

// If two names differ only in case, the exact spelling wins; the case-insensitive pass is only a
// fallback, and -1 means neither pass matched.
int EnumInfo::IndexOf(std::string_view name) const {
  // Documents spell the names as written: the exact match first.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

// sorted_ and byLower_ store pointers into props_, which are valid only because props_ is not
// resized after this constructor.
ClassInfo::ClassInfo(std::string className, std::vector<PropInfo> props)
    : name_(std::move(className)), props_(std::move(props)) {
  for (const PropInfo& p : props_) {
    sorted_.push_back(&p);
    // emplace keeps the first property when two names share the same lower-case form.
    byLower_.emplace(LowerAscii(p.name), &p);
  }
  // Sorting by the upper-case form matters for characters that fall between the two cases. "A_B"
  // sorts after "AB" because '_' (95) is greater than 'B' (66), whereas in lower case "a_b" would
  // come first. stable_sort keeps declaration order for names that compare equal.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const PropInfo* a, const PropInfo* b) { return UpperAscii(a->name) < UpperAscii(b->name); });
}

const PropInfo* ClassInfo::Find(std::string_view name) const {
  auto it = byLower_.find(LowerAscii(name));
  return it == byLower_.end() ? nullptr : it->second;
}

const ClassInfo& TPersistent::Class() const {
  static const ClassInfo info("TPersistent", {});
  return info;
}

// constinit gives each thread's counters static zero-initialisation, so no dynamic initialiser
// runs for them.
constinit thread_local int TModelObject::silentDepth_ = 0;
constinit thread_local bool TModelObject::silentChanged_ = false;

const ClassInfo& TModelObject::Class() const {
  static const ClassInfo info("TModelObject", {});
  return info;
}

// --- TStrings --------------------------------------------------------------

const ClassInfo& TStrings::Class() const {
  static const ClassInfo info("TStrings", {});
  return info;
}

// Sources that are not TStrings are ignored; for a TStrings source, OnChange fires even when the
// copied lines are equal.
void TStrings::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TStrings*>(&source)) {
    lines_ = s->lines_;
    Changed();
  }
}

int TStrings::Add(const std::string& line) {
  lines_.push_back(line);
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int index, const std::string& line) {
  // The clamp makes out-of-range indexes append or prepend, so -3 inserts at the front and 99 at
  // the end.
  lines_.insert(lines_.begin() + std::clamp(index, 0, Count()), line);
  Changed();
}

void TStrings::Delete(int index) {
  lines_.erase(lines_.begin() + index);
  Changed();
}

// The insert position counts in the already shortened vector. For example, with A,B,C, Move(0,2)
// erases A to give B,C, then inserts at 2 to give B,C,A.
void TStrings::Move(int from, int to) {
  if (from == to) return;
  std::string s = lines_.at(static_cast<size_t>(from));
  lines_.erase(lines_.begin() + from);
  lines_.insert(lines_.begin() + to, s);
  Changed();
}

void TStrings::Put(int index, const std::string& line) {
  lines_.at(static_cast<size_t>(index)) = line;
  Changed();
}

// Unlike TCollection::Clear, this method fires no event when the list is already empty.
void TStrings::Clear() {
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

void TStrings::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Changed();
}

int TStrings::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SameText(lines_[i], line)) return static_cast<int>(i);
  return -1;
}

// Every line, the last one included, is followed by "\r\n". For example, {"a","b"} gives
// "a\r\nb\r\n", and an empty list gives "".
std::string TStrings::Text() const {
  std::string r;
  for (const std::string& l : lines_) {
    r += l;
    r += "\r\n";
  }
  return r;
}

// The name ends at the first '=', so "Key=a=b" yields "a=b"; lines without '=' are skipped, and
// the first line whose name matches without regard to case wins.
std::string TStrings::Value(std::string_view name) const {
  for (const std::string& l : lines_) {
    size_t eq = l.find('=');
    if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name)) return l.substr(eq + 1);
  }
  return std::string();
}

// Only the first matching entry is handled. An empty value deletes that entry, and an equal value
// fires nothing. Any other value rewrites the whole line with the name as passed, so the stored
// name's case may change; an unknown name is appended only when the value is non-empty.
void TStrings::SetValue(std::string_view name, const std::string& value) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    size_t eq = lines_[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name)) {
      if (value.empty())
        Delete(static_cast<int>(i));
      else if (lines_[i].substr(eq + 1) != value)
        Put(static_cast<int>(i), std::string(name) + "=" + value);
      return;
    }
  }
  if (!value.empty()) Add(std::string(name) + "=" + value);
}

// --- TBitmap ---------------------------------------------------------------

const ClassInfo& TBitmap::Class() const {
  static const ClassInfo info("TBitmap", {});
  return info;
}

void TBitmap::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TBitmap*>(&source)) SetData(s->data_);
}

// Reads four bytes in little-endian order and returns 0 past the end; for example, the bytes 01 02
// 00 00 give 0x0201, which is 513.
static uint32_t LE32(const std::string& d, size_t at) {
  if (at + 4 > d.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

void TBitmap::SetData(const std::string& bmpFile) {
  // A bitmap file starts with "BM" and a 14-byte file header followed by
  // at least the 12-byte core info header.
  std::string accepted;
  // Any input that is too short or does not start with "BM" becomes empty, so passing it clears
  // the bitmap.
  if (bmpFile.size() >= 26 && bmpFile[0] == 'B' && bmpFile[1] == 'M') accepted = bmpFile;
  // No event fires when nothing changes, including a rejected input while the bitmap is already
  // empty.
  if (accepted == data_) return;
  data_ = std::move(accepted);
  if (OnChange) OnChange();
}

int TBitmap::Width() const {
  if (data_.size() < 26) return 0;
  // A header size of 12 at offset 14 marks the core header, whose width is 16 bits at offset 18;
  // any other size is read as a signed 32-bit width.
  if (LE32(data_, 14) == 12) return static_cast<int>(static_cast<unsigned char>(data_[18]) | (static_cast<unsigned char>(data_[19]) << 8));
  return static_cast<int>(static_cast<int32_t>(LE32(data_, 18)));
}

int TBitmap::Height() const {
  if (data_.size() < 26) return 0;
  if (LE32(data_, 14) == 12) return static_cast<int>(static_cast<unsigned char>(data_[20]) | (static_cast<unsigned char>(data_[21]) << 8));
  // A negative height marks top-down row order, so -100 is reported as 100.
  int32_t h = static_cast<int32_t>(LE32(data_, 22));
  return h < 0 ? -h : h;
}

// --- collections -----------------------------------------------------------

int TCollectionItem::Index() const { return collection_ ? collection_->IndexOfItem(this) : -1; }

const ClassInfo& TCollection::Class() const {
  static const ClassInfo info("TCollection", {});
  return info;
}

// collection_ is set before Inserted runs, so Inserted can see Collection() and Reading(). The
// item is hooked only after Inserted, so setters called inside Inserted notify nobody, and the
// addition itself fires exactly once.
TCollectionItem* TCollection::AddItem() {
  std::unique_ptr<TCollectionItem> item = NewItem();
  TCollectionItem* raw = item.get();
  raw->collection_ = this;
  items_.push_back(std::move(item));
  raw->Inserted();
  raw->OnModified.ReportTo(this);
  Changed();
  return raw;
}

void TCollection::Delete(int index) {
  items_.erase(items_.begin() + index);
  Changed();
}

// A count that is negative, or not smaller than Count(), returns nothing and fires nothing. For
// example, with 5 items, Truncate(2) hands back 3 detached items that no longer report changes.
std::vector<std::unique_ptr<TCollectionItem>> TCollection::Truncate(int count) {
  std::vector<std::unique_ptr<TCollectionItem>> removed;
  if (count < 0 || static_cast<size_t>(count) >= items_.size()) return removed;
  removed.reserve(items_.size() - static_cast<size_t>(count));
  for (auto it = items_.begin() + count; it != items_.end(); ++it) {
    (*it)->collection_ = nullptr;
    (*it)->OnModified = nullptr;
    removed.push_back(std::move(*it));
  }
  // The erased range holds only the pointers already moved out.
  items_.erase(items_.begin() + count, items_.end());
  Changed();
  return removed;
}

// This fires even when the collection is already empty.
void TCollection::Clear() {
  items_.clear();
  Changed();
}

int TCollection::IndexOfItem(const TCollectionItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

// After the swap, each item is repointed at its new holder, and both collections fire.
void TCollection::SwapItems(TCollection& other) {
  items_.swap(other.items_);
  for (TCollection* c : {this, &other})
    for (auto& item : c->items_) {
      item->collection_ = c;
      item->OnModified.ReportTo(c);
    }
  Changed();
  other.Changed();
}

// The copy fires once for Clear and once per added item, so n+1 times, unless it runs inside a
// TSilentScope.
void TCollection::AssignItems(const TCollection& source) {
  Clear();
  for (int i = 0; i < source.Count(); ++i) AddItem()->Assign(*source.ItemAt(i));
}
