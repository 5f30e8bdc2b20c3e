#pragma once
// The vendor review of a release run: the project's vendor data are
// compared with the vendor profile stored next to the program
// ("Vendor.xml"); when they differ the user reviews the profile in the
// vendor settings dialog (the GUI's part) and the confirmed data are copied
// into the project.
#include <cstdint>
#include <functional>
#include <string>

#include "persistence/VendorFile.h"

class TVendor;
class TProgram;

// The vendor of the settings dialog: the vendor defaults (in the language
// of `languageId`, see SetVendorDefaults), then the stored profile when
// the file exists. Throws EFileError/EXmlError when it exists but cannot
// be read.
void LoadVendorProfile(TVendor& vendor, const std::string& fileName, int32_t languageId = 7);
// True when both vendors have the same trust checksum.
bool SameVendorData(const TVendor& a, const TVendor& b);

enum class TVendorReviewAnswer {
  Confirmed,    // the dialog closed with OK: its vendor data go into the project
  Cancelled,    // the dialog was closed otherwise: "Benutzerabbruch"
  KeepProject,  // the unattended answer: the project's vendor data stay
};
// Shows the profile (with one program, a copy of the current one) in the
// dialog captioned "Herstellerinformationen überprüfen"; may change it.
using TVendorReviewHook = std::function<TVendorReviewAnswer(TVendor& profile)>;

enum class TVendorReviewResult { Same, Applied, Kept, Cancelled };

// The decision of a release run. `hook` empty means KeepProject.
// Applied: the profile's vendor data were copied into projectVendor
// (AssignVendorData; its modification event fired).
TVendorReviewResult ReviewVendorData(TVendor& projectVendor, const TProgram* currentProgram,
                                     const std::string& profileFileName, const TVendorReviewHook& hook);
