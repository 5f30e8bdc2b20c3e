#pragma once
// The new-project template. (The base path operations are members of
// TProgram and TInifileParams, see NorvexUpdScript.h.)

#include "NorvexUpdScript.h"

// The update address a new program starts with.
inline const char* const kNewProgramUpdateUrl = "http://<SERVERNAME>/NorvexSvr.dll/UpdateCheck";

// Resets the script to a new project: one vendor (with the vendor data of
// profile when given) and one program with its three standard groups. The
// default texts (program and group names) are those of the user-interface
// language given by its primary language id: English for 9, German for
// every other. InitNewProject (persistence/VendorFile.h) reads the stored
// profile.
void ResetToNewProject(TUpdateScript& script, const TVendor* profile, int32_t languageId = 7);
