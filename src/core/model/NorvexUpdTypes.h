/*
 * Declares the project model's enumerations, the TSet aliases used for some of them, and the
 * EnumInfoOf specialisations that the matching .cpp defines. It also declares two callback shapes
 * and EnumName, which turns an ordinal into the name stored in files. The names and the ordinals
 * together form the file format, so values may only be appended, never reordered.
 */
#pragma once
// Enumerations of the project model. The value order is fixed (ordinals are
// held in memory) and the value names appear in every file.

#include <functional>
#include <string>

#include "Persistent.h"

// TSet keeps one bit per ordinal in a 64-bit mask, so any enumeration used through a TSet alias
// must keep its ordinals below 64.
enum TCpuType { cpuAll, cpu386, cpuPentium };
using TCpuTypes = TSet<TCpuType>;

// osAll is ordinal 0, so in a TOperationSystemTypes mask it occupies bit 0, and osWindowsXP
// occupies bit 9.
enum TOperationSystemType {
  osAll, osLinux, osWindows, osWindows95, osWindows98, osWindows98SE,
  osWindowsNT4, osWindowsME, osWindows2000, osWindowsXP
};
using TOperationSystemTypes = TSet<TOperationSystemType>;

enum TFileMode { fmAdd, fmDelete, fmRename };
enum TUpdateCriteria { ucVersion, ucDate, ucSize, ucChecksum, ucNotExisting };
enum TRegistryDataType { rdtString, rdtInteger, rdtBoolean };
enum TRegistryUpdateType { rutReplace, rutAdd, rutDelete };
enum TGroupType { gtOther, gtApplication, gtSystem, gtHelp, gtImage, gtData };
enum TBasePathType { ptRegistryDefault, ptMsiTargetDir, psUserDefRegistry, ptExeName, ptIniFile, ptEnvVariable };
enum TCompressionMethod { cmNone, cmDefault, cmBZip2, cmCabinett, cmPatchDefault };
enum TDialogTextKind { tkPlain, tkRtf, tkHtml };
enum TDialogType { dtWhatsNew, dtEULA, dtFinalNotes };
using TDialogTypes = TSet<TDialogType>;
enum TDialogTextLocation { dtlInclude, dtlFile, dtlProjectFile };
// This enumeration has 30 values with ordinals 0 to 29; its name table in the .cpp must list
// exactly the same 30 names in the same order.
enum TAbstractDir {
  adControls, adDesktop, adDesktopDirectory, adDrives, adFonts, adNetHood, adNetwork,
  adPersonal, adPrinters, adPrograms, adRecent, adSendTo, adStartMenu, adStartUp,
  adTemplates, adFavorites, adCommonStartMenu, adCommonProgram, adCommonStartUp,
  adCommonDesktopDirectory, adAppData, adCommonFavorites, adHistory, adTemp,
  adApplication, adWindows, adSystem, adCommonAppData, adMyPictures, adMyMusic
};
enum TFtpAuthentificationMode { amAnonymous, amProgramUsername, amFixedAccount };

// These declarations must be visible before any use of EnumInfoOf<E>; otherwise another
// translation unit would try to instantiate the primary template, which is declared but has no
// definition.
template <>
const EnumInfo& EnumInfoOf<TCpuType>();
template <>
const EnumInfo& EnumInfoOf<TOperationSystemType>();
template <>
const EnumInfo& EnumInfoOf<TFileMode>();
template <>
const EnumInfo& EnumInfoOf<TUpdateCriteria>();
template <>
const EnumInfo& EnumInfoOf<TRegistryDataType>();
template <>
const EnumInfo& EnumInfoOf<TRegistryUpdateType>();
template <>
const EnumInfo& EnumInfoOf<TGroupType>();
template <>
const EnumInfo& EnumInfoOf<TBasePathType>();
template <>
const EnumInfo& EnumInfoOf<TCompressionMethod>();
template <>
const EnumInfo& EnumInfoOf<TDialogTextKind>();
template <>
const EnumInfo& EnumInfoOf<TDialogType>();
template <>
const EnumInfo& EnumInfoOf<TDialogTextLocation>();
template <>
const EnumInfo& EnumInfoOf<TAbstractDir>();
template <>
const EnumInfo& EnumInfoOf<TFtpAuthentificationMode>();

// Event shapes of model, persistence and pipeline.
using TProgressEvent = std::function<void(void* sender, int position, int max)>;
using TStatusEvent = std::function<void(void* sender, const std::string& statusText)>;

// Value name of an enumeration value, as written into the files.
template <class E>
const std::string& EnumName(E value) {
  // at() throws std::out_of_range when the ordinal lies outside the table, as with an integer cast
  // to the enum beyond its last value. For example, osWindowsXP has index 9 and yields
  // "osWindowsXP".
  return EnumInfoOf<E>().names.at(static_cast<size_t>(value));
}
