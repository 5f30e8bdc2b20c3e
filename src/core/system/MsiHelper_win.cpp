/*
 * Opens the helper with LoadLibraryA, from $NORVEX_MSI_LIBRARY when it is set, else by bare name
 * through the Windows search order. Texts are converted between UTF-8 and Windows-1252 in both
 * directions.
 */
#include <windows.h>

#include <cstdlib>

#include "MsiHelperInternal.h"
#include "base/Cp1252.h"

void* MsiOpenLibrary(const std::string& path) { return LoadLibraryA(path.c_str()); }

void* MsiOpenDefaultLibrary() {
  if (const char* explicitPath = std::getenv("NORVEX_MSI_LIBRARY"); explicitPath && *explicitPath)
    return MsiOpenLibrary(explicitPath);
  return MsiOpenLibrary("NorvexMsi.dll");
}

void MsiCloseLibrary(void* handle) {
  if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

void* MsiSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

std::string Utf8ToMsiText(const std::string& utf8) { return Utf8ToCp1252(utf8); }

std::string MsiTextToUtf8(const char* text) { return Cp1252ToUtf8(text); }
