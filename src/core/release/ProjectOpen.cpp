#include "ProjectOpen.h"

#include <filesystem>

#include "model/NorvexUpdScript.h"
#if __has_include("model/ProjectTemplate.h")
#include "model/ProjectTemplate.h"
#else
// Until the template unit lands (same signature).
void InitNewProject(TUpdateScript& script);
#endif
#include "persistence/FileUtil.h"

std::string ProjectFileNameAfterOpen(const std::string& fileName) {
  if (TUpdateScript::CompressedFor(fileName)) return fileName;
  auto p = U8Path(fileName);
  p.replace_extension(".nvs");
  return PathToU8(p);
}

bool ApplyProjectFile(TUpdateScript& project, const std::string& fileName, std::string& error) {
  TUpdateScript loaded;
  if (!loaded.LoadFromFile(fileName, TUpdateScript::CompressedFor(fileName))) {
    error = loaded.LastError();
    return false;
  }
  project.Assign(loaded);
  if (!project.HasVendors() || project.Vendors()->Items(0)->Programs()->Count() == 0) InitNewProject(project);
  return true;
}

void SaveProjectFile(TUpdateScript& project, const std::string& fileName) {
  bool ok = false;
  try {
    ok = project.SaveToFile(fileName, TUpdateScript::CompressedFor(fileName));
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) throw EProjectSaveError("Fehler beim Speichern des Projekts.");
}
