#include "ProjectOpen.h"

#include <filesystem>

#include "model/NorvexUpdScript.h"
#include "persistence/VendorFile.h"
#include "base/FileUtil.h"

bool ApplyProjectFile(TUpdateScript& project, const std::string& fileName, std::string& error, int32_t languageId) {
  TUpdateScript loaded;
  if (!loaded.LoadFromFile(fileName, TUpdateScript::CompressedFor(fileName))) {
    error = loaded.LastError();
    return false;
  }
  project.Assign(loaded);
  if (!project.HasVendors() || project.Vendors()->Items(0)->Programs()->Count() == 0)
    InitNewProject(project, languageId);
  return true;
}
