#pragma once
#include <functional>
#include <string>
#include <vector>

// One subcommand of nvxtool. Each lives in its own Cmd*.cpp file and is
// listed in NvxCommands.cpp.
struct NvxCommand {
  std::string name;
  std::string synopsis;
  std::string summary;
  std::string help;
  std::function<int(const std::vector<std::string>&)> run;
};

const std::vector<NvxCommand>& NvxCommands();

// Shared by the commands: opens a project file, as it is and in the form
// its extension selects, into the document (which keeps that name);
// prints "Ungültige Projektdatei" (and the reason) on failure.
class TProjectDocument;
bool NvxLoadProject(const std::string& fileName, TProjectDocument& document);
