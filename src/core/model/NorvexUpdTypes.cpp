/*
 * Defines the EnumInfoOf specialisations declared in NorvexUpdTypes.h, one name table per model
 * enumeration. Each table lists the value names in ordinal order, so EnumName can map an ordinal
 * to its name and EnumInfo::IndexOf can map a name read from a document back to its ordinal.
 */
#include "NorvexUpdTypes.h"

// Each specialisation builds its table once, on the first call, as a function-local static whose
// initialisation the language makes thread-safe. The type name comes from stringising Type, and
// the strings must follow the enumerator order exactly, because a table index is an ordinal.
#define NORVEX_ENUM_INFO(Type, ...)                                   \
  template <>                                                         \
  const EnumInfo& EnumInfoOf<Type>() {                                \
    static const EnumInfo info{#Type, {__VA_ARGS__}};                 \
    return info;                                                      \
  }

// For example, EnumName(cpu386) returns names.at(1), which is "cpu386"; inserting or reordering a
// string here shifts every later ordinal-to-name mapping.
NORVEX_ENUM_INFO(TCpuType, "cpuAll", "cpu386", "cpuPentium")
NORVEX_ENUM_INFO(TOperationSystemType, "osAll", "osLinux", "osWindows", "osWindows95", "osWindows98",
                 "osWindows98SE", "osWindowsNT4", "osWindowsME", "osWindows2000", "osWindowsXP")
NORVEX_ENUM_INFO(TFileMode, "fmAdd", "fmDelete", "fmRename")
NORVEX_ENUM_INFO(TUpdateCriteria, "ucVersion", "ucDate", "ucSize", "ucChecksum", "ucNotExisting")
NORVEX_ENUM_INFO(TRegistryDataType, "rdtString", "rdtInteger", "rdtBoolean")
NORVEX_ENUM_INFO(TRegistryUpdateType, "rutReplace", "rutAdd", "rutDelete")
NORVEX_ENUM_INFO(TGroupType, "gtOther", "gtApplication", "gtSystem", "gtHelp", "gtImage", "gtData")
NORVEX_ENUM_INFO(TBasePathType, "ptRegistryDefault", "ptMsiTargetDir", "psUserDefRegistry", "ptExeName",
                 "ptIniFile", "ptEnvVariable")
NORVEX_ENUM_INFO(TCompressionMethod, "cmNone", "cmDefault", "cmBZip2", "cmCabinett", "cmPatchDefault")
NORVEX_ENUM_INFO(TDialogTextKind, "tkPlain", "tkRtf", "tkHtml")
NORVEX_ENUM_INFO(TDialogType, "dtWhatsNew", "dtEULA", "dtFinalNotes")
NORVEX_ENUM_INFO(TDialogTextLocation, "dtlInclude", "dtlFile", "dtlProjectFile")
NORVEX_ENUM_INFO(TAbstractDir, "adControls", "adDesktop", "adDesktopDirectory", "adDrives", "adFonts",
                 "adNetHood", "adNetwork", "adPersonal", "adPrinters", "adPrograms", "adRecent", "adSendTo",
                 "adStartMenu", "adStartUp", "adTemplates", "adFavorites", "adCommonStartMenu",
                 "adCommonProgram", "adCommonStartUp", "adCommonDesktopDirectory", "adAppData",
                 "adCommonFavorites", "adHistory", "adTemp", "adApplication", "adWindows", "adSystem",
                 "adCommonAppData", "adMyPictures", "adMyMusic")
NORVEX_ENUM_INFO(TFtpAuthentificationMode, "amAnonymous", "amProgramUsername", "amFixedAccount")
