/*
 * Builds an in-memory registry tree from hive text and answers lookups on it. LoadText applies the
 * parser's ops to one TRegKeyNode tree per root; each map is keyed by FoldRegistryName, so lookups
 * ignore case while each node keeps the spelling it was first given. OpenKey walks those maps from
 * RootNode and passes each step through Followed to resolve link keys. It returns a TRegistryKey
 * that borrows the node and points back at the view, so the view must outlive every key. TRegValue
 * decodes the stored little-endian bytes into text and numbers. System picks hive files from
 * NORVEX_REGISTRY or the Wine prefix, prefers the native registry when the variable is unset, and
 * caches the loaded view under a mutex until the files' stamp changes.
 */
#include "Registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "PlatformInternal.h"
#include "RegistryHiveParser.h"
#include "base/CaseFold.h"
#include "base/Utf16.h"
#include "base/FileUtil.h"
#include "base/Text.h"

namespace {

// Hive files of real systems stay far below this; it only stops a wrong
// path (a disk image, say) from filling memory.
constexpr size_t kMaxHiveSize = size_t{512} << 20;

// Indexed by the TRegRoot value, so the order must match the enum; RegRootName and RegRootFromName
// both rely on it.
const char* const kRootNames[kRegRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

using reghive::DecodeHiveText;
using reghive::Op;
using reghive::ParseError;
using reghive::SplitKeyPath;

// Finds a child by its folded name. With create, a missing child is added under the spelling given
// here, which it then keeps: asking for "SOFTWARE" after "Software" exists returns the "Software"
// node unchanged. Without create, a missing child gives nullptr.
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

// Compares folded forms, so "alpha", "Beta" and "gamma" keep that order although a plain byte sort
// would put "Beta" first; each comparison folds both names again.
std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldRegistryName(a) < FoldRegistryName(b); });
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string FoldRegistryName(std::string_view name) {
  // Only ASCII letters and two-byte UTF-8 Latin-1 capitals change; every other byte stays as it
  // is, so other non-ASCII case pairs do not match. Example: "Ä" (C3 84) becomes C3 A4, which is
  // "ä".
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
      // Skips the continuation byte so it is not examined again as a lead byte.
      ++i;
    }
  }
  return out;
}

// No range check: root must be one of the seven enum values.
const char* RegRootName(TRegRoot root) { return kRootNames[static_cast<int>(root)]; }

std::optional<TRegRoot> RegRootFromName(std::string_view name) {
  // PerformanceData and DynData have no short form. Long names are tried first.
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

// "HKLM\Software\X" gives LocalMachine and "Software\X"; a bare "HKLM" has no backslash, so substr
// takes the whole string and rest becomes empty. On false, root and rest are left untouched.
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
  // The type number is the array index: 11 gives "REG_QWORD", and 12 or more gives an empty
  // string.
  return type < std::size(kNames) ? kNames[type] : std::string();
}

// ---------------------------------------------------------------------------

std::string TRegValue::AsString() const {
  if (!IsString()) return {};
  std::u16string text = LEBytesToUtf16(data);
  size_t zero = text.find(u'\0');
  // Cutting at the first zero drops the terminator and anything after it; data with no zero keeps
  // all of its text.
  if (zero != std::u16string::npos) text.resize(zero);
  return Utf16ToUtf8(text);
}

// Splits the UTF-16 text at each zero. Bytes for "a\0b\0\0" give {"a", "b"}: the second zero of
// the pair is an empty string and stops the loop. A last string without a terminating zero is
// still taken, because zero falls back to the text's end.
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
  // Any size other than exactly four bytes gives nullopt, not a truncated number.
  if (data.size() != 4 || (type != RegType::DWord && type != RegType::DWordBigEndian)) return std::nullopt;
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    // Bytes 01 00 00 00 give 1 as REG_DWORD, since byte k is shifted by 8*k. As type 5 they give
    // 0x01000000, since byte 0 is shifted by 24.
    int shift = type == RegType::DWord ? 8 * k : 8 * (3 - k);
    v |= static_cast<uint32_t>(static_cast<unsigned char>(data[static_cast<size_t>(k)])) << shift;
  }
  return v;
}

std::optional<uint64_t> TRegValue::AsQword() const {
  // Exactly eight bytes, read little-endian; REG_QWORD is the only type accepted.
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
  // An invalid key gives an empty list.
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
  // Each name comes from the values map itself, so Value finds it and the dereference holds.
  for (const auto& name : ValueNames()) out.push_back(*Value(name));
  return out;
}

const TRegValue* TRegistryKey::Value(std::string_view name) const {
  if (!node_) return nullptr;
  // name "" looks up the default value, whose folded key is also empty.
  auto it = node_->values.find(FoldRegistryName(name));
  return it == node_->values.end() ? nullptr : &it->second;
}

// On false, out keeps whatever it held before.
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

// The last segment of the path by which the key was opened, so a root (empty path) gives "". A key
// reached through a link gives the link's name, not its target's.
std::string TRegistryKey::Name() const {
  if (!node_) return {};
  const size_t slash = path_.rfind('\\');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

// Joins the paths and opens again from the root through the view, so HKCR's mapping and link
// following apply once more. An empty relativePath reopens this key.
TRegistryKey TRegistryKey::OpenSubKey(std::string_view relativePath) const {
  if (!node_ || !view_) return {};
  std::string path = path_;
  if (!path.empty() && !relativePath.empty()) path += '\\';
  path += relativePath;
  return view_->OpenKey(root_, path);
}

// ---------------------------------------------------------------------------

TRegistryView::TRegistryView() {
  // Every root starts as an empty node, so RootNode and OpenKey can dereference a root without a
  // null check.
  for (auto& r : roots_) r = std::make_unique<TRegKeyNode>();
}

TRegistryView::~TRegistryView() = default;

// A read error becomes ERegistryError; kMaxHiveSize bounds what is read.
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
  // All ops are parsed before anything is applied, so a parse error leaves the view unchanged.
  std::string text = DecodeHiveText(bytes);
  std::vector<Op> ops;
  try {
    ops = reghive::ParseHiveText(text, defaultRoot);
  } catch (const ParseError& e) {
    throw ERegistryError("Fehler in der Registrierungsdatei " + sourceName + ", Zeile " +
                         std::to_string(e.line) + ": " + e.message);
  }
  // The key chosen by the last SelectKey. A DeleteKey resets it, so values between a deletion and
  // the next selection are dropped.
  TRegKeyNode* current = nullptr;
  for (Op& op : ops) {
    int r = static_cast<int>(op.root);
    switch (op.kind) {
      case Op::SelectKey:
        // Marking the root as loaded stops HKCR from mirroring HKLM\Software\Classes in RootNode.
        rootLoaded_[r] = true;
        current = roots_[r].get();
        for (const auto& name : op.path) current = ChildOf(current, name, true);
        break;
      case Op::DeleteKey: {
        rootLoaded_[r] = true;
        current = nullptr;
        // A path naming only the root empties that whole root.
        if (op.path.empty()) {
          roots_[r]->subKeys.clear();
          roots_[r]->values.clear();
          break;
        }
        TRegKeyNode* parent = roots_[r].get();
        // Walks to the parent without creating keys; if any step is missing, there is nothing to
        // delete.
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
      case Op::MarkLink:
        if (current) current->link = true;
        break;
    }
  }
}

TRegistryKey TRegistryView::MakeKey(std::shared_ptr<const TRegKeyNode> node, TRegRoot root, std::string path) const {
  TRegistryKey key;
  // A null node gives a default key, whose Valid() is false.
  if (!node) return key;
  key.node_ = std::move(node);
  key.view_ = this;
  key.root_ = root;
  key.path_ = std::move(path);
  return key;
}

// Without a hive of its own, ClassesRoot shows HKLM\Software\Classes. The names looked up are
// already in folded form. When that key is missing, the empty ClassesRoot node is returned.
const TRegKeyNode* TRegistryView::RootNode(TRegRoot root) const {
  const TRegKeyNode* node = roots_[static_cast<int>(root)].get();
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
  return node;
}

// Returns the link node itself whenever the target cannot be resolved: a missing or non-link
// value, depth at kMaxLinkDepth, a target outside \Registry\Machine or \Registry\User, or a
// missing step.
const TRegKeyNode* TRegistryView::Followed(const TRegKeyNode* node, int depth) const {
  if (!node->link) return node;
  auto value = node->values.find(FoldRegistryName("SymbolicLinkValue"));
  if (value == node->values.end() || value->second.type != RegType::Link) return node;
  if (depth >= kMaxLinkDepth) return node;  // a loop, or a chain too long to be meant
  std::u16string target16 = LEBytesToUtf16(value->second.data);
  size_t zero = target16.find(u'\0');
  if (zero != std::u16string::npos) target16.resize(zero);
  const std::string target = Utf16ToUtf8(target16);
  // "\Registry\Machine\..." or "\Registry\User\<SID>\...".
  auto parts = SplitKeyPath(target);
  if (parts.size() < 2 || FoldRegistryName(parts[0]) != FoldRegistryName("Registry")) return node;
  const TRegKeyNode* at = nullptr;
  // Skips "Registry" and "Machine" or "User". "\Registry\Machine\Software\A" then walks "Software"
  // and "A" from the HKLM root.
  size_t first = 2;
  if (FoldRegistryName(parts[1]) == FoldRegistryName("Machine")) {
    at = RootNode(TRegRoot::LocalMachine);
  } else if (FoldRegistryName(parts[1]) == FoldRegistryName("User")) {
    at = RootNode(TRegRoot::Users);
    // A user's hive loaded as HKEY_CURRENT_USER (Wine's user.reg) stands
    // for the user's SID below HKEY_USERS.
    if (parts.size() > 2 && at->subKeys.find(FoldRegistryName(parts[2])) == at->subKeys.end()) {
      at = RootNode(TRegRoot::CurrentUser);
      first = 3;
    }
  } else {
    return node;
  }
  // Links met on the way are followed with depth plus one, so a loop ends at the depth limit
  // rather than recursing forever.
  for (size_t i = first; i < parts.size(); ++i) {
    auto it = at->subKeys.find(FoldRegistryName(parts[i]));
    if (it == at->subKeys.end()) return node;
    at = Followed(it->second.get(), depth + 1);
    if (at->link) return node;  // a link on the way that leads nowhere
  }
  return at;
}

// Any missing segment gives an invalid key. An empty path returns the root itself with an empty
// path.
TRegistryKey TRegistryView::OpenKey(TRegRoot root, std::string_view path) const {
  const TRegKeyNode* node = RootNode(root);
  auto parts = SplitKeyPath(path);
  std::string normalised;
  for (auto part : parts) {
    auto it = node->subKeys.find(FoldRegistryName(part));
    if (it == node->subKeys.end()) return {};
    if (!normalised.empty()) normalised += '\\';
    // The spelling is taken before Followed, so the path keeps the link's name rather than its
    // target's.
    normalised += it->second->name;  // the stored spelling
    // Each step follows links from depth zero; the limit applies within one link chain, not across
    // the whole path.
    node = Followed(it->second.get(), 0);
  }
  // The nodes belong to the view; the key only borrows them.
  return MakeKey(std::shared_ptr<const TRegKeyNode>(std::shared_ptr<const TRegKeyNode>(), node), root,
                 std::move(normalised));
}

// A first segment that names no root gives an invalid key.
TRegistryKey TRegistryView::OpenKeyPath(std::string_view fullPath) const {
  TRegRoot root;
  std::string rest;
  if (!SplitRegistryPath(fullPath, root, rest)) return {};
  return OpenKey(root, rest);
}

// ---------------------------------------------------------------------------

namespace {

// An empty root lets the file name its own roots.
struct HiveSource {
  std::optional<TRegRoot> root;
  std::string path;
};

// "HKLM=/a.reg; /b.reg" gives {LocalMachine, "/a.reg"} and {no root, "/b.reg"}. The loop runs to
// start == size, so text after the last ';' is still read; empty entries are skipped. A set but
// empty variable gives configured with no sources, and an unknown root name throws.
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
  // Only reached when the variable is unset. Each Wine file is listed only when it exists as a
  // regular file.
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

// Joins root, path, modification time and size for each file, so any change to the list or to a
// file gives a new stamp. A size that cannot be read is stored as the largest uintmax_t.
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

// The statics are shared by all callers; every access to them happens under the mutex. The stamp
// is computed on each call, before locking.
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
    // The prefix keeps an empty configured list apart from an empty Wine list in the comparison
    // below.
    stamp = (configured ? "env:" : "wine:") + SourceStamp(sources);
  } catch (const ERegistryError& e) {
    configError = e.what();
    // A configuration error gets its own stamp, so the same error is thrown again from the cache
    // until the variable changes.
    stamp = "error:" + configError;
  }
  // When NORVEX_REGISTRY is unset and nothing failed, a non-null native view is returned at once
  // and nothing is cached, even if Wine files exist.
  if (!configured && configError.empty())
    if (auto native = NativeRegistryView()) return native;

  std::lock_guard<std::mutex> lock(mutex);
  if (!cachedValid || stamp != cachedStamp) {
    cachedStamp = stamp;
    cachedValid = true;
    // The old view is dropped before loading, so a failed load leaves no view and only the error.
    cachedView.reset();
    cachedError = configError;
    if (cachedError.empty()) {
      try {
        auto view = std::make_shared<TRegistryView>();
        // Files load in list order, so a later file overrides values and deletes keys set by
        // earlier ones.
        for (const auto& s : sources) view->LoadFile(s.path, s.root);
        cachedView = std::move(view);
      } catch (const ERegistryError& e) {
        cachedError = e.what();
      }
    }
  }
  // A stored error is thrown again on each call until the stamp changes.
  if (!cachedError.empty()) throw ERegistryError(cachedError);
  return cachedView;
}

// A configuration error is swallowed, and since ConfiguredHives throws before returning, the list
// is then empty. The native registry never appears here.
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
