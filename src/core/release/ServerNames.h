#pragma once
// Name rules of the server files (TFiles::AssignServerNames is declared
// with the model).
#include <string>

// Removes the last character (a whole UTF-8 sequence).
void DropLastChar(std::string& text);
// "setup.exe" -> "setup.ex_", "license.rtf" -> "license.rt_".
std::string WithLastCharUnderscore(const std::string& name);
