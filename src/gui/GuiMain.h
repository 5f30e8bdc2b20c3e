#pragma once
// The interactive program: creates the application object, reads the
// settings, loads the language module and runs the main window. The
// unattended mode never comes here (it needs no display).

struct TAdminCommandLine;

// `commandLine` is argv as the entry point parsed it.
int RunGui(int argc, char** argv, const TAdminCommandLine& commandLine);
