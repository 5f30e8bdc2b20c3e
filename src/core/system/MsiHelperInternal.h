#pragma once
// Platform part of the installer helper loader. Not for use outside this
// folder.
#include <string>

#ifdef _WIN32
#define NVX_MSI_CALL __stdcall
#else
#define NVX_MSI_CALL
#endif

// nullptr when the library cannot be loaded.
void* MsiOpenDefaultLibrary();
void* MsiOpenLibrary(const std::string& path);
void MsiCloseLibrary(void* handle);
void* MsiSymbol(void* handle, const char* name);
// The library's 8-bit texts: UTF-8 on Linux, the ANSI code page on Windows.
std::string Utf8ToMsiText(const std::string& utf8);
std::string MsiTextToUtf8(const char* text);
