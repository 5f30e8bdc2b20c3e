/*
 * Parses the administration program's arguments into a TAdminCommandLine in two passes, and Mode()
 * then picks the single thing the program does from the parsed flags. The first pass collects the
 * flags and consumes the file after "--selftest" and "--report". The second pass looks only at the
 * first "-p" switch. A usage error overrides neither "--help" nor "--version".
 */
#include "AdminCommandLine.h"

#include "base/Text.h"

// The argument must be exactly one character longer than the name, so "-pp" or "-" never match
// "p"; the name is compared through SameText.
bool IsSwitch(const std::string& arg, const std::string& name) {
  return arg.size() == name.size() + 1 && (arg[0] == '-' || arg[0] == '/') && SameText(arg.substr(1), name);
}

TAdminCommandLine ParseAdminCommandLine(const std::vector<std::string>& args) {
  TAdminCommandLine c;
  const size_t n = args.size();
  // Any argument counts here, a switch included: for "-p X" this holds "-p".
  if (n > 1) c.firstParameter = args[1];
  for (size_t i = 1; i < n; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h" || a == "-?") c.help = true;
    if (a == "--version") c.version = true;
    if (a == "--quiet") c.quiet = true;
    if (a == "--selftest") {
      c.selfTest = true;
      // The ++i consumes the file name, so a file named like a switch is not also read as that
      // switch.
      if (i + 1 < n && !args[i + 1].empty())
        c.selfTestReport = args[++i];
      else
        c.error = "Ungültige Kommandozeilenparameter.\r\nDem Parameter \"--selftest\" muss eine Datei folgen.";
    }
    if (a == "--report") {
      if (i + 1 < n && !args[i + 1].empty())
        c.report = args[++i];
      else
        c.error = "Ungültige Kommandozeilenparameter.\r\nDem Parameter \"--report\" muss eine Datei folgen.";
    }
    if (IsSwitch(a, "s")) c.silent = true;
    if (IsSwitch(a, "u")) c.upload = true;
  }
  // The value of -p is the parameter after the first "-p".
  for (size_t i = 1; i < n; ++i) {
    // This pass also sees the values consumed by the first pass, so "--report -p" counts as "-p".
    if (!IsSwitch(args[i], "p")) continue;
    c.hasProject = true;
    // "-p -s" or "-p" as the last argument is an error, not a project named "-s". This error
    // replaces any set by the first pass.
    if (i + 1 < n && !args[i + 1].empty() && !IsSwitch(args[i + 1], "p") && !IsSwitch(args[i + 1], "s") && !IsSwitch(args[i + 1], "u"))
      c.project = args[i + 1];
    else
      c.error =
          "Ungültige Kommandozeilenparameter.\r\nDem Parameter \"-p\" muss eine Projektdatei folgen.\r\n"
          "Bitte überprüfen Sie Ihre Eingaben.";
    break;
  }
  return c;
}

// The checks run in priority order. "-p X -s" gives Unattended, "-p X -u" gives Interactive, and
// "-p X" gives ProjectAlone.
TAdminCommandLine::TMode TAdminCommandLine::Mode() const {
  if (help) return TMode::Help;
  if (version) return TMode::Version;
  if (!error.empty()) return TMode::UsageError;
  if (selfTest) return TMode::SelfTest;
  if (hasProject && silent) return TMode::Unattended;
  if (hasProject && !upload) return TMode::ProjectAlone;
  return TMode::Interactive;
}
