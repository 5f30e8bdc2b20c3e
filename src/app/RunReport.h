#pragma once
// What an unattended run did, for a build server's logs and later steps
// ("--report FILE.json"): per program the files checked, compressed,
// uploaded and current, the control file with its checksum; the warnings
// and errors of the run and how it ended.
#include <cstdint>
#include <string>
#include <vector>

struct TRunReport {
  struct TProgram {
    std::string name;
    std::string folder;  // the program's folder in the output folder
    int filesChecked = 0, filesCompressed = 0, dialogsCompressed = 0;
    int uploaded = -1, current = -1;  // -1: no upload ran for it
    std::string controlFile;
    int32_t controlChecksum = 0;  // the control file's CRC-32 as the projects write it
  };
  std::string project;
  bool created = false, uploadAsked = false, uploaded = false;
  std::vector<TProgram> programs;
  std::vector<std::string> warnings, errors;
  int exitCode = 0;
  std::string exitReason;  // "ok", "failed", "interrupted", "terminated"
  double seconds = 0;
};

// The report as a JSON document (UTF-8).
std::string RunReportJson(const TRunReport& report);
