// The page table: one row per page of the main window. Within a navigation
// group the rows stand in navigation order; the item captions are those of
// TFrameNavigation (one translated text per group).
#include "editors/FrameDialogs.h"
#include "editors/FrameFiles.h"
#include "editors/FrameHierarchy.h"
#include "editors/FrameRegistry.h"
#include "release/FrameCreateRelease.h"
#include "release/FrameTestRelease.h"
#include "release/FrameUpload.h"
#include "settings/FrameIntroduction.h"
#include "settings/Languages.h"
#include "shell/PageTable.h"
#include "settings/PrjCommon.h"
#include "settings/ServerSettings.h"

const std::vector<TPageInfo>& PageTable() {
  static const std::vector<TPageInfo> table = {
      {ftIntroduction, CreatePage<TFrameIntroduction>, "default.htm", -1, -1},
      // General options
      {ftLanguages, CreatePage<TFrameLanguages>, "General_Options-Supported_Languages.html", 0, 10},
      {ftProjectSettings, CreatePage<TFramePrjCommon>, "General_Options-Project_data.html", 0, 0},
      {ftServerSettings, CreatePage<TFrameServerSettings>, "General_Options-Server_Options.html", 0, 1},
      // Files and components
      {ftFiles, CreatePage<TFrameFiles>, "Files_and_Components-Files.html", 1, 2},
      {ftRegistry, CreatePage<TFrameRegistry>, "Files_and_Components-Registry_Data.html", 1, 3},
      {ftHierarchy, CreatePage<TFrameHierarchy>, "Files_and_Components-Groups.html", 1, 4},
      // Dialogs
      {ftDialogs, CreatePage<TFrameDialogs2>, "Dialogs-Dialogs.html", 2, 6},
      // Release
      {ftCreateRelease, CreatePage<TFrameCreateRelease>, "Release-Produce_Server_Files.html", 3, 7},
      {ftUploadRelease, CreatePage<TFrameUpload>, "Release-Upload_Server_Files.html", 3, 8},
      {ftTestRelease, CreatePage<TFrameTestRelease>, "Release-Test Release.html", 3, 9},
  };
  return table;
}
