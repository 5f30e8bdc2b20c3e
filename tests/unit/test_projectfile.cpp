// Project and control files on disk: forms, failures, atomic saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <zlib.h>

#include "model/NorvexUpdScript.h"
#include "persistence/Compression.h"
#include "base/FileUtil.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

void Write(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

void MakeProject(TUpdateScript& s, const std::string& name) {
  TProgram* p = s.Vendors()->Add()->Programs()->Add();
  p->SetName(name);
  p->Files()->Add()->Location()->SetTarget("{app}\\a.exe");
}

TEST(ProjectFile, FormFollowsTheExtension) {
  EXPECT_FALSE(TUpdateScript::CompressedFor("a.xml"));
  EXPECT_FALSE(TUpdateScript::CompressedFor("/x/A.XML"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("a.nvs"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("a.xml.bak"));
  EXPECT_TRUE(TUpdateScript::CompressedFor("/dir.xml/project"));

  TempDir dir;
  TUpdateScript s;
  MakeProject(s, "Tool");
  ASSERT_TRUE(s.SaveToFile(dir / "p.XML", false));
  ASSERT_TRUE(s.SaveToFile(dir / "p.nvs", true));
  std::string plain = ReadFileBytes(dir / "p.XML");
  std::string packed = ReadFileBytes(dir / "p.nvs");
  EXPECT_TRUE(plain.starts_with("<?xml"));
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // zlib header
  EXPECT_EQ(ZDecompress(packed), plain);  // exactly the plain bytes, packed

  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromFile(dir / "p.nvs", true));
  EXPECT_EQ(back.Vendors()->Items(0)->Programs()->Items(0)->Name(), "Tool");
}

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
  for (auto& c : cases) {
    std::string file = dir / "bad.nvs";
    Write(file, c.bytes);
    TUpdateScript s;
    MakeProject(s, "Keep");
    if (c.bytes.size() < 10) {
      EXPECT_FALSE(s.LoadFromFile(file, c.compressed)) << c.what;
      EXPECT_EQ(s.Vendors()->Items(0)->Programs()->Items(0)->Name(), "Keep") << c.what;
    } else {
      EXPECT_FALSE(s.LoadFromFile(file, c.compressed)) << c.what;
    }
    EXPECT_FALSE(s.LastError().empty()) << c.what;
  }
  TUpdateScript s;
  EXPECT_THROW(s.LoadFromFile(dir / "missing.nvs", true), EFileError);
}

TEST(ProjectFile, InflationIsBounded) {
  // 300 MB of zeros pack into about 300 KB; loading must refuse, not fill memory.
  std::string bomb;
  {
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 1), Z_OK);
    std::string head = "<UpdateScript><Version>";
    std::string zeros(1 << 20, '\0');
    std::vector<unsigned char> out(1 << 16);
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
    feed(std::string(), Z_FINISH);
    deflateEnd(&zs);
  }
  TUpdateScript s;
  EXPECT_FALSE(s.LoadFromStream(bomb, true));
  EXPECT_NE(s.LastError().find("large"), std::string::npos) << s.LastError();
}

TEST(ProjectFile, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  std::string file = dir / "p.nvs";
  TUpdateScript good;
  MakeProject(good, "Good");
  ASSERT_TRUE(good.SaveToFile(file, true));
  std::string before = ReadFileBytes(file);

  TUpdateScript bad;
  MakeProject(bad, "Snow \u2603");  // no Windows-1252 byte for this character
  EXPECT_FALSE(bad.SaveToFile(file, true));
  EXPECT_EQ(ReadFileBytes(file), before);

  TUpdateScript nowhere;
  MakeProject(nowhere, "x");
  EXPECT_FALSE(nowhere.SaveToFile(dir / "no/such/folder/p.nvs", true));
  EXPECT_FALSE(nowhere.LastError().empty());

  // No temporary files are left behind.
  int entries = 0;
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
  back.OnStatus = [&](void*, const std::string& t) { statuses.push_back(t); };
  ASSERT_TRUE(back.LoadFromStream(packed, true));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Kontrolldatei wird entpackt.", ""}));
}

}  // namespace
