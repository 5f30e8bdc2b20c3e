#pragma once
// The new-project template. (The base path operations are members of
// TProgram and TInifileParams, see NorvexUpdScript.h.)

#include "NorvexUpdScript.h"

// The stored vendor profile next to the program.
inline const char* const kVendorProfileFileName = "Vendor.xml";
// The update address a new program starts with.
inline const char* const kNewProgramUpdateUrl = "http://<SERVERNAME>/NorvexSvr.dll/UpdateCheck";

// Resets the script to a new project: one vendor (with the data of
// "Vendor.xml" in ProgramFolder() when that exists) and one program with
// its three standard groups. The default texts (program and group names)
// are those of the user-interface language given by its primary language
// id: English for 9, German for every other. Passes on the file and reader
// errors of a "Vendor.xml" that exists but cannot be read.
void InitNewProject(TUpdateScript& script, int32_t languageId = 7);
