#pragma once
// A read-only view of the registry. On Windows it reads the real registry;
// elsewhere (and on Windows when NORVEX_REGISTRY is set) it is built from
// hive files in the text formats of regedit exports ("Windows Registry
// Editor Version 5.00", "REGEDIT4") and of a Wine prefix (system.reg,
// user.reg). Key and value names compare without regard to case.
//
// Which files make up the view of this computer (TRegistryView::System):
//   NORVEX_REGISTRY="HKLM=/path/a.reg;HKCU=/path/b.reg"  (long root names
//     work too; an entry without "ROOT=" takes its roots from the file;
//     set but empty means an empty registry)
//   else $WINEPREFIX, else ~/.wine when present: system.reg as
//     HKEY_LOCAL_MACHINE and user.reg as HKEY_CURRENT_USER
//   else an empty registry.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A hive file that cannot be read; the message names file and line.
class ERegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The predefined root keys, in the order the registry editor lists them.
enum class TRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, CurrentConfig, DynData };
inline constexpr int kRegRootCount = 7;

// "HKEY_LOCAL_MACHINE" and so on.
const char* RegRootName(TRegRoot root);
// Long names and the short forms HKCR, HKCU, HKLM, HKU, HKCC, without
// regard to case.
std::optional<TRegRoot> RegRootFromName(std::string_view name);

// Registry value types (the Windows numbers).
namespace RegType {
inline constexpr uint32_t None = 0, String = 1, ExpandString = 2, Binary = 3, DWord = 4,
                          DWordBigEndian = 5, Link = 6, MultiString = 7, ResourceList = 8,
                          FullResourceDescriptor = 9, ResourceRequirementsList = 10, QWord = 11;
}
// "REG_SZ", "REG_DWORD", ...; empty for unknown types.
std::string RegTypeName(uint32_t type);

struct TRegValue {
  std::string name;  // as written; empty for the default value
  uint32_t type = RegType::None;
  // The bytes as Windows stores them: strings are UTF-16LE with their
  // terminating zero, numbers little-endian (big-endian for type 5).
  std::string data;

  bool IsString() const { return type == RegType::String || type == RegType::ExpandString; }
  // The text of a string value (up to its first zero), UTF-8; empty for
  // other types.
  std::string AsString() const;
  // The strings of a REG_MULTI_SZ value.
  std::vector<std::string> AsStrings() const;
  // REG_DWORD / REG_DWORD_BIG_ENDIAN with 4 bytes.
  std::optional<uint32_t> AsDword() const;
  std::optional<uint64_t> AsQword() const;
};

// One key of the tree. Names are kept as first written; the maps are keyed
// by the folded (case-insensitive) name.
struct TRegKeyNode {
  std::string name;
  // A symbolic link (Wine's "#link"): its REG_LINK value
  // "SymbolicLinkValue" names the key it stands for
  // ("\Registry\Machine\Software\..."), which opening it shows.
  bool link = false;
  std::map<std::string, std::unique_ptr<TRegKeyNode>> subKeys;
  std::map<std::string, TRegValue> values;
};

class TRegistryView;

// An opened key. It stays usable as long as its view lives.
class TRegistryKey {
 public:
  TRegistryKey() = default;
  bool Valid() const { return node_ != nullptr; }
  explicit operator bool() const { return Valid(); }
  TRegRoot Root() const { return root_; }
  // The path below the root in its stored spelling, names separated by "\".
  const std::string& Path() const { return path_; }
  // The key's own name (empty for a root).
  // As opened: a key reached through a link keeps the link's name.
  std::string Name() const;
  // The same for two keys that show one key of the tree, also when one of
  // them was opened through a link: a walk over the tree stops at a key it
  // is already inside.
  const void* Identity() const { return node_.get(); }

  // Sorted without regard to case, as Windows enumerates them.
  std::vector<std::string> SubKeyNames() const;
  std::vector<std::string> ValueNames() const;
  std::vector<TRegValue> Values() const;
  bool HasSubKeys() const { return node_ && !node_->subKeys.empty(); }
  bool HasValues() const { return node_ && !node_->values.empty(); }

  // name "" is the default value.
  const TRegValue* Value(std::string_view name) const;
  bool ValueExists(std::string_view name) const { return Value(name) != nullptr; }
  // REG_SZ / REG_EXPAND_SZ (unexpanded); false for a missing value or
  // another type.
  bool ReadString(std::string_view name, std::string& out) const;
  bool ReadDword(std::string_view name, uint32_t& out) const;

  TRegistryKey OpenSubKey(std::string_view relativePath) const;

 private:
  friend class TRegistryView;
  std::shared_ptr<const TRegKeyNode> node_;
  const TRegistryView* view_ = nullptr;
  TRegRoot root_ = TRegRoot::LocalMachine;
  std::string path_;
};

class TRegistryView {
 public:
  TRegistryView();
  virtual ~TRegistryView();
  TRegistryView(const TRegistryView&) = delete;
  TRegistryView& operator=(const TRegistryView&) = delete;

  // Adds a hive file. Keys that start with a root name ("[HKEY_...\...]")
  // go to that root; relative keys (Wine files) go under defaultRoot, or
  // the root named by the file's ";; All keys relative to" line. Throws
  // ERegistryError naming the file and line; the view is unchanged then.
  void LoadFile(const std::string& fileName, std::optional<TRegRoot> defaultRoot = std::nullopt);
  void LoadText(std::string_view bytes, const std::string& sourceName,
                std::optional<TRegRoot> defaultRoot = std::nullopt);

  // The key at path (names separated by "\", empty = the root itself);
  // invalid when it does not exist. HKEY_CLASSES_ROOT shows
  // HKLM\Software\Classes unless a hive was loaded for it. Link keys are
  // followed as Windows does (the key keeps the path it was opened by);
  // a link whose target is missing, or that leads through more than
  // kMaxLinkDepth links, shows as the key it is.
  virtual TRegistryKey OpenKey(TRegRoot root, std::string_view path) const;
  static constexpr int kMaxLinkDepth = 16;
  // "HKEY_LOCAL_MACHINE\Software\..." (short root names work too).
  TRegistryKey OpenKeyPath(std::string_view fullPath) const;
  bool KeyExists(TRegRoot root, std::string_view path) const { return OpenKey(root, path).Valid(); }

  // The view of this computer's registry (see the top of this file). The
  // files are read again when the configuration or a file changes. Throws
  // ERegistryError when a configured file cannot be read.
  static std::shared_ptr<const TRegistryView> System();
  // The hive files behind System() as "ROOT=path" entries (for messages).
  static std::vector<std::string> SystemSources();

 protected:
  TRegistryKey MakeKey(std::shared_ptr<const TRegKeyNode> node, TRegRoot root, std::string path) const;

 private:
  const TRegKeyNode* RootNode(TRegRoot root) const;
  // The node a link stands for, links on the way followed; the node itself
  // when it is no link or its target cannot be reached.
  const TRegKeyNode* Followed(const TRegKeyNode* node, int depth) const;

  std::unique_ptr<TRegKeyNode> roots_[kRegRootCount];
  bool rootLoaded_[kRegRootCount] = {};
};

// Splits "HKEY_LOCAL_MACHINE\Software\X" into root and the rest; false
// when the first segment names no root.
bool SplitRegistryPath(std::string_view fullPath, TRegRoot& root, std::string& rest);
// The case-insensitive comparison form of a key or value name.
std::string FoldRegistryName(std::string_view name);
