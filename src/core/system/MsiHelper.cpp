/*
 * Loads the installer helper library on demand and forwards calls to its five exported functions.
 * One process-wide MsiState, guarded by a recursive mutex, holds the handle and the bound function
 * pointers; BindLocked fills them and ResetLocked closes and clears them. LoadMsiHelper tries the
 * default library only while tried is unset, LoadMsiHelperFrom forces a given file, and
 * UnloadMsiHelper clears tried so that the next use loads again. Each query goes through Call,
 * which loads under the lock, throws EMsiError when the library is unavailable and converts the
 * returned text to UTF-8.
 */
#include "MsiHelper.h"

#include <mutex>

#include "MsiHelperInternal.h"

const char* const kMsiNotLoadedMessage = "MSI.dll konnte nicht geladen werden.";

namespace {

using Fn1 = const char*(NVX_MSI_CALL*)(const char*);
using Fn0 = const char*(NVX_MSI_CALL*)();
using Fn2 = const char*(NVX_MSI_CALL*)(const char*, const char*);

// tried stays true after a failed load, so the load is not repeated on every call. A non-null
// handle means all five pointers were found.
struct MsiState {
  std::recursive_mutex mutex;
  bool tried = false;
  void* handle = nullptr;
  Fn1 productCodeFromPackage = nullptr;
  Fn1 nameFromProductCode = nullptr;
  Fn1 pathFromProductCode = nullptr;
  Fn0 productNameCodes = nullptr;
  Fn2 pathFromCodeAndComponent = nullptr;
};

MsiState& State() {
  static MsiState state;
  return state;
}

// Expects the mutex to be held. It closes only a non-null handle, so calling it again on an
// already reset state does nothing more.
void ResetLocked(MsiState& s) {
  if (s.handle) MsiCloseLibrary(s.handle);
  s.handle = nullptr;
  s.productCodeFromPackage = s.nameFromProductCode = s.pathFromProductCode = nullptr;
  s.productNameCodes = nullptr;
  s.pathFromCodeAndComponent = nullptr;
}

bool BindLocked(MsiState& s, void* handle) {
  if (!handle) return false;
  s.handle = handle;
  s.productCodeFromPackage = reinterpret_cast<Fn1>(MsiSymbol(handle, "ProductCodeFromPackage"));
  s.nameFromProductCode = reinterpret_cast<Fn1>(MsiSymbol(handle, "NameFromProductCode"));
  s.pathFromProductCode = reinterpret_cast<Fn1>(MsiSymbol(handle, "PathFromProductCode"));
  s.productNameCodes = reinterpret_cast<Fn0>(MsiSymbol(handle, "ProductNameCodes"));
  s.pathFromCodeAndComponent = reinterpret_cast<Fn2>(MsiSymbol(handle, "PathFromCodeAndComponent"));
  // A library without all five functions would crash the first caller
  // of a missing one; it counts as not loaded.
  if (!s.productCodeFromPackage || !s.nameFromProductCode || !s.pathFromProductCode || !s.productNameCodes ||
      !s.pathFromCodeAndComponent) {
    ResetLocked(s);
    return false;
  }
  return true;
}

// A null result from the library becomes an empty string; the text is converted while Call still
// holds the lock.
std::string Copy(const char* text) { return text ? MsiTextToUtf8(text) : std::string(); }

}  // namespace

bool LoadMsiHelper();

namespace {

// Runs f with the library held, so an unload cannot pull it away mid-call.
template <class F>
std::string Call(F f) {
  MsiState& s = State();
  // The mutex is recursive because LoadMsiHelper locks it again inside this lock.
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!LoadMsiHelper()) throw EMsiError(kMsiNotLoadedMessage);
  return f(s);
}

}  // namespace

bool LoadMsiHelper() {
  MsiState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.tried) {
    s.tried = true;
    try {
      // tried is set before the attempt, so an open or bind that throws is not retried; BindLocked
      // resets the state itself when a function is missing.
      BindLocked(s, MsiOpenDefaultLibrary());
    } catch (...) {
      ResetLocked(s);
    }
  }
  return s.handle != nullptr;
}

bool LoadMsiHelperFrom(const std::string& path) {
  MsiState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  ResetLocked(s);
  s.tried = true;
  try {
    return BindLocked(s, MsiOpenLibrary(path));
  } catch (...) {
    ResetLocked(s);
    return false;
  }
}

void UnloadMsiHelper() {
  MsiState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  ResetLocked(s);
  s.tried = false;
}

bool MsiHelperAvailable() { return LoadMsiHelper(); }

std::string ProductCodeFromPackage(const std::string& packagePath) {
  return Call([&](MsiState& s) { return Copy(s.productCodeFromPackage(Utf8ToMsiText(packagePath).c_str())); });
}

std::string NameFromProductCode(const std::string& productCode) {
  return Call([&](MsiState& s) { return Copy(s.nameFromProductCode(Utf8ToMsiText(productCode).c_str())); });
}

std::string PathFromProductCode(const std::string& productCode) {
  return Call([&](MsiState& s) {
    // A product code that is empty or consists only of spaces and tabs returns "" without calling
    // the library; an unavailable library still throws first, in Call.
    if (productCode.find_first_not_of(" \t") == std::string::npos) return std::string();
    return Copy(s.pathFromProductCode(Utf8ToMsiText(productCode).c_str()));
  });
}

std::string ProductNameCodes() {
  return Call([&](MsiState& s) { return Copy(s.productNameCodes()); });
}

std::string PathFromCodeAndComponent(const std::string& productCode, const std::string& componentCode) {
  return Call([&](MsiState& s) {
    return Copy(s.pathFromCodeAndComponent(Utf8ToMsiText(productCode).c_str(), Utf8ToMsiText(componentCode).c_str()));
  });
}
