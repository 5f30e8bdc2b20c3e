#pragma once
// What the registry page does to a program's registry entries: the target
// key tree (a view of the entries that holds nothing of its own), importing
// keys and single values from a registry view, renaming and removing keys,
// and adding, editing and deleting values. Also the texts the registry
// browser shows for a key's values and children.
//
// Entry keys are "ROOT\key\...\value name"; a node's path is the captions
// from its root key node down to it, each followed by "\". Names compare
// without regard to case.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "system/Registry.h"

// The seven root key names in index order; -1 for any other text.
int RootKeyIndexOf(std::string_view name);
const char* RootKeyName(int index);  // "" outside 0..6

enum class TRegNodeKind { Root, RootKey, Key };

struct TRegTargetNode {
  TRegNodeKind kind = TRegNodeKind::Key;
  std::string caption;
  TRegistryUpdateType updateType = rutAdd;
  int rootKeyIndex = -1;  // root key nodes only
  TRegTargetNode* parent = nullptr;
  std::vector<std::unique_ptr<TRegTargetNode>> children;

  // Empty for a root; otherwise the captions below the root, each
  // followed by "\".
  std::string Path() const;
  TRegTargetNode* FindChild(std::string_view name) const;
  bool IsRoot() const { return kind == TRegNodeKind::Root; }
};

// "Zielcomputer" (rutAdd) and "Einträge löschen" (rutDelete) with the root
// key and key nodes the entries name. Entries with rutReplace are not shown.
class TRegTargetTree {
 public:
  TRegTargetTree();
  void Rebuild(const TRegistryInis& entries);
  TRegTargetNode* AddRoot() const { return roots_[0].get(); }
  TRegTargetNode* DeleteRoot() const { return roots_[1].get(); }
  TRegTargetNode* RootOf(TRegistryUpdateType type) const;
  // The existing child of that name (case-insensitive) or a new one.
  TRegTargetNode* AddRootKey(TRegTargetNode* root, int rootKeyIndex);
  TRegTargetNode* AddKey(TRegTargetNode* parent, const std::string& name);
  // "Neuer Schlüssel", or "Neuer Schlüssel (n)" for the first free n >= 2.
  static std::string NewKeyName(const TRegTargetNode* parent);
  // The node at an update type and path; nullptr when there is none.
  TRegTargetNode* Find(TRegistryUpdateType type, std::string_view path) const;
  // Removes a node and its subtree; a root only loses its children.
  void Remove(TRegTargetNode* node);
  // Renames a key node in the tree only (see RenameRegistryKey).
  void SetCaption(TRegTargetNode* node, const std::string& caption);

 private:
  TRegTargetNode* AddChild(TRegTargetNode* parent, TRegNodeKind kind, const std::string& caption, int index);
  void Forget(TRegTargetNode* node);
  void Index(TRegTargetNode* node);
  std::unique_ptr<TRegTargetNode> roots_[2];
  std::unordered_map<std::string, TRegTargetNode*> index_;  // type + folded path
};

// Whether an entry belongs directly to the key at path (a value of that
// key; the key's default value, whose Key equals path, does not count).
bool IsValueOfKey(const TRegistryIni& entry, TRegistryUpdateType type, std::string_view foldedPath);
// The value name of an entry: the text after its last "\".
std::string RegistryValueName(const std::string& key);
// The entries listed for a key, in collection order.
std::vector<TRegistryIni*> EntriesOfKey(const TRegistryInis& entries, TRegistryUpdateType type,
                                        const std::string& path);

// A drop source: a key ("HKEY_CURRENT_USER\Software\Firma\") or, with
// isValue, one value of a key (key path + value name; "(Standard)" or an
// empty name is the default value).
struct TRegImportSource {
  std::string path;
  bool isValue = false;
};

// Copies the sources under the target node (not a root): keys with all
// values and subkeys, values alone directly under the target key. Entries
// whose key already exists for the update type are skipped; sources that
// name no root key or cannot be opened are skipped. Returns the number of
// entries added.
int ImportRegistrySources(const TRegistryView& view, const std::vector<TRegImportSource>& sources,
                          TRegTargetTree& tree, TRegTargetNode* target, TRegistryInis& entries);

// Deletes the entries of the node's key (its default value included) and
// below it, and removes the node from the tree (a root
// keeps itself and loses everything of its update type). Returns the
// number of deleted entries.
int RemoveRegistryKey(TRegTargetTree& tree, TRegTargetNode* node, TRegistryInis& entries);

// Renames a key node and rewrites the keys of its entries; false (nothing
// changes) for an empty name, a name with "\", a name a sibling already
// has, or a node that is not a key node.
bool RenameRegistryKey(TRegTargetTree& tree, TRegTargetNode* node, const std::string& newName,
                       TRegistryInis& entries);

TRegistryIni* AddRegistryValue(TRegistryInis& entries, const TRegTargetNode& node, const std::string& name,
                               const std::string& value, TRegistryDataType type);
void EditRegistryValue(TRegistryIni& entry, const TRegTargetNode& node, const std::string& name,
                       const std::string& value, TRegistryDataType type);
// For each name, the first entry of the key with that name is deleted.
int DeleteRegistryValues(TRegistryInis& entries, const TRegTargetNode& node, const std::vector<std::string>& names);

// "String", "Integer", "Boolean".
const char* RegistryDataTypeText(TRegistryDataType type);

// --- registry browser texts ------------------------------------------------

enum class TRegValueIcon { None, Text, Number };

struct TRegValueRow {
  std::string name;      // "(Standard)" for the unnamed value
  std::string typeName;  // "REG_SZ", ...; empty above type 10
  std::string text;
  TRegValueIcon icon = TRegValueIcon::None;
  std::string valueName;  // the real name ("" for the default value)
};

inline const char* const kRegDefaultValueName = "(Standard)";
inline const char* const kRegValueNotSet = "(Wert nicht gesetzt)";
inline constexpr int kRegBrowseLimit = 500;

TRegValueRow RegistryValueRow(const TRegValue& value);
// All values of a key sorted by name; one "(Standard)" row when it has none.
std::vector<TRegValueRow> RegistryValueRows(const TRegistryKey& key);

struct TRegBrowseChild {
  std::string name;
  bool expandable = false;
};
// The subkeys (at most 500, sorted) of a key, each expandable when it has
// subkeys (or values, with showValues).
std::vector<TRegBrowseChild> RegistryBrowseKeys(const TRegistryKey& key, bool showValues);
// At most 500 value rows of a key, for the browser's ShowValues mode.
std::vector<TRegValueRow> RegistryBrowseValues(const TRegistryKey& key);
