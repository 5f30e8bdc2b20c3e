#pragma once
// Name rules of the server files (TFiles::AssignServerNames is declared
// with the model).
#include <string>
#include <vector>

class TFiles;
class TVendor;

// Removes the last character (a whole UTF-8 sequence).
void DropLastChar(std::string& text);
// "setup.exe" -> "setup.ex_", "license.rtf" -> "license.rt_".
std::string WithLastCharUnderscore(const std::string& name);

// A new server file is written beside the old one under its name with
// this suffix and renamed into place at the end of a run; what a killed
// run left behind is recognised by it. No server name may end like this.
inline constexpr const char* kPendingSuffix = ".nvxnew";
std::string PendingName(const std::string& serverName);
// Whether a file name ends in kPendingSuffix (without regard to case).
bool IsPendingName(const std::string& name);

// TFiles::AssignServerNames over the files of several collections at once
// (collection by collection, in order), so that no two of them share a
// name, with names that belong to other files of the same place (dialog
// texts, control files) taken from the start. A file keeps the name it
// has unless an earlier file or a reserved name has it, or it ends in
// kPendingSuffix; a file without a name gets one derived from its local
// source. The work grows with the number of files, not with its square.
void AssignServerNames(const std::vector<TFiles*>& collections, const std::vector<std::string>& reserved);
void AssignServerNames(TFiles& files, const std::vector<std::string>& reserved);

// Every payload file of the vendor's programs a name that no file of
// another program, no dialog text and no control file has: the upload puts
// all programs of a project in one server directory (FTP) or one server
// project (HTTP). controlFileName is the control file's name in each
// program's output folder.
void AssignProjectServerNames(TVendor& vendor, const std::string& controlFileName);
