/*
 * Decides the vendor review of a release run. LoadVendorProfile builds a vendor from the defaults
 * and then the stored profile file, and SameVendorData compares two vendors by trust checksum.
 * When the checksums differ, ReviewVendorData adds a copy of the current program to the profile
 * and asks the hook. It copies the profile into the project only on Confirmed.
 */
#include "VendorReview.h"

#include <filesystem>

#include "model/NorvexUpdScript.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "system/SysUtils.h"

void LoadVendorProfile(TVendor& vendor, const std::string& fileName, int32_t languageId) {
  vendor.SetVendorDefaults(languageId);
  std::error_code ec;
  // A missing path, a directory or a failed status check leaves the vendor at its defaults; the
  // error_code overload keeps is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(U8Path(fileName), ec)) return;
  LoadVendorDocument(vendor, ReadFileBytes(fileName, kMaxDocumentSize), kVendorInfoRoot);
}

bool SameVendorData(const TVendor& a, const TVendor& b) {
  return a.VendorTrustChecksum() == b.VendorTrustChecksum();
}

TVendorReviewResult ReviewVendorData(TVendor& projectVendor, const TProgram* currentProgram,
                                     const std::string& profileFileName, const TVendorReviewHook& hook) {
  TVendor profile;
  LoadVendorProfile(profile, profileFileName);
  if (SameVendorData(projectVendor, profile)) return TVendorReviewResult::Same;
  // The program is added after the checksum comparison, so it never takes part in it; it exists
  // only in the profile the hook sees.
  TProgram* p = profile.Programs()->Add();
  if (currentProgram) p->Assign(*currentProgram);
  TVendorReviewAnswer answer = hook ? hook(profile) : TVendorReviewAnswer::KeepProject;
  switch (answer) {
    case TVendorReviewAnswer::Confirmed:
      projectVendor.AssignVendorData(profile);
      return TVendorReviewResult::Applied;
    case TVendorReviewAnswer::Cancelled:
      return TVendorReviewResult::Cancelled;
    case TVendorReviewAnswer::KeepProject:
      break;
  }
  return TVendorReviewResult::Kept;
}
