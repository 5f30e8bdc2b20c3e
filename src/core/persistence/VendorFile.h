#pragma once
// The vendor's own files: the vendor file shipped with the vendor's setup
// (vendor document "Vendor" -> zlib -> cipher -> armour) and the stored
// vendor profile "Vendor.xml" (plain document "VendorInfo").
#include <functional>
#include <string>

class TVendor;
class TUpdateScript;

// Public key text of the vendor-file cipher; the update client holds the
// matching private key. A setting: callers pass their configured key and
// fall back to this value.
inline constexpr const char* kDefaultVendorFileKey = "hMHmGp9sYnfi-z0rOy+rgBZS3-3lFvxbA=";
// The stored vendor profile next to the program.
inline constexpr const char* kVendorProfileFileName = "Vendor.xml";
inline constexpr const char* kDefaultVendorFileName = "Vendor.vnd";

// Block position and count of the enciphering step.
using TVendorFileProgress = std::function<void(int position, int max)>;

// The armoured text of the vendor file for the vendor as given (callers
// that ship it empty every program's Files first). Throws ECodePageError,
// ECompressionError, and ECrypterError for a key that cannot encipher.
std::string VendorFileText(TVendor& vendor, const std::string& keyText = kDefaultVendorFileKey,
                           const TVendorFileProgress& progress = {});
// Writes it atomically; throws EFileError besides the errors above.
void WriteVendorFile(TVendor& vendor, const std::string& fileName, const std::string& keyText = kDefaultVendorFileKey,
                     const TVendorFileProgress& progress = {});

// ProgramFolder() + "/" + kVendorProfileFileName.
std::string VendorProfileFileName();
// Resets the script to a new project (ResetToNewProject, default texts in
// the language of `languageId`) with the vendor data of the stored profile
// when that exists. Passes on the file and reader errors of a profile that
// exists but cannot be read.
void InitNewProject(TUpdateScript& script, int32_t languageId = 7);

// "Vendor.xml": written atomically. Throws EFileError / ECodePageError.
void SaveVendorInfo(TVendor& vendor, const std::string& fileName);
// Reads "Vendor.xml" into vendor. A missing file is no error: false, and
// the vendor keeps its values. Throws EXmlError / EFileError for a file
// that exists but cannot be read.
bool LoadVendorInfo(TVendor& vendor, const std::string& fileName);
