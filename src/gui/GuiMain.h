#pragma once
#include <string>
// The interactive program: creates the application object, reads the
// settings, loads the language module and runs the main window. The
// unattended mode never comes here (it needs no display).

struct TWindowStart;

// `start` is what the command line asks of the main window.
int RunGui(int argc, char** argv, const TWindowStart& start);

// --selftest: builds the main window without showing it, loads the English
// module and checks that the help pages (with their pictures) are found;
// writes what it found to reportFile. 0 when all was found, else 1.
int RunGuiSelfTest(int argc, char** argv, const std::string& reportFile);
