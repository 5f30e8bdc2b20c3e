#pragma once
// Published-property reflection for the model: every streamable class
// exposes an ordered table of properties (name, kind, typed accessors).
// The property streamer walks these tables; the names are the element
// names of every file format, so renaming one changes the formats.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/Text.h"

using TDateTime = double;  // days since 30.12.1899, time as fraction
using TNotifyEvent = std::function<void()>;
using TModifiedEvent = std::function<void()>;

class TPersistent;

struct EnumInfo {
  std::string typeName;
  std::vector<std::string> names;
  // Index of a value name compared without regard to case, -1 if unknown.
  int IndexOf(std::string_view name) const;
};

// Enumerations used by properties specialise this (see NorvexUpdTypes.h).
template <class E>
const EnumInfo& EnumInfoOf();

// A set of enumeration values, held as a bit mask of ordinals.
template <class E>
class TSet {
 public:
  TSet() = default;
  TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  bool Has(E v) const { return (bits_ >> static_cast<unsigned>(v)) & 1u; }
  void Include(E v) { bits_ |= uint64_t{1} << static_cast<unsigned>(v); }
  void Exclude(E v) { bits_ &= ~(uint64_t{1} << static_cast<unsigned>(v)); }
  bool Empty() const { return bits_ == 0; }
  uint64_t Bits() const { return bits_; }
  bool operator==(const TSet&) const = default;

 private:
  uint64_t bits_ = 0;
};

enum class PropKind { Integer, Int64, Char, Bool, Enum, Float, String, WString, Set, Object };

struct PropInfo {
  std::string name;
  PropKind kind = PropKind::Integer;
  const EnumInfo* enumInfo = nullptr;  // Enum and Set
  // Ordinal kinds (Integer, Int64, Char, Bool, Enum, Set as bit mask).
  std::function<int64_t(const TPersistent*)> getOrd;
  std::function<void(TPersistent*, int64_t)> setOrd;
  std::function<double(const TPersistent*)> getFloat;
  std::function<void(TPersistent*, double)> setFloat;
  std::function<std::string(const TPersistent*)> getStr;  // String, WString (UTF-8)
  std::function<void(TPersistent*, const std::string&)> setStr;
  std::function<TPersistent*(const TPersistent*)> getObj;
};

// The published properties of one class, in declaration order, plus the
// case-insensitive write order and a lookup by lower-case name.
class ClassInfo {
 public:
  ClassInfo(std::string className, std::vector<PropInfo> props);
  const std::string& Name() const { return name_; }
  const std::vector<PropInfo>& Props() const { return props_; }
  const std::vector<const PropInfo*>& WriteOrder() const { return sorted_; }
  const PropInfo* Find(std::string_view name) const;  // case-insensitive

 private:
  std::string name_;
  std::vector<PropInfo> props_;
  std::vector<const PropInfo*> sorted_;
  std::unordered_map<std::string, const PropInfo*> byLower_;
};

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;
  virtual const ClassInfo& Class() const;
  // Copies from a source of a compatible class; other sources are ignored.
  virtual void Assign(const TPersistent& source) {}
};

class TModelObject;

// Where a model object (or a list it holds) reports a change: to the model
// object that holds it, the chain up to the root, or to a handler set from
// outside (the document on the root, tests). Nearly every object of a
// large project only reports to its holder, which costs one pointer; a
// handler is kept on the heap.
class TModifiedSlot {
 public:
  TModifiedSlot() = default;
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<void, F&>>>
  TModifiedSlot& operator=(F handler) {
    holder_ = nullptr;
    handler_.reset();
    if constexpr (std::is_same_v<F, TModifiedEvent>) {
      if (!handler) return *this;
    }
    handler_ = std::make_unique<TModifiedEvent>(std::move(handler));
    return *this;
  }
  TModifiedSlot& operator=(std::nullptr_t) {
    holder_ = nullptr;
    handler_.reset();
    return *this;
  }
  // Changes go on as changes of the holder.
  void ReportTo(const TModelObject* holder) {
    handler_.reset();
    holder_ = holder;
  }
  explicit operator bool() const { return holder_ != nullptr || handler_ != nullptr; }
  inline void operator()() const;

 private:
  const TModelObject* holder_ = nullptr;
  std::unique_ptr<TModifiedEvent> handler_;
};

// Base of the model objects: one modification slot and the compare-and-fire
// setter helper.
class TModelObject : public TPersistent {
 public:
  TModifiedSlot OnModified;
  const ClassInfo& Class() const override;

  // While a document is read into the model, every setter would walk its
  // notification chain up to the root once per property. Inside this scope
  // (per thread) the chain is not walked; the scope only records that
  // something changed, and the reader notifies its root once at the end.
  class TSilentScope {
   public:
    TSilentScope() : outerChanged_(silentChanged_) {
      ++silentDepth_;
      silentChanged_ = false;
    }
    ~TSilentScope() {
      --silentDepth_;
      silentChanged_ = outerChanged_ || silentChanged_;
    }
    TSilentScope(const TSilentScope&) = delete;
    TSilentScope& operator=(const TSilentScope&) = delete;
    // Whether a change was held back inside this scope so far.
    bool Changed() const { return silentChanged_; }

   private:
    bool outerChanged_;
  };

 protected:
  friend class TModifiedSlot;
  void Changed() const {
    if (silentDepth_ > 0)
      silentChanged_ = true;
    else if (OnModified)
      OnModified();
  }
  template <class T>
  void SetField(T& field, const T& value) {
    if (field != value) {
      field = value;
      Changed();
    }
  }

 private:
  static constinit thread_local int silentDepth_;
  static constinit thread_local bool silentChanged_;
};

void TModifiedSlot::operator()() const {
  if (holder_)
    holder_->Changed();
  else if (handler_)
    (*handler_)();
}

// A published value with a compare-and-fire setter.
#define NVX_PROP(Type, Name)                                      \
 public:                                                          \
  const Type& Name() const { return f##Name; }                    \
  void Set##Name(const Type& value) { SetField(f##Name, value); } \
                                                                  \
 private:                                                         \
  Type f##Name

// A published value stored without notification.
#define NVX_PLAIN_PROP(Type, Name)                            \
 public:                                                      \
  const Type& Name() const { return f##Name; }                \
  void Set##Name(const Type& value) { f##Name = value; }      \
                                                              \
 private:                                                     \
  Type f##Name

// Builds a ClassInfo from member accessors; the accessor types are checked
// at compile time.
template <class C>
class PropTable {
 public:
  explicit PropTable(std::string className) : name_(std::move(className)) {}
  PropTable(std::string className, const ClassInfo& base)
      : name_(std::move(className)), props_(base.Props()) {}

  template <class G, class S>
  PropTable& Int(const char* n, G g, S s) {
    return Ord(n, PropKind::Integer, nullptr, g, s);
  }
  template <class G, class S>
  PropTable& Int64(const char* n, G g, S s) {
    return Ord(n, PropKind::Int64, nullptr, g, s);
  }
  template <class G, class S>
  PropTable& Bool(const char* n, G g, S s) {
    return Ord(n, PropKind::Bool, nullptr, g, s);
  }
  template <class E, class G, class S>
  PropTable& Enum(const char* n, G g, S s) {
    PropInfo p;
    p.name = n;
    p.kind = PropKind::Enum;
    p.enumInfo = &EnumInfoOf<E>();
    p.getOrd = [g](const TPersistent* o) -> int64_t { return static_cast<int64_t>((static_cast<const C*>(o)->*g)()); };
    p.setOrd = [s](TPersistent* o, int64_t v) { (static_cast<C*>(o)->*s)(static_cast<E>(v)); };
    props_.push_back(std::move(p));
    return *this;
  }
  template <class E, class G, class S>
  PropTable& Set(const char* n, G g, S s) {
    PropInfo p;
    p.name = n;
    p.kind = PropKind::Set;
    p.enumInfo = &EnumInfoOf<E>();
    p.getOrd = [g](const TPersistent* o) -> int64_t {
      return static_cast<int64_t>(TSet<E>((static_cast<const C*>(o)->*g)()).Bits());
    };
    p.setOrd = [s](TPersistent* o, int64_t v) {
      (static_cast<C*>(o)->*s)(TSet<E>::FromBits(static_cast<uint64_t>(v)));
    };
    props_.push_back(std::move(p));
    return *this;
  }
  template <class G, class S>
  PropTable& Float(const char* n, G g, S s) {
    PropInfo p;
    p.name = n;
    p.kind = PropKind::Float;
    p.getFloat = [g](const TPersistent* o) -> double { return (static_cast<const C*>(o)->*g)(); };
    p.setFloat = [s](TPersistent* o, double v) { (static_cast<C*>(o)->*s)(v); };
    props_.push_back(std::move(p));
    return *this;
  }
  template <class G, class S>
  PropTable& Str(const char* n, G g, S s, PropKind kind = PropKind::String) {
    PropInfo p;
    p.name = n;
    p.kind = kind;
    p.getStr = [g](const TPersistent* o) -> std::string { return std::string((static_cast<const C*>(o)->*g)()); };
    p.setStr = [s](TPersistent* o, const std::string& v) { (static_cast<C*>(o)->*s)(v); };
    props_.push_back(std::move(p));
    return *this;
  }
  // An owned sub-object; the getter returns a pointer to it.
  template <class G>
  PropTable& Obj(const char* n, G g) {
    PropInfo p;
    p.name = n;
    p.kind = PropKind::Object;
    p.getObj = [g](const TPersistent* o) -> TPersistent* {
      return (const_cast<C*>(static_cast<const C*>(o))->*g)();
    };
    props_.push_back(std::move(p));
    return *this;
  }
  ClassInfo Build() { return ClassInfo(name_, std::move(props_)); }

 private:
  template <class G, class S>
  PropTable& Ord(const char* n, PropKind kind, const EnumInfo* ei, G g, S s) {
    PropInfo p;
    p.name = n;
    p.kind = kind;
    p.enumInfo = ei;
    p.getOrd = [g](const TPersistent* o) -> int64_t { return static_cast<int64_t>((static_cast<const C*>(o)->*g)()); };
    p.setOrd = [s](TPersistent* o, int64_t v) {
      using Arg = decltype((static_cast<const C*>(o)->*g)());
      (static_cast<C*>(o)->*s)(static_cast<std::decay_t<Arg>>(v));
    };
    props_.push_back(std::move(p));
    return *this;
  }

  std::string name_;
  std::vector<PropInfo> props_;
};

// ---------------------------------------------------------------------------
// Value classes the streamer knows through class handlers.

// An ordered list of text lines (UTF-8) with a change event.
class TStrings : public TPersistent {
 public:
  TNotifyEvent OnChange;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  int Add(const std::string& line);
  void Insert(int index, const std::string& line);
  void Delete(int index);
  void Move(int from, int to);
  void Put(int index, const std::string& line);
  void Clear();
  void SetLines(std::vector<std::string> lines);
  int IndexOf(std::string_view line) const;           // case-insensitive
  // All lines, each followed by "\r\n".
  std::string Text() const;
  // Localised entries "name=value": the value for a name, empty if none.
  std::string Value(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);
  bool operator==(const TStrings& o) const { return lines_ == o.lines_; }

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> lines_;
};

// An image held as the bytes of a Windows bitmap file ("BM..."); the GUI
// converts to and from its own image type.
class TBitmap : public TPersistent {
 public:
  TNotifyEvent OnChange;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  bool Empty() const { return data_.empty(); }
  const std::string& Data() const { return data_; }
  // Accepts a bitmap file image; anything that is not one leaves it empty.
  void SetData(const std::string& bmpFile);
  void Clear() { SetData(std::string()); }
  int Width() const;
  int Height() const;

 private:
  std::string data_;
};

class TCollection;

class TCollectionItem : public TModelObject {
 public:
  TCollection* Collection() const { return collection_; }
  int Index() const;

 protected:
  friend class TCollection;
  // Called once the item has been placed in its collection.
  virtual void Inserted() {}

 private:
  TCollection* collection_ = nullptr;
};

class TCollection : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* ItemAt(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
  // Creates an item, places it, hooks its notification to this collection
  // and fires.
  TCollectionItem* AddItem();
  void Delete(int index);
  // Removes every item from index count on (one notification) and hands
  // them over: freeing many items is the caller's to schedule.
  std::vector<std::unique_ptr<TCollectionItem>> Truncate(int count);
  virtual void Clear();
  int IndexOfItem(const TCollectionItem* item) const;
  // The notifier each item's OnModified points at.
  void ItemChanged() const { Changed(); }
  // Set by the reader while it adds an item whose values it reads next:
  // Inserted need not work out defaults that the reset replaces anyway.
  bool Reading() const { return reading_; }
  void SetReading(bool reading) { reading_ = reading; }

 protected:
  virtual std::unique_ptr<TCollectionItem> NewItem() = 0;
  void AssignItems(const TCollection& source);
  // Exchanges the items with another collection of the same kind; every
  // item then reports to the collection that holds it.
  void SwapItems(TCollection& other);

 private:
  std::vector<std::unique_ptr<TCollectionItem>> items_;
  bool reading_ = false;
};

// Typed access for the concrete collections.
template <class T>
class TCollectionOf : public TCollection {
 public:
  T* Items(int i) const { return static_cast<T*>(ItemAt(i)); }
  T* operator[](int i) const { return Items(i); }

 protected:
  std::unique_ptr<TCollectionItem> NewItem() override { return std::make_unique<T>(); }
};
