// Kept apart from opening, which needs the new-project template.
#include <filesystem>

#include "ProjectOpen.h"
#include "model/NorvexUpdScript.h"
#include "base/FileUtil.h"

// A name CompressedFor accepts is kept; any other name gets the ".nvs" extension.
std::string ProjectFileNameAfterOpen(const std::string& fileName) {
  if (TUpdateScript::CompressedFor(fileName)) return fileName;
  auto p = U8Path(fileName);
  p.replace_extension(".nvs");
  return PathToU8(p);
}

void SaveProjectFile(TUpdateScript& project, const std::string& fileName) {
  bool ok = false;
  // An exception from the save and a false result both end in the same EProjectSaveError.
  try {
    ok = project.SaveToFile(fileName, TUpdateScript::CompressedFor(fileName));
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) throw EProjectSaveError("Fehler beim Speichern des Projekts.");
}
