// Server file names: every file of a program gets a name in the program's
// server folder that no other file of the program uses. A name once given
// stays with the file, so its server copy keeps its name across releases.
#include <string>
#include <unordered_set>

#include "ServerNames.h"
#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"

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

void TFiles::AssignServerNames() { ::AssignServerNames(*this, {}); }

void AssignServerNames(TFiles& files, const std::vector<std::string>& reserved) {
  // Only the name part is written into the server folder, so that part
  // must be unique; a folder part (imported or hand-edited projects) is kept
  // but never makes two names distinct.
  std::unordered_set<std::string> taken;  // name parts, lower case
  auto key = [](const std::string& source) { return FoldCase(ExtractFileName(source)); };
  for (const std::string& r : reserved) taken.insert(key(r));
  for (int i = 0; i < files.Count(); ++i) {
    TLocation* loc = files.Items(i)->Location();
    if (Trim(ExtractFileName(loc->Source())).empty()) {
      loc->SetSource(WithLastCharUnderscore(ExtractFileName(loc->LocalSource())));
    }
    std::string candidate = loc->Source();
    if (taken.count(key(candidate))) {
      std::string stem = loc->Source();
      DropLastChar(stem);
      for (long n = 1;; ++n) {
        candidate = stem + std::to_string(n);
        if (!taken.count(key(candidate))) break;
      }
    }
    loc->SetSource(candidate);
    taken.insert(key(candidate));
  }
}
