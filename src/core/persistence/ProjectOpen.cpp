/*
 * Opens a project file into a fresh TUpdateScript first and only then touches the caller's project
 * or document, so a failed load leaves them as they were. A loaded project that has no vendor, or
 * whose first vendor has no program, is completed from the new-project template;
 * OpenProjectDocument skips that step under AsItIs. NewProjectDocument builds a project from the
 * template alone.
 */
#include "ProjectOpen.h"

#include <filesystem>
#include <memory>

#include "model/NorvexUpdScript.h"
#include "persistence/ProjectDocument.h"
#include "persistence/VendorFile.h"
#include "base/FileUtil.h"

bool ApplyProjectFile(TUpdateScript& project, const std::string& fileName, std::string& error, int32_t languageId) {
  TUpdateScript loaded;
  // Whether the file is read as compressed is decided by its name, not by its bytes.
  if (!loaded.LoadFromFile(fileName, TUpdateScript::CompressedFor(fileName))) {
    error = loaded.LastError();
    return false;
  }
  project.TakeOver(loaded);
  if (!project.HasVendors() || project.Vendors()->Items(0)->Programs()->Count() == 0)
    InitNewProject(project, languageId);
  return true;
}

bool OpenProjectDocument(TProjectDocument& document, const std::string& fileName, std::string& error,
                         const TOpenOptions& options) {
  auto loaded = std::make_unique<TUpdateScript>();
  if (!loaded->LoadFromFile(fileName, TUpdateScript::CompressedFor(fileName))) {
    error = loaded->LastError();
    return false;
  }
  const std::string name = options.KeepXmlName ? fileName : ProjectFileNameAfterOpen(fileName);
  // AsItIs hands the loaded object itself to the document, with no template completion.
  if (options.AsItIs) {
    document.Adopt(std::move(loaded), name);
    return true;
  }
  document.Replace(
      [&](TUpdateScript& project) {
        project.TakeOver(*loaded);
        if (!project.HasVendors() || project.Vendors()->Items(0)->Programs()->Count() == 0)
          InitNewProject(project, options.LanguageId);
      },
      name);
  return true;
}

void NewProjectDocument(TProjectDocument& document, int32_t languageId) {
  document.Replace([languageId](TUpdateScript& project) { InitNewProject(project, languageId); }, kUntitledProject);
}
