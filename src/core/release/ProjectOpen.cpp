/*
 * Loads a project file into a scratch script and copies it into the open project only if the load
 * succeeds. A failed load leaves the project as it was and sets the error text.
 */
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

bool ApplyProjectFile(TUpdateScript& project, const std::string& fileName, std::string& error) {
  TUpdateScript loaded;
  if (!loaded.LoadFromFile(fileName, TUpdateScript::CompressedFor(fileName))) {
    error = loaded.LastError();
    return false;
  }
  project.Assign(loaded);
  // A project with no vendor, or whose first vendor has no programs, gets the new-project
  // template.
  if (!project.HasVendors() || project.Vendors()->Items(0)->Programs()->Count() == 0) InitNewProject(project);
  return true;
}
