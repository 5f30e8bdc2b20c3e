// Server file names: every payload file gets a name that no other file in
// its place on the server uses. A name once given stays with the file, so
// its server copy keeps its name across releases.
#include "ServerLayout.h"
#include "ServerNames.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ReleaseCreate.h"
#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"
#include "system/SysUtils.h"

void DropLastChar(std::string& text) {
  // Whole characters, never half of a UTF-8 sequence.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

std::string WithLastCharUnderscore(const std::string& name) {
  if (name.empty()) return name;
  std::string s = name;
  DropLastChar(s);
  return s + "_";
}

std::string PendingName(const std::string& serverName) { return serverName + kPendingSuffix; }

bool IsPendingName(const std::string& name) {
  static const std::string suffix = FoldCase(kPendingSuffix);
  const std::string folded = FoldCase(name);
  return folded.size() > suffix.size() && folded.ends_with(suffix);
}

void TFiles::AssignServerNames() { ::AssignServerNames(*this, {}); }

void AssignServerNames(TFiles& files, const std::vector<std::string>& reserved) {
  AssignServerNames(std::vector<TFiles*>{&files}, reserved);
}

void AssignServerNames(const std::vector<TFiles*>& collections, const std::vector<std::string>& reserved) {
  // Only the name part is written into the server folder, so that part
  // must be unique; a folder part (imported or hand-edited projects) is kept
  // but never makes two names distinct.
  auto key = [](const std::string& source) { return FoldCase(ExtractFileName(source)); };
  std::unordered_set<std::string> taken;  // name parts, folded
  for (const std::string& r : reserved) taken.insert(key(r));

  std::vector<TLocation*> locations;
  for (TFiles* files : collections)
    for (int i = 0; i < files->Count(); ++i) locations.push_back(files->Items(i)->Location());

  // Names already given come first, so a file added in front of an older
  // one never takes the older one's name: its server copy and every
  // client's control file know the file by it.
  std::vector<bool> kept(locations.size(), false);
  for (size_t i = 0; i < locations.size(); ++i) {
    const std::string name = ExtractFileName(locations[i]->Source());
    if (Trim(name).empty() || IsPendingName(name)) continue;
    kept[i] = taken.insert(key(name)).second;
  }

  // The next number to try per stem: counting up from 1 for every file of
  // a common name would take time with the square of their number.
  std::unordered_map<std::string, long> next;
  for (size_t i = 0; i < locations.size(); ++i) {
    if (kept[i]) continue;
    TLocation* loc = locations[i];
    if (Trim(ExtractFileName(loc->Source())).empty())
      loc->SetSource(WithLastCharUnderscore(ExtractFileName(loc->LocalSource())));
    std::string candidate = loc->Source();
    if (taken.count(key(candidate)) || IsPendingName(candidate)) {
      std::string stem = loc->Source();
      DropLastChar(stem);
      long& n = next.try_emplace(key(stem), 1).first->second;
      do {
        candidate = stem + std::to_string(n++);
      } while (taken.count(key(candidate)));
    }
    loc->SetSource(candidate);
    taken.insert(key(candidate));
  }
}

void AssignProjectServerNames(TVendor& vendor, const std::string& controlFileName) {
  std::vector<std::string> reserved = {controlFileName};
  std::vector<TFiles*> collections;
  TPrograms* programs = vendor.Programs();
  for (int p = 0; p < programs->Count(); ++p) {
    TProgram* program = programs->Items(p);
    collections.push_back(program->Files());
    // The name each program's control file has on an FTP server.
    reserved.push_back(TServerLayout::ProgramControlFileName(*program));
    for (int i = 0; i < program->Dialogs()->Count(); ++i) {
      const TDialog* d = program->Dialogs()->Items(i);
      if (d->DialogTextLocation() == dtlFile) reserved.push_back(TServerLayout::DialogFileName(*d));
    }
  }
  AssignServerNames(collections, reserved);
}
