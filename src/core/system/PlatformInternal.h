#pragma once
// Hooks between the portable and the per-platform files of src/core/system.
// Not for use outside this folder.
#include <memory>
#include <string>
#include <vector>

class TRegistryView;

// The Wine prefix of this user ($WINEPREFIX, else ~/.wine) when that folder
// exists; empty otherwise (and always on Windows).
std::string WinePrefixFolder();
// The real registry where there is one (Windows); nullptr elsewhere.
std::shared_ptr<const TRegistryView> NativeRegistryView();
// Full path of a program found in PATH; empty when there is none.
std::string FindInPath(const std::string& program);
