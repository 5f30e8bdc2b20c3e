/*
 * Opens the helper with dlopen, resolving all symbols at once (RTLD_NOW) and keeping them out of
 * the global symbol namespace (RTLD_LOCAL). The search order is $NORVEX_MSI_LIBRARY, then the
 * program's folder, then the dynamic linker's search path. Texts pass through unchanged.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "MsiHelperInternal.h"
#include "SysUtils.h"

void* MsiOpenLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* MsiOpenDefaultLibrary() {
  if (const char* explicitPath = std::getenv("NORVEX_MSI_LIBRARY"); explicitPath && *explicitPath)
    return MsiOpenLibrary(explicitPath);
  // Next to the program first, as Windows looks there first too.
  std::string exe = ExecutablePath();
  if (!exe.empty())
    if (void* h = MsiOpenLibrary(ExtractFilePath(exe) + "libNorvexMsi.so")) return h;
  return MsiOpenLibrary("libNorvexMsi.so");
}

void MsiCloseLibrary(void* handle) {
  if (handle) dlclose(handle);
}

void* MsiSymbol(void* handle, const char* name) { return dlsym(handle, name); }

std::string Utf8ToMsiText(const std::string& utf8) { return utf8; }

std::string MsiTextToUtf8(const char* text) { return text; }
