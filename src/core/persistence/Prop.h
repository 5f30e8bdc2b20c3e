#pragma once
// The generic property streamer: walks the published properties of an
// object tree, resets objects to zero values and keeps the registry of
// special handlers. The syntax itself lives in TXmlProperty.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "model/Persistent.h"

class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCustomProperty {
 public:
  // A writer renders the value (property handlers) or the extra children
  // (class handlers) of an object; a reader consumes one child element
  // and returns true when it knew the tag; a reset clears.
  using Writer = std::function<void(TCustomProperty&, TPersistent* obj, const PropInfo* prop, const std::string& name)>;
  using Reader = std::function<bool(TCustomProperty&, TPersistent* obj, const PropInfo* prop, const std::string& tag)>;
  using Resetter = std::function<void(TCustomProperty&, TPersistent* obj, const PropInfo* prop)>;

  explicit TCustomProperty(TPersistent* root) : root_(root) {}
  virtual ~TCustomProperty() = default;
  TCustomProperty(const TCustomProperty&) = delete;
  TCustomProperty& operator=(const TCustomProperty&) = delete;

  TPersistent* Root() const { return root_; }

  // Applies to every object that is a T or derives from it.
  template <class T>
  void RegisterClassHandler(Reader reader, Writer writer, Resetter reset) {
    Register([](const TPersistent* o) { return dynamic_cast<const T*>(o) != nullptr; }, nullptr, std::string(),
             std::move(reader), std::move(writer), std::move(reset));
  }
  // Applies to the named property (case-insensitive) of objects of exactly
  // class T.
  template <class T>
  void RegisterPropertyHandler(const std::string& propName, Reader reader, Writer writer, Resetter reset) {
    Register(nullptr, &typeid(T), LowerAscii(propName), std::move(reader), std::move(writer), std::move(reset));
  }

  // Every published property of the root tree to its zero value.
  void Reset() { ResetObject(root_); }
  void ResetObject(TPersistent* obj);

  // Services for handlers.
  virtual void WriteIndent() = 0;
  virtual void WriteRaw(std::string_view text) = 0;
  virtual void WriteLineBreak() = 0;
  virtual void BeginObject(const std::string& name) = 0;
  virtual void EndObject(const std::string& name) = 0;
  virtual void WriteObject(TPersistent* obj, const std::string& name) = 0;
  virtual void ReadObject(TPersistent* obj, const std::string& name) = 0;
  // The raw text of the current element's value (up to the next "<").
  virtual std::string ReadValueText() = 0;
  // Counts one more list entry or collection item read; throws when a
  // document asks for more than any real project holds. A collection item
  // weighs kItemWeight entries: it holds a whole object with its lists, so
  // a document of empty items must not fill memory with them.
  static constexpr size_t kItemWeight = 16;
  void CountElement(size_t weight = 1);

 protected:
  struct Handler {
    std::function<bool(const TPersistent*)> isInstance;  // class handler
    const std::type_info* exactClass = nullptr;           // property handler
    std::string propLower;
    Reader reader;
    Writer writer;
    Resetter reset;
  };
  struct ClassHandlers {
    const Handler* classHandler = nullptr;
    std::vector<const Handler*> byProp;  // per entry of Class().Props()
  };
  const ClassHandlers& HandlersFor(const TPersistent* obj);
  void SetElementBudget(size_t n) { budget_ = n; }

 private:
  void Register(std::function<bool(const TPersistent*)> isInstance, const std::type_info* exact, std::string prop,
                Reader r, Writer w, Resetter z);
  TPersistent* root_;
  std::vector<std::unique_ptr<Handler>> handlers_;  // newest first
  std::unordered_map<std::type_index, ClassHandlers> cache_;
  // The last few classes looked up: hashing a type_index hashes its name,
  // and reading asks once per object read or reset.
  struct Recent {
    const std::type_info* type = nullptr;
    const ClassHandlers* handlers = nullptr;
  };
  Recent recent_[8];
  size_t recentNext_ = 0;
  size_t budget_ = 4'000'000;
};
