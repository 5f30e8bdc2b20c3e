#pragma once
// The main window's part of a parsed command line.
#include "AdminCommandLine.h"
#include "shell/WindowStart.h"

inline TWindowStart WindowStartOf(const TAdminCommandLine& commandLine) {
  TWindowStart start;
  start.hasProject = commandLine.hasProject;
  start.project = commandLine.project;
  start.firstParameter = commandLine.firstParameter;
  start.silent = commandLine.silent;
  start.upload = commandLine.upload;
  return start;
}
