/*
 * Builds the table that drives nvxtool's dispatch and help texts. Each entry pairs a command name
 * with a one-line synopsis, a summary for the general usage listing, the full help text printed
 * for --help, and the function that runs the command. main walks this table twice: once to print
 * every synopsis and summary, and once to find the entry whose name matches the first argument. It
 * then hands that entry's run function the arguments after the command name and returns its result
 * as the exit status. The table is built once on first use and returned by reference, so every
 * caller sees the same entries in the same order.
 */
#include "NvxCommands.h"

// Declarations of the handlers the table binds. Each receives only the arguments that follow the
// command name and returns the process exit status, which main passes on unchanged.
int CmdConvert(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);
int CmdCrc(const std::vector<std::string>& args);
int CmdVendorFile(const std::vector<std::string>& args);
int CmdVerify(const std::vector<std::string>& args);
int CmdFiles(const std::vector<std::string>& args);
int CmdGroups(const std::vector<std::string>& args);
int CmdVersion(const std::vector<std::string>& args);
int CmdRegistry(const std::vector<std::string>& args);

// The function-local static is initialised once, on the first call; C++11 makes that
// initialisation thread-safe. Both the usage loop and the lookup loop in main therefore walk the
// same vector. Entry order is the order the usage listing prints. If two entries shared a name,
// only the first could ever run, because the lookup stops at the first match.
const std::vector<NvxCommand>& NvxCommands() {
  // Each brace list follows the field order of NvxCommand: name, synopsis, summary, help, run. The
  // help strings are printed verbatim after "Usage: nvxtool" and the synopsis, so their line
  // breaks and exit-status wording are exactly what users read. verify's synopsis joins its two
  // forms with '|'; CmdVerify takes the remote form whenever "--remote" appears anywhere among its
  // arguments.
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
      {"verify", "verify PROJECT [OUTPUT_DIR] | verify --remote ADDRESS [--deep] [PROJECT | CONTROLFILE]",
       "Check a created or a published release.",
       "Checks the release of PROJECT in OUTPUT_DIR (default: the output folder of the\n"
       "settings NorvexAdmin.xml in the program folder): every program's server folder\n"
       "and server files exist, each server file decodes by its CompressionMethod\n"
       "(bzip2, zlib or plain) to the outline's FileSize and Checksum, has the outline's\n"
       "CompressedSize and CompressedChecksum, dialog texts stored as files decode, and\n"
       "the control file (PROJECT's name with \".nvs\") in every program's folder loads\n"
       "and equals the project without its passwords.\n"
       "With --remote, checks what update clients find at ADDRESS: a web address\n"
       "(http://, https://), a server directory (ftp://, ftpes://, ftps://, sftp://,\n"
       "logged in with the server settings of NorvexAdmin.xml, or as the user written\n"
       "in the address, or anonymously), S3 storage (s3://bucket/prefix, with the\n"
       "settings' endpoint and keys) or a folder. With PROJECT, each program's\n"
       "control file is looked for where the uploads put it (ADDRESS/<program>.nvs,\n"
       "ADDRESS/<program>/<program>.nvs, or in another program's folder) and must be\n"
       "this project's release; without, CONTROLFILE (a name at ADDRESS) or every\n"
       "*.nvs file ADDRESS lists. Every server file a control file names must be\n"
       "there with the recorded compressed size; --deep also reads and decodes each\n"
       "one and compares the compressed checksum, FileSize and Checksum.\n"
       "Prints one line per problem. Exit status: 0 when there is none, 1 otherwise.\n",
       CmdVerify},
      {"files", "files list|add|remove PROJECT ...", "List, add or remove the files of a program.",
       "  files list PROJECT [--program NAME]\n"
       "      One line per file: target, mode, update criterion, local file, group\n"
       "      numbers and \"fehlt\" when the local file does not exist.\n"
       "  files add PROJECT --target '{app}\\sub' [--delete] [--criterion ucChecksum]\n"
       "            [--program NAME] PATH...\n"
       "      Adds files and folders (recursively, hidden entries skipped) into the\n"
       "      target folder; --delete adds them as files to delete (the target may\n"
       "      then be '' for bare file names). Entries already there are kept once.\n"
       "  files remove PROJECT [--program NAME] TARGET...\n"
       "      Removes the files with these targets; a target ending in '\\' removes\n"
       "      the folder with everything below it.\n"
       "--program is needed when the project holds more than one program. The\n"
       "project is saved (atomically) only when the whole command succeeded.\n"
       "Exit status: 0 on success, 1 on an error (nothing written), 2 on bad usage.\n",
       CmdFiles},
      {"groups", "groups list|add|assign PROJECT ...", "List and add groups, assign files and registry values.",
       "  groups list PROJECT [--program NAME]\n"
       "      The group tree: [number] name type, members below each group.\n"
       "  groups add PROJECT NAME [--parent GROUP] [--type gtHelp] [--description TEXT]\n"
       "      Adds a group (below the program or GROUP) and prints its number.\n"
       "  groups assign PROJECT --group GROUP [--registry KEY]... [TARGET...]\n"
       "      Adds the files with these targets (a target ending in '\\': every\n"
       "      file below that folder) and the registry values with these keys to\n"
       "      the group. GROUP is a number (0 = the program) or a unique name.\n"
       "The project is saved (atomically) only when the whole command succeeded.\n"
       "Exit status: 0 on success, 1 on an error (nothing written), 2 on bad usage.\n",
       CmdGroups},
      {"version", "version [--json] FILE...", "Print the version resource of Windows executables.",
       "For each FILE (.exe, .dll, ...): the fixed file and product version, the\n"
       "resource's language, the languages of its \"Translation\" value and every\n"
       "string of its string tables (\"040704E4 ProductName: ...\"). A file without\n"
       "a version resource says \"keine Versionsressource\".\n"
       "  --json  one JSON array with an object per file\n"
       "Exit status: 0 when every file has a version resource, 1 otherwise.\n",
       CmdVersion},
      {"registry", "registry [--json] FILE [KEY]", "List a registry key of a .reg export or a Wine hive.",
       "Reads FILE (\"Windows Registry Editor Version 5.00\", REGEDIT4, or Wine's\n"
       "system.reg/user.reg) as the registry browser does (links followed) and lists\n"
       "KEY's subkeys (ending in \"\\\") and values (name, type, data as shown); without\n"
       "KEY, every root that holds something. KEY is a full path\n"
       "(\"HKEY_LOCAL_MACHINE\\Software\\...\"; for a Wine hive the root its\n"
       "\";; All keys relative to\" line names).\n"
       "  --json  one JSON array with an object per key\n"
       "Exit status: 0 on success, 1 when FILE cannot be read or KEY does not exist.\n",
       CmdRegistry},
  };
  // The reference stays valid for the rest of the program because the vector has static storage
  // duration.
  return commands;
}
