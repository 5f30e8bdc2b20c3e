// The vendor and program checksums the maker's trust service compares.
// Order, lower-casing, the doubled UpdateUrl and the length rule of
// StringCrc32 are part of that exchange.
#include "codec/aCRC32.h"
#include "model/NorvexUpdScript.h"

int32_t TVendor::VendorTrustChecksum() const {
  std::string t = UniqueId() + Name() + DefaultDescription() + fDescriptions->Text() + Homepage() + SupportUrl() +
                  SupportName() + SupportEmail() + fHomepagesLocalised->Text() + fSupportUrlsLocalised->Text() +
                  fSupportNamesLocalised->Text() + fSupportEmailsLocalised->Text();
  return StringCrc32(TrustLowerCase(t));
}

int32_t TProgram::ProgramTrustChecksum() const {
  std::string t = UniqueId() + fUpdateUrl + fUpdateUrl + fUpdateUrl2 + fUpdateUrl3 + Name() + DefaultDescription() +
                  SupportUrl() + fSupportUrlsLocalised->Text() + SupportName() + SupportEmail() +
                  fDescriptions->Text();
  return StringCrc32(TrustLowerCase(t));
}
