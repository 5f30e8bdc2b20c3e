#pragma once
// The administration program's command line: "-p PROJECT" with "-s" (no
// window) and/or "-u" (upload), or a project file as first parameter.
// Switches start with "-" or "/" and are matched without regard to case.
// Parsed once by the program's entry point; the unattended mode and the
// main window both work from the result.
#include <string>
#include <vector>

struct TAdminCommandLine {
  bool help = false;     // --help
  bool version = false;  // --version
  bool hasProject = false;
  std::string project;   // the value of -p
  bool silent = false;   // -s
  bool upload = false;   // -u
  bool quiet = false;    // --quiet: warnings and errors only
  bool selfTest = false; // --selftest FILE: check the installation, report into FILE
  std::string selfTestReport;
  std::string report;    // --report FILE: what an unattended run did, as JSON
  std::string error;     // a usage error, German
  // The first parameter as given ("" when there is none): a project file
  // named without "-p" ("NorvexAdmin Demo.nvs -u").
  std::string firstParameter;

  enum class TMode { Help, Version, SelfTest, Unattended, ProjectAlone, UsageError, Interactive };
  TMode Mode() const;
};

// True when arg is the switch `name` ("-p", "/P", ...).
bool IsSwitch(const std::string& arg, const std::string& name);
// args[0] is the program.
TAdminCommandLine ParseAdminCommandLine(const std::vector<std::string>& args);

// "-p" without "-s" and "-u".
inline const char* const kProjectAloneMessage =
    "Ungültige Kommandozeilenparameter.\r\nDer Parameter \"-p\" darf nicht allein verwendet werden.\r\n"
    "Bitte überprüfen Sie Ihre Eingaben.";
