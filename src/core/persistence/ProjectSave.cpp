// Kept apart from opening, which needs the new-project template.
#include <filesystem>

#include "ProjectDocument.h"
#include "ProjectOpen.h"
#include "model/NorvexUpdScript.h"
#include "base/FileUtil.h"

std::string ProjectFileNameAfterOpen(const std::string& fileName) {
  if (TUpdateScript::CompressedFor(fileName)) return fileName;
  auto p = U8Path(fileName);
  p.replace_extension(".nvs");
  return PathToU8(p);
}

void SaveProjectFile(TUpdateScript& project, const std::string& fileName) {
  std::string reason;
  try {
    if (project.SaveToFile(fileName, TUpdateScript::CompressedFor(fileName))) return;
    reason = project.LastError();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // The user must learn why (a text the code page cannot hold, a full disk,
  // a folder without write access), not only that it failed.
  std::string message = kProjectSaveFailed;
  if (!reason.empty()) message += "\r\n" + reason;
  throw EProjectSaveError(message, reason);
}

void SaveProjectDocument(TProjectDocument& document) { SaveProjectDocument(document, document.FileName()); }

void SaveProjectDocument(TProjectDocument& document, const std::string& fileName) {
  SaveProjectFile(document.Project(), fileName);
  const bool exported = fileName != document.FileName() && !TUpdateScript::CompressedFor(fileName);
  document.SetSaved(exported ? document.FileName() : fileName);
}
