#include "NvxCommands.h"

int CmdConvert(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);
int CmdCrc(const std::vector<std::string>& args);
int CmdVerify(const std::vector<std::string>& args);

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
      {"verify", "verify PROJECT [OUTPUT_DIR]", "Check a created release against its project.",
       "Checks the release of PROJECT in OUTPUT_DIR (default: the output folder of the\n"
       "settings NorvexAdmin.xml in the program folder): every program's server folder\n"
       "and server files exist, each server file decodes by its CompressionMethod\n"
       "(bzip2, zlib or plain) to the outline's FileSize and Checksum, has the outline's\n"
       "CompressedSize and CompressedChecksum, dialog texts stored as files decode, and\n"
       "the control file (PROJECT's name with \".nvs\") in every program's folder loads\n"
       "and equals the project.\n"
       "Prints one line per problem. Exit status: 0 when there is none, 1 otherwise.\n",
       CmdVerify},
  };
  return commands;
}
