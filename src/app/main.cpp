// NorvexAdmin: the administration program. Picks the unattended mode or
// the user interface from the command line; the unattended mode never
// creates a QApplication or a window, so it runs without a display.
#include <iostream>
#include <string>
#include <vector>

#include "AdminCommandLine.h"
#include "Unattended.h"

#if defined(NORVEX_WITH_GUI) && __has_include("GuiMain.h")
#include "GuiMain.h"
#include "WindowStartOf.h"
// Only this macro is tested further down, so a build that sets NORVEX_WITH_GUI but cannot find
// GuiMain.h still takes the console-only branches of main.
#define NORVEX_HAS_GUI 1
#endif

namespace {

// main passes std::cout only for --help. The text spells out the switch syntax, the folders the
// unattended mode reads from, its fixed answers and its exit codes, so it has to be kept in step
// with those constants and rules.
void PrintHelp(std::ostream& os) {
  os << "Usage: NorvexAdmin [PROJECT]                 start the user interface (opens PROJECT)\n"
        "       NorvexAdmin -p PROJECT -s [-u] [--quiet] [--report FILE.json]\n"
        "                                             create (and upload) a release without any window\n"
        "       NorvexAdmin -p PROJECT -u             user interface: create the release, then upload it\n"
        "       NorvexAdmin --selftest FILE               check the installation (language module,\n"
        "                                             help pages) and write what was found to FILE\n"
        "       NorvexAdmin --help | --version\n"
        "\n"
        "Switches start with '-' or '/' and are not case-sensitive; the value of -p is the\n"
        "parameter that follows it.\n"
        "\n"
        "Unattended mode (-p PROJECT -s):\n"
        "  Reads the settings from NorvexAdmin.xml in the program folder ($NORVEX_HOME when set,\n"
        "  else the folder of the executable when writable and not below /usr, else\n"
        "  $XDG_DATA_HOME/NorvexAdmin) and\n"
        "  never writes them. Loads PROJECT, creates the server files of every program in the\n"
        "  output folder of the settings (DestinationDirectory; a relative one lies below the\n"
        "  program folder) and copies the control file into every program's server folder.\n"
        "  Relative file paths of the project lie below the project file's folder.\n"
        "  The current program (dialog defaults check, vendor review, upload address) is the\n"
        "  first program. The project file is rewritten whenever the run changed the project\n"
        "  (included dialog texts too) and always when PROJECT is an \".xml\" file, so the\n"
        "  control file always equals the project after the run. Two dialog texts kept in\n"
        "  files whose names differ only in their folder stop the run before anything is\n"
        "  written.\n"
        "  With -u the release is then uploaded.\n"
        "  Status lines go to stdout, warnings and errors to stderr; when stderr is a terminal,\n"
        "  one updating line there shows files, bytes, speed and time left instead, and a\n"
        "  summary line ends the run. --quiet prints warnings and errors only.\n"
        "  --report FILE.json writes what the run did, also when it failed: per program the\n"
        "  files checked, compressed, uploaded and current, the control file and its checksum;\n"
        "  the run's warnings and errors, its exit code and reason (\"ok\", \"failed\",\n"
        "  \"interrupted\", \"terminated\") and its duration. Every question\n"
        "  gets a fixed answer:\n";
  // Each line here comes from the table UnattendedAnswers() returns, so this list follows that
  // table. The three answers printed after it are fixed text and are not taken from the table.
  for (const TUnattendedAnswer& a : UnattendedAnswers()) os << "    - " << a.explanation << "\n";
  os << "    - vendor data of the project differ from the stored profile (Vendor.xml): the\n"
        "      project's vendor data are kept (a warning is printed)\n"
        "    - saving an imported \".xml\" project: it is saved as \".nvs\" next to it, every run\n"
        "    - any other question: Cancel (or No)\n"
        "\n"
        "Self test (--selftest FILE):\n"
        "  Builds the user interface without showing it (offscreen when there is no display),\n"
        "  loads the English language module and looks up the help page of the first page and\n"
        "  of every other page and dialog with their pictures. Writes what it found to FILE, one\n"
        "  item a line (\"language module: PATH\", \"help: PATH\", ...), and exits 0, or 1 with the\n"
        "  missing items named on stderr and in FILE.\n"
        "\n"
        "Exit status: 0 when the control file was copied (and the upload, if asked, succeeded),\n"
        "1 on any failure, 2 on a usage error, 130 / 143 when SIGINT / SIGTERM cancelled the run\n"
        "(the previous release stays as it was; a second signal ends the program at once).\n";
}

}  // namespace

// ParseAdminCommandLine settles on exactly one mode. Each case returns its own exit code except
// Interactive, which breaks out of the switch and falls through to the user interface at the end.
int main(int argc, char** argv) {
  // The vector keeps argv[0], so the parser sees the program name as well as the switches.
  const std::vector<std::string> args(argv, argv + argc);
  const TAdminCommandLine cmd = ParseAdminCommandLine(args);
  switch (cmd.Mode()) {
    case TAdminCommandLine::TMode::Help:
      PrintHelp(std::cout);
      return kExitOk;
    case TAdminCommandLine::TMode::Version:
      std::cout << "NorvexAdmin " << NORVEX_VERSION << "\n";
      return kExitOk;
    case TAdminCommandLine::TMode::UsageError:
      // ConsoleText turns the message's "\r\n" into "\n" before it is printed; a usage error
      // always ends with 2.
      std::cerr << ConsoleText(cmd.error) << "\n";
      return kExitUsage;
    case TAdminCommandLine::TMode::ProjectAlone:
      // A project given without -s (ProjectAlone) is refused with the same exit code 2 as any
      // other usage error.
      std::cerr << ConsoleText(kProjectAloneMessage) << "\n";
      return kExitUsage;
    case TAdminCommandLine::TMode::SelfTest:
#ifdef NORVEX_HAS_GUI
      // The untouched argc and argv are passed on, not the parsed vector.
      return RunGuiSelfTest(argc, argv, cmd.selfTestReport);
#else
      // A self test needs the user interface, so a console-only build reports this on stderr and
      // exits with the usage code.
      std::cerr << "NorvexAdmin wurde ohne Benutzeroberfläche erstellt; --selftest ist nicht verfügbar.\n";
      return kExitUsage;
#endif
    case TAdminCommandLine::TMode::Unattended:
      // This path never reaches RunGui, so no window is created. The exit code is RunUnattended's:
      // 0, 1, 130 or 143, as the help text lists.
      return RunUnattended(cmd.project, cmd.upload, cmd.quiet, cmd.report);
    case TAdminCommandLine::TMode::Interactive:
      break;
  }
#ifdef NORVEX_HAS_GUI
  // WindowStartOf copies the project, the first parameter and the silent and upload switches into
  // the window's start data.
  return RunGui(argc, argv, WindowStartOf(cmd));
#else
  // In a console-only build, asking for the user interface counts as a usage error and ends with
  // exit code 2.
  std::cerr << "NorvexAdmin wurde ohne Benutzeroberfläche erstellt; nur der unbeaufsichtigte Modus\n"
               "(-p PROJEKT -s) ist verfügbar. 'NorvexAdmin --help' beschreibt ihn.\n";
  return kExitUsage;
#endif
}
