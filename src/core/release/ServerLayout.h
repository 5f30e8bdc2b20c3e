#pragma once
// Where the files of a release lie and what they are called: in the output
// folder (one folder per program) and on the server. The update client
// fetches every server file by the name its program's control file
// records, so these names are part of what it relies on; every part of
// release creation and upload takes them from here.
#include <string>

class TDialog;
class TFile;
class TProgram;

class TServerLayout {
 public:
  // The program's folder in the output folder: output + program name.
  static std::string ProgramFolder(const std::string& outputFolder, const TProgram& program);
  // A payload file's name in its program's folder and on the server.
  static std::string FileName(const TFile& file);
  // A dialog text's name: its file's name with the last character "_"
  // ("license.rtf" -> "license.rt_").
  static std::string DialogFileName(const TDialog& dialog);
  // The control file's name in each program's folder and over HTTP: the
  // project file's name with ".nvs" ("Demo.xml" -> "Demo.nvs").
  static std::string ControlFileName(const std::string& projectFileName);
  // The control file's name in an FTP directory or a network folder, where
  // the programs of a project lie side by side: the program's name, made
  // safe as a file name, with ".nvs".
  static std::string ProgramControlFileName(const TProgram& program);
};
