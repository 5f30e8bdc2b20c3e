#pragma once
// The installer helper library "NorvexMsi" (NorvexMsi.dll on Windows,
// libNorvexMsi.so elsewhere), loaded by name at run time. It answers
// questions about installer packages and installed products; the interface
// is available exactly when the library and its five functions loaded.
//
// Texts are UTF-8 here; the library's results are copied at once.

#include <stdexcept>
#include <string>

class EMsiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "MSI.dll konnte nicht geladen werden."
extern const char* const kMsiNotLoadedMessage;

// Loads the library once (later calls return the first result): the file
// named by $NORVEX_MSI_LIBRARY when set, else the one next to the program,
// else the system's library search. Load errors are swallowed.
bool LoadMsiHelper();
// Replaces the loaded library by the one at path (tests, diagnostics).
bool LoadMsiHelperFrom(const std::string& path);
// Releases the library; the next use loads it again.
void UnloadMsiHelper();
// Loads on first use.
bool MsiHelperAvailable();

// Each throws EMsiError(kMsiNotLoadedMessage) when the library is not
// available.
std::string ProductCodeFromPackage(const std::string& packagePath);
std::string NameFromProductCode(const std::string& productCode);
// Lines "component code=local path"; empty for a blank product code.
std::string PathFromProductCode(const std::string& productCode);
// Lines "product name=product code".
std::string ProductNameCodes();
std::string PathFromCodeAndComponent(const std::string& productCode, const std::string& componentCode);
