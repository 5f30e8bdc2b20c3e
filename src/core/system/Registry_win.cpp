// The real registry behind TRegistryView on Windows: every opened key is
// a snapshot of its values and subkey names.
#include <windows.h>

#include "PlatformInternal.h"
#include "Registry.h"
#include "base/Utf16.h"

namespace {

// An unknown root gives null, and OpenKey then returns an empty key.
HKEY RootHandle(TRegRoot root) {
  switch (root) {
    case TRegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case TRegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case TRegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case TRegRoot::Users: return HKEY_USERS;
    case TRegRoot::PerformanceData: return HKEY_PERFORMANCE_DATA;
    case TRegRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
  }
}

// On Windows wchar_t is 16 bits, so UTF-16 units are copied over one for one.
std::wstring Wide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const wchar_t* text, size_t n) {
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), n));
}

class TNativeRegistryView : public TRegistryView {
 public:
  // Reads every subkey name and value once, then closes the handle, so the key returned is a
  // snapshot. Subkeys are name-only nodes, and both maps use folded names so later lookups ignore
  // case.
  TRegistryKey OpenKey(TRegRoot root, std::string_view path) const override {
    HKEY base = RootHandle(root);
    if (!base) return {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(base, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    auto node = std::make_shared<TRegKeyNode>();
    // Enumeration stops at the first index whose call does not return ERROR_SUCCESS, including a
    // name too long for these 256 characters.
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD len = 256;
      if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      auto child = std::make_unique<TRegKeyNode>();
      child->name = Narrow(name, len);
      std::string folded = FoldRegistryName(child->name);
      node->subKeys.emplace(std::move(folded), std::move(child));
    }
    // 16384 characters hold the longest value name the registry allows plus its terminating zero.
    std::vector<wchar_t> valueName(16384);
    for (DWORD i = 0;; ++i) {
      DWORD nameLen = static_cast<DWORD>(valueName.size()), type = 0, dataLen = 0;
      // The first call asks only for the type and the data size; the second fetches the data. A
      // value that changes in between fails that call and is skipped.
      if (RegEnumValueW(key, i, valueName.data(), &nameLen, nullptr, &type, nullptr, &dataLen) != ERROR_SUCCESS)
        break;
      std::string data(dataLen, '\0');
      nameLen = static_cast<DWORD>(valueName.size());
      if (RegEnumValueW(key, i, valueName.data(), &nameLen, nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &dataLen) != ERROR_SUCCESS)
        continue;
      // The second call may report fewer bytes than the first.
      data.resize(dataLen);
      TRegValue v;
      v.name = Narrow(valueName.data(), nameLen);
      v.type = type;
      v.data = std::move(data);
      node->values[FoldRegistryName(v.name)] = std::move(v);
    }
    RegCloseKey(key);
    std::string p(path);
    return MakeKey(std::move(node), root, std::move(p));
  }
};

}  // namespace

std::shared_ptr<const TRegistryView> NativeRegistryView() {
  // One view, built on first use, is shared by every caller for the life of the process.
  static const auto view = std::make_shared<TNativeRegistryView>();
  return view;
}
