/*
 * Builds the names of a release's folders and files from the model: a program's folder joins the
 * output folder and its name, payload and dialog names come from the file-name part of their
 * source, and control-file names end in ".nvs".
 */
#include "ServerLayout.h"

#include "ServerNames.h"
#include "base/FileUtil.h"
#include "model/NorvexUpdScript.h"
#include "system/SysUtils.h"

namespace {
constexpr const char* kControlFileExtension = ".nvs";
}

std::string TServerLayout::ProgramFolder(const std::string& outputFolder, const TProgram& program) {
  return PathToU8(U8Path(outputFolder) / U8Path(program.Name()));
}

std::string TServerLayout::FileName(const TFile& file) { return ExtractFileName(file.Location()->Source()); }

std::string TServerLayout::DialogFileName(const TDialog& dialog) {
  return WithLastCharUnderscore(ExtractFileName(dialog.SourceFile()));
}

std::string TServerLayout::ControlFileName(const std::string& projectFileName) {
  std::string name = ExtractFileName(projectFileName);
  const size_t dot = name.find_last_of('.');
  // Only a dot after the first character ends the stem, so ".project" becomes ".project.nvs" while
  // "Demo.xml" becomes "Demo.nvs".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + kControlFileExtension;
}

std::string TServerLayout::ProgramControlFileName(const TProgram& program) {
  return SafeName(program.Name()) + kControlFileExtension;
}
