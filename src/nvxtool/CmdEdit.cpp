// files list|add|remove, groups add|assign|list: project editing for
// scripts, over the same operations as the files and groups pages. A
// command that changes the project saves it atomically, and only when
// everything it was asked to do succeeded.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "NvxCommands.h"
#include "model/AbstractDirs.h"
#include "edit/FileOperations.h"
#include "edit/GroupTree.h"
#include "model/NorvexUpdScript.h"
#include "edit/TargetTree.h"
#include "base/FileUtil.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseCreate.h"

namespace {

// Thrown with the German message for the user; exit status 1.
struct EditError {
  // Report prints this text; it is empty when the cause was already written elsewhere, as Load
  // does, so only the exit status 1 remains.
  std::string message;
};

// Command line: options with one value, flags, and the positional rest.
struct Args {
  // Every argument that is not a "--" option, in order, including everything after "--" and
  // single-dash arguments such as "-x".
  std::vector<std::string> positional;
  // Each value option keeps all its occurrences in order: GroupsAssign reads every --registry,
  // while Option gives only the last one.
  std::map<std::string, std::vector<std::string>> options;
  std::map<std::string, bool> flags;

  // Null when the option was never given; for "--target a --target b" it returns "b", so a later
  // value overrides an earlier one.
  const std::string* Option(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() || it->second.empty() ? nullptr : &it->second.back();
  }
};

// "--name=value" and "--name value" both fill options; a listed flag is set and any inline value
// is dropped; "--" makes every later argument positional; an unknown "--" name throws.
Args ParseArgs(const std::vector<std::string>& in, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flagOptions) {
  Args a;
  bool rest = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string& s = in[i];
    if (!rest && s == "--") {
      rest = true;
    } else if (!rest && s.rfind("--", 0) == 0) {
      std::string name = s.substr(2), value;
      bool inlineValue = false;
      if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        inlineValue = true;
      }
      if (std::find(flagOptions.begin(), flagOptions.end(), name) != flagOptions.end()) {
        a.flags[name] = true;
      } else if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
        if (!inlineValue) {
          // A value option standing last on the line has no value to take.
          if (i + 1 >= in.size()) throw EditError{"Option --" + name + " erwartet einen Wert."};
          value = in[++i];
        }
        a.options[name].push_back(value);
      } else {
        throw EditError{"Unbekannte Option: " + s};
      }
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// The programs of every vendor are gathered into one list first, so a name is looked up across all
// vendors and the first case-folded match wins.
TProgram* SelectProgram(TUpdateScript& script, const std::string* name) {
  std::vector<TProgram*> all;
  for (int v = 0; v < script.Vendors()->Count(); ++v) {
    TPrograms* programs = script.Vendors()->Items(v)->Programs();
    for (int p = 0; p < programs->Count(); ++p) all.push_back(programs->Items(p));
  }
  if (name) {
    for (TProgram* p : all)
      if (FoldCase(p->Name()) == FoldCase(*name)) return p;
    throw EditError{"Programm '" + *name + "' nicht gefunden."};
  }
  // Without --program the choice is only made when the whole project holds exactly one program.
  if (all.empty()) throw EditError{"Das Projekt enthält kein Programm."};
  if (all.size() > 1) throw EditError{"Das Projekt enthält mehrere Programme; bitte mit --program eines angeben."};
  return all.front();
}

void Load(const std::string& fileName, TProjectDocument& document) {
  // NvxLoadProject has already printed why the file failed, so the error carries an empty message
  // and Report adds nothing.
  if (!NvxLoadProject(fileName, document)) throw EditError{};  // message already printed
}

// Back into the file it came from, in its own form.
void Save(TProjectDocument& document) {
  try {
    SaveProjectDocument(document);
  } catch (const EProjectSaveError& e) {
    // Only EProjectSaveError is turned into a user message, with its reason after the fixed text.
    throw EditError{"Fehler beim Speichern des Projekts. " + e.Reason()};
  }
}

int Report(const EditError& e) {
  if (!e.message.empty()) std::cerr << e.message << "\n";
  return 1;
}

// Group numbers joined by commas in list order, e.g. {3, 7} gives "3,7"; an empty list gives "",
// which FilesList prints as an empty column.
std::string GroupList(const TIntegerList* list) {
  std::string s;
  for (int32_t n : list->Values()) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

// --- files ----------------------------------------------------------------------

int FilesList(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program"}, {});
  if (a.positional.size() != 1) throw EditError{"Aufruf: nvxtool files list PROJECT [--program NAME]"};
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  std::cout << "TARGET\tMODE\tCRITERION\tLOCAL\tGROUPS\tMISSING\n";
  for (int i = 0; i < program->Files()->Count(); ++i) {
    TFile* f = program->Files()->Items(i);
    // With an error code, a path that cannot be checked counts as missing instead of throwing.
    std::error_code ec;
    // Relative local files are taken from the project's folder, as the release does.
    bool missing = !std::filesystem::exists(U8Path(ResolveProjectPath(f->Location()->LocalSource(), a.positional[0])), ec);
    // MISSING holds "fehlt" only when the local source does not exist; otherwise it stays empty,
    // but its tab is still written so every row has six columns.
    std::cout << f->Location()->Target() << '\t' << EnumName(f->Mode()) << '\t' << EnumName(f->UpdateCriteria())
              << '\t' << f->Location()->LocalSource() << '\t' << GroupList(f->HierarchyNumber()) << '\t'
              << (missing ? "fehlt" : "") << '\n';
  }
  return 0;
}

int FilesAdd(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program", "target", "criterion"}, {"delete"});
  const std::string* target = a.Option("target");
  if (a.positional.size() < 2 || !target)
    throw EditError{"Aufruf: nvxtool files add PROJECT --target '{app}\\sub' [--delete] [--program NAME] PATH..."};
  TFileMode mode = a.flags.count("delete") ? fmDelete : fmAdd;
  // Checksum is the criterion when --criterion is absent; a given one must be a name the enum's
  // IndexOf knows, checked before the project is loaded.
  TUpdateCriteria criterion = ucChecksum;
  if (const std::string* c = a.Option("criterion")) {
    int i = EnumInfoOf<TUpdateCriteria>().IndexOf(*c);
    if (i < 0) throw EditError{"Unbekanntes Updatekriterium '" + *c + "'."};
    criterion = static_cast<TUpdateCriteria>(i);
  }
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  TTargetTree tree;
  tree.Build(program);
  TTargetNode* node = tree.NodeForPath(mode, *target, true);
  // A null node or the bare add root means the target text did not lead to a folder below a known
  // folder code, so nothing is added.
  if (!node || node == tree.AddRoot())
    throw EditError{"Ungültiges Zielverzeichnis '" + *target +
                    "': es muss mit einem bekannten Verzeichniscode beginnen, z. B. {app}\\Hilfe."};
  std::vector<std::string> paths;
  // Every path is checked and made absolute before any file is added, so one missing path leaves
  // the project untouched.
  for (size_t i = 1; i < a.positional.size(); ++i) {
    const std::string& p = a.positional[i];
    std::error_code ec;
    if (!std::filesystem::exists(U8Path(p), ec)) throw EditError{"Datei oder Verzeichnis nicht gefunden: " + p};
    // The project keeps full paths, as the files page stores them.
    std::filesystem::path full = std::filesystem::absolute(U8Path(p), ec).lexically_normal();
    std::string text = PathToU8(full);
    // Drops a trailing separator: "./docs/" run in "/home/u" becomes "/home/u/docs/" after
    // lexically_normal, then "/home/u/docs"; a one-character path such as "/" keeps it.
    if (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    paths.push_back(text);
  }
  TFileAdder adder(*program, tree, criterion);
  int added = adder.Add(MarkFolders(paths), node);
  // Rejected names stop the command before Save, so the additions made in memory are never written
  // to the file.
  if (!adder.Rejected().empty()) {
    std::string list;
    for (const std::string& r : adder.Rejected()) list += "\n  " + r;
    throw EditError{"Diese Namen enthalten Zeichen, die eine Projektdatei nicht speichern kann:" + list};
  }
  Save(document);
  std::cout << added << " Dateien hinzugefügt, " << adder.Skipped() << " bereits vorhanden.\n";
  return 0;
}

int FilesRemove(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program"}, {});
  if (a.positional.size() < 2) throw EditError{"Aufruf: nvxtool files remove PROJECT [--program NAME] TARGET..."};
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  // The count before removal gives the reported number, since RemoveFilesByTarget returns only the
  // targets it could not match.
  int before = program->Files()->Count();
  std::vector<std::string> unmatched =
      RemoveFilesByTarget(*program, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()));
  // Only the first unmatched target is named, and nothing is saved when any target went unmatched.
  if (!unmatched.empty()) throw EditError{"Keine Datei mit dem Ziel '" + unmatched.front() + "' gefunden."};
  Save(document);
  std::cout << before - program->Files()->Count() << " Dateien entfernt.\n";
  return 0;
}

// --- groups ---------------------------------------------------------------------

// A group by number ("0" is the program) or by name (case-insensitive,
// must be unique).
int32_t ResolveGroup(const TProgram& program, const std::string& text) {
  // The number is accepted only when strtol consumed the whole text: "12" is a number, while "12a"
  // or "" are looked up as names.
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && end && *end == '\0') {
    // 0 needs no lookup because it stands for the program itself; any other number must belong to
    // an existing group.
    if (n == 0 || FindGroup(program, static_cast<int32_t>(n))) return static_cast<int32_t>(n);
    throw EditError{"Gruppe " + text + " nicht gefunden."};
  }
  int32_t found = -1;
  for (int i = 0; i < program.Hierarchies()->Count(); ++i) {
    THierarchy* g = program.Hierarchies()->Items(i);
    if (FoldCase(g->Name()) != FoldCase(text)) continue;
    // A second match on the folded name stops the search, so a name is only accepted when exactly
    // one group carries it.
    if (found >= 0) throw EditError{"Der Gruppenname '" + text + "' ist mehrdeutig; bitte die Nummer angeben."};
    found = g->Number();
  }
  if (found < 0) throw EditError{"Gruppe '" + text + "' nicht gefunden."};
  return found;
}

int GroupsAdd(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program", "parent", "type", "description"}, {});
  if (a.positional.size() != 2)
    throw EditError{"Aufruf: nvxtool groups add PROJECT NAME [--parent GRUPPE] [--type gtHelp] [--program NAME]"};
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  // Without --parent the new group goes directly below the program (0).
  int32_t parent = 0;
  if (const std::string* p = a.Option("parent")) parent = ResolveGroup(*program, *p);
  TGroupType type = gtOther;
  if (const std::string* t = a.Option("type")) {
    int i = EnumInfoOf<TGroupType>().IndexOf(*t);
    if (i < 0) throw EditError{"Unbekannter Gruppen-Typ '" + *t + "'."};
    type = static_cast<TGroupType>(i);
  }
  // Parent, type and name are all checked before AddGroup, so any bad one leaves the program
  // unchanged; a name of spaces only is refused.
  if (Trim(a.positional[1]).empty()) throw EditError{"Der Gruppenname darf nicht leer sein."};
  THierarchy* g = AddGroup(*program, parent);
  g->SetName(a.positional[1]);
  g->SetGroupType(type);
  if (const std::string* d = a.Option("description")) g->SetDescription(*d);
  Save(document);
  // Only the new group's number is printed, so a script can pass it on as --parent or --group.
  std::cout << g->Number() << "\n";
  return 0;
}

int GroupsAssign(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program", "group", "registry"}, {});
  const std::string* group = a.Option("group");
  // The group is required, and at least one target or one --registry must follow the project.
  if (!group || a.positional.empty() || (a.positional.size() < 2 && !a.options.count("registry")))
    throw EditError{"Aufruf: nvxtool groups assign PROJECT --group GRUPPE [--registry KEY]... [TARGET...]"};
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  int32_t number = ResolveGroup(*program, *group);
  std::vector<TFile*> files;
  for (size_t i = 1; i < a.positional.size(); ++i) {
    const std::string& t = a.positional[i];
    // A target ending in a backslash selects every file whose target starts with it, e.g.
    // "{app}\Hilfe\" matches "{app}\Hilfe\a.htm"; any other text must equal a file's target, both
    // case-folded.
    bool folder = !t.empty() && t.back() == '\\';
    size_t before = files.size();
    for (int k = 0; k < program->Files()->Count(); ++k) {
      TFile* f = program->Files()->Items(k);
      // Rename entries are left out here, as in the unassigned count of GroupsList.
      if (f->Mode() == fmRename) continue;
      std::string target = FoldCase(f->Location()->Target());
      std::string key = FoldCase(t);
      if (folder ? target.compare(0, key.size(), key) == 0 : target == key) files.push_back(f);
    }
    // Each target must match at least one file on its own; the first one without a match stops the
    // command before anything is assigned.
    if (files.size() == before) throw EditError{"Keine Datei mit dem Ziel '" + t + "' gefunden."};
  }
  std::vector<TRegistryIni*> values;
  if (auto it = a.options.find("registry"); it != a.options.end())
    for (const std::string& key : it->second) {
      size_t before = values.size();
      for (int k = 0; k < program->RegistryInis()->Count(); ++k) {
        TRegistryIni* v = program->RegistryInis()->Items(k);
        // Entries of type rutReplace are passed over, so a key that exists only with that type
        // counts as not found.
        if (v->UpdateType() != rutReplace && FoldCase(v->Key()) == FoldCase(key)) values.push_back(v);
      }
      if (values.size() == before)
        throw EditError{"Kein Registry-Eintrag '" + key + "' zum Hinzufügen oder Löschen gefunden."};
    }
  // The two counts are summed for the report; Save is reached only after every target and key was
  // resolved.
  int added = AssignFiles(files, number) + AssignRegistryValues(values, number);
  Save(document);
  std::cout << added << " Zuordnungen hinzugefügt.\n";
  return 0;
}

void PrintGroupNode(const TGroupNode* node, int depth) {
  // Two spaces per level: the program line starts at column 0, its groups at 2, their files at 4.
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  switch (node->Kind()) {
    case TGroupNodeKind::Program: std::cout << indent << "[0] " << node->Caption() << "\n"; break;
    case TGroupNodeKind::Group:
      std::cout << indent << "[" << node->Number() << "] " << node->Caption() << " "
                << GroupTypeName(node->Group()->GroupType()) << "\n";
      break;
    case TGroupNodeKind::File:
      std::cout << indent << "- " << node->File()->Location()->Target() << "\n";
      break;
    case TGroupNodeKind::Registry: std::cout << indent << "- " << node->Caption() << "\n"; break;
  }
  // Children are printed depth-first right after their parent, in the order the tree holds them.
  for (const auto& c : node->Children()) PrintGroupNode(c.get(), depth + 1);
}

int GroupsList(const std::vector<std::string>& in) {
  Args a = ParseArgs(in, {"program"}, {});
  if (a.positional.size() != 1) throw EditError{"Aufruf: nvxtool groups list PROJECT [--program NAME]"};
  TProjectDocument document;
  Load(a.positional[0], document);
  TUpdateScript& script = document.Project();
  TProgram* program = SelectProgram(script, a.Option("program"));
  TGroupTree tree;
  tree.Build(program);
  tree.Sort();
  PrintGroupNode(tree.Root(), 0);
  int unassigned = 0;
  // Files without a group are counted apart from the tree, rename entries excluded; the line
  // appears only when the count is not zero.
  for (int i = 0; i < program->Files()->Count(); ++i)
    if (program->Files()->Items(i)->HasNoGroup() && program->Files()->Items(i)->Mode() != fmRename) ++unassigned;
  if (unassigned) std::cout << unassigned << " Dateien ohne Gruppe.\n";
  return 0;
}

int Dispatch(const std::vector<std::string>& args, const std::map<std::string, int (*)(const std::vector<std::string>&)>& subs,
             const char* usage) {
  // A missing or unknown subcommand prints the usage and returns 2, apart from 1 for a command
  // that failed.
  if (args.empty() || !subs.count(args[0])) {
    std::cerr << usage;
    return 2;
  }
  try {
    // The handler gets only the arguments after the subcommand word, so its first positional is
    // the project.
    return subs.at(args[0])(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const EditError& e) {
    return Report(e);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int CmdFiles(const std::vector<std::string>& args) {
  return Dispatch(args, {{"list", FilesList}, {"add", FilesAdd}, {"remove", FilesRemove}},
                  "Usage: nvxtool files list|add|remove PROJECT ...\n");
}

int CmdGroups(const std::vector<std::string>& args) {
  return Dispatch(args, {{"list", GroupsList}, {"add", GroupsAdd}, {"assign", GroupsAssign}},
                  "Usage: nvxtool groups list|add|assign PROJECT ...\n");
}
