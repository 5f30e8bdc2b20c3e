#pragma once
// What the command line asks of the main window when it opens: the project
// to open ("-p PROJECT" or a project file as first parameter), and whether
// it is to be released and uploaded at once ("-u", with "-s").
#include <string>

struct TWindowStart {
  bool hasProject = false;
  std::string project;         // the value of -p
  std::string firstParameter;  // the first parameter as given ("" when none)
  bool silent = false;         // -s
  bool upload = false;         // -u
};
