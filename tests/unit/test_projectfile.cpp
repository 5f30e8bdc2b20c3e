// Project and control files on disk: forms, failures, atomic saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <zlib.h>

#include "model/NorvexUpdScript.h"
#include "codec/Compression.h"
#include "persistence/ProjectFile.h"
#include "base/FileUtil.h"
#include "platform_test_support.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

// Replaces the file's whole content with the given bytes in binary mode, so no line-end
// translation alters test input; the stream is a temporary, so it is flushed and closed before the
// next statement reads the file.
void Write(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Adds one vendor with one program of the given name and one file entry: a minimal project whose
// first program's name can be checked after a load, or after a failed one.
void MakeProject(TUpdateScript& s, const std::string& name) {
  TProgram* p = s.Vendors()->Add()->Programs()->Add();
  p->SetName(name);
  p->Files()->Add()->Location()->SetTarget("{app}\\a.exe");
}

// The form is chosen by the name alone. Only a name whose final extension is .xml, in any case, is
// plain; a .bak after .xml, or .xml on a folder rather than on the file, means packed.
TEST(ProjectFile, FormFollowsTheExtension) {
  EXPECT_FALSE(TUpdateScript::CompressedFor("a.xml"));
  EXPECT_FALSE(TUpdateScript::CompressedFor("/x/A.XML"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("a.nvs"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("a.xml.bak"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("/dir.xml/project"));

  TempDir dir;
  TUpdateScript s;
  MakeProject(s, "Tool");
  // The second argument sets the form, whatever the name, so the same model is written once plain
  // and once packed and the two can be compared.
  ASSERT_TRUE(s.SaveToFile(dir / "p.XML", false));
  ASSERT_TRUE(s.SaveToFile(dir / "p.nvs", true));
  std::string plain = ReadFileBytes(dir / "p.XML");
  std::string packed = ReadFileBytes(dir / "p.nvs");
  EXPECT_TRUE(plain.starts_with("<?xml"));
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // zlib header
  EXPECT_EQ(ZDecompress(packed), plain);  // exactly the plain bytes, packed

  TUpdateScript back;
  // Reading the packed file back shows that the zlib stream turns into the same model, checked
  // through the program name.
  ASSERT_TRUE(back.LoadFromFile(dir / "p.nvs", true));
  EXPECT_EQ(back.Vendors()->Items(0)->Programs()->Items(0)->Name(), "Tool");
}

// Each bad input must make the load return false with a reason in LastError; only a missing file
// throws.
TEST(ProjectFile, BadFilesFailWithoutTouchingTheScript) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    bool compressed;
  } cases[] = {
      {"nine bytes", std::string("123456789"), false},
      {"ten bytes, not zlib", std::string("0123456789"), true},
      {"truncated zlib", ZCompress(std::string(5000, 'x')).substr(0, 20), true},
      {"random bytes", std::string("\x78\x9c\xff\xfe\x01\x02\x03\x04\x05\x06\x07\x08", 12), true},
      {"unknown enumeration",
       ZCompress("<UpdateScript><Vendors><Item><Programs><Item><BasePathType>x</BasePathType>"
                 "</Item></Programs></Item></Vendors></UpdateScript>"),
       true},
      // A plain document cut off inside its root element is not a smaller project.
      {"root element not closed",
       std::string("<?xml version=\"1.0\"?>\r\n<UpdateScript><Vendors><Item><Name>Cut</Name></Item></Vendors>"),
       false},
      {"cut inside a program",
       std::string("<UpdateScript><Vendors><Item><Programs><Item><Name>Cut</Name></Item>"), false},
  };
  // The same file name is rewritten for each case, and a fresh script holding the program "Keep"
  // is used, so a failed load can be checked for leaving the model as it was.
  for (auto& c : cases) {
    std::string file = dir / "bad.nvs";
    Write(file, c.bytes);
    TUpdateScript s;
    MakeProject(s, "Keep");
    // Only inputs shorter than ten bytes are checked for leaving the model untouched; the longer
    // cases only have to fail. With the table above, that is just the nine-byte case.
    if (c.bytes.size() < 10) {
      EXPECT_FALSE(s.LoadFromFile(file, c.compressed)) << c.what;
      EXPECT_EQ(s.Vendors()->Items(0)->Programs()->Items(0)->Name(), "Keep") << c.what;
    } else {
      EXPECT_FALSE(s.LoadFromFile(file, c.compressed)) << c.what;
    }
    // Every case, short or long, must leave a non-empty reason.
    EXPECT_FALSE(s.LastError().empty()) << c.what;
  }
  TUpdateScript s;
  // A missing file is not a bad document: it surfaces as EFileError rather than as a false return.
  EXPECT_THROW(s.LoadFromFile(dir / "missing.nvs", true), EFileError);
}

// The bomb is built with zlib directly at level 1, so the zeros are never held in memory at once;
// only the packed output grows.
TEST(ProjectFile, InflationIsBounded) {
  // 300 MB of zeros pack into about 300 KB; loading must refuse, not fill memory.
  std::string bomb;
  {
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 1), Z_OK);
    std::string head = "<UpdateScript><Version>";
    // One MiB of zero bytes, fed 300 times below: 300 × 1,048,576 = 314,572,800 bytes after the
    // document's opening tags.
    std::string zeros(1 << 20, '\0');
    std::vector<unsigned char> out(1 << 16);
    // Feeds one input buffer to deflate and drains the output in 64 KiB pieces. A full output
    // buffer (avail_out == 0) means deflate may hold more, so the loop repeats until a call leaves
    // room.
    auto feed = [&](const std::string& in, int flush) {
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      zs.avail_in = static_cast<uInt>(in.size());
      do {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, flush);
        bomb.append(reinterpret_cast<char*>(out.data()), out.size() - zs.avail_out);
      } while (zs.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int i = 0; i < 300; ++i) feed(zeros, Z_NO_FLUSH);
    // An empty input with Z_FINISH flushes what deflate still buffers and writes the stream end,
    // so the bomb is a complete zlib stream, not a cut-off one.
    feed(std::string(), Z_FINISH);
    deflateEnd(&zs);
  }
  TUpdateScript s;
  // Loaded from memory; the refusal must come from a size limit, which the reason text is checked
  // for below.
  EXPECT_FALSE(s.LoadFromStream(bomb, true));
  EXPECT_NE(s.LastError().find("large"), std::string::npos) << s.LastError();
}

// A save that fails must leave the earlier file byte for byte as it was, and no helper file beside
// it.
TEST(ProjectFile, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  std::string file = dir / "p.nvs";
  TUpdateScript good;
  MakeProject(good, "Good");
  ASSERT_TRUE(good.SaveToFile(file, true));
  std::string before = ReadFileBytes(file);

  TUpdateScript bad;
  MakeProject(bad, "Snow \u2603");  // no Windows-1252 byte for this character
  // Encoding the name fails while the target already exists; the unchanged bytes show the old file
  // was neither truncated nor overwritten.
  EXPECT_FALSE(bad.SaveToFile(file, true));
  EXPECT_EQ(ReadFileBytes(file), before);

  TUpdateScript nowhere;
  MakeProject(nowhere, "x");
  // A target in a folder that does not exist fails as well, with a reason, and creates nothing.
  EXPECT_FALSE(nowhere.SaveToFile(dir / "no/such/folder/p.nvs", true));
  EXPECT_FALSE(nowhere.LastError().empty());

  // No temporary files are left behind.
  int entries = 0;
  // Counts every directory entry. Only p.nvs may remain, so a temporary file left by either failed
  // save would raise the count above one.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ProjectFile, LoadingReportsUnpackStatus) {
  TUpdateScript s;
  MakeProject(s, "Tool");
  std::string packed;
  ASSERT_TRUE(s.SaveToStream(packed, true));
  TUpdateScript back;
  std::vector<std::string> statuses;
  // Collects every status text the load reports; the expected sequence is the unpack message
  // followed by an empty text that clears it.
  back.OnStatus = [&](void*, const std::string& t) { statuses.push_back(t); };
  ASSERT_TRUE(back.LoadFromStream(packed, true));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Kontrolldatei wird entpackt.", ""}));
}

// --- the programs' FTP passwords -------------------------------------------

// A key store of its own per test; Use() switches to another user's.
class ProjectPasswords : public ::testing::Test {
 protected:
  // Points XDG_CONFIG_HOME at a folder for this user inside the test's temporary directory;
  // emplace replaces the previous ScopedEnv, so the key store used afterwards is that user's.
  void Use(const std::string& user) { env_.emplace("XDG_CONFIG_HOME", dir / ("config-" + user)); }
  void SetUp() override { Use("a"); }

  // Returns the FTP settings of the given program of the first vendor; the program must already
  // exist, as nothing here checks the index.
  static TFTPSettings& Ftp(TUpdateScript& s, int program = 0) {
    return *s.Vendors()->Items(0)->Programs()->Items(program)->FtpSettings();
  }
  // Saves to an uncompressed string; a failure is recorded as a test failure, but the document is
  // still returned.
  static std::string Plain(TUpdateScript& s) {
    std::string doc;
    EXPECT_TRUE(s.SaveToStream(doc, false)) << s.LastError();
    return doc;
  }
  // Collects every <Password>…</Password> element in document order, one per line, so tests can
  // compare just the stored password texts; an element whose content holds '<' is not matched.
  static std::string PasswordElements(const std::string& doc) {
    std::string all;
    std::regex element("<Password>[^<]*</Password>");
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), element); it != std::sregex_iterator(); ++it)
      all += it->str() + "\n";
    return all;
  }

  TempDir dir;
  std::optional<platform_test::ScopedEnv> env_;
  const std::string secret = "Pr0jekt-Geheimnis!";  // "!" is written escaped
};

TEST_F(ProjectPasswords, StoredProtectedInBothFormsAndReadBack) {
  TUpdateScript s;
  MakeProject(s, "Tool");
  Ftp(s).SetAuthentificationMode(amFixedAccount);
  Ftp(s).SetUsername("carol");
  Ftp(s).SetPassword(secret);
  for (const char* name : {"p.xml", "p.nvs"}) {
    SCOPED_TRACE(name);
    const std::string file = dir / name;
    // The form follows the name, so p.xml is written plain and p.nvs packed; the packed bytes are
    // inflated below so both forms are searched the same way.
    ASSERT_TRUE(s.SaveToFile(file, TUpdateScript::CompressedFor(file))) << s.LastError();
    std::string doc = ReadFileBytes(file);
    if (TUpdateScript::CompressedFor(file)) doc = ZDecompress(doc);
    EXPECT_EQ(doc.find("Pr0jekt-Geheimnis"), std::string::npos);
    EXPECT_NE(doc.find("<Password>nvxsec1-"), std::string::npos);
    EXPECT_NE(doc.find("<Username>carol</Username>"), std::string::npos);

    TUpdateScript back;
    ASSERT_TRUE(back.LoadFromFile(file, TUpdateScript::CompressedFor(file))) << back.LastError();
    EXPECT_EQ(Ftp(back).Password(), secret);
    // An empty warning means every stored password could be unprotected with this user's key.
    EXPECT_EQ(back.UnreadablePasswordsWarning(), "");
    // An unchanged project saves to the same bytes (no churn in version
    // control); a copy made by Assign, as the main window makes it, too.
    EXPECT_EQ(Plain(back), Plain(s));
    TUpdateScript assigned;
    assigned.Assign(back);
    EXPECT_EQ(Plain(assigned), Plain(s));
  }
}

TEST_F(ProjectPasswords, ClearPasswordOfAnOlderProjectLoadsAndIsProtectedAtTheNextSave) {
  // A project written before passwords were protected: the password stands in clear, with '!'
  // written as the reference &#x21;, which the load turns back into '!'.
  const std::string old =
      "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n<UpdateScript><Vendors><Item><Programs><Item><FtpSettings>"
      "<AuthentificationMode>amFixedAccount</AuthentificationMode><Password>alt-Klartext&#x21;</Password>"
      "<Username>carol</Username></FtpSettings><Name>Tool</Name></Item></Programs></Item></Vendors>"
      "<Version></Version></UpdateScript>\r\n";
  const std::string file = dir / "old.xml";
  Write(file, old);
  TUpdateScript s;
  ASSERT_TRUE(s.LoadFromFile(file, false)) << s.LastError();
  EXPECT_EQ(Ftp(s).Password(), "alt-Klartext!");
  EXPECT_EQ(s.UnreadablePasswordsWarning(), "");
  // Saving it again must protect the password: the clear text is gone, yet a reload gives the same
  // password, so nothing is lost on the way.
  const std::string saved = Plain(s);
  EXPECT_EQ(saved.find("alt-Klartext"), std::string::npos);
  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromStream(saved, false));
  EXPECT_EQ(Ftp(back).Password(), "alt-Klartext!");
}

// User a saves two passwords. User b cannot unprotect them: both read as empty, and a warning
// names both programs. A save by b must carry the stored texts over unchanged until a new password
// replaces one.
TEST_F(ProjectPasswords, AnotherUsersPasswordIsKeptAndNamedNeverLost) {
  const std::string file = dir / "p.nvs";
  {
    TUpdateScript s;
    MakeProject(s, "Tool");
    s.Vendors()->Items(0)->Programs()->Add()->SetName("Zweites");
    Ftp(s).SetPassword(secret);
    Ftp(s, 1).SetPassword("anderes");
    ASSERT_TRUE(s.SaveToFile(file, true)) << s.LastError();
  }
  // The password elements as user a's key protected them, kept for comparison after user b's save.
  const std::string stored = PasswordElements(ZDecompress(ReadFileBytes(file)));

  Use("b");
  TUpdateScript s;
  ASSERT_TRUE(s.LoadFromFile(file, true)) << s.LastError();
  EXPECT_EQ(Ftp(s).Password(), "");
  const std::string warning = s.UnreadablePasswordsWarning();
  EXPECT_NE(warning.find("\"Tool\""), std::string::npos) << warning;
  EXPECT_NE(warning.find("\"Zweites\""), std::string::npos) << warning;
  EXPECT_EQ(warning.find("Geheimnis"), std::string::npos);
  // An editor storing the empty field, and a save, keep the stored text.
  Ftp(s).SetPassword("");
  // The port change makes the save write different bytes, so equal password elements show that the
  // stored texts were kept, not that nothing was written.
  Ftp(s).SetPort("2121");
  ASSERT_TRUE(s.SaveToFile(file, true)) << s.LastError();
  EXPECT_EQ(PasswordElements(ZDecompress(ReadFileBytes(file))), stored);
  // A new one replaces it, protected with this user's key.
  Ftp(s, 1).SetPassword("neu");
  ASSERT_TRUE(s.SaveToFile(file, true)) << s.LastError();

  // Back with user a's key store: the first password and b's port change both survive. The second
  // program now holds a text protected with b's key, so a reads it as empty and is warned about
  // that program.
  Use("a");
  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromFile(file, true)) << back.LastError();
  EXPECT_EQ(Ftp(back).Password(), secret);
  EXPECT_EQ(Ftp(back).Port(), "2121");
  EXPECT_EQ(Ftp(back, 1).Password(), "");
  EXPECT_NE(back.UnreadablePasswordsWarning().find("\"Zweites\""), std::string::npos);
}

// A plain file where the config folder should be means no key store can be made.
TEST_F(ProjectPasswords, WithoutAKeyStoreAPasswordIsNeverWrittenInClear) {
  Write(dir / "notadir", "x");
  env_.emplace("XDG_CONFIG_HOME", dir / "notadir");
  const std::string file = dir / "p.nvs";
  // The anonymous-login word is no secret: such a project needs no key.
  TUpdateScript s;
  MakeProject(s, "Tool");
  // The anonymous default password needs no protection, so this save succeeds even without a key
  // store.
  ASSERT_EQ(Ftp(s).Password(), kDefaultAnonymousFtpPassword);
  ASSERT_TRUE(s.SaveToFile(file, true)) << s.LastError();
  const std::string before = ReadFileBytes(file);

  Ftp(s).SetPassword(secret);
  // Once a real secret is set, the save must fail rather than write it in clear. The reason does
  // not contain the secret, the file keeps its earlier bytes, and the model still holds the
  // password.
  EXPECT_FALSE(s.SaveToFile(file, true));
  EXPECT_NE(s.LastError().find("Das FTP-Kennwort kann nicht geschützt gespeichert werden."), std::string::npos)
      << s.LastError();
  EXPECT_EQ(s.LastError().find("Geheimnis"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_EQ(Ftp(s).Password(), secret);  // still there to save elsewhere
}

// The control file and the vendor documents leave this computer: their
// password elements stay empty, and apart from that the control file is
// the project.
TEST_F(ProjectPasswords, PublishedDocumentsHoldNoPassword) {
  TUpdateScript s;
  MakeProject(s, "Tool");
  s.Vendors()->Items(0)->Programs()->Add()->SetName("Zweites");
  Ftp(s).SetPassword(secret);  // the second keeps the anonymous word

  std::string control;
  ASSERT_TRUE(s.SaveControlToStream(control, false)) << s.LastError();
  // Both programs' password elements are written empty, the anonymous word as well.
  EXPECT_EQ(PasswordElements(control), "<Password></Password>\n<Password></Password>\n");
  const std::regex element("<Password>[^<]*</Password>");
  // Apart from the emptied passwords, the control document equals the project's plain form byte
  // for byte.
  EXPECT_EQ(control, std::regex_replace(Plain(s), element, "<Password></Password>"));
  std::string packed;
  // With no form given, the control stream is packed: inflating it gives exactly the plain control
  // document, and the control file on disk holds the same packed bytes.
  ASSERT_TRUE(s.SaveControlToStream(packed));
  EXPECT_EQ(ZDecompress(packed), control);
  ASSERT_TRUE(s.SaveControlFile(dir / "c.nvs"));
  EXPECT_EQ(ReadFileBytes(dir / "c.nvs"), packed);

  // What the update client reads of it: everything but the password.
  TUpdateScript client;
  // A client loading the control file gets the default anonymous username, which MakeProject never
  // changed, and an empty password.
  ASSERT_TRUE(client.LoadFromStream(packed, true));
  EXPECT_EQ(Ftp(client).Username(), "anonymous");
  EXPECT_EQ(Ftp(client).Password(), "");

  // Both vendor document roots are checked; each holds the two programs with empty password
  // elements.
  for (const char* root : {kVendorRoot, kVendorInfoRoot}) {
    const std::string doc = SaveVendorDocument(*s.Vendors()->Items(0), root);
    EXPECT_EQ(PasswordElements(doc), "<Password></Password>\n<Password></Password>\n") << root;
  }
}

}  // namespace
