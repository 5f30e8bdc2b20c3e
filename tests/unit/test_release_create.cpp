// Release creation on real files: server names, what is (not) compressed
// from run to run, the outline values, cancellation, the questions and
// their answers, and the control file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "model/NorvexUpdScript.h"
#include "codec/Compression.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "codec/aCRC32.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "release/ReleaseCreate.h"
#include "release/ReleaseUpload.h"
#include "release/ServerFile.h"
#include "release/ServerNames.h"
#include "release/VendorReview.h"
#include "platform_test_support.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file through the project's byte reader, passing the path in UTF-8 form.
std::string Slurp(const fs::path& p) { return ReadFileBytes(PathToU8(p)); }

// Creates the parent folders first, then writes in binary mode so no newline is changed; the
// unnamed stream closes at the end of the statement, so the file is complete before the next line
// reads it.
void WriteBytes(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The same seed always gives the same bytes, each taking the low 8 bits of one 32-bit draw; such
// content barely compresses, so compressed sizes stay close to the input's.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Records everything a run says and answers questions from a table.
class TRecorder : public TInteraction {
 public:
  // Answers by message name; a question with no entry gets the default button, so an empty map
  // accepts every default.
  std::map<std::string, TButton> answers;
  // Each list grows in call order across runs; tests clear one where they compare only a later
  // run.
  std::vector<std::string> asked, statuses, errors, warnings, infos;
  // Polled through CancelRequested; an empty function never cancels.
  std::function<bool()> cancelWhen;

  // Records the name and German text of every question, also those answered by default, so tests
  // can check both what was asked and how it was worded.
  TButton Ask(const TMessage& question, TMessageKind, const std::vector<TButton>& buttons,
              TButton defaultButton) override {
    const std::string id = MessageName(question.Id);
    asked.push_back(id);
    questions[id] = GermanText(question);
    auto it = answers.find(id);
    return it != answers.end() ? it->second : defaultButton;
  }
  void ShowError(const TMessage& m) override { errors.push_back(GermanText(m)); }
  void ShowWarning(const TMessage& m) override { warnings.push_back(GermanText(m)); }
  void ShowInformation(const TMessage& m) override { infos.push_back(GermanText(m)); }
  // The text is stored before the hook runs, so a cancel check that searches the statuses already
  // sees the current one.
  void Status(const TMessage& m) override {
    const std::string text = GermanText(m);
    statuses.push_back(text);
    if (onStatus) onStatus(text);
  }
  // Called on each status text; tests use it to change files or folders at a chosen point of a
  // run.
  std::function<void(const std::string&)> onStatus;
  // Without cancelWhen the run is never cancelled.
  bool CancelRequested() override { return cancelWhen && cancelWhen(); }
  bool SawStatus(const std::string& s) const {
    return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
  }
  // The last German text per question name; a question asked again overwrites the earlier text.
  std::map<std::string, std::string> questions;
};

class ReleaseCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders of parallel test processes and of different tests
    // apart, and remove_all clears what an earlier aborted run may have left.
    root = fs::temp_directory_path() /
           ("nvx-release-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    home = root / "home";
    out = root / "out";
    projectDir = root / "project";
    fs::create_directories(home);
    fs::create_directories(projectDir);
    ::setenv("NORVEX_HOME", PathToU8(home).c_str(), 1);
    // Sets XDG_CONFIG_HOME to a folder below root for the test's lifetime; resetting the optional
    // in TearDown ends that.
    keyStore.emplace("XDG_CONFIG_HOME", PathToU8(root / "config"));
    // Tests may change this path before the first Release call, which is the first place it is
    // used to save.
    projectFile = projectDir / "demo.nvs";

    // One vendor with one program and one hierarchy; AddFile gives each file hierarchy number 1,
    // so files count as grouped.
    TVendor* v = project.Vendors()->Add();
    v->SetName("Beispiel GmbH");
    program = v->Programs()->Add();
    program->SetName("Demo");
    THierarchy* g = program->Hierarchies()->Add();
    g->SetName("Programm");
  }
  void TearDown() override {
    fs::remove_all(root);
    ::unsetenv("NORVEX_HOME");
    keyStore.reset();
  }

  // What the saved project gives as control file: its document without
  // passwords, compressed (plain: the document).
  std::string ControlOfSavedProject(bool compressed = true) const {
    TUpdateScript saved;
    // The compression flag comes from the file name, so an .xml project is read as plain text.
    EXPECT_TRUE(saved.LoadFromFile(PathToU8(projectFile), TUpdateScript::CompressedFor(PathToU8(projectFile))));
    std::string control;
    EXPECT_TRUE(saved.SaveControlToStream(control, compressed)) << saved.LastError();
    return control;
  }

  // A payload file below the project folder, added with a relative path.
  TFile* AddFile(const std::string& relative, const std::string& content, TProgram* to = nullptr) {
    // The file content goes below the project folder while the entry keeps the relative path, so
    // the release must resolve it against the project file's folder.
    WriteBytes(projectDir / relative, content);
    TFile* f = (to ? to : program)->Files()->Add();
    f->Location()->SetLocalSource(relative);
    f->Location()->SetTarget("{app}\\" + ExtractFileName(relative));
    f->HierarchyNumber()->Add(1);
    return f;
  }

  // Saves the project, marks the document saved and builds a new engine; assigning to the
  // unique_ptr destroys any earlier engine, so state of a former run does not carry over.
  TReleaseCreate& Release(unsigned workers = 2) {
    SaveProjectFile(project, PathToU8(projectFile));
    document.SetSaved(PathToU8(projectFile));
    // Without a page the first program is the current one.
    document.SetCurrentProgram(0);
    // The engine reports through the recorder, which outlives it as a fixture member declared
    // earlier.
    release = std::make_unique<TReleaseCreate>(document, ui);
    release->DestinationDirectory = PathToU8(out);
    release->Workers = workers;
    return *release;
  }

  bool Run(bool allFiles = false) {
    // Run reuses an existing engine, so repeated runs share one engine until a test resets it; the
    // project is saved again only when a new engine is built.
    if (!release) Release();
    // The second argument true keeps the upload question from being asked, as
    // QuestionsAndTheirAnswers shows.
    return release->CreateServerFiles(allFiles, true).Done;
  }

  fs::path ServerFile(const TFile* f, const std::string& programName = "Demo") const {
    // Server files lie in a folder named after the program below the output folder, under the
    // file's server name.
    return out / programName / f->Location()->Source();
  }

  fs::path root, home, out, projectDir, projectFile;
  TProjectDocument document;
  // A reference into the document, so document must be declared before it.
  TUpdateScript& project = document.Project();
  TProgram* program = nullptr;
  TRecorder ui;
  std::unique_ptr<TReleaseCreate> release;
  // Optional so TearDown can end the environment change at a chosen point.
  std::optional<platform_test::ScopedEnv> keyStore;
};

TEST(ServerNames, CollisionsCaseAndExistingNames) {
  TFiles files;
  // Server names replace the last character of the extension with '_' and number later clashes,
  // comparing without case: readme.tx_, then README.tx1 and readme.tx2.
  const char* locals[] = {"a/readme.txt", "b/README.txt", "c/readme.txt", "setup.exe", "x/setup.exe"};
  for (const char* l : locals) files.Add()->Location()->SetLocalSource(l);
  // With keep.bin kept, the name setup.ex_ is still free for the second setup.exe.
  files.Items(3)->Location()->SetSource("keep.bin");  // a name once given stays
  files.AssignServerNames();
  EXPECT_EQ(files.Items(0)->Location()->Source(), "readme.tx_");
  EXPECT_EQ(files.Items(1)->Location()->Source(), "README.tx1");
  EXPECT_EQ(files.Items(2)->Location()->Source(), "readme.tx2");
  EXPECT_EQ(files.Items(3)->Location()->Source(), "keep.bin");
  EXPECT_EQ(files.Items(4)->Location()->Source(), "setup.ex_");

  // After 9 comes 10; a non-ASCII last character is replaced whole.
  TFiles many;
  // Eleven files named a.bin: a.bi_, then a.bi1 to a.bi9, then a.bi10, the count replacing the
  // last character however many digits it has.
  for (int i = 0; i < 11; ++i) many.Add()->Location()->SetLocalSource("d" + std::to_string(i) + "/a.bin");
  // ö takes two bytes in UTF-8; the whole character is replaced by '_', never one of its bytes
  // alone.
  many.Add()->Location()->SetLocalSource("grüß.txö");
  many.AssignServerNames();
  EXPECT_EQ(many.Items(9)->Location()->Source(), "a.bi9");
  EXPECT_EQ(many.Items(10)->Location()->Source(), "a.bi10");
  EXPECT_EQ(many.Items(11)->Location()->Source(), "grüß.tx_");
  // A second pass changes nothing.
  many.AssignServerNames();
  EXPECT_EQ(many.Items(10)->Location()->Source(), "a.bi10");
}

TEST(ServerNames, NamePartIsWhatMustBeUnique) {
  // Imported or hand-edited projects may carry a folder part; only the name
  // part lands in the server folder.
  TFiles files;
  const char* sources[] = {"a\\same.bz_", "b\\same.bz_", "c/SAME.BZ_", "sub\\", "reserved.tx_"};
  for (const char* s : sources) {
    TFile* f = files.Add();
    f->Location()->SetLocalSource("x/other.dat");
    f->Location()->SetSource(s);
  }
  // The reserved name is compared by its name part, Reserved.tx_, without case, so reserved.tx_
  // moves to reserved.tx1.
  AssignServerNames(files, {"d\\Reserved.tx_"});
  std::vector<std::string> got;
  for (int i = 0; i < files.Count(); ++i) got.push_back(files.Items(i)->Location()->Source());
  // b\same.bz_ and c/SAME.BZ_ clash by name part with a\same.bz_ and are numbered while keeping
  // their folder parts; "sub\" has no name part and gets a new name from its local source,
  // other.da_.
  EXPECT_EQ(got, (std::vector<std::string>{"a\\same.bz_", "b\\same.bz1", "c/SAME.BZ2", "other.da_", "reserved.tx1"}));
}

TEST(ServerNames, AcrossCollectionsOlderNamesWinAndNoPendingName) {
  // Several programs' files are named as one list; a file that already has
  // a name keeps it even when a new file comes before it; a name ending like
  // a file of a run in progress is never kept.
  TFiles one, two;
  struct Row {
    TFiles* files;
    const char* local;
    const char* source;  // before
    const char* want;    // after
  } rows[] = {
      {&one, "a/readme.txt", "", "readme.tx1"},            // new, before an older one of its name
      {&one, "b/readme.txt", "readme.tx_", "readme.tx_"},  // an older name stays
      {&one, "data.bin", "data.nvxnew", "data.nvxne1"},
      {&one, "x/lib.dll", "LIB.DL_", "LIB.DL_"},
      {&two, "y/lib.dll", "lib.dl_", "lib.dl1"},  // the second program's copy moves once
      {&two, "z/DATA.NVXNEW", "", "DATA.NVXNE_"},
      {&two, "readme.txt", "", "readme.tx2"},
      {&two, "other.dat", "Other.NvxNew", "Other.NvxNe1"},
  };
  for (const Row& r : rows) {
    TLocation* loc = r.files->Add()->Location();
    loc->SetLocalSource(r.local);
    loc->SetSource(r.source);
  }
  // Both lists are named as one: LIB.DL_ in the first list keeps its name and the second list's
  // lib.dl_, equal without case, moves once to lib.dl1; a/readme.txt and the second readme.txt
  // take the next free numbers because b/readme.txt already holds readme.tx_.
  AssignServerNames(std::vector<TFiles*>{&one, &two}, {});
  // One running index per list; the comparison gives 0 for the first list and 1 for the second.
  int index[2] = {0, 0};
  for (const Row& r : rows) {
    const int i = index[r.files == &two]++;
    EXPECT_EQ(r.files->Items(i)->Location()->Source(), r.want) << r.local;
    // No resulting name may look like a file of a run in progress, even where the source started
    // as one.
    EXPECT_FALSE(IsPendingName(r.files->Items(i)->Location()->Source())) << r.local;
  }
}

TEST_F(ReleaseCreateTest, FirstRunWritesServerFilesOutlinesAndControlFile) {
  TFile* a = AddFile("payload/readme.txt", "Hallo Welt\n");
  TFile* b = AddFile("payload/sub/README.txt", std::string(100000, 'x'));
  TFile* empty = AddFile("payload/empty.dat", "");
  // The output folder does not exist yet; the default answer to its question lets the run go on.
  ASSERT_TRUE(Run());

  EXPECT_EQ(a->Location()->Source(), "readme.tx_");
  EXPECT_EQ(b->Location()->Source(), "README.tx1");
  // All three files are compressed on the first run, the empty one included.
  EXPECT_EQ(release->Figures().filesCompressed, 3);
  for (TFile* f : {a, b, empty}) {
    SCOPED_TRACE(f->Location()->LocalSource());
    const TFileOutline* o = f->FileOutline();
    std::string local = PathToU8(projectDir / f->Location()->LocalSource());
    // The outline holds the CRC-32 text and size of the local file, a date other than zero, and
    // bzip2 as method.
    EXPECT_EQ(o->Checksum(), ChecksumText(FileCrc32(local)));
    EXPECT_EQ(o->FileSize(), FileSizeOf(local));
    EXPECT_NE(o->Date(), 0);
    EXPECT_EQ(o->CompressionMethod(), cmBZip2);
    std::string server = PathToU8(ServerFile(f));
    // Compressed size and checksum are those of the server file as written.
    EXPECT_EQ(o->CompressedSize(), FileSizeOf(server));
    EXPECT_EQ(o->CompressedChecksum(), ChecksumText(FileCrc32(server)));
    // The standard tool reads the server file back to the local bytes.
    std::string cmd = "bzip2 -dc '" + server + "' | cmp -s - '" + local + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(f->UniqueID().empty());
  }
  EXPECT_FALSE(project.Vendors()->Items(0)->UniqueId().empty());
  EXPECT_FALSE(program->UniqueId().empty());
  // The control file is the saved project (without passwords).
  EXPECT_EQ(Slurp(out / "Demo" / "demo.nvs"), ControlOfSavedProject());
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile(PathToU8(out / "Demo" / "demo.nvs"), true));
  // Items(1) is b; the control file carries the same compressed checksum as the project in memory.
  EXPECT_EQ(control.Vendors()->Items(0)->Programs()->Items(0)->Files()->Items(1)->FileOutline()->CompressedChecksum(),
            b->FileOutline()->CompressedChecksum());
  EXPECT_TRUE(ui.errors.empty());
  // The output folder question is the only one asked.
  EXPECT_EQ(ui.asked, std::vector<std::string>{ReleaseQuestion::kCreateOutputFolder});
}

TEST_F(ReleaseCreateTest, AProjectKeptAsXmlGivesTheCompressedControlFile) {
  // Changed before Release saves the project, so the saved project is XML.
  projectFile = projectDir / "demo.xml";
  AddFile("payload/readme.txt", "Hallo Welt\n");
  ASSERT_TRUE(Run());
  const std::string control = Slurp(out / "Demo" / "demo.nvs");
  ASSERT_FALSE(control.empty());
  // A zlib stream's first byte is 0x78 for deflate with a 32 KiB window.
  EXPECT_EQ(static_cast<unsigned char>(control[0]), 0x78);  // zlib, as the client reads it
  // Decompressed, the control file is the plain control form of the saved project.
  EXPECT_EQ(ZDecompress(control), ControlOfSavedProject(false));
  TUpdateScript back;
  EXPECT_TRUE(back.LoadFromFile(PathToU8(out / "Demo" / "demo.nvs"), true));
  EXPECT_TRUE(Slurp(projectFile).starts_with("<?xml"));  // the vendor's file keeps its form
}

TEST_F(ReleaseCreateTest, UnchangedSecondRunCompressesNothingAndAllFilesCompressesAll) {
  // Random content of 50000 and 70000 bytes, different per seed.
  AddFile("a.bin", RandomBytes(50000, 1));
  AddFile("b.bin", RandomBytes(70000, 2));
  ASSERT_TRUE(Run());
  std::string before = Slurp(projectFile);
  // The write time shows whether the second run rewrote the server file.
  auto stamp = fs::last_write_time(out / "Demo" / "a.bi_");
  ui.statuses.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ(release->Figures().filesCompressed, 0);
  EXPECT_EQ(fs::last_write_time(out / "Demo" / "a.bi_"), stamp);
  EXPECT_FALSE(ui.SawStatus("Komprimiere a.bin"));
  // When nothing changed, the project is not saved again and its bytes stay the same.
  EXPECT_FALSE(ui.SawStatus("Skriptdatei wird gespeichert..."));  // nothing changed
  EXPECT_EQ(Slurp(projectFile), before);

  // allFiles compresses every file again, and the project is saved.
  ASSERT_TRUE(Run(true));
  EXPECT_EQ(release->Figures().filesCompressed, 2);
  EXPECT_TRUE(ui.SawStatus("Skriptdatei wird gespeichert..."));
}

TEST_F(ReleaseCreateTest, DeletedServerFileIsRecreatedAndChangedFileRecompressed) {
  TFile* a = AddFile("a.txt", "erste Fassung");
  TFile* b = AddFile("b.txt", "bleibt");
  ASSERT_TRUE(Run());
  // One server file is removed and the other overwritten, so both must be detected from the files
  // on disk, not from the project.
  fs::remove(ServerFile(a));
  // A server file that no longer matches its recorded checksum is written anew too.
  WriteBytes(ServerFile(b), "kaputt");
  ASSERT_TRUE(Run());
  // Both are written again: a missing server file and one whose checksum no longer matches.
  EXPECT_EQ(release->Figures().filesCompressed, 2);
  EXPECT_EQ(a->FileOutline()->CompressedChecksum(), ChecksumText(FileCrc32(PathToU8(ServerFile(a)))));
  EXPECT_EQ(b->FileOutline()->CompressedSize(), FileSizeOf(PathToU8(ServerFile(b))));

  // New content: new checksum, size, server file and compressed values in one run.
  std::string oldCompressed = a->FileOutline()->CompressedChecksum();
  WriteBytes(projectDir / "a.txt", "zweite, längere Fassung");
  ASSERT_TRUE(Run());
  EXPECT_EQ(release->Figures().filesCompressed, 1);
  EXPECT_EQ(a->FileOutline()->Checksum(), ChecksumText(FileCrc32(PathToU8(projectDir / "a.txt"))));
  // The recorded size is the byte count of the UTF-8 text, where ä takes two bytes.
  EXPECT_EQ(a->FileOutline()->FileSize(), static_cast<int32_t>(std::string("zweite, längere Fassung").size()));
  EXPECT_NE(a->FileOutline()->CompressedChecksum(), oldCompressed);
  EXPECT_EQ(a->FileOutline()->CompressedChecksum(), ChecksumText(FileCrc32(PathToU8(ServerFile(a)))));
}

TEST_F(ReleaseCreateTest, DateOnlyChangeUpdatesDateWithoutCompressing) {
  TFile* a = AddFile("a.txt", "Inhalt");
  ASSERT_TRUE(Run());
  TDateTime first = a->FileOutline()->Date();
  // The local file's write time moves 48 hours back while its content stays the same.
  fs::last_write_time(projectDir / "a.txt", fs::last_write_time(projectDir / "a.txt") - std::chrono::hours(48));
  ASSERT_TRUE(Run());
  EXPECT_EQ(release->Figures().filesCompressed, 0);
  // Dates are counted in days, so 48 hours is a difference of 2.0.
  EXPECT_NEAR(first - a->FileOutline()->Date(), 2.0, 1e-6);
  // A changed date alone saves the project without compressing.
  EXPECT_TRUE(ui.SawStatus("Skriptdatei wird gespeichert..."));
}

TEST_F(ReleaseCreateTest, AutoIncrementOncePerRunAndInTheControlFile) {
  AddFile("a.txt", "x");
  program->SetVersionSupport(true);
  program->SetAutoIncBuild(true);
  // The build starts at 41, so each run with auto increment adds exactly one.
  program->Version()->SetBuild(41);
  ASSERT_TRUE(Run());
  EXPECT_EQ(program->Version()->Build(), 42);
  ASSERT_TRUE(Run());
  EXPECT_EQ(program->Version()->Build(), 43);
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile(PathToU8(out / "Demo" / "demo.nvs"), true));
  // The control file holds 43, so the build is raised before the control file is written.
  EXPECT_EQ(control.Vendors()->Items(0)->Programs()->Items(0)->Version()->Build(), 43);

  // Without AutoIncBuild nothing counts up.
  program->SetAutoIncBuild(false);
  // With auto increment off the build stays.
  ASSERT_TRUE(Run());
  EXPECT_EQ(program->Version()->Build(), 43);
}

TEST_F(ReleaseCreateTest, CancelDuringCompressionLeavesNoPartialFile) {
  TFile* small = AddFile("a.txt", "klein");
  // 3 MiB of random bytes, 3 << 20, so compressing takes long enough to be cancelled part way.
  TFile* big = AddFile("big.bin", RandomBytes(3 << 20, 7));
  ASSERT_TRUE(Run());  // a first release, so the cancelled one replaces files
  // New content from another seed, so the run must compress big.bin again.
  WriteBytes(projectDir / "big.bin", RandomBytes(3 << 20, 8));
  ui.statuses.clear();
  // Cancels as soon as the status for compressing big.bin has appeared.
  ui.cancelWhen = [&] { return ui.SawStatus("Komprimiere big.bin"); };
  // The server file of the first run, which the cancelled run must leave unchanged.
  const std::string oldBig = Slurp(ServerFile(big));
  EXPECT_FALSE(Run());
  // The previous release stays whole: the old server file, no temporary one.
  EXPECT_EQ(Slurp(ServerFile(big)), oldBig);
  EXPECT_TRUE(fs::exists(ServerFile(small)));
  // No file of the cancelled run is left under its pending name.
  for (const auto& e : fs::directory_iterator(out / "Demo"))
    EXPECT_EQ(e.path().filename().string().find(".nvxnew"), std::string::npos) << e.path();
  // One error, naming the local file that could not be compressed.
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], "Beim Komprimieren bzw. Kopieren der Datei " + PathToU8(projectDir / "big.bin") +
                             " ist ein Fehler aufgetreten.");
  // The end-of-run save keeps what was measured; the next run recreates the file.
  TUpdateScript saved;
  // The saved project holds the checksum measured from the new local content, so the next run
  // finds the server file out of date and compresses it.
  ASSERT_TRUE(saved.LoadFromFile(PathToU8(projectFile), true));
  EXPECT_EQ(saved.Vendors()->Items(0)->Programs()->Items(0)->Files()->Items(1)->FileOutline()->Checksum(),
            big->FileOutline()->Checksum());
  ui.cancelWhen = nullptr;
  ui.errors.clear();
  ASSERT_TRUE(Run());
  // Only big.bin is compressed again; a.txt was not touched.
  EXPECT_EQ(release->Figures().filesCompressed, 1);
  EXPECT_EQ(big->FileOutline()->CompressedChecksum(), ChecksumText(FileCrc32(PathToU8(ServerFile(big)))));
}

// Files around a bzip2 block end (a source without equal neighbours fills
// a level-9 block with 899981 bytes): each server file is the standard
// tool's stream, and the outline records what the files hold.
TEST_F(ReleaseCreateTest, FilesAroundABlockEndAreTheToolsStreams) {
  // Random bytes with each byte that equals the one before raised by one, so no two neighbours are
  // equal and the block holds exactly the count the comment above names.
  auto noRuns = [](size_t n) {
    std::string s = RandomBytes(n, 21);
    for (size_t i = 1; i < n; ++i)
      if (s[i] == s[i - 1]) s[i] = static_cast<char>(s[i] + 1);
    return s;
  };
  // 899981 bytes fill one block, 899982 need a second; the empty file and the 5000000 equal bytes
  // cover the other ends.
  std::vector<TFile*> files = {AddFile("below.bin", noRuns(899981)), AddFile("above.bin", noRuns(899982)),
                               AddFile("empty.bin", ""), AddFile("runs.bin", std::string(5000000, 'z') + "end")};
  ASSERT_TRUE(Run());
  for (TFile* f : files) {
    const std::string local = PathToU8(projectDir / f->Location()->LocalSource());
    const std::string server = PathToU8(ServerFile(f));
    SCOPED_TRACE(local);
    std::string tool;
    {
      // Reads the tool's own level-9 stream of the local file through a pipe.
      FILE* p = ::popen(("bzip2 -9 -c '" + local + "'").c_str(), "r");
      char buf[65536];
      // Appends each chunk until fread returns 0 at the end of the stream.
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) tool.append(buf, n);
      ::pclose(p);
    }
    // Comparing with == in EXPECT_TRUE keeps a failure from printing strings of several megabytes.
    EXPECT_TRUE(Slurp(server) == tool);
    // bzip2 -t exits with 0 only when the whole stream decodes without error.
    EXPECT_EQ(std::system(("bzip2 -t '" + server + "'").c_str()), 0);
    const TFileOutline* o = f->FileOutline();
    EXPECT_EQ(o->Checksum(), ChecksumText(FileCrc32(local)));
    EXPECT_EQ(o->FileSize(), static_cast<int32_t>(fs::file_size(local)));
    EXPECT_EQ(o->CompressedChecksum(), ChecksumText(FileCrc32(server)));
    // The compressed size equals the tool's stream length, since both streams are the same bytes.
    EXPECT_EQ(o->CompressedSize(), static_cast<int32_t>(tool.size()));
  }
  // Measured while compressing, the same as measured afterwards: nothing to do.
  ASSERT_TRUE(Run());
  // Values recorded while compressing match a new measurement, so nothing is compressed.
  EXPECT_EQ(release->Figures().filesCompressed, 0);
}

TEST_F(ReleaseCreateTest, MissingFiles) {
  AddFile("a.txt", "x");
  AddFile("gone1.txt", "x");
  TFile* gone2 = AddFile("gone2.txt", "x");
  fs::remove(projectDir / "gone1.txt");
  fs::remove(projectDir / "gone2.txt");
  // gone2.txt is to be deleted on the client, so the first check does not list it.
  gone2->SetMode(fmDelete);
  Release();
  // Taken after Release saved the project, to show that the failed run saves nothing more.
  const std::string saved = Slurp(projectFile);
  try {
    Run();
    FAIL() << "no error";
  } catch (const EReleaseError& e) {
    // The pre-check lists only the missing files to be added.
    EXPECT_EQ(std::string(e.what()),
              "Folgende Datei(en) nicht gefunden: \r\n\r\n" + PathToU8(projectDir / "gone1.txt"));
  }
  EXPECT_EQ(Slurp(projectFile), saved);  // a failed pre-check saves nothing
  // A missing file to be deleted ends the run in the first pass.
  WriteBytes(projectDir / "gone1.txt", "x");
  try {
    Run();
    FAIL() << "no error";
  } catch (const EReleaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Folgende Datei(en) nicht gefunden: " + PathToU8(projectDir / "gone2.txt"));
  }
  // No control file was written by either failed run.
  EXPECT_FALSE(fs::exists(out / "Demo" / "demo.nvs"));

  // A program without files.
  program->Files()->Clear();
  EXPECT_THROW(Run(), EReleaseError);
}

TEST_F(ReleaseCreateTest, QuestionsAndTheirAnswers) {
  TFile* ungrouped = AddFile("a.txt", "x");
  // A file with no hierarchy number counts as ungrouped.
  ungrouped->HierarchyNumber()->Clear();
  // An active EULA dialog type with no dialog added makes the run ask about dialog defaults.
  program->SetActiveDialogTypes(TDialogTypes{dtEULA});
  Release();
  // Converts to bool for success and carries the page to show next.
  TReleaseOutcome outcome;

  // Output folder: Cancel ends at once and writes nothing.
  ui.answers[ReleaseQuestion::kCreateOutputFolder] = TButton::Cancel;
  // Cancel on the output folder question ends the run at once, and the folder is not created.
  EXPECT_FALSE(release->CreateServerFiles(false, false));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(ui.questions[ReleaseQuestion::kCreateOutputFolder],
            "Ausgabeverzeichnis " + PathToU8(out) + " existiert nicht.\r\nVerzeichnis anlegen?");

  // Dialog defaults: Yes switches to the dialogs page.
  ui.answers[ReleaseQuestion::kCreateOutputFolder] = TButton::Yes;
  // Yes to the dialog defaults question ends the run with the dialogs page as next page; the
  // output folder was created before that question.
  ui.answers[ReleaseQuestion::kDialogDefaults] = TButton::Yes;
  outcome = release->CreateServerFiles(false, false);
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_EQ(outcome.Next, TReleaseNext::SelectDialogs);

  // Ungrouped files: Yes switches to the groups page, Cancel just ends;
  // both after the end-of-run steps, so nothing is copied.
  ui.answers[ReleaseQuestion::kDialogDefaults] = TButton::Ignore;
  ui.answers[ReleaseQuestion::kUngroupedFiles] = TButton::Yes;
  outcome = release->CreateServerFiles(false, false);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.Next, TReleaseNext::SelectGroups);
  EXPECT_EQ(ui.questions[ReleaseQuestion::kUngroupedFiles],
            "Programm: Demo\r\nFolgende Dateien sind keiner Gruppe zugeordnet und sind beim Update nicht "
            "verfügbar:\r\na.txt\r\n\r\n\r\nMöchten Sie die fehlenden Dateien jetzt zuordnen?");
  ui.answers[ReleaseQuestion::kUngroupedFiles] = TButton::Cancel;
  // Cancel to the ungrouped files question ends the run with no control file.
  EXPECT_FALSE(release->CreateServerFiles(false, false));
  EXPECT_FALSE(fs::exists(out / "Demo" / "demo.nvs"));

  // Ignore goes on; the upload question comes only when asked for.
  ui.answers[ReleaseQuestion::kUngroupedFiles] = TButton::Ignore;
  ui.answers[ReleaseQuestion::kUploadProject] = TButton::Yes;
  ui.asked.clear();
  // With the second argument true no upload question is asked; with false, Yes makes Upload the
  // next step of a successful run.
  EXPECT_TRUE(release->CreateServerFiles(false, true));
  EXPECT_EQ(std::count(ui.asked.begin(), ui.asked.end(), ReleaseQuestion::kUploadProject), 0);
  outcome = release->CreateServerFiles(false, false);
  EXPECT_TRUE(outcome);
  EXPECT_EQ(outcome.Next, TReleaseNext::Upload);
}

TEST_F(ReleaseCreateTest, ProgramNamesThatLeaveTheOutputFolderStopBeforeAnythingIsWritten) {
  AddFile("a.txt", "x");
  // Names that are a parent or current folder, hold a path separator or drive prefix, or are blank
  // are refused before the output folder is created.
  for (const char* name : {"..", "a/b", "..\\x", "   ", "C:evil", "."}) {
    SCOPED_TRACE(name);
    program->SetName(name);
    EXPECT_THROW(Run(), EReleaseError);
    EXPECT_FALSE(fs::exists(out));
  }
  // Two programs in one folder would overwrite each other's files.
  program->SetName("Demo");
  TProgram* second = project.Vendors()->Items(0)->Programs()->Add();
  // Equal to Demo without case, so both programs would share one folder.
  second->SetName("DEMO");
  AddFile("b.txt", "y", second);
  EXPECT_THROW(Run(), EReleaseError);
  EXPECT_FALSE(fs::exists(out));
}

// The upload puts all programs of a project into one server directory
// (FTP) or server project (HTTP): a name may stand for one file only.
TEST_F(ReleaseCreateTest, EveryProgramGetsItsFilesAndTheControlFile) {
  TFile* first = AddFile("one/a.txt", "eins");
  TProgram* second = project.Vendors()->Items(0)->Programs()->Add();
  // A second program whose file has the same local name a.txt as the first program's.
  second->SetName("Zweites Programm");
  second->Hierarchies()->Add();
  TFile* other = AddFile("two/a.txt", "zwei", second);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Slurp(out / "Demo" / "demo.nvs"), ControlOfSavedProject());
  EXPECT_EQ(Slurp(out / "Zweites Programm" / "demo.nvs"), ControlOfSavedProject());
  // Server names are unique across programs: a.tx_ for the first, a.tx1 for the second.
  EXPECT_EQ(first->Location()->Source(), "a.tx_");
  EXPECT_EQ(other->Location()->Source(), "a.tx1");
  // True when the server file decompresses to the given local file.
  auto holds = [&](const fs::path& server, const std::string& local) {
    return std::system(
               ("bzip2 -dc '" + PathToU8(server) + "' | cmp -s - '" + PathToU8(projectDir / local) + "'").c_str()) == 0;
  };
  EXPECT_TRUE(holds(out / "Demo" / "a.tx_", "one/a.txt"));
  EXPECT_TRUE(holds(out / "Zweites Programm" / "a.tx1", "two/a.txt"));

  // A release made when the names could still meet: the later program's
  // file takes a new name once, the earlier keeps its own.
  other->Location()->SetSource("a.tx_");
  ASSERT_TRUE(Run());
  EXPECT_EQ(first->Location()->Source(), "a.tx_");
  EXPECT_EQ(other->Location()->Source(), "a.tx1");
  EXPECT_TRUE(holds(out / "Zweites Programm" / "a.tx1", "two/a.txt"));
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile(PathToU8(out / "Zweites Programm" / "demo.nvs"), true));
  // Items(1) is the second program; its folder's control file records the moved name.
  EXPECT_EQ(control.Vendors()->Items(0)->Programs()->Items(1)->Files()->Items(0)->Location()->Source(), "a.tx1");
  ASSERT_TRUE(Run());
  // The third run finds every server file current and compresses nothing.
  EXPECT_EQ(release->Figures().filesCompressed, 0);
}

// The control file is published to every client: the programs' upload
// passwords stay in the project file, protected, and nowhere else.
TEST_F(ReleaseCreateTest, NoControlFileHoldsAnFtpPassword) {
  AddFile("a.txt", "x");
  TProgram* second = project.Vendors()->Items(0)->Programs()->Add();
  second->SetName("Zweites");
  second->Hierarchies()->Add();
  AddFile("b.txt", "y", second);
  // The first program uses a fixed account; both programs get a password.
  program->FtpSettings()->SetAuthentificationMode(amFixedAccount);
  program->FtpSettings()->SetPassword("Erstes-Geheimnis");
  second->FtpSettings()->SetPassword("Zweites-Geheimnis");
  ASSERT_TRUE(Run());
  for (const char* folder : {"Demo", "Zweites"}) {
    // Control files are zlib streams, so they are decompressed before searching for the password
    // text.
    const std::string control = ZDecompress(Slurp(out / folder / "demo.nvs"));
    EXPECT_EQ(control.find("Geheimnis"), std::string::npos) << folder;
    // The password element is present but empty.
    EXPECT_NE(control.find("<Password></Password>"), std::string::npos) << folder;
  }
  const std::string saved = ZDecompress(Slurp(projectFile));
  // The saved project holds no password in plain text.
  EXPECT_EQ(saved.find("Geheimnis"), std::string::npos);
  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromFile(PathToU8(projectFile), true));
  // Loading the project back restores the second program's password.
  EXPECT_EQ(back.Vendors()->Items(0)->Programs()->Items(1)->FtpSettings()->Password(), "Zweites-Geheimnis");
}

TEST_F(ReleaseCreateTest, RelativePathsFollowTheProjectFileNotTheWorkingFolder) {
  TFile* f = AddFile("payload/a.txt", "x");
  TDialog* d = program->Dialogs()->Add();
  d->SetDialogTextLocation(dtlFile);
  // A text file dialog is compressed as a server file of its own.
  d->SetSourceFile("texts/license.rtf");
  WriteBytes(projectDir / "texts/license.rtf", "{\\rtf1 Lizenz}");
  TDialog* inl = program->Dialogs()->Add();
  inl->SetDialogTextLocation(dtlInclude);
  // An included text is read into the project as inline text.
  inl->SetSourceFile("texts/news.txt");
  // 0xE4 is ä in Windows-1252, the encoding this file is written in.
  WriteBytes(projectDir / "texts/news.txt", "Neu: \xE4nderungen");  // Windows-1252
  auto cwd = fs::current_path();
  // The working folder changes so relative paths resolve only against the project file's folder.
  fs::current_path(root);
  bool ok = Run();
  // Restored before the ASSERT, which would return early and leave the working folder changed.
  fs::current_path(cwd);
  ASSERT_TRUE(ok);
  // The file entry keeps its relative path after the run.
  EXPECT_EQ(f->Location()->LocalSource(), "payload/a.txt");  // the project keeps what the user chose
  EXPECT_TRUE(fs::exists(out / "Demo" / "license.rt_"));
  EXPECT_EQ(std::system(("bzip2 -t '" + PathToU8(out / "Demo" / "license.rt_") + "'").c_str()), 0);
  // One dialog text compressed; the included text is not compressed.
  EXPECT_EQ(release->Figures().dialogsCompressed, 1);
  // The Windows-1252 byte is read as ä in UTF-8.
  EXPECT_EQ(inl->InlineText(), "Neu: änderungen");
}

TEST_F(ReleaseCreateTest, PayloadNeverTakesTheNameOfADialogTextOrTheControlFile) {
  TFile* readme = AddFile("payload/readme.txt", "Programmdatei");
  // This name is taken by the dialog text of the same name, readme.tx_, so the payload moves to
  // readme.tx1.
  readme->Location()->SetSource("readme.tx_");  // from an earlier release
  TFile* control = AddFile("payload/demo.nvs", "keine Kontrolldatei");
  // A payload named like the control file moves to demo.nv1, so the control file is not replaced
  // by it.
  control->Location()->SetSource("demo.nvs");
  TDialog* d = program->Dialogs()->Add();
  d->SetDialogTextLocation(dtlFile);
  d->SetSourceFile("texts/readme.txt");
  WriteBytes(projectDir / "texts/readme.txt", "Dialogtext");
  ASSERT_TRUE(Run());
  EXPECT_EQ(readme->Location()->Source(), "readme.tx1");
  EXPECT_EQ(control->Location()->Source(), "demo.nv1");
  // Each server file decompresses to its own source: the dialog text, the renamed payload and the
  // renamed payload formerly named like the control file.
  for (auto [server, local] : {std::pair{"readme.tx_", "texts/readme.txt"}, std::pair{"readme.tx1", "payload/readme.txt"},
                               std::pair{"demo.nv1", "payload/demo.nvs"}}) {
    std::string cmd = "bzip2 -dc '" + PathToU8(out / "Demo" / server) + "' | cmp -s - '" +
                      PathToU8(projectDir / local) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << server;
  }
  // The control file is the saved project, not the payload of the same name.
  EXPECT_EQ(Slurp(out / "Demo" / "demo.nvs"), ControlOfSavedProject());
}

TEST_F(ReleaseCreateTest, VendorReview) {
  AddFile("a.txt", "x");
  TVendor* vendor = project.Vendors()->Items(0);
  // The same unique id as the stored vendor written below, with another name, so the data differ.
  vendor->SetUniqueId("{11111111-2222-3333-4444-555555555555}");
  TVendor stored;
  stored.SetName("Gespeicherte Firma");
  stored.SetUniqueId("{11111111-2222-3333-4444-555555555555}");
  // Written into the home folder that NORVEX_HOME points at.
  WriteFileAtomic(PathToU8(home / "Vendor.xml"), SaveVendorDocument(stored, kVendorInfoRoot));

  std::string reviewedProgram;
  Release();
  // The hook receives a profile holding just the current program.
  release->ReviewVendor = [&](TVendor& profile) {
    reviewedProgram = profile.Programs()->Count() == 1 ? profile.Programs()->Items(0)->Name() : "?";
    return TVendorReviewAnswer::Cancelled;
  };
  // Cancelled ends the run with a user cancel message and keeps the project's vendor data.
  EXPECT_FALSE(release->CreateServerFiles(false, true));
  EXPECT_EQ(reviewedProgram, "Demo");
  EXPECT_EQ(ui.infos, std::vector<std::string>{"Benutzerabbruch"});
  EXPECT_EQ(vendor->Name(), "Beispiel GmbH");

  // Confirmed takes the stored vendor data into the project.
  release->ReviewVendor = [](TVendor&) { return TVendorReviewAnswer::Confirmed; };
  EXPECT_TRUE(release->CreateServerFiles(false, true));
  EXPECT_EQ(vendor->Name(), "Gespeicherte Firma");
  EXPECT_TRUE(SameVendorData(*vendor, stored));

  // Equal data: no review at all.
  int reviews = 0;
  release->ReviewVendor = [&](TVendor&) {
    ++reviews;
    return TVendorReviewAnswer::Cancelled;
  };
  EXPECT_TRUE(release->CreateServerFiles(false, true));
  EXPECT_EQ(reviews, 0);

  // No hook (unattended): the project's data stay, with a warning.
  vendor->SetName("Andere Firma");
  release->ReviewVendor = nullptr;
  EXPECT_TRUE(release->CreateServerFiles(false, true));
  EXPECT_EQ(vendor->Name(), "Andere Firma");
  EXPECT_EQ(ui.warnings.size(), 1u);
}

TEST_F(ReleaseCreateTest, WorkerCountDoesNotChangeWhatTheUserSees) {
  // Twelve files of 20000 to 75000 bytes, each from its own seed.
  for (int i = 0; i < 12; ++i) AddFile("f" + std::to_string(i) + ".bin", RandomBytes(20000 + i * 5000, i));
  // One worker gives the order of statuses and the project bytes to compare against.
  ASSERT_TRUE(Release(1).CreateServerFiles(false, true));
  std::vector<std::string> sequential = ui.statuses;
  std::string sequentialProject = Slurp(projectFile);
  // The output folder is removed, so the second run asks for it again and needs a Yes answer.
  fs::remove_all(out);
  // An empty checksum makes every file count as changed, so all twelve are compressed again.
  for (int i = 0; i < program->Files()->Count(); ++i) program->Files()->Items(i)->FileOutline()->SetChecksum("");
  ui.statuses.clear();
  ui.answers[ReleaseQuestion::kCreateOutputFolder] = TButton::Yes;
  ASSERT_TRUE(Release(4).CreateServerFiles(false, true));
  // Elapsed times differ; everything else comes in the same order.
  auto strip = [](std::vector<std::string> v) {
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](const std::string& s) { return s.find(" Sekunden") != std::string::npos; }),
            v.end());
    return v;
  };
  EXPECT_EQ(strip(ui.statuses), strip(sequential));
  // The project saved with four workers is byte for byte the one saved with one.
  EXPECT_EQ(Slurp(projectFile), sequentialProject);
}

TEST(ServerFileTest, MethodsRoundTripAndFailuresLeaveNoTarget) {
  fs::path dir = fs::temp_directory_path() / ("nvx-serverfile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Half random and half equal bytes, so the data contain both parts that compress and parts that
  // do not.
  std::string data = RandomBytes(300000, 3) + std::string(300000, 'a');
  WriteBytes(dir / "src.bin", data);
  const int32_t crc = FileCrc32(PathToU8(dir / "src.bin"));
  struct Case {
    TCompressionMethod method;
    const char* check;  // a standard tool that must read the file
  } cases[] = {
      {cmNone, "cmp -s '%t' '%s'"},
      {cmDefault, "python3 -c \"import zlib,sys; sys.exit(zlib.decompress(open('%t','rb').read())!=open('%s','rb').read())\""},
      {cmBZip2, "bzip2 -dc '%t' | cmp -s - '%s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.method));
    std::string target = PathToU8(dir / "out.bin");
    std::vector<int> seen;
    // Collects each progress value to check that reports come and never go backwards.
    TCompressOutcome r = CompressServerFile(
        PathToU8(dir / "src.bin"), target, c.method, [&](int p) { seen.push_back(p); }, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    std::string cmd = c.check;
    // Replaces every %t with the target and every %s with the source; each placeholder is 2
    // characters long.
    for (auto [k, v] : {std::pair{std::string("%t"), target}, std::pair{std::string("%s"), PathToU8(dir / "src.bin")}})
      for (size_t p; (p = cmd.find(k)) != std::string::npos;) cmd.replace(p, 2, v);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Measuring decodes the target: size and checksum of the decoded data match the source, the
    // stored values those of the file itself.
    TServerFileContent m = MeasureServerFile(target, c.method);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.size, data.size());
    EXPECT_EQ(m.checksum, crc);
    EXPECT_EQ(m.storedSize, static_cast<uint64_t>(FileSizeOf(target)));
    EXPECT_EQ(m.storedChecksum, FileCrc32(target));

    // Cancelled from the progress report: no target remains, not even the
    // file it replaced.
    int calls = 0;
    // Cancel from the second progress report: the result is not ok, marked cancelled, and the
    // target is gone, though a file from the loop's earlier pass stood there.
    r = CompressServerFile(
        PathToU8(dir / "src.bin"), target, c.method, [&](int) { ++calls; }, [&] { return calls >= 2; });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(target));
  }
  // A source written to while it is compressed (from the progress report,
  // so the change falls between two reads) is never a success.
  struct Change {
    const char* what;
    std::function<void(const fs::path&)> apply;
  } changes[] = {
      {"truncated", [](const fs::path& p) { fs::resize_file(p, 1000); }},
      {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
      {"overwritten in place",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(10);
         f << "changed";
       }},
  };
  for (const Change& c : changes) {
    // Each change is tried for bzip2 and for a plain copy.
    for (TCompressionMethod method : {cmBZip2, cmNone}) {
      const fs::path src = dir / "changing.bin";
      WriteBytes(src, data);
      // Older than any write the change makes, whatever the clock's grain.
      fs::last_write_time(src, fs::last_write_time(src) - std::chrono::hours(1));
      bool changed = false;
      TCompressOutcome r = CompressServerFile(
          PathToU8(src), PathToU8(dir / "changing.bz2"), method,
          [&](int) {
            // The change is applied once, from the first progress report.
            if (!changed) c.apply(src);
            changed = true;
          },
          nullptr);
      ASSERT_TRUE(changed) << c.what;
      EXPECT_FALSE(r.ok) << c.what;
      // The change gives this error and no target.
      EXPECT_EQ(r.error, "Die Datei \"" + PathToU8(src) + "\" wurde während des Komprimierens geändert.") << c.what;
      EXPECT_FALSE(fs::exists(dir / "changing.bz2")) << c.what;
    }
  }
  // A truncated server file does not decode.
  CompressServerFile(PathToU8(dir / "src.bin"), PathToU8(dir / "t.bz2"), cmBZip2, nullptr, nullptr);
  // Cut to half its size, the bzip2 stream ends early and cannot be decoded.
  fs::resize_file(dir / "t.bz2", fs::file_size(dir / "t.bz2") / 2);
  EXPECT_FALSE(MeasureServerFile(PathToU8(dir / "t.bz2"), cmBZip2).ok);
  // Open errors are passed on as file errors.
  EXPECT_THROW(CompressServerFile(PathToU8(dir / "missing"), PathToU8(dir / "x"), cmBZip2, nullptr, nullptr),
               EFileError);
  EXPECT_THROW(CompressServerFile(PathToU8(dir / "src.bin"), PathToU8(dir / "no/such/dir/x"), cmBZip2, nullptr,
                                  nullptr),
               EFileError);
  fs::remove_all(dir);
}

}  // namespace

namespace {
// Adds a dialog of the given text location and source file; the title stays empty unless given.
TDialog* AddDialog(TProgram* program, TDialogTextLocation where, const std::string& source, const std::string& title = "") {
  TDialog* d = program->Dialogs()->Add();
  d->SetDialogTextLocation(where);
  d->SetSourceFile(source);
  d->SetTitle(title);
  return d;
}
}  // namespace

TEST_F(ReleaseCreateTest, FolderPartsOfServerNamesNeverShareAServerFile) {
  TFile* a = AddFile("one/same.bin", RandomBytes(300000, 7));
  TFile* b = AddFile("two/same.bin", RandomBytes(300000, 8));
  // Both names have the name part same.bi_, which would be one server file in the program folder.
  a->Location()->SetSource("a\\same.bi_");
  b->Location()->SetSource("b\\same.bi_");
  ASSERT_TRUE(Release(2).CreateServerFiles(false, true));
  for (TFile* f : {a, b}) {
    // Server files are found by name part only, as they lie in the program folder.
    std::string cmd = "bzip2 -dc '" + PathToU8(out / "Demo" / ExtractFileName(f->Location()->Source())) +
                      "' | cmp -s - '" + PathToU8(projectDir / f->Location()->LocalSource()) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f->Location()->Source();
  }
  // After the run the name parts differ.
  EXPECT_NE(ExtractFileName(a->Location()->Source()), ExtractFileName(b->Location()->Source()));
}

TEST_F(ReleaseCreateTest, DialogTextsOnOneServerNameStopTheRunBeforeAnythingIsWritten) {
  AddFile("a.txt", "x");
  WriteBytes(projectDir / "de/lizenz.rtf", "{\\rtf1 Lizenz}");
  // The name differs only in case from the first, so both give the server name LIZENZ.rt_.
  WriteBytes(projectDir / "en/LIZENZ.rtf", "{\\rtf1 Licence}");
  AddDialog(program, dtlFile, "de/lizenz.rtf", "Lizenz");
  AddDialog(program, dtlFile, "en/LIZENZ.rtf");
  Release();
  const std::string saved = Slurp(projectFile);
  try {
    Run();
    FAIL() << "no error";
  } catch (const EReleaseError& e) {
    // A dialog with a title is named with the title and its source, one without by its source
    // only.
    EXPECT_EQ(std::string(e.what()),
              "Die Dialoge \"Lizenz (de/lizenz.rtf)\" und \"en/LIZENZ.rtf\" des Programms \"Demo\" ergeben dieselbe "
              "Serverdatei \"LIZENZ.rt_\"; der zweite würde den ersten ersetzen.\r\n"
              "Bitte geben Sie den Quelldateien verschiedene Namen.");
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(Slurp(projectFile), saved);
  // Different names, or a text kept in the project, are fine.
  program->Dialogs()->Items(1)->SetDialogTextLocation(dtlProjectFile);
  EXPECT_TRUE(Run());
}

// A source that is a device or a pipe stops the run before anything is
// written: read, it would never end (/dev/zero) or never start (a FIFO
// without a writer).
TEST_F(ReleaseCreateTest, SourcesThatAreNoRegularFilesAreRefused) {
  const fs::path fifo = root / "pipe";
  // A FIFO with no writer, which would block a read that waits for one.
  ASSERT_EQ(::mkfifo(PathToU8(fifo).c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> add;
  } cases[] = {
      {"dialog text file", [&](const std::string& src) { AddDialog(program, dtlFile, src); }},
      {"included dialog text", [&](const std::string& src) { AddDialog(program, dtlInclude, src); }},
      {"payload", [&](const std::string& src) {
         TFile* f = program->Files()->Add();
         f->Location()->SetLocalSource(src);
         f->Location()->SetTarget("{app}\\data.bin");
         f->HierarchyNumber()->Add(1);
       }},
  };
  // Each kind of source is tried with the FIFO and with /dev/zero, starting from one fresh payload
  // each time.
  for (const Case& c : cases) {
    for (const std::string& source : {PathToU8(fifo), std::string("/dev/zero")}) {
      program->Files()->Clear();
      program->Dialogs()->Clear();
      AddFile("a.txt", "x");
      c.add(source);
      // A new engine for each case, so no state of an earlier attempt remains.
      release.reset();
      Release();
      try {
        Run();
        ADD_FAILURE() << c.what << " " << source << ": no error";
      } catch (const EReleaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Folgende Datei(en) sind keine regulären Dateien: \r\n\r\n" + source)
            << c.what;
      }
      // The program folder is not created.
      EXPECT_FALSE(fs::exists(out / "Demo")) << c.what << " " << source;
    }
  }
}

// A source that becomes a FIFO after the checks (between the first pass and
// the reading) is refused when it is opened: the open must not wait for a
// writer that never comes.
TEST_F(ReleaseCreateTest, SourceTurnedIntoAPipeAfterTheChecksIsRefusedAtItsOpen) {
  struct Case {
    const char* what;
    const char* source;
    std::function<void()> add;
  } cases[] = {
      {"payload to compress", "new.bin", [&] { AddFile("new.bin", "neu"); }},
      {"payload measured only", "a.txt", [] {}},
      {"dialog text file", "texts/lizenz.rtf",
       [&] {
         WriteBytes(projectDir / "texts/lizenz.rtf", "{\\rtf1 Lizenz}");
         AddDialog(program, dtlFile, "texts/lizenz.rtf");
       }},
      {"included dialog text", "texts/neu.txt",
       [&] {
         WriteBytes(projectDir / "texts/neu.txt", "Neu");
         AddDialog(program, dtlInclude, "texts/neu.txt");
       }},
  };
  // Each case starts with empty output and project folders and one published release of a.txt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program->Files()->Clear();
    program->Dialogs()->Clear();
    fs::remove_all(out);
    fs::remove_all(projectDir);
    AddFile("a.txt", "x");
    release.reset();
    // The output folder was removed, so its question comes again.
    ui.answers[ReleaseQuestion::kCreateOutputFolder] = TButton::Yes;
    // Cleared so the first run goes unchanged.
    ui.onStatus = nullptr;
    ASSERT_TRUE(Run());
    // The published server file the failing run must leave unchanged.
    const std::string before = Slurp(out / "Demo" / "a.tx_");
    // Adds the case's source after the first run, so it is new in the second run, or only measured
    // where it is the existing a.txt.
    c.add();
    const fs::path source = projectDir / c.source;
    // The status cleared after the first pass: every check has passed.
    ui.onStatus = [&](const std::string& text) {
      // Acts once, on the first empty status; a source already a FIFO is left alone.
      if (!text.empty() || fs::is_fifo(source)) return;
      fs::remove(source);
      ASSERT_EQ(::mkfifo(PathToU8(source).c_str(), 0600), 0);
    };
    try {
      Run();
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(PathToU8(source)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("eine reguläre Datei"), std::string::npos) << e.what();
    }
    // The FIFO is still there, so the check happened at the open.
    ASSERT_TRUE(fs::is_fifo(source));
    EXPECT_EQ(Slurp(out / "Demo" / "a.tx_"), before);
  }
}

// Every file of a run, the control files included, is written under its
// pending name before any old file is replaced: when a control file cannot
// be written, every program folder keeps its previous release whole.
TEST_F(ReleaseCreateTest, NoNewServerFileGoesLiveWithoutItsControlFile) {
  TProgram* second = project.Vendors()->Items(0)->Programs()->Add();
  second->SetName("Zweites");
  second->Hierarchies()->Add();
  // Maps each file's path relative to the output folder to its CRC-32, so two snapshots differ
  // when any file was added, removed or changed.
  auto snapshot = [&] {  // file -> checksum
    std::map<std::string, int32_t> files;
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (e.is_regular_file()) files[PathToU8(e.path().lexically_relative(out))] = FileCrc32(PathToU8(e.path()));
    return files;
  };
  const fs::path moved = root / "moved.nvs";
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"project file gone", [&] { fs::rename(projectFile, moved); }},
      {"last control file cannot be written", [&] { fs::create_directories(out / "Zweites" / "demo.nvs.nvxnew"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    program->Files()->Clear();
    second->Files()->Clear();
    AddFile("a.txt", "eins");
    AddFile("b.txt", "zwei", second);
    // A new engine, so the first run of each case saves and publishes from scratch.
    release.reset();
    ASSERT_TRUE(Run());
    const auto before = snapshot();
    // New content in both programs' files, so the failing run has new server files to hold back.
    WriteBytes(projectDir / "a.txt", "eins, neu");
    WriteBytes(projectDir / "b.txt", "zwei, neu");
    ui.errors.clear();
    ui.onStatus = [&](const std::string& text) {
      // Spoils the run when copying of the control files begins, after the new server files were
      // written under pending names.
      if (text == "Skriptdatei wird kopiert...") c.spoil();
    };
    EXPECT_FALSE(Run());
    ui.onStatus = nullptr;
    // No program folder changed: the new files never replaced the published ones.
    EXPECT_EQ(snapshot(), before);
    // Undoes the spoiling, so the next run can publish.
    if (fs::exists(moved)) fs::rename(moved, projectFile);
    fs::remove_all(out / "Zweites" / "demo.nvs.nvxnew");
    // The next run publishes the new release.
    ASSERT_TRUE(Run());
    EXPECT_NE(snapshot(), before);
  }
  // The failed runs reported errors.
  EXPECT_FALSE(ui.errors.empty());
}

// A name that ends like a file of a run in progress is given up, or the
// next run's clean-up would take the published file for a leftover.
TEST_F(ReleaseCreateTest, NoServerFileIsTakenForALeftover) {
  TFile* f = AddFile("data.bin", "Daten");
  // A server name that looks pending is given up on the run.
  f->Location()->SetSource("data.nvxnew");
  TFile* other = AddFile("other.bin", std::string(200000, 'o'));
  ASSERT_TRUE(Run());
  EXPECT_FALSE(IsPendingName(f->Location()->Source()));
  // A later run that is cancelled leaves the published release whole.
  WriteBytes(projectDir / "other.bin", std::string(200000, 'p'));
  ui.statuses.clear();
  // Cancels when the checksum status for other.bin appears, the status text carrying a trailing
  // space.
  ui.cancelWhen = [&] { return ui.SawStatus("Prüfsummenberechnung other.bin "); };
  EXPECT_FALSE(Run());
  // Both published files remain after the cancelled run.
  EXPECT_TRUE(fs::exists(ServerFile(f)));
  EXPECT_TRUE(fs::exists(ServerFile(other)));
}

TEST_F(ReleaseCreateTest, ChangedIncludedTextIsSavedBeforeItIsCopiedAsControlFile) {
  AddFile("a.txt", "x");
  TDialog* news = AddDialog(program, dtlInclude, "texts/neu.txt");
  WriteBytes(projectDir / "texts/neu.txt", "Erste Fassung\r\n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Slurp(out / "Demo" / "demo.nvs"), ControlOfSavedProject());
  // Only the text changes: no file is compressed, but the control file
  // must carry the new text.
  WriteBytes(projectDir / "texts/neu.txt", "Zweite Fassung\r\n");
  // Only the included text changed: nothing is compressed, but the text is read again.
  ASSERT_TRUE(Run());
  EXPECT_EQ(release->Figures().filesCompressed, 0);
  EXPECT_EQ(news->InlineText(), "Zweite Fassung\r\n");
  // The control file equals the saved project, so the project was saved with the new text before
  // it was copied.
  EXPECT_EQ(Slurp(out / "Demo" / "demo.nvs"), ControlOfSavedProject());
  TUpdateScript control;
  ASSERT_TRUE(control.LoadFromFile(PathToU8(out / "Demo" / "demo.nvs"), true));
  EXPECT_EQ(control.Vendors()->Items(0)->Programs()->Items(0)->Dialogs()->Items(0)->InlineText(), "Zweite Fassung\r\n");
}

TEST_F(ReleaseCreateTest, WithoutAPageTheFirstProgramIsTheCurrentOne) {
  AddFile("a.txt", "x");
  // Only the first program has an active EULA dialog type without a dialog.
  program->SetActiveDialogTypes(TDialogTypes{dtEULA});
  TProgram* second = project.Vendors()->Items(0)->Programs()->Add();
  second->SetName("Zweites");
  second->Hierarchies()->Add();
  AddFile("b.txt", "y", second);
  TVendor stored;
  stored.SetName("Gespeicherte Firma");
  WriteFileAtomic(PathToU8(home / "Vendor.xml"), SaveVendorDocument(stored, kVendorInfoRoot));

  std::string reviewedProgram;
  Release();
  release->ReviewVendor = [&](TVendor& profile) {
    reviewedProgram = profile.Programs()->Count() == 1 ? profile.Programs()->Items(0)->Name() : "?";
    // KeepProject leaves the project's vendor data and lets the run go on.
    return TVendorReviewAnswer::KeepProject;
  };
  ui.answers[ReleaseQuestion::kDialogDefaults] = TButton::Ignore;
  ASSERT_TRUE(release->CreateServerFiles(false, true));
  // Asked once, for the first program, so that program counts as current.
  EXPECT_EQ(std::count(ui.asked.begin(), ui.asked.end(), ReleaseQuestion::kDialogDefaults), 1);
  // The hook's profile holds the first program.
  EXPECT_EQ(reviewedProgram, "Demo");
}

TEST_F(ReleaseCreateTest, TextInWindows1252IsReadTheSameByCreationAndUpload) {
  AddFile("a.txt", "x");
  TDialog* news = AddDialog(program, dtlInclude, "texts/neu.txt");
  // Ä, ü, ö and ß in Windows-1252 bytes, ending in CR LF.
  WriteBytes(projectDir / "texts/neu.txt", "Neu: \xc4nderungen f\xfcr Gr\xf6\xdf" "e\r\n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(news->InlineText(), "Neu: Änderungen für Größe\r\n");

  const fs::path share = root / "share";
  // The update URL is a local folder, so the upload copies files there.
  program->SetUpdateUrl(PathToU8(share));
  TAdminConfiguration config;
  config.ProjectInfo()->SetDestinationDirectory(PathToU8(out));
  TReleaseUpload engine(config, ui);
  document.SetSaved(PathToU8(projectFile));  // saved: no question before the upload
  ASSERT_TRUE(engine.Upload(document)) << (ui.errors.empty() ? "" : ui.errors.back());
  EXPECT_EQ(news->InlineText(), "Neu: Änderungen für Größe\r\n");
  TUpdateScript sent;
  // The uploaded control file is named after the program, Demo.nvs.
  ASSERT_TRUE(sent.LoadFromFile(PathToU8(share / "Demo" / "Demo.nvs"), true));
  // The upload reads the text the same way the creation did.
  EXPECT_EQ(sent.Vendors()->Items(0)->Programs()->Items(0)->Dialogs()->Items(0)->InlineText(),
            "Neu: Änderungen für Größe\r\n");
}

TEST(TextFiles, Utf8WhenValidElseWindows1252) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"Gr\xf6\xdf" "e \x80", "Größe €"},
      {"Größe", "Größe"},
      {"\xEF\xBB\xBFmit Kennung", "mit Kennung"},
      {"halb \xC3", "halb Ã"},
      {"", ""},
  };
  // Valid UTF-8 is kept, a leading BOM is dropped, and other input is read byte by byte as
  // Windows-1252, so 0x80 gives € and a lone 0xC3 at the end gives Ã.
  for (const auto& c : cases) EXPECT_EQ(TextFileToUtf8(c.bytes), c.text) << c.bytes;
}
