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

// Shared by the commands: loads a project file in the form its extension
// selects; prints "Ungültige Projektdatei" (and the reason) on failure.
class TUpdateScript;
bool NvxLoadProject(const std::string& fileName, TUpdateScript& script);
