/*
 * Keeps a program's registry entries and a tree of their keys in step: Rebuild makes the tree from
 * the entries, and each edit changes the entries first and then the tree, through Remove,
 * SetCaption or AddKey. Nodes are found through an index whose key is the update type as a digit
 * followed by the lowercase path with a trailing backslash, so lookups ignore case and the two
 * roots never share a node. Imports walk a TRegistryView recursively through TImporter, which
 * numbers new entries from a pool and skips keys already present. The browser functions turn raw
 * registry values into display rows.
 */
#include "RegistryEntries.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace {

// A name's position in this table is the root key index used by RootKeyIndexOf, RootKeyName and
// the nodes' rootKeyIndex.
const char* const kRootKeyNames[kRegRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

std::string Fold(std::string_view s) { return AnsiLowerCase(s); }

std::string IndexKey(TRegistryUpdateType type, std::string_view foldedPath) {
  // Example: for a type whose value is 1, the folded path "hkey_users\x\" gives "1hkey_users\x\".
  std::string k(1, static_cast<char>('0' + static_cast<int>(type)));
  k += foldedPath;
  return k;
}

bool StartsWithFolded(std::string_view foldedKey, std::string_view foldedPrefix) {
  // Both arguments must already be folded; this does no folding of its own.
  return foldedKey.size() >= foldedPrefix.size() && foldedKey.compare(0, foldedPrefix.size(), foldedPrefix) == 0;
}

// Hands out the smallest free entry numbers, as a single Add would, without
// rescanning the collection for every entry of a large import.
class TNumberPool {
 public:
  explicit TNumberPool(const TRegistryInis& entries) {
    for (int i = 0; i < entries.Count(); ++i) taken_.insert(entries.Items(i)->Number());
  }
  // next_ only grows, so the pool scans past each taken number at most once in its life. Example:
  // with 1, 2 and 4 taken, two calls give 3 and then 5.
  int32_t Next() {
    while (taken_.count(next_)) ++next_;
    taken_.insert(next_);
    return next_;
  }

 private:
  std::unordered_set<int32_t> taken_;
  int32_t next_ = 1;
};

class TImporter {
 public:
  TImporter(const TRegistryView& view, TRegTargetTree& tree, TRegistryInis& entries, TRegistryUpdateType type)
      : view_(view), tree_(tree), entries_(entries), type_(type), numbers_(entries) {
    // Only keys of the importer's own update type count as existing, so the same key can still be
    // imported under the other root.
    for (int i = 0; i < entries.Count(); ++i)
      if (entries.Items(i)->UpdateType() == type) existing_.insert(Fold(entries.Items(i)->Key()));
  }

  void ImportKey(const TRegistryKey& key, const std::string& name, TRegTargetNode* target) {
    // AddKey returns an existing child with the same folded name, so importing a key that is
    // already in the tree merges into that node.
    TRegTargetNode* node = tree_.AddKey(target, name);
    const std::string path = node->Path();
    for (const TRegValue& value : key.Values()) AddValue(path, value.name, value);
    // A link back to a key the walk is inside would never end.
    inside_.push_back(key.Identity());
    for (const std::string& sub : key.SubKeyNames()) {
      TRegistryKey subKey = key.OpenSubKey(sub);
      // A subkey is skipped when it cannot be opened or its identity is on the current path. A key
      // reached again along a separate branch is walked again, and AddValue then drops its values
      // as duplicates.
      if (subKey && std::find(inside_.begin(), inside_.end(), subKey.Identity()) == inside_.end())
        ImportKey(subKey, sub, node);
    }
    inside_.pop_back();
  }

  void AddValue(const std::string& path, const std::string& valueName, const TRegValue& value) {
    const std::string key = path + valueName;
    // The folded full key marks both entries that existed before the import and those added
    // earlier in it, so each key gets at most one value, whatever its case.
    if (!existing_.insert(Fold(key)).second) return;
    // Reading mode skips the per-item number search; the pool gives the
    // same smallest free number.
    entries_.SetReading(true);
    TRegistryIni* entry;
    try {
      entry = entries_.Add();
    } catch (...) {
      entries_.SetReading(false);
      throw;
    }
    entries_.SetReading(false);
    // The number is set after Add, so the pool's number replaces whatever Add gave in reading
    // mode.
    entry->SetNumber(numbers_.Next());
    entry->SetUpdateType(type_);
    entry->SetKey(key);
    if (value.IsString()) {
      entry->SetDataType(rdtString);
      entry->SetValue(value.AsString());
    } else if (value.type == RegType::DWord && value.AsDword()) {
      // Example: 0xFFFFFFFF is stored as "-1", and 0x7FFFFFFF as "2147483647".
      entry->SetDataType(rdtInteger);
      // Signed, as the update client reads the number back.
      entry->SetValue(std::to_string(static_cast<int32_t>(*value.AsDword())));
    }
    ++added_;
  }

  int Added() const { return added_; }

 private:
  const TRegistryView& view_;
  TRegTargetTree& tree_;
  TRegistryInis& entries_;
  TRegistryUpdateType type_;
  TNumberPool numbers_;
  // Identity pointers of the keys on the current walk path, innermost last.
  std::vector<const void*> inside_;
  std::unordered_set<std::string> existing_;
  int added_ = 0;
};

std::string Hex8(uint32_t v) {
  char buf[16];
  // Eight uppercase hex digits, zero-padded: 255 gives "000000FF".
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

int RootKeyIndexOf(std::string_view name) {
  // Only full names match, in any case: "hkey_local_machine" gives 2, while an abbreviation gives
  // -1.
  for (int i = 0; i < kRegRootCount; ++i)
    if (SameText(name, kRootKeyNames[i])) return i;
  return -1;
}

// An index outside the table gives an empty string, never null.
const char* RootKeyName(int index) { return index >= 0 && index < kRegRootCount ? kRootKeyNames[index] : ""; }

const char* RegistryDataTypeText(TRegistryDataType type) {
  switch (type) {
    case rdtInteger: return "Integer";
    case rdtBoolean: return "Boolean";
    // Every other type, including one not listed, reads as "String".
    default: return "String";
  }
}

// --- target tree -------------------------------------------------------------

std::string TRegTargetNode::Path() const {
  // Example: a root key node "HKEY_LOCAL_MACHINE" with a child key "Software" gives
  // "HKEY_LOCAL_MACHINE\Software\". The recursion runs once per level.
  if (kind == TRegNodeKind::Root) return {};
  std::string p = parent ? parent->Path() : std::string();
  return p + caption + "\\";
}

TRegTargetNode* TRegTargetNode::FindChild(std::string_view name) const {
  const std::string folded = Fold(name);
  // A linear, case-insensitive scan; the first match wins.
  for (const auto& c : children)
    if (Fold(c->caption) == folded) return c.get();
  return nullptr;
}

TRegTargetTree::TRegTargetTree() {
  roots_[0] = std::make_unique<TRegTargetNode>();
  roots_[0]->kind = TRegNodeKind::Root;
  roots_[0]->caption = "Zielcomputer";
  roots_[0]->updateType = rutAdd;
  roots_[1] = std::make_unique<TRegTargetNode>();
  roots_[1]->kind = TRegNodeKind::Root;
  roots_[1]->caption = "Einträge löschen";
  roots_[1]->updateType = rutDelete;
}

TRegTargetNode* TRegTargetTree::RootOf(TRegistryUpdateType type) const {
  // Any type other than rutAdd or rutDelete gives nullptr, and callers skip such entries.
  return type == rutDelete ? roots_[1].get() : type == rutAdd ? roots_[0].get() : nullptr;
}

void TRegTargetTree::Index(TRegTargetNode* node) {
  // A later node with the same type and folded path replaces the earlier one in the index.
  index_[IndexKey(node->updateType, Fold(node->Path()))] = node;
}

TRegTargetNode* TRegTargetTree::AddChild(TRegTargetNode* parent, TRegNodeKind kind, const std::string& caption,
                                         int index) {
  // An existing child with the same folded caption is returned as it is: its kind, caption and
  // root key index stay unchanged.
  if (TRegTargetNode* existing = parent->FindChild(caption)) return existing;
  auto node = std::make_unique<TRegTargetNode>();
  node->kind = kind;
  node->caption = caption;
  node->updateType = parent->updateType;
  node->rootKeyIndex = index;
  node->parent = parent;
  TRegTargetNode* raw = node.get();
  parent->children.push_back(std::move(node));
  Index(raw);
  return raw;
}

TRegTargetNode* TRegTargetTree::AddRootKey(TRegTargetNode* root, int rootKeyIndex) {
  return AddChild(root, TRegNodeKind::RootKey, RootKeyName(rootKeyIndex), rootKeyIndex);
}

TRegTargetNode* TRegTargetTree::AddKey(TRegTargetNode* parent, const std::string& name) {
  return AddChild(parent, TRegNodeKind::Key, name, -1);
}

std::string TRegTargetTree::NewKeyName(const TRegTargetNode* parent) {
  const std::string base = "Neuer Schlüssel";
  std::string name = base;
  // Tries the base name, then " (2)", " (3)" and so on, until no child of parent matches
  // regardless of case; without a parent the base name is used.
  for (int n = 2; parent && parent->FindChild(name); ++n) name = base + " (" + std::to_string(n) + ")";
  return name;
}

TRegTargetNode* TRegTargetTree::Find(TRegistryUpdateType type, std::string_view path) const {
  // An empty path means the root itself. Any other path must end with a backslash, as Path()
  // gives, to be found.
  if (path.empty()) return RootOf(type);
  auto it = index_.find(IndexKey(type, Fold(path)));
  return it == index_.end() ? nullptr : it->second;
}

void TRegTargetTree::Forget(TRegTargetNode* node) {
  // Children are removed first, then the node. An index slot is erased only while it still points
  // to this node, because a later Index may have given that slot to another node.
  for (auto& c : node->children) Forget(c.get());
  auto it = index_.find(IndexKey(node->updateType, Fold(node->Path())));
  if (it != index_.end() && it->second == node) index_.erase(it);
}

void TRegTargetTree::Remove(TRegTargetNode* node) {
  if (!node) return;
  // A root, or a node without a parent, keeps itself and only loses its children, since nothing
  // here owns it that could erase it.
  if (node->IsRoot() || !node->parent) {
    for (auto& c : node->children) Forget(c.get());
    node->children.clear();
    return;
  }
  // Forget runs before the erase because it needs Path(), which walks the parent chain of a node
  // that must still be alive. Erasing the unique_ptr then frees the whole subtree.
  Forget(node);
  auto& siblings = node->parent->children;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; }),
                 siblings.end());
}

void TRegTargetTree::SetCaption(TRegTargetNode* node, const std::string& caption) {
  // The old paths are taken out before the caption changes, since the index keys are built from
  // them. The node and every descendant are then indexed under their new paths. No sibling check
  // happens here.
  Forget(node);
  node->caption = caption;
  std::vector<TRegTargetNode*> stack{node};
  while (!stack.empty()) {
    TRegTargetNode* n = stack.back();
    stack.pop_back();
    Index(n);
    for (auto& c : n->children) stack.push_back(c.get());
  }
}

void TRegTargetTree::Rebuild(const TRegistryInis& entries) {
  // Starts from empty roots and an empty index, so every earlier node pointer is invalid after a
  // Rebuild.
  for (auto& r : roots_) r->children.clear();
  index_.clear();
  for (int i = 0; i < entries.Count(); ++i) {
    const TRegistryIni* e = entries.Items(i);
    TRegTargetNode* node = RootOf(e->UpdateType());
    if (!node) continue;
    const std::string& key = e->Key();
    size_t start = 0;
    bool first = true;
    std::string foldedPath;
    for (;;) {
      size_t sep = key.find('\\', start);
      if (sep == std::string::npos) break;  // the value name gives no node
      std::string part = key.substr(start, sep - start);
      start = sep + 1;
      if (first) {
        first = false;
        // A first part of two characters or fewer ends the walk, and that entry adds no node.
        if (part.size() <= 2) break;
        foldedPath = Fold(part) + "\\";
        // Root key nodes are looked up by their folded part, so "hkey_users" and "HKEY_USERS"
        // share one node.
        auto it = index_.find(IndexKey(e->UpdateType(), foldedPath));
        if (it != index_.end()) {
          node = it->second;
        } else {
          int idx = RootKeyIndexOf(part);
          // A recognised root key gets its full name as caption and its table index; an
          // unrecognised first part keeps its own text with index -1. Example:
          // "HKLM\Software\Name" gives a root key node "HKLM" with -1.
          node = AddChild(node, TRegNodeKind::RootKey, idx >= 0 ? RootKeyName(idx) : part, idx);
        }
        continue;
      }
      foldedPath += Fold(part) + "\\";
      auto it = index_.find(IndexKey(e->UpdateType(), foldedPath));
      if (it != index_.end()) {
        node = it->second;
      } else {
        // Key nodes are made directly and indexed by the path folded so far, which avoids
        // AddChild's scan of the siblings; the lookup above has already shown no such node exists.
        // Example: "HKEY_CURRENT_USER\Software\App\Name" yields nodes for the first three parts.
        auto child = std::make_unique<TRegTargetNode>();
        child->kind = TRegNodeKind::Key;
        child->caption = part;
        child->updateType = node->updateType;
        child->parent = node;
        TRegTargetNode* raw = child.get();
        node->children.push_back(std::move(child));
        index_[IndexKey(e->UpdateType(), foldedPath)] = raw;
        node = raw;
      }
    }
  }
}

// --- entries -------------------------------------------------------------------

bool IsValueOfKey(const TRegistryIni& entry, TRegistryUpdateType type, std::string_view foldedPath) {
  // Example with the folded path "hkey_local_machine\software\": "HKEY_LOCAL_MACHINE\Software\Ver"
  // matches. "HKEY_LOCAL_MACHINE\Software\App\Ver" does not, because a backslash follows the
  // prefix. A key equal to the path, the key's own default value, does not match either.
  if (entry.UpdateType() != type) return false;
  const std::string& key = entry.Key();
  if (key.size() <= foldedPath.size()) return false;
  if (key.find('\\', foldedPath.size()) != std::string::npos) return false;
  return StartsWithFolded(Fold(key.substr(0, foldedPath.size())), foldedPath);
}

std::string RegistryValueName(const std::string& key) {
  size_t p = key.rfind('\\');
  // The text after the last backslash, or the whole key when it has none; a key ending in a
  // backslash gives an empty name.
  return p == std::string::npos ? key : key.substr(p + 1);
}

std::vector<TRegistryIni*> EntriesOfKey(const TRegistryInis& entries, TRegistryUpdateType type,
                                        const std::string& path) {
  std::vector<TRegistryIni*> result;
  // Entries are returned in collection order.
  const std::string folded = Fold(path);
  for (int i = 0; i < entries.Count(); ++i)
    if (IsValueOfKey(*entries.Items(i), type, folded)) result.push_back(entries.Items(i));
  return result;
}

int ImportRegistrySources(const TRegistryView& view, const std::vector<TRegImportSource>& sources,
                          TRegTargetTree& tree, TRegTargetNode* target, TRegistryInis& entries) {
  // Root nodes are refused: sources land under a root key or key node and take its update type.
  if (!target || target->IsRoot() || sources.empty()) return 0;
  TImporter importer(view, tree, entries, target->updateType);
  for (const TRegImportSource& source : sources) {
    size_t sep = source.path.find('\\');
    const std::string rootName = source.path.substr(0, sep);
    const int rootIndex = RootKeyIndexOf(rootName);
    // The first path part must be a full root key name; any other source is skipped.
    if (rootIndex < 0) continue;
    std::string rest = sep == std::string::npos ? std::string() : source.path.substr(sep + 1);
    const TRegRoot root = static_cast<TRegRoot>(rootIndex);
    if (source.isValue) {
      size_t last = rest.rfind('\\');
      std::string keyPath = last == std::string::npos ? std::string() : rest.substr(0, last);
      std::string valueName = last == std::string::npos ? rest : rest.substr(last + 1);
      // kRegDefaultValueName stands for the key's default value, which has the empty name.
      if (valueName == kRegDefaultValueName) valueName.clear();
      TRegistryKey key = view.OpenKey(root, keyPath);
      const TRegValue* value = key ? key.Value(valueName) : nullptr;
      // A single value goes straight into the target node under its own name; its source key path
      // is not recreated in the tree.
      if (value) importer.AddValue(target->Path(), value->name, *value);
      continue;
    }
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    TRegistryKey key = view.OpenKey(root, rest);
    if (!key) continue;
    std::string name = rest.empty() ? std::string(RootKeyName(rootIndex)) : key.Name();
    importer.ImportKey(key, name, target);
  }
  // Counts the values added; keys created in the tree are not counted.
  return importer.Added();
}

int RemoveRegistryKey(TRegTargetTree& tree, TRegTargetNode* node, TRegistryInis& entries) {
  if (!node) return 0;
  const TRegistryUpdateType type = node->updateType;
  const std::string folded = Fold(node->Path());
  int removed = 0;
  // Backwards, so that each removal moves few items.
  for (int i = entries.Count() - 1; i >= 0; --i) {
    const TRegistryIni* e = entries.Items(i);
    if (e->UpdateType() != type) continue;
    // On a root, every entry of its update type is removed.
    if (!node->IsRoot()) {
      // The key's own default value (Key equal to the path) goes with it.
      const std::string& key = e->Key();
      // The path ends with a backslash, so "HKEY_CURRENT_USER\Software\" takes
      // "HKEY_CURRENT_USER\Software\A" and "HKEY_CURRENT_USER\Software\B\C" but not
      // "HKEY_CURRENT_USER\SoftwareX\A".
      if (key.size() < folded.size() || !StartsWithFolded(Fold(key.substr(0, folded.size())), folded)) continue;
    }
    entries.Delete(i);
    ++removed;
  }
  // The entries go first, while the node and its Path() are still valid; Remove then frees the
  // node, and callers must not use it afterwards.
  tree.Remove(node);
  return removed;
}

bool RenameRegistryKey(TRegTargetTree& tree, TRegTargetNode* node, const std::string& newName,
                       TRegistryInis& entries) {
  // Only plain key nodes can be renamed; roots and root key nodes are refused.
  if (!node || node->kind != TRegNodeKind::Key || !node->parent) return false;
  if (newName.empty() || newName.find('\\') != std::string::npos) return false;
  const std::string folded = Fold(newName);
  for (const auto& sibling : node->parent->children)
    if (sibling.get() != node && Fold(sibling->caption) == folded) return false;
  const std::string oldPath = node->Path();
  const std::string oldFolded = Fold(oldPath);
  const std::string newPath = node->parent->Path() + newName + "\\";
  for (int i = 0; i < entries.Count(); ++i) {
    TRegistryIni* e = entries.Items(i);
    if (e->UpdateType() != node->updateType) continue;
    const std::string& key = e->Key();
    // Example: renaming "Old" under "HKEY_USERS\" to "New" turns "HKEY_USERS\Old\Sub\V" into
    // "HKEY_USERS\New\Sub\V", and the rest of the key keeps its own case.
    if (key.size() < oldPath.size() || !StartsWithFolded(Fold(key.substr(0, oldPath.size())), oldFolded)) continue;
    e->SetKey(newPath + key.substr(oldPath.size()));
  }
  // The entries are rewritten before the tree, because SetCaption changes the node's Path().
  tree.SetCaption(node, newName);
  return true;
}

TRegistryIni* AddRegistryValue(TRegistryInis& entries, const TRegTargetNode& node, const std::string& name,
                               const std::string& value, TRegistryDataType type) {
  TRegistryIni* e = entries.Add();
  e->SetUpdateType(node.updateType);
  // An empty name gives the key path itself, which is the key's default value.
  e->SetKey(node.Path() + name);
  e->SetValue(value);
  e->SetDataType(type);
  return e;
}

void EditRegistryValue(TRegistryIni& entry, const TRegTargetNode& node, const std::string& name,
                       const std::string& value, TRegistryDataType type) {
  // The key is rebuilt from node and name, so passing another node moves the entry to that key.
  entry.SetKey(node.Path() + name);
  entry.SetValue(value);
  entry.SetDataType(type);
}

int DeleteRegistryValues(TRegistryInis& entries, const TRegTargetNode& node, const std::vector<std::string>& names) {
  const std::string path = node.Path();
  int deleted = 0;
  for (const std::string& name : names) {
    // For each name only the first matching entry of the node's update type is deleted, so listing
    // a name twice deletes a second match too.
    const std::string key = Fold(path + name);
    for (int i = 0; i < entries.Count(); ++i) {
      const TRegistryIni* e = entries.Items(i);
      if (e->UpdateType() == node.updateType && Fold(e->Key()) == key) {
        entries.Delete(i);
        ++deleted;
        break;
      }
    }
  }
  return deleted;
}

// --- browser texts -----------------------------------------------------------

TRegValueRow RegistryValueRow(const TRegValue& value) {
  TRegValueRow row;
  row.valueName = value.name;
  // valueName keeps the raw name, while an empty name is shown as kRegDefaultValueName.
  row.name = value.name.empty() ? kRegDefaultValueName : value.name;
  // Types past ResourceRequirementsList get no type name.
  row.typeName = value.type <= RegType::ResourceRequirementsList ? RegTypeName(value.type) : std::string();
  // The browser reads at most 1025 bytes of a value.
  const std::string data = value.data.substr(0, 1025);
  switch (value.type) {
    case RegType::None:
      row.text = kRegValueNotSet;
      break;
    case RegType::Binary:
    case RegType::FullResourceDescriptor: {
      row.icon = TRegValueIcon::Number;
      static const char* digits = "0123456789abcdef";
      // Each byte becomes two lowercase hex digits, with bytes separated by spaces: 0x0A, 0xFF
      // gives "0a ff".
      for (unsigned char c : data) {
        if (!row.text.empty()) row.text += ' ';
        row.text += digits[c >> 4];
        row.text += digits[c & 15];
      }
      if (row.text.empty()) row.text = kRegValueNotSet;
      break;
    }
    case RegType::DWord:
    case RegType::DWordBigEndian: {
      row.icon = TRegValueIcon::Number;
      if (data.empty()) {
        row.text = kRegValueNotSet;
        break;
      }
      // Data shorter than four bytes is padded with zeros. Example: bytes 01 00 00 00 give
      // "0x00000001 (1)" as a DWord and "0x01000000 (16777216)" as big-endian.
      std::string b = data.substr(0, 4);
      b.resize(4, '\0');
      const auto* u = reinterpret_cast<const unsigned char*>(b.data());
      uint32_t v = value.type == RegType::DWord ? (u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24)
                                                : (u[3] | u[2] << 8 | u[1] << 16 | uint32_t(u[0]) << 24);
      row.text = "0x" + Hex8(v) + " (" + std::to_string(v) + ")";
      break;
    }
    case RegType::ResourceList:
    case RegType::ResourceRequirementsList:
      // Resource lists get no text and keep the row's default icon.
      break;
    default: {
      row.icon = TRegValueIcon::Text;
      // Every remaining type, including those without their own case, is read as a string from the
      // shortened data.
      TRegValue cut = value;
      cut.data = data;
      // Values are stored as UTF-16; the text ends at the first zero.
      cut.type = RegType::String;
      row.text = cut.AsString();
      if (row.text.empty()) row.text = kRegValueNotSet;
      break;
    }
  }
  return row;
}

std::vector<TRegValueRow> RegistryValueRows(const TRegistryKey& key) {
  std::vector<TRegValueRow> rows;
  if (!key) return rows;
  for (const TRegValue& v : key.Values()) rows.push_back(RegistryValueRow(v));
  // A key with no values still shows one row: the default value, not set.
  if (rows.empty()) {
    TRegValueRow row;
    row.name = kRegDefaultValueName;
    row.typeName = "REG_SZ";
    row.text = kRegValueNotSet;
    row.icon = TRegValueIcon::Text;
    rows.push_back(row);
    return rows;
  }
  // The sort is stable and ignores case, going by display name.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TRegValueRow& a, const TRegValueRow& b) { return Fold(a.name) < Fold(b.name); });
  return rows;
}

std::vector<TRegBrowseChild> RegistryBrowseKeys(const TRegistryKey& key, bool showValues) {
  std::vector<TRegBrowseChild> result;
  if (!key) return result;
  for (const std::string& name : key.SubKeyNames()) {
    // At most kRegBrowseLimit subkeys are listed; the rest are not shown.
    if (static_cast<int>(result.size()) >= kRegBrowseLimit) break;
    TRegistryKey sub = key.OpenSubKey(name);
    // The flag tells whether the entry can be expanded: it has subkeys, or it has values while
    // showValues is set. A subkey that cannot be opened counts as not expandable.
    result.push_back({name, sub && (sub.HasSubKeys() || (showValues && sub.HasValues()))});
  }
  return result;
}

std::vector<TRegValueRow> RegistryBrowseValues(const TRegistryKey& key) {
  std::vector<TRegValueRow> rows;
  if (!key) return rows;
  for (const TRegValue& v : key.Values()) {
    // Unlike RegistryValueRows, no default row is added and the key's own order is kept, capped at
    // kRegBrowseLimit.
    if (static_cast<int>(rows.size()) >= kRegBrowseLimit) break;
    rows.push_back(RegistryValueRow(v));
  }
  return rows;
}
