#pragma once
// The dialogs page's table of one dialog type: one row per language (the
// default text and each supported language) with the file, title and
// description of that language's dialog, and the apply that rebuilds the
// program's dialogs from the rows.

#include <string>
#include <vector>

#include "model/NorvexUpdScript.h"

inline const char* const kDefaultLanguageText = "<Vorgabewert>";

struct TDialogRow {
  int32_t languageId = 0;    // primary language id; 0 = the default text
  std::string languageText;  // "<Vorgabewert>" or the language's name
  std::string sourceFile;
  std::string title;
  std::string description;
  bool changed = false;
};

// Supported languages masked with 0xFF, without duplicates, sorted by their
// decimal text; the list is rewritten only when that removed entries.
void NormaliseSupportedLanguages(TIntegerList& languages);

// The display text of a language id ("<Vorgabewert>" for 0).
std::string DialogLanguageText(int32_t languageId);

// The rows of one dialog type: for 0 and every supported language one row
// per dialog of that type and language, or one empty row. Masks the stored
// dialog languages with 0xFF (in the model). Sorted by language text.
std::vector<TDialogRow> FillDialogRows(TProgram& program, TDialogType type);

// "tkRtf" for ".rtf", "tkHtml" for ".htm"/".html" (case-sensitive), else tkPlain.
TDialogTextKind DialogTextKindOfFile(const std::string& fileName);

// Sets or clears the type in ActiveDialogTypes; when the table is modified,
// rebuilds Dialogs: one included dialog per row whose file exists (its text
// as InlineText, lines ending in CR LF), then the other types' dialogs in
// their order, numbered from 1. A relative file is taken from the folder
// of projectFileName. A row whose file is cleared makes no dialog (that is
// how a dialog is removed); a row whose file is named but missing keeps the
// stored dialog it came from (with the row's title and description) and
// is listed in `missing`. The model is changed only when the result
// differs, so an apply that changes nothing does not mark the project
// modified. A file that cannot be read, or holds characters Windows-1252
// cannot (the project file's character set), throws EFileError and leaves
// the model as it was. Clears the rows' changed marks. Returns whether the
// model changed.
bool ApplyDialogRows(TProgram& program, TDialogType type, bool active, std::vector<TDialogRow>& rows,
                     bool modified, const std::string& projectFileName = {},
                     std::vector<std::string>* missing = nullptr);

// The index (0-based) of the file dialog filter to preselect for a file:
// 0 ".txt", 1 ".rtf", 2 ".html"/".htm", else 3.
int DialogFileFilterIndex(const std::string& fileName);
// "Textdateien (*.txt)|*.txt|..." as the file dialog shows it.
extern const char* const kDialogFileFilter;
