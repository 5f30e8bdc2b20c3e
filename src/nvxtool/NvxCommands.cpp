#include "NvxCommands.h"

int CmdConvert(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);
int CmdCrc(const std::vector<std::string>& args);

const std::vector<NvxCommand>& NvxCommands() {
  static const std::vector<NvxCommand> commands = {
      {"convert", "convert IN OUT", "Load a project file and save it in the form OUT's extension selects.",
       "Loads IN (\".xml\": plain XML document, any other extension: one zlib stream)\n"
       "and saves it as OUT in the form OUT's extension selects.\n"
       "Exit status: 0 on success, 1 when IN is no valid project file\n"
       "(\"Ungültige Projektdatei\" on stderr) or OUT cannot be written.\n",
       CmdConvert},
      {"dump", "dump IN", "Print a project file as its plain XML document.",
       "Loads the project file IN and writes its plain XML document to stdout\n"
       "(Windows-1252, lines ended by CR LF).\n",
       CmdDump},
      {"crc", "crc FILE...", "Print the checksum text of each file, one per line.",
       "Prints the CRC-32 of each FILE as the signed decimal text the project\n"
       "files use (\"0\" for a missing or unreadable file).\n",
       CmdCrc},
  };
  return commands;
}
