#pragma once
// Name rules of the server files (TFiles::AssignServerNames is declared
// with the model).
#include <string>
#include <vector>

class TFiles;

// Removes the last character (a whole UTF-8 sequence).
void DropLastChar(std::string& text);
// "setup.exe" -> "setup.ex_", "license.rtf" -> "license.rt_".
std::string WithLastCharUnderscore(const std::string& name);

// TFiles::AssignServerNames with names that belong to other files of the
// server folder (dialog texts, the control file) taken from the start, so
// no payload file is written over them.
void AssignServerNames(TFiles& files, const std::vector<std::string>& reserved);
