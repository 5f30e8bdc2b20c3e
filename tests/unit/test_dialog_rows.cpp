// The dialogs page's rows and the apply that rebuilds a program's dialogs.
#include <gtest/gtest.h>

#include "edit/DialogRows.h"
#include "base/FileUtil.h"
#include "TestSupport.h"
#include "platform_test_support.h"

#include <unistd.h>

namespace {

using testsupport::TempDir;
using platform_test::WriteText;

TDialog* AddDialog(TProgram& p, TDialogType type, int32_t language, const std::string& title,
                   const std::string& file = "") {
  TDialog* d = p.Dialogs()->Add();
  d->SetDialogType(type);
  d->SetTitle(title);
  d->SetSourceFile(file);
  d->SetInlineText("alt:" + title);
  d->Languages()->Add(language);
  return d;
}

std::vector<std::string> Texts(const std::vector<TDialogRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.languageText + "|" + r.title);
  return out;
}

TEST(DialogRows, OneRowPerLanguageMaskedAndSorted) {
  TProgram p;
  p.SupportedLanguages()->Add(1031);  // German as a full locale id
  p.SupportedLanguages()->Add(9);
  p.SupportedLanguages()->Add(7);
  AddDialog(p, dtWhatsNew, 1031, "Neu 1");
  AddDialog(p, dtWhatsNew, 7, "Neu 2");
  AddDialog(p, dtEULA, 9, "Lizenz");

  NormaliseSupportedLanguages(*p.SupportedLanguages());
  EXPECT_EQ(p.SupportedLanguages()->Values(), (std::vector<int32_t>{7, 9}));

  EXPECT_EQ(Texts(FillDialogRows(p, dtWhatsNew)),
            (std::vector<std::string>{"<Vorgabewert>|", "Deutsch|Neu 1", "Deutsch|Neu 2", "Englisch|"}));
  EXPECT_EQ(p.Dialogs()->Items(0)->Languages()->Values(), (std::vector<int32_t>{7}));  // masked in the model
  EXPECT_EQ(Texts(FillDialogRows(p, dtEULA)),
            (std::vector<std::string>{"<Vorgabewert>|", "Deutsch|", "Englisch|Lizenz"}));

  // Unique values are kept as they are, order included.
  TIntegerList unique;
  unique.Add(9);
  unique.Add(7);
  NormaliseSupportedLanguages(unique);
  EXPECT_EQ(unique.Values(), (std::vector<int32_t>{9, 7}));
}

TEST(DialogRows, TextKindAndFilterByCaseSensitiveExtension) {
  struct Case {
    const char* file;
    TDialogTextKind kind;
    int filter;
  };
  const Case cases[] = {{"lizenz.rtf", tkRtf, 1}, {"news.htm", tkHtml, 2},   {"news.html", tkHtml, 2},
                        {"NEWS.HTM", tkPlain, 3}, {"C:\\a.b\\liesmich.txt", tkPlain, 0},
                        {"ohne", tkPlain, 3},     {"", tkPlain, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(DialogTextKindOfFile(c.file), c.kind);
    EXPECT_EQ(DialogFileFilterIndex(c.file), c.filter);
  }
}

TEST(DialogRows, ApplyRebuildsWithOwnTypeFirstAndRenumbers) {
  TempDir dir;
  WriteText(dir / "lizenz.rtf", "{\\rtf1 Lizenz}\nZeile 2\r\nZeile 3");
  WriteText(dir / "ansi.txt", "M\xFCller\r");  // Windows-1252
  TProgram p;
  p.SupportedLanguages()->Add(7);
  p.SupportedLanguages()->Add(9);
  AddDialog(p, dtWhatsNew, 7, "Neu");
  AddDialog(p, dtEULA, 7, "Alte Lizenz", dir / "weg.rtf");
  AddDialog(p, dtFinalNotes, 9, "Schluss");
  int modifiedEvents = 0;
  p.OnModified = [&] { ++modifiedEvents; };

  auto rows = FillDialogRows(p, dtEULA);  // <Vorgabewert>, Deutsch, Englisch
  ASSERT_EQ(rows.size(), 3u);
  rows[0].sourceFile = dir / "ansi.txt";
  rows[1].sourceFile = dir / "lizenz.rtf";
  rows[1].title = "Lizenz";
  rows[1].changed = true;
  rows[2].sourceFile = dir / "fehlt.txt";  // missing: no dialog
  ASSERT_TRUE(ApplyDialogRows(p, dtEULA, true, rows, true));
  EXPECT_GT(modifiedEvents, 0);
  EXPECT_FALSE(rows[1].changed);
  EXPECT_TRUE(p.ActiveDialogTypes().Has(dtEULA));

  TDialogs& d = *p.Dialogs();
  ASSERT_EQ(d.Count(), 4);
  for (int i = 0; i < d.Count(); ++i) EXPECT_EQ(d.Items(i)->Number(), i + 1);
  EXPECT_EQ(d.Items(0)->Languages()->Values(), (std::vector<int32_t>{0}));
  EXPECT_EQ(d.Items(0)->InlineText(), "Müller\r\n");
  EXPECT_EQ(d.Items(0)->DialogTextKind(), tkPlain);
  const TDialog* eula = d.Items(1);
  EXPECT_EQ(eula->Title(), "Lizenz");
  EXPECT_EQ(eula->DialogType(), dtEULA);
  EXPECT_EQ(eula->DialogTextKind(), tkRtf);
  EXPECT_EQ(eula->DialogTextLocation(), dtlInclude);
  EXPECT_EQ(eula->InlineText(), "{\\rtf1 Lizenz}\r\nZeile 2\r\nZeile 3\r\n");
  EXPECT_EQ(eula->Languages()->Values(), (std::vector<int32_t>{7}));
  EXPECT_EQ(d.Items(2)->Title(), "Neu");
  EXPECT_EQ(d.Items(2)->InlineText(), "alt:Neu");
  EXPECT_EQ(d.Items(3)->Title(), "Schluss");

  // The same rows again change nothing and mark nothing.
  modifiedEvents = 0;
  EXPECT_FALSE(ApplyDialogRows(p, dtEULA, true, rows, true));
  EXPECT_EQ(modifiedEvents, 0);
  // A changed file text does, and is taken.
  WriteText(dir / "lizenz.rtf", "neu");
  EXPECT_TRUE(ApplyDialogRows(p, dtEULA, true, rows, true));
  EXPECT_GT(modifiedEvents, 0);
  EXPECT_EQ(d.Items(1)->InlineText(), "neu\r\n");
}

TEST(DialogRows, ApplyRemovalDeactivationAndUnreadableFile) {
  TempDir dir;
  WriteText(dir / "a.txt", "A");
  TProgram p;
  p.SupportedLanguages()->Add(7);
  AddDialog(p, dtFinalNotes, 7, "Schluss");
  AddDialog(p, dtEULA, 7, "Lizenz", dir / "a.txt");
  TDialogTypes types;
  types.Include(dtEULA);
  p.SetActiveDialogTypes(types);

  // Unchecked and unmodified: only the active type changes, dialogs stay.
  auto rows = FillDialogRows(p, dtEULA);
  EXPECT_TRUE(ApplyDialogRows(p, dtEULA, false, rows, false));
  EXPECT_FALSE(p.ActiveDialogTypes().Has(dtEULA));
  EXPECT_EQ(p.Dialogs()->Count(), 2);

  // A file that cannot be read ends the apply and leaves the dialogs as they were.
  rows[1].sourceFile = dir.str();  // a folder is no regular file: dropped
  rows[0].sourceFile = dir / "a.txt";
  std::filesystem::permissions(dir / "a.txt", std::filesystem::perms::none);
  if (::access((dir / "a.txt").c_str(), R_OK) != 0) {  // not when running as root
    EXPECT_THROW(ApplyDialogRows(p, dtEULA, false, rows, true), EFileError);
    EXPECT_EQ(p.Dialogs()->Count(), 2);
    EXPECT_EQ(p.Dialogs()->Items(1)->Title(), "Lizenz");
  }
  std::filesystem::permissions(dir / "a.txt", std::filesystem::perms::owner_all);

  // So does a text the project file cannot hold; the message names the character.
  WriteText(dir / "greek.txt", "\xCE\xA9 ok");
  rows[0].sourceFile = dir / "greek.txt";
  try {
    ApplyDialogRows(p, dtEULA, false, rows, true);
    ADD_FAILURE() << "accepted a text Windows-1252 cannot hold";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("\xCE\xA9"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p.Dialogs()->Items(1)->Title(), "Lizenz");

  // Clearing the file of the only EULA row removes that dialog; the others are renumbered.
  rows = FillDialogRows(p, dtEULA);
  for (auto& r : rows) r.sourceFile.clear();
  EXPECT_TRUE(ApplyDialogRows(p, dtEULA, false, rows, true));
  ASSERT_EQ(p.Dialogs()->Count(), 1);
  EXPECT_EQ(p.Dialogs()->Items(0)->Title(), "Schluss");
  EXPECT_EQ(p.Dialogs()->Items(0)->Number(), 1);
}

TEST(DialogRows, TextFilesFollowTheProjectAndAMissingOneDeletesNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "project" / "texts");
  WriteText(dir.path() / "project" / "texts" / "lizenz.rtf", "{\\rtf1 neu}");
  const std::string projectFile = dir / "project/demo.nvs";
  TProgram p;
  p.SupportedLanguages()->Add(7);
  p.SupportedLanguages()->Add(9);
  AddDialog(p, dtEULA, 7, "Lizenz", "texts/lizenz.rtf");
  AddDialog(p, dtWhatsNew, 9, "News", "texts/news.txt");  // not there
  // The working folder is somewhere else, as when the project is opened
  // from another folder.
  struct WorkingFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(previous); }
  } restore;
  std::filesystem::current_path(dir.path());

  auto eula = FillDialogRows(p, dtEULA);
  eula[1].title = "Lizenzvertrag";
  std::vector<std::string> missing;
  EXPECT_TRUE(ApplyDialogRows(p, dtEULA, true, eula, true, projectFile, &missing));
  EXPECT_TRUE(missing.empty());
  const TDialog* read = p.Dialogs()->Items(0);
  EXPECT_EQ(read->Title(), "Lizenzvertrag");
  EXPECT_EQ(read->SourceFile(), "texts/lizenz.rtf");  // stored as the vendor wrote it
  EXPECT_EQ(read->InlineText(), "{\\rtf1 neu}\r\n");

  // A named file that is missing keeps its stored dialog (with the row's
  // new title) and is reported.
  auto news = FillDialogRows(p, dtWhatsNew);
  ASSERT_EQ(news[2].sourceFile, "texts/news.txt");
  news[2].title = "Neuigkeiten";
  EXPECT_TRUE(ApplyDialogRows(p, dtWhatsNew, true, news, true, projectFile, &missing));
  EXPECT_EQ(missing, std::vector<std::string>{"texts/news.txt"});
  ASSERT_EQ(p.Dialogs()->Count(), 2);
  const TDialog* kept = p.Dialogs()->Items(0);
  EXPECT_EQ(kept->DialogType(), dtWhatsNew);
  EXPECT_EQ(kept->Title(), "Neuigkeiten");
  EXPECT_EQ(kept->InlineText(), "alt:News");
  EXPECT_EQ(kept->Languages()->Values(), std::vector<int32_t>{9});
}

}  // namespace
