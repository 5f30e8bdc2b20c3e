// The project reader against truncated, random and hostile documents: a
// clear failure or a clean result, never a hang or a memory blow-up.
// Sizes are chosen so that the former quadratic and cubic paths would run
// for hours (the test's time limit catches them), not to time anything.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "codec/Compression.h"
#include "model/NorvexUpdScript.h"
#include "persistence/ProjectFile.h"

namespace {

const std::string kProgramHead =
    "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n<UpdateScript><Vendors><Item><Programs><Item>";
const std::string kProgramTail = "</Item></Programs></Item></Vendors></UpdateScript>";

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(NORVEX_TEST_DATA) + "/persistence/hostile/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str().empty()) ADD_FAILURE() << "fixture missing: " << name;
  return ss.str();
}

TProgram* FirstProgram(TUpdateScript& s) {
  if (!s.HasVendors() || s.Vendors()->Items(0)->Programs()->Count() == 0) return nullptr;
  return s.Vendors()->Items(0)->Programs()->Items(0);
}

// Every group or registry value read used to search all earlier ones for
// the smallest free number, once per candidate number: cubic in their count.
TEST(ReaderHostile, ManyNumberedGroupsAndRegistryValuesLoad) {
  const int n = 20000;
  for (std::string collection : {"Hierarchies", "RegistryInis"}) {
    std::string doc = kProgramHead + "<" + collection + ">";
    for (int i = 1; i <= n; ++i) doc += "<Item><Number>" + std::to_string(i) + "</Number></Item>";
    doc += "</" + collection + ">" + kProgramTail;
    TUpdateScript s;
    ASSERT_TRUE(s.LoadFromStream(doc, false)) << s.LastError();
    TProgram* p = FirstProgram(s);
    ASSERT_NE(p, nullptr);
    if (collection == "Hierarchies") {
      ASSERT_EQ(p->Hierarchies()->Count(), n);
      EXPECT_EQ(p->Hierarchies()->Items(n - 1)->Number(), n);
      // Adding afterwards still takes the smallest free number.
      p->Hierarchies()->Items(4)->SetNumber(0);
      EXPECT_EQ(p->Hierarchies()->Add()->Number(), 5);
    } else {
      ASSERT_EQ(p->RegistryInis()->Count(), n);
      EXPECT_EQ(p->RegistryInis()->Items(0)->Number(), 1);
      EXPECT_EQ(p->RegistryInis()->Add()->Number(), n + 1);
    }
  }
}

// The used-number list of files was searched linearly per file read.
TEST(ReaderHostile, ManyFilesLoadWithLinearNumbering) {
  const int n = 60000;
  std::string doc = kProgramHead + "<Files>";
  for (int i = 0; i < n; ++i) doc += "<Item><Number>7</Number></Item>";
  doc += "</Files>" + kProgramTail;
  TUpdateScript s;
  ASSERT_TRUE(s.LoadFromStream(ZCompress(doc), true)) << s.LastError();
  TFiles* files = FirstProgram(s)->Files();
  ASSERT_EQ(files->Count(), n);
  EXPECT_EQ(files->Items(n - 1)->Number(), 7);
  EXPECT_EQ(files->UsedNumbers().size(), static_cast<size_t>(n));
  EXPECT_EQ(files->Add()->Number(), n + 1);
}

// A small compressed file of empty items asked for millions of vendors
// (about a kilobyte of memory each); a quarter million items is the most
// any real project comes near.
TEST(ReaderHostile, EmptyItemFloodIsRefused) {
  std::string doc = "<UpdateScript><Vendors>";
  for (int i = 0; i < 300000; ++i) doc += "<Item></Item>";
  doc += "</Vendors></UpdateScript>";
  std::string packed = ZCompress(doc);
  ASSERT_LT(packed.size(), 100000u);
  TUpdateScript s;
  EXPECT_FALSE(s.LoadFromStream(packed, true));
  EXPECT_EQ(s.LastError(), "Das Dokument enthält zu viele Elemente.");
}

// Skipping unknown elements: the exact closing tag, never one behind the
// reading position, and the inner tags of an unclosed element belong to
// the enclosing object.
TEST(ReaderHostile, UnknownElementsAreSkippedExactly) {
  struct Case {
    const char* name;
    std::string doc;
    std::string version;
  };
  const Case cases[] = {
      {"nested content", "<UpdateScript><Foo><Version>9</Version></Foo><Version>1</Version></UpdateScript>", "1"},
      {"longer closing name first",
       "<UpdateScript><Foo><Version>9</Version></Foox><Version>8</Version></Foo><Version>2</Version></UpdateScript>",
       "2"},
      {"unclosed", "<UpdateScript><Foo><Version>3</Version></UpdateScript>", "3"},
      {"closing tag only behind", "<UpdateScript><Foo>a</Foo><Foo><Version>4</Version></UpdateScript>", "4"},
      {"attributes on the unknown tag",
       "<UpdateScript><Foo a=\"1\"><Version>9</Version></Foo><Version>5</Version></UpdateScript>", "5"},
      // Cut off documents end the skip cleanly and are refused as a whole.
      {"truncated inside a tag", "<UpdateScript><Version>6</Version><Foo", ""},
      {"truncated inside a value", "<UpdateScript><Version>7", ""},
  };
  for (const Case& c : cases) {
    TUpdateScript s;
    if (c.version.empty()) {
      EXPECT_FALSE(s.LoadFromStream(c.doc, false)) << c.name;
      EXPECT_EQ(s.LastError(), "Das Dokument endet, bevor <UpdateScript> geschlossen ist.") << c.name;
      continue;
    }
    ASSERT_TRUE(s.LoadFromStream(c.doc, false)) << c.name << ": " << s.LastError();
    EXPECT_EQ(s.Version(), c.version) << c.name;
  }
}

// Many distinct or repeated tags that are never closed, and many distinct
// closing tags: each skip is a lookup, and the lookup structure stays
// small whatever the names.
TEST(ReaderHostile, FloodsOfUnknownTagsFinish) {
  std::string distinctOpen = "<UpdateScript>", sameOpen = "<UpdateScript>", distinctClose = "<UpdateScript><x>";
  for (int i = 0; i < 300000; ++i) {
    distinctOpen += "<t" + std::to_string(i) + ">";
    sameOpen += "<t>";
    distinctClose += "</c" + std::to_string(i) + ">";
  }
  for (std::string* doc : {&distinctOpen, &sameOpen, &distinctClose}) {
    *doc += "<Version>ok</Version></UpdateScript>";
    TUpdateScript s;
    ASSERT_TRUE(s.LoadFromStream(ZCompress(*doc), true)) << s.LastError();
    EXPECT_EQ(s.Version(), "ok");
  }
}

// Invalid names end the load with a message naming the value; numbers out
// of range read as 0.
TEST(ReaderHostile, BadValues) {
  struct Case {
    const char* name;
    std::string fileItem;
    bool loads;
  };
  const Case cases[] = {
      {"unknown enumeration", "<UpdateCriteria>ucBogus</UpdateCriteria>", false},
      {"unknown set member", "<Version><OperationSystem>[osAll,osBogus]</OperationSystem></Version>", false},
      {"huge integer", "<Number>99999999999999999999999</Number>", true},
      {"huge size", "<FileOutline><FileSize>4294967296</FileSize></FileOutline>", true},
      {"overflowing date", "<FileOutline><Date>99.99.99999 99:99:99</Date></FileOutline>", true},
  };
  for (const Case& c : cases) {
    std::string doc = kProgramHead + "<Files><Item>" + c.fileItem + "</Item></Files>" + kProgramTail;
    TUpdateScript s;
    EXPECT_EQ(s.LoadFromStream(doc, false), c.loads) << c.name;
    if (!c.loads) {
      EXPECT_NE(s.LastError().find("Bogus"), std::string::npos) << c.name << ": " << s.LastError();
    } else {
      TFile* f = FirstProgram(s)->Files()->Items(0);
      EXPECT_EQ(f->Number(), 0) << c.name;
      EXPECT_EQ(f->FileOutline()->FileSize(), 0) << c.name;
    }
  }
}

// A document that is no project used to load as an empty one (and to be
// written out empty again); now the load fails with the reason, plain
// and compressed alike.
TEST(ReaderHostile, DocumentsThatAreNoProjectAreRefusedWithTheReason) {
  const std::string utf16 = Fixture("utf16.xml");
  struct Case {
    const char* what;
    std::string doc;
    std::string reason;  // empty: loads
  };
  const Case cases[] = {
      {"the settings file", Fixture("other_root.xml"), "Das Dokument beginnt mit <NorvexAdmin> statt mit <UpdateScript>."},
      {"UTF-16 with byte order mark", utf16,
       "Das Dokument ist als UTF-16 gespeichert; erwartet wird 8-Bit-Text mit dem Element <UpdateScript>."},
      {"UTF-16 without byte order mark", utf16.substr(2), "als UTF-16 gespeichert"},
      {"attribute on the root", Fixture("root_attribute.xml"),
       "Das Element <UpdateScript> trägt Attribute (<UpdateScript xmlns=\"urn:norvex:project\">), die dieses Format "
       "nicht kennt."},
      {"the root's children without the root", "<Vendors><Item><Name>x</Name></Item></Vendors><Version></Version>",
       "Das Dokument beginnt mit <Vendors> statt mit <UpdateScript>."},
      {"no element at all", "<?xml version=\"1.0\" ?>\r\n<!-- nothing -->\r\nonly text",
       "Das Dokument enthält kein Element <UpdateScript>."},
      // An empty project is a project: the new-project template fills it.
      {"empty root element", "<UpdateScript></UpdateScript>", ""},
      {"root element in other case", "<updatescript><Version>1</Version></updatescript>", ""},
  };
  for (const Case& c : cases) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : ", plain"));
      TUpdateScript s;
      const bool loaded = s.LoadFromStream(compressed ? ZCompress(c.doc) : c.doc, compressed);
      if (c.reason.empty()) {
        EXPECT_TRUE(loaded) << s.LastError();
        continue;
      }
      EXPECT_FALSE(loaded);
      EXPECT_NE(s.LastError().find(c.reason), std::string::npos) << s.LastError();
    }
  }
}

// "&#x65E5;" used to read as "e" followed by "5;": a program so named was
// published to a folder of that name. A reference the format cannot hold
// ends the load, naming the reference, its element and its line.
TEST(ReaderHostile, CharacterReferencesTheFormatCannotHoldNameTheirPlace) {
  struct Case {
    const char* what;
    std::string doc;
    std::string message;
  };
  const Case cases[] = {
      {"wide reference in a program name", Fixture("wide_reference.xml"),
       "Ungültige Zeichenreferenz \"&#x65E5;\" in <Name>, Zeile 9: "},
      {"decimal reference in a description line",
       kProgramHead + "\r\n<Descriptions>\r\n<String>7=Caf&#233;</String></Descriptions>" + kProgramTail,
       "\"&#233;\" in <String>, Zeile 4"},
      {"one hex digit", kProgramHead + "<SupportName>&#x4;</SupportName>" + kProgramTail, "\"&#x4;\" in <SupportName>, Zeile 2"},
      {"cut off at the end of the value", kProgramHead + "<ExeName>a&#x2</ExeName>" + kProgramTail, "\"&#x2\" in <ExeName>"},
      {"named entity in a dialog text",
       kProgramHead + "<Dialogs><Item><InlineText>a &amp; b</InlineText></Item></Dialogs>" + kProgramTail,
       "\"&amp;\" in <InlineText>"},
      {"upper-case X", kProgramHead + "<Name>&#X41;</Name>" + kProgramTail, "\"&#X41;\" in <Name>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUpdateScript s;
    EXPECT_FALSE(s.LoadFromStream(c.doc, false));
    EXPECT_NE(s.LastError().find(c.message), std::string::npos) << s.LastError();
  }
}

// A packed document is read through a window that keeps only the text not
// yet read. Whatever the pieces the text arrives in, a load ends exactly as
// one of the whole text: the same model, the same reason, the same line.
TEST(ReaderHostile, DocumentsReadPieceByPieceEndAsWhole) {
  std::string files;
  for (int i = 1; i <= 40; ++i)
    files += "\r\n<Item><Number>" + std::to_string(i) + "</Number><Location><LocalSource>C:\\d\\f" + std::to_string(i) +
             ".txt</LocalSource></Location></Item>";
  const std::string many = kProgramHead + "<Files>" + files + "</Files>" + kProgramTail;
  const std::string docs[] = {
      many,
      // Skips read the rest at once; what follows still reads.
      kProgramHead + "<Files>" + files.substr(0, files.size() / 2) + "<Foo><Name>x</Name></Foo>" +
          files.substr(files.size() / 2) + "</Files><Unclosed><Name>Tail</Name>" + kProgramTail,
      "<UpdateScript><Foo><Version>9</Version></Foox><Version>8</Version></Foo><Version>2</Version></UpdateScript>",
      // Reasons that name a line or the document's start.
      Fixture("wide_reference.xml"),
      kProgramHead + "<Files>" + files + "</Files><Name>&#x4;</Name>" + kProgramTail,
      Fixture("utf16.xml"),
      Fixture("other_root.xml"),
      "<?xml version=\"1.0\" ?>\r\n<!-- nothing -->\r\nonly text",
      many.substr(0, many.size() - 20),
      kProgramHead + "<Files><Item><UpdateCriteria>ucBogus</UpdateCriteria></Item></Files>" + kProgramTail,
  };
  for (size_t d = 0; d < std::size(docs); ++d) {
    TUpdateScript whole;
    const bool wholeLoaded = whole.LoadFromStream(docs[d], false);
    const std::string wholeError = whole.LastError();
    std::string wholeSaved;
    ASSERT_TRUE(whole.SaveToStream(wholeSaved, false));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE("document " + std::to_string(d) + ", pieces of " + std::to_string(piece));
      TUpdateScript s;
      auto x = MakeProjectStreamer(&s);
      x->RequireRoot = true;
      size_t at = 0;
      const TXmlProperty::TSource source = [&](char* buffer, size_t capacity) {
        const size_t n = std::min({piece, capacity, docs[d].size() - at});
        std::copy_n(docs[d].data() + at, n, buffer);
        at += n;
        return n;
      };
      std::string error;
      try {
        x->LoadFromSource(source);
      } catch (const std::exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error.empty(), wholeLoaded) << error;
      if (!wholeLoaded) {
        EXPECT_EQ(error, wholeError);
      }
      std::string saved;
      ASSERT_TRUE(s.SaveToStream(saved, false));
      if (wholeLoaded) {
        EXPECT_EQ(saved, wholeSaved);
      }
    }
  }
}

// A packed document that is cut off, or that inflates beyond what any
// project holds, is refused with the inflater's reason.
TEST(ReaderHostile, BrokenPackedDocumentsAreRefused) {
  std::string doc = kProgramHead + "<Files>";
  for (int i = 1; i <= 3000; ++i) doc += "<Item><Number>" + std::to_string(i) + "</Number></Item>";
  doc += "</Files>" + kProgramTail;
  const std::string packed = ZCompress(doc);
  TUpdateScript s;
  EXPECT_FALSE(s.LoadFromStream(packed.substr(0, packed.size() / 2), true));
  EXPECT_EQ(s.LastError(), "unexpected end of data");
  std::string damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_FALSE(s.LoadFromStream(damaged, true));
  EXPECT_FALSE(s.LastError().empty());
}

}  // namespace
