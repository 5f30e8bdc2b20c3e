// The checks and path rules of a release run that need no run: where the
// project's files and the output folder are, and the names that must not
// meet in one server folder.
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "ServerLayout.h"
#include "persistence/ProjectOpen.h"
#include "ReleaseCreate.h"
#include "ServerNames.h"
#include "base/CaseFold.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

// An absolute folder comes back exactly as given, not normalized; a relative one such as "Output"
// is joined to ProgramFolder() through fs::path, which adds the separator.
std::string ResolveOutputFolder(const std::string& destinationDirectory) {
  const std::string& d = destinationDirectory;
  if (d.empty() || d == "\\") return d;
  fs::path p = U8Path(d);
  if (p.is_absolute()) return d;
  return PathToU8(U8Path(ProgramFolder()) / p);
}

void CheckProgramNames(const TVendor& vendor) {
  std::unordered_set<std::string> seen;
  TPrograms* programs = vendor.Programs();
  for (int i = 0; i < programs->Count(); ++i) {
    const std::string& name = programs->Items(i)->Name();
    std::string trimmed = Trim(name);
    // Separators and control characters (below 0x20) are sought in the untrimmed name, since any
    // of them would reach the folder name; only emptiness and the dot names are judged after
    // trimming.
    bool bad = trimmed.empty() || trimmed == "." || trimmed == ".." ||
               name.find_first_of("/\\:") != std::string::npos ||
               std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (bad) throw EReleaseError(Msg(TMessageId::ProgramNameNotAFolder, name));
    // Repeats are compared on the case-folded trimmed name, so "App" and " app " collide; the
    // first bad or repeated name in program order ends the check.
    if (!seen.insert(FoldCase(trimmed)).second) throw EReleaseError(Msg(TMessageId::ProgramNameTwice, trimmed));
  }
}

namespace {
std::string DialogCaption(const TDialog& d) {
  const std::string title = Trim(d.Title());
  // A blank title gives the source file alone, so the caption is never empty when the source file
  // is set.
  return title.empty() ? d.SourceFile() : title + " (" + d.SourceFile() + ")";
}
}  // namespace

void CheckDialogServerNames(const TVendor& vendor) {
  TPrograms* programs = vendor.Programs();
  for (int p = 0; p < programs->Count(); ++p) {
    TDialogs* dialogs = programs->Items(p)->Dialogs();
    std::unordered_map<std::string, const TDialog*> byName;  // folded server name
    for (int i = 0; i < dialogs->Count(); ++i) {
      const TDialog* d = dialogs->Items(i);
      // Only texts kept in files get a server file.
      if (d->DialogTextLocation() != dtlFile) continue;
      const std::string name = TServerLayout::DialogFileName(*d);
      // The map is rebuilt per program, so one name in two programs passes; on a clash the first
      // dialog holding the name is reported with the later one.
      auto [it, fresh] = byName.emplace(FoldCase(name), d);
      if (!fresh)
        throw EReleaseError(Msg(TMessageId::DialogServerNameTwice, DialogCaption(*it->second), DialogCaption(*d),
                                programs->Items(p)->Name(), name));
    }
  }
}
