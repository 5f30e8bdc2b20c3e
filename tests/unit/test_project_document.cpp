// The open project: opening and saving in both forms, the modified flag,
// listeners, and the current program.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/FileUtil.h"
#include "model/NorvexUpdScript.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"

namespace {

using testsupport::TempDir;

// A document holding one vendor with programs of these names.
void Fill(TProjectDocument& doc, const std::vector<std::string>& programs) {
  doc.Replace(
      [&](TUpdateScript& project) {
        TPrograms* list = project.Vendors()->Add()->Programs();
        for (const std::string& name : programs) list->Add()->SetName(name);
      },
      kUntitledProject);
}

std::string FirstProgramName(const TProjectDocument& doc) { return doc.Vendor()->Programs()->Items(0)->Name(); }

TEST(ProjectDocument, SavesAndOpensBothForms) {
  TempDir dir;
  TProjectDocument doc;
  Fill(doc, {"Tool"});
  EXPECT_TRUE(doc.Untitled());

  // Saved as ".nvs": the compressed form, and the document's file now.
  SaveProjectDocument(doc, dir / "p.nvs");
  EXPECT_EQ(doc.FileName(), dir / "p.nvs");
  EXPECT_EQ(doc.Kind(), TProjectKind::Compressed);
  EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes(dir / "p.nvs").at(0)), 0x78);

  // Saved as ".xml": an export; the document keeps its file.
  doc.Vendor()->Programs()->Items(0)->SetName("Exported");
  SaveProjectDocument(doc, dir / "p.xml");
  EXPECT_EQ(doc.FileName(), dir / "p.nvs");
  EXPECT_FALSE(doc.Modified());
  EXPECT_TRUE(ReadFileBytes(dir / "p.xml").starts_with("<?xml"));

  struct Case {
    const char* what;
    TOpenOptions options;
    std::string fileName;
    TProjectKind kind;
  };
  TOpenOptions keep;
  keep.KeepXmlName = true;
  for (const Case& c : {Case{"import", {}, dir / "p.nvs", TProjectKind::Compressed},
                        Case{"kept as xml", keep, dir / "p.xml", TProjectKind::Xml}}) {
    SCOPED_TRACE(c.what);
    TProjectDocument opened;
    std::string error;
    ASSERT_TRUE(OpenProjectDocument(opened, dir / "p.xml", error, c.options)) << error;
    EXPECT_EQ(opened.FileName(), c.fileName);
    EXPECT_EQ(opened.Kind(), c.kind);
    EXPECT_FALSE(opened.Modified());
    EXPECT_EQ(FirstProgramName(opened), "Exported");
  }

  // A document kept as ".xml" is saved as plain XML again.
  TProjectDocument xml;
  std::string error;
  ASSERT_TRUE(OpenProjectDocument(xml, dir / "p.xml", error, keep));
  xml.Vendor()->Programs()->Items(0)->SetName("Again");
  EXPECT_TRUE(xml.Modified());
  SaveProjectDocument(xml);
  EXPECT_FALSE(xml.Modified());
  EXPECT_TRUE(ReadFileBytes(dir / "p.xml").starts_with("<?xml"));
  TProjectDocument back;
  ASSERT_TRUE(OpenProjectDocument(back, dir / "p.xml", error, keep));
  EXPECT_EQ(FirstProgramName(back), "Again");
}

TEST(ProjectDocument, FailuresLeaveTheDocumentAsItWas) {
  TempDir dir;
  TProjectDocument doc;
  Fill(doc, {"Tool"});
  SaveProjectDocument(doc, dir / "p.nvs");
  doc.Vendor()->Programs()->Items(0)->SetName("Changed");

  std::ofstream(dir / "broken.nvs", std::ios::binary) << "not a project";
  std::string error;
  EXPECT_FALSE(OpenProjectDocument(doc, dir / "broken.nvs", error));
  EXPECT_FALSE(error.empty());
  EXPECT_THROW(OpenProjectDocument(doc, dir / "missing.nvs", error), std::exception);
  EXPECT_THROW(SaveProjectDocument(doc, dir / "no/such/folder/p.nvs"), EProjectSaveError);

  EXPECT_EQ(doc.FileName(), dir / "p.nvs");
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(FirstProgramName(doc), "Changed");
}

// Opening moves the files of the project read into the document instead
// of copying them: the document holds what a copy would hold, numbering
// included, its files report to it, and new files count on after them.
TEST(ProjectDocument, OpenedFilesAreThoseOfACopy) {
  TempDir dir;
  {
    TUpdateScript project;
    TPrograms* programs = project.Vendors()->Add()->Programs();
    for (const char* name : {"Tool", "Empty", "Viewer"}) programs->Add()->SetName(name);
    for (int p : {0, 2})
      for (int32_t number : {7, 3, 12}) {
        TFile* f = programs->Items(p)->Files()->Add();
        f->SetNumber(number + p);
        f->Location()->SetLocalSource("C:\\src\\f" + std::to_string(number) + ".txt");
        f->FileOutline()->SetChecksum("00C0FFEE");
        f->HierarchyNumber()->Add(number);
      }
    SaveProjectFile(project, dir / "p.nvs");
  }
  TUpdateScript read, copy;
  ASSERT_TRUE(read.LoadFromFile(dir / "p.nvs", true));
  copy.Assign(read);
  std::string expected;
  ASSERT_TRUE(copy.SaveToStream(expected, false));

  TProjectDocument doc;
  Fill(doc, {"Old"});
  TFiles* oldFiles = doc.Vendor()->Programs()->Items(0)->Files();
  oldFiles->Add();
  std::string error;
  ASSERT_TRUE(OpenProjectDocument(doc, dir / "p.nvs", error)) << error;
  std::string opened;
  ASSERT_TRUE(doc.Project().SaveToStream(opened, false));
  EXPECT_EQ(opened, expected);
  EXPECT_FALSE(doc.Modified());

  for (int p : {0, 2}) {
    SCOPED_TRACE(p);
    TFiles* files = doc.Vendor()->Programs()->Items(p)->Files();
    TFiles* copied = copy.Vendors()->Items(0)->Programs()->Items(p)->Files();
    EXPECT_EQ(files->UsedNumbers(), copied->UsedNumbers());
    for (int i = 0; i < files->Count(); ++i) EXPECT_EQ(files->Items(i)->Files(), files);
    EXPECT_EQ(files->Add()->Number(), copied->Add()->Number());
  }
  EXPECT_TRUE(doc.Modified());
  ASSERT_TRUE(OpenProjectDocument(doc, dir / "p.nvs", error)) << error;
  doc.Vendor()->Programs()->Items(2)->Files()->Items(1)->FileOutline()->SetChecksum("0");
  EXPECT_TRUE(doc.Modified());
}

TEST(ProjectDocument, ModifiedFlagAndWhatListenersHear) {
  TProjectDocument doc;
  std::vector<TDocumentChange> heard;
  TSubscription token = doc.Subscribe([&](TDocumentChange c) { heard.push_back(c); });
  Fill(doc, {"A", "B"});
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(heard, std::vector<TDocumentChange>{TDocumentChange::Replaced});

  TProgram* a = doc.Vendor()->Programs()->Items(0);
  {
    TProjectDocument::TQuiet quiet(doc);  // controls being filled
    a->SetName("filled");
  }
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(heard.size(), 1u);

  {
    TProjectDocument::TBatch batch(doc);
    for (int i = 0; i < 50; ++i) a->Files()->Add();
    EXPECT_EQ(heard.size(), 1u);
  }
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(heard.back(), TDocumentChange::Content);
  EXPECT_EQ(heard.size(), 2u);

  a->SetName("edited");  // the same value again would not count
  a->SetName("edited");
  EXPECT_EQ(heard.size(), 3u);

  doc.SetSaved("/x/p.nvs");
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(heard.back(), TDocumentChange::Saved);

  token.Reset();
  a->SetName("unheard");
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_TRUE(doc.Modified());
}

TEST(ProjectDocument, ListenersAddedOrRemovedDuringANotification) {
  TProjectDocument doc;
  Fill(doc, {"A"});
  std::vector<std::string> calls;
  TSubscription late, removed, added;
  TSubscription first = doc.Subscribe([&](TDocumentChange) {
    calls.push_back("first");
    removed.Reset();  // registered after this one: not called any more
    if (!added.Active()) added = doc.Subscribe([&](TDocumentChange) { calls.push_back("added"); });
  });
  removed = doc.Subscribe([&](TDocumentChange) { calls.push_back("removed"); });
  // A listener that unregisters itself.
  late = doc.Subscribe([&](TDocumentChange) {
    calls.push_back("late");
    late.Reset();
  });

  doc.MarkModified();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
  calls.clear();
  doc.MarkModified();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));

  // A page's token may outlive the document.
  auto other = std::make_unique<TProjectDocument>();
  TSubscription orphan = other->Subscribe([](TDocumentChange) {});
  other.reset();
  EXPECT_FALSE(orphan.Active());
  orphan.Reset();
}

TEST(ProjectDocument, ChangesOfAnotherThreadArriveOnTheDocumentsThread) {
  TProjectDocument doc;
  Fill(doc, {"A"});
  std::vector<std::function<void()>> queued;
  doc.SetPoster([&](std::function<void()> fn) { queued.push_back(std::move(fn)); });
  std::vector<std::thread::id> heardOn;
  TSubscription token = doc.Subscribe([&](TDocumentChange) { heardOn.push_back(std::this_thread::get_id()); });

  std::thread worker([&] { doc.Vendor()->Programs()->Items(0)->SetName("from the run"); });
  worker.join();
  EXPECT_TRUE(doc.Modified());
  EXPECT_TRUE(heardOn.empty());
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  EXPECT_EQ(heardOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(ProjectDocument, CurrentProgramFollowsRemovalOfPrograms) {
  TProjectDocument doc;
  Fill(doc, {"A", "B", "C", "D"});
  TPrograms* programs = doc.Vendor()->Programs();
  auto current = [&] { return doc.CurrentProgram() ? doc.CurrentProgram()->Name() : std::string("-"); };
  EXPECT_EQ(current(), "A");  // an opened project starts on its first program

  int told = 0;
  TSubscription token = doc.Subscribe([&](TDocumentChange c) { told += c == TDocumentChange::CurrentProgram; });
  doc.SetCurrentProgram(2);
  EXPECT_EQ(told, 1);

  struct Step {
    int remove;
    const char* current;
    int index;
  };
  // Removing another program keeps it; removing it takes the one now at
  // its place, or the last; a single program is always current.
  for (const Step& s : {Step{1, "C", 1}, Step{1, "D", 1}, Step{1, "A", 0}}) {
    SCOPED_TRACE(s.current);
    programs->Delete(s.remove);
    EXPECT_EQ(current(), s.current);
    EXPECT_EQ(doc.CurrentProgramIndex(), s.index);
  }
  // A program added later is not mistaken for a removed one.
  programs->Add()->SetName("E");
  EXPECT_EQ(current(), "A");

  doc.SetCurrentProgram(-1);  // several programs and none chosen
  EXPECT_EQ(current(), "-");
  programs->Clear();
  EXPECT_EQ(doc.CurrentProgram(), nullptr);
}

}  // namespace
