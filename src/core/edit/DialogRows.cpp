/*
 * Builds and applies the per-language table of one dialog type. FillDialogRows reads the program's
 * dialogs into rows per language id. ApplyDialogRows writes edited rows back: it first reads every
 * source file into a list of TDialogData values, then compares that list with the current dialogs
 * and rebuilds them only when they differ. TDialogData is the value form of a dialog, used both
 * for that result list and for the comparison. Language ids are reduced to their low 8 bits
 * through SortedIds and the masking loop in FillDialogRows.
 */
#include "DialogRows.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "system/Languages.h"

// Label and pattern pairs separated by '|'; the order of the four filters matches the indexes
// DialogFileFilterIndex returns.
const char* const kDialogFileFilter =
    "Textdateien (*.txt)|*.txt|Richtext-Dateien (*.rtf)|*.rtf|HTML-Dateien (*.html, *.htm)|*.html;*.htm|"
    "Alle Dateien (*.*)|*.*";

namespace {

// Dialog texts are small; a larger file is not a dialog text.
constexpr size_t kMaxDialogTextSize = size_t{64} << 20;

// Language ids in the order of their decimal texts ("10" before "7").
std::vector<int32_t> SortedIds(const std::vector<int32_t>& values) {
  // Each id is masked with 0xFF and its decimal text put in a set, which drops duplicates and
  // orders as strings: {7, 10, 263} gives texts "7", "10", "7" (263 & 0xFF = 7), so ids 10, 7.
  std::set<std::string> texts;
  for (int32_t v : values) texts.insert(std::to_string(v & 0xFF));
  std::vector<int32_t> ids;
  for (const std::string& t : texts) ids.push_back(std::stoi(t));
  return ids;
}

// An empty name is refused; the error_code overload returns false instead of throwing.
bool RegularFileExists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(U8Path(name), ec);
}

// Only the file name part is searched, so a dot in a folder name is ignored. The dot is kept and
// case is unchanged: "A.RTF" gives ".RTF".
std::string ExtensionOf(const std::string& fileName) {
  const std::string name = ExtractFileName(fileName);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The lines of a text, each followed by CR LF (CR, LF and CR LF end a line).
std::string WithCrLfLines(const std::string& text) {
  std::string out;
  // Reserves an extra sixteenth for the added CR characters.
  out.reserve(text.size() + text.size() / 16);
  size_t i = 0, start = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.append(text, start, i - start);
      out += "\r\n";
      // A CR directly followed by LF is a single line end, so "a\r\nb\nc" becomes
      // "a\r\nb\r\nc\r\n". Consecutive ends keep empty lines: "a\n\n" gives "a\r\n\r\n".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // A last line without an end still gets CR LF; an empty text stays empty.
  if (start < text.size()) {
    out.append(text, start, std::string::npos);
    out += "\r\n";
  }
  return out;
}

// Value copy of a dialog's stored fields, compared with the defaulted ==. Number is not part of
// it, so ApplyDialogRows checks numbering separately.
struct TDialogData {
  std::string title, description, sourceFile, inlineText;
  TDialogType type = dtWhatsNew;
  TDialogTextKind kind = tkPlain;
  TDialogTextLocation location = dtlInclude;
  std::vector<int32_t> languages;
  bool operator==(const TDialogData&) const = default;
};

// Languages are copied as stored, without masking.
TDialogData DataOf(const TDialog& d) {
  return {d.Title(), d.Description(), d.SourceFile(), d.InlineText(), d.DialogType(),
          d.DialogTextKind(), d.DialogTextLocation(), d.Languages()->Values()};
}

}  // namespace

// Rewrites only when SortedIds gives fewer ids than the list holds, that is, when masking exposed
// duplicates. A list of distinct masked ids keeps its order and values, even unsorted or above
// 0xFF, e.g. {263} stays.
void NormaliseSupportedLanguages(TIntegerList& languages) {
  std::vector<int32_t> ids = SortedIds(languages.Values());
  if (static_cast<int>(ids.size()) >= languages.Count()) return;
  languages.Clear();
  for (int32_t id : ids) languages.Add(id);
}

// Id 0 stands for the default text; every other id is named through LanguageNameOfId.
std::string DialogLanguageText(int32_t languageId) {
  if (languageId == 0) return kDefaultLanguageText;
  return LanguageNameOfId(languageId);
}

std::vector<TDialogRow> FillDialogRows(TProgram& program, TDialogType type) {
  std::vector<int32_t> all = program.SupportedLanguages()->Values();
  // Id 0 is added so the default text always gets at least one row.
  all.push_back(0);
  std::vector<TDialogRow> rows;
  TDialogs& dialogs = *program.Dialogs();
  // Each dialog of this type holding the id gives its own row, so one language can have several
  // rows; no match gives one empty row.
  for (int32_t id : SortedIds(all)) {
    bool found = false;
    for (int i = 0; i < dialogs.Count(); ++i) {
      TDialog* d = dialogs.Items(i);
      TIntegerList& langs = *d->Languages();
      for (int k = 0; k < langs.Count(); ++k)
        if (langs[k] != (langs[k] & 0xFF)) langs.SetItems(k, langs[k] & 0xFF);
      if (d->DialogType() != type || !langs.Contains(id)) continue;
      rows.push_back({id, DialogLanguageText(id), d->SourceFile(), d->Title(), d->Description(), false});
      found = true;
    }
    if (!found) rows.push_back({id, DialogLanguageText(id), {}, {}, {}, false});
  }
  // stable_sort keeps the several rows of one language in dialog order. '<' sorts before any
  // letter, so the default row precedes names beginning with a letter.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TDialogRow& a, const TDialogRow& b) { return a.languageText < b.languageText; });
  return rows;
}

// Case-sensitive comparison of the extension with its dot, so "x.RTF" counts as plain.
TDialogTextKind DialogTextKindOfFile(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  if (ext == ".rtf") return tkRtf;
  if (ext == ".htm" || ext == ".html") return tkHtml;
  return tkPlain;
}

// Same case-sensitive extensions as DialogTextKindOfFile; anything else, including no extension,
// selects the last filter, all files.
int DialogFileFilterIndex(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  if (ext == ".txt") return 0;
  if (ext == ".rtf") return 1;
  if (ext == ".html" || ext == ".htm") return 2;
  return 3;
}

bool ApplyDialogRows(TProgram& program, TDialogType type, bool active, std::vector<TDialogRow>& rows,
                     bool modified, const std::string& projectFileName, std::vector<std::string>* missing) {
  bool changed = false;
  TDialogTypes types = program.ActiveDialogTypes();
  if (active) types.Include(type);
  else types.Exclude(type);
  // A change of the active set counts on its own and is returned even when the table was not
  // modified.
  if (!(types == program.ActiveDialogTypes())) {
    program.SetActiveDialogTypes(types);
    changed = true;
  }
  if (!modified) return changed;

  // Everything is read before the model is touched, so a file that cannot
  // be read leaves the dialogs as they were.
  std::vector<TDialogData> result;
  TDialogs& dialogs = *program.Dialogs();
  // One flag per stored dialog, so a dialog kept for a missing file is reused for at most one row.
  std::vector<bool> stored(static_cast<size_t>(dialogs.Count()), false);
  for (const TDialogRow& row : rows) {
    // A row with no file makes no dialog; this is how a language's dialog is removed.
    if (row.sourceFile.empty()) continue;
    const std::string local = ResolveProjectPath(row.sourceFile, projectFileName);
    if (!RegularFileExists(local)) {
      // A file that is not there (another checkout, a network folder that
      // is offline) never deletes the dialog the vendor published.
      if (missing) missing->push_back(row.sourceFile);
      // Takes the first unused stored dialog of this type with the same source file and language;
      // when none matches, the row produces nothing.
      for (int i = 0; i < dialogs.Count(); ++i) {
        const TDialog* d = dialogs.Items(i);
        if (stored[static_cast<size_t>(i)] || d->DialogType() != type || d->SourceFile() != row.sourceFile ||
            !d->Languages()->Contains(row.languageId))
          continue;
        stored[static_cast<size_t>(i)] = true;
        TDialogData kept = DataOf(*d);
        kept.title = row.title;
        kept.description = row.description;
        result.push_back(std::move(kept));
        break;
      }
      continue;
    }
    TDialogData d;
    d.title = row.title;
    d.description = row.description;
    d.sourceFile = row.sourceFile;
    d.type = type;
    d.kind = DialogTextKindOfFile(row.sourceFile);
    d.location = dtlInclude;
    // A read failure throws here, before any model change.
    d.inlineText = WithCrLfLines(ReadTextFileUtf8(local, kMaxDialogTextSize));
    // The text goes into the project file, which holds Windows-1252 only:
    // refused here, naming the characters, rather than at save time.
    std::string removed;
    // Fills removed with the characters that cannot be kept; any of them aborts the whole apply.
    WithoutUnrepresentable(d.inlineText, removed);
    if (!removed.empty())
      throw EFileError("Die Datei " + row.sourceFile + " enthält Zeichen, die die Projektdatei nicht aufnehmen kann: " +
                       removed);
    // A new dialog holds exactly the row's language.
    d.languages = {row.languageId};
    result.push_back(std::move(d));
  }
  // Dialogs of other types follow the rows' dialogs, in stored order and unchanged.
  for (int i = 0; i < dialogs.Count(); ++i)
    if (dialogs.Items(i)->DialogType() != type) result.push_back(DataOf(*dialogs.Items(i)));
  // The marks are cleared before the comparison, so also when nothing is rebuilt.
  for (TDialogRow& row : rows) row.changed = false;

  // The model is left alone only when counts match and every dialog already has number i+1 and
  // equal data; a pure renumbering still rewrites it.
  bool same = dialogs.Count() == static_cast<int>(result.size());
  for (int i = 0; same && i < dialogs.Count(); ++i)
    same = dialogs.Items(i)->Number() == i + 1 && DataOf(*dialogs.Items(i)) == result[static_cast<size_t>(i)];
  if (same) return changed;

  // The rebuild numbers each dialog by its position, starting from 1.
  dialogs.Clear();
  for (const TDialogData& r : result) {
    TDialog* d = dialogs.Add();
    d->SetNumber(dialogs.Count());
    d->SetTitle(r.title);
    d->SetDescription(r.description);
    d->SetSourceFile(r.sourceFile);
    d->SetDialogType(r.type);
    d->SetDialogTextKind(r.kind);
    d->SetDialogTextLocation(r.location);
    d->SetInlineText(r.inlineText);
    d->Languages()->Clear();
    for (int32_t id : r.languages) d->Languages()->Add(id);
  }
  // A rebuild always counts as a change.
  return true;
}
