#include "NvxCommands.h"

int CmdConvert(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);
int CmdCrc(const std::vector<std::string>& args);
int CmdVendorFile(const std::vector<std::string>& args);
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
      {"vendorfile", "vendorfile [--key KEYTEXT] IN OUT.vnd", "Write the vendor file for a vendor's setup.",
       "IN is a vendor profile (\"Vendor.xml\", root element VendorInfo) or a project\n"
       "file, whose first vendor is taken. The vendor's programs are kept without\n"
       "their file lists. OUT.vnd is the vendor document, zlib-packed, enciphered\n"
       "with the vendor-file key and written as base64 text between\n"
       "\"--- begin ---\" and \"--- end ---\".\n"
       "  --key KEYTEXT  public key text \"y-p-g\" (default: the built-in key)\n"
       "Exit status: 0 on success, 1 when IN cannot be read or OUT cannot be written.\n",
       CmdVendorFile},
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
