#pragma once
// The serialized forms of the model: project and control files (root
// "UpdateScript", with the file-date and integer-list handlers) and the
// plain vendor documents (root "VendorInfo" or "Vendor", no project
// handlers).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "XmlProp.h"
#include "model/NorvexUpdScript.h"

// Larger documents are refused: no real project comes near this, and a
// hostile zlib stream must not inflate into all of memory.
constexpr size_t kMaxDocumentSize = size_t{256} << 20;

// A streamer for a project root with the project handlers registered.
std::unique_ptr<TXmlProperty> MakeProjectStreamer(TUpdateScript* script);

inline const char* const kVendorInfoRoot = "VendorInfo";  // "Vendor.xml"
inline const char* const kVendorRoot = "Vendor";          // vendor file, trust application

// The plain vendor document. Throws ECodePageError for texts the file
// cannot hold.
std::string SaveVendorDocument(TVendor& vendor, const std::string& rootName);
// Reads a vendor document into vendor (reset first). Throws EXmlError.
void LoadVendorDocument(TVendor& vendor, std::string_view document, const std::string& rootName);
