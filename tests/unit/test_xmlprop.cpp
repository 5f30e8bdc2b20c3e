// The XML property streamer: byte-exact writing and tolerant reading.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "model/NorvexUpdScript.h"
#include "persistence/DateUtil.h"
#include "persistence/ProjectFile.h"
#include "persistence/XmlProp.h"

namespace {

// Every saved document starts with this prolog, and its lines end in CRLF. The maker address comes
// from TXmlProperty, so the expected bytes follow that constant.
const std::string kHead =
    "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n<!-- created with TXmlProperty V1.1 (" +
    std::string(TXmlProperty::kMakerAddress) + ") -->\r\n";

// Saves into a fresh string. A failed save reports LastError through the expectation and still
// returns whatever was written, so later comparisons fail visibly instead of crashing.
std::string Save(TUpdateScript& s) {
  std::string out;
  EXPECT_TRUE(s.SaveToStream(out, false)) << s.LastError();
  return out;
}

// Wraps the body of a program item into a minimal project document.
std::string ProgramDoc(const std::string& programBody) {
  // Nests the body inside one vendor item and one program item, so FirstProgram reaches exactly
  // the elements a case supplies.
  return "<UpdateScript><Vendors><Item><Programs><Item>" + programBody +
         "</Item></Programs></Item></Vendors></UpdateScript>";
}

// Expects a loaded or built script with at least one vendor holding at least one program.
TProgram* FirstProgram(TUpdateScript& s) { return s.Vendors()->Items(0)->Programs()->Items(0); }

std::string ReadFixture(const std::string& name) {
  // Binary mode keeps the CRLF bytes intact for the byte-exact comparison. A missing fixture
  // yields an empty string, which the ASSERT_FALSE on the fixture rejects.
  std::ifstream in(std::string(NORVEX_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The project the committed fixture was written from.
void BuildSmallProject(TUpdateScript& s) {
  // Clears the version, which otherwise saves as "1.0" (see EmptyScriptIsByteExact), so the
  // fixture's Version element is empty.
  s.SetVersion("");
  TVendor* v = s.Vendors()->Add();
  v->SetName("Müller & Söhne GmbH");
  v->SetUniqueId("{11111111-2222-3333-4444-555555555555}");
  v->SetHomepage("http://www.example.com");
  v->Descriptions()->Add("7=Werkzeuge");
  TProgram* p = v->Programs()->Add();
  p->SetName("Tool");
  p->SetUniqueId("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  p->SetExeName("tool.exe");
  p->SetUpdateUrl("ftp://updates.example.com/tool");
  p->SetActiveDialogTypes({dtWhatsNew, dtFinalNotes});
  p->SupportedLanguages()->Add(7);
  p->SupportedLanguages()->Add(9);
  p->Version()->SetMajor(2);
  p->Version()->SetOperationSystem({osAll, osWindowsXP});
  TFile* f = p->Files()->Add();
  f->SetUniqueID("{12345678-0000-0000-0000-000000000001}");
  f->Location()->SetLocalSource("payload/tool.exe");
  f->Location()->SetSource("tool.ex_");
  f->Location()->SetTarget("{app}\\tool.exe");
  f->FileOutline()->SetChecksum("-873187034");
  f->FileOutline()->SetCompressionMethod(cmBZip2);
  DateTimeParts dp;
  // The comma operator chains the assignments into one statement.
  dp.year = 2005, dp.month = 12, dp.day = 24, dp.hour = 18, dp.minute = 30;
  TDateTime d;
  // ASSERT in a void helper returns early, leaving the project without the date and the rest of
  // the setup.
  ASSERT_TRUE(TryEncodeDateTime(dp, d));
  f->FileOutline()->SetDate(d);
  f->HierarchyNumber()->Add(1);
  p->Hierarchies()->Add()->SetName("Programm");
  TRegistryIni* r = p->RegistryInis()->Add();
  r->SetKey("HKEY_CURRENT_USER\\Software\\Tool\\Path");
  r->SetValue("{app}");
  TDialog* dl = p->Dialogs()->Add();
  dl->SetTitle("Neu");
  // CR, LF and '<' in inline text exercise the escaping of control bytes and markup on save and
  // their restoration on load.
  dl->SetInlineText("Zeile 1\r\nZeile <2>");
  dl->Languages()->Add(0);
}

TEST(XmlWrite, EmptyScriptIsByteExact) {
  TUpdateScript s;
  // The writer escapes even '.', so the default version "1.0" appears as 1&#x2E;0.
  EXPECT_EQ(Save(s), kHead +
                         "<UpdateScript>\r\n"
                         "  <Vendors>\r\n"
                         "  </Vendors>\r\n"
                         "  <Version>1&#x2E;0</Version>\r\n"
                         "</UpdateScript>\r\n");
  // An empty version still writes the element, just with no content.
  s.SetVersion("");
  EXPECT_NE(Save(s).find("  <Version></Version>\r\n"), std::string::npos);
}

TEST(XmlWrite, SmallProjectMatchesFixtureAndRoundTrips) {
  TUpdateScript s;
  BuildSmallProject(s);
  std::string fixture = ReadFixture("persistence/small_project.xml");
  ASSERT_FALSE(fixture.empty());
  // Compares the whole output byte for byte. Loading the fixture and saving again must reproduce
  // it unchanged.
  EXPECT_EQ(Save(s), fixture);

  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromStream(fixture, false)) << back.LastError();
  EXPECT_EQ(Save(back), fixture);
  TProgram* p = FirstProgram(back);
  EXPECT_EQ(back.Vendors()->Items(0)->Name(), "Müller & Söhne GmbH");
  EXPECT_EQ(p->Dialogs()->Items(0)->InlineText(), "Zeile 1\r\nZeile <2>");
  EXPECT_EQ(p->Version()->OperationSystem(), TOperationSystemTypes({osAll, osWindowsXP}));
  EXPECT_EQ(p->SupportedLanguages()->Values(), (std::vector<int32_t>{7, 9}));
}

TEST(XmlWrite, EscapingAndValueForms) {
  // XmlEscape works on raw bytes, so the UTF-8 ß becomes two references (C3, 9F). EncodeText first
  // converts to the single-byte code page, where ß is one byte (DF).
  EXPECT_EQ(XmlEscape("Straße & Co."), "Stra&#xC3;&#x9F;e &#x26; Co&#x2E;");  // raw bytes
  EXPECT_EQ(TXmlProperty::EncodeText("Straße & Co."), "Stra&#xDF;e &#x26; Co&#x2E;");
  EXPECT_EQ(TXmlProperty::DecodeText("Stra&#xDF;e &#x26; Co&#x2E;"), "Straße & Co.");
  // CR and LF become references just like punctuation. € maps to the single byte 0x80 of the code
  // page.
  EXPECT_EQ(TXmlProperty::EncodeText("a\r\nä<€"), "a&#x0D;&#x0A;&#xE4;&#x3C;&#x80;");
  // Only the writer's own form is a reference; an "&" that begins none is
  // text, every other reference is refused rather than misread.
  EXPECT_EQ(XmlUnescape("&#x41;&#x4a;&#x00;"), std::string("AJ\0", 3));
  // An '&' not followed by "#x" stays literal, including "&9;" and a trailing '&'.
  EXPECT_EQ(TXmlProperty::DecodeText("A & B &C &foo &9; &"), "A & B &C &foo &9; &");
  // Each form is refused: a non-hex digit, a missing ';', more than two hex digits, a decimal
  // reference, a named entity, an uppercase X, and a missing semicolon at the end.
  for (const char* bad : {"&#x4Z;", "x&#x4", "&#x65E5;", "&#233;", "&amp;", "&#X41;", "&#x41"}) {
    EXPECT_THROW(XmlUnescape(bad), EXmlReferenceError) << bad;
    EXPECT_THROW(TXmlProperty::DecodeText(bad), EXmlReferenceError) << bad;
  }

  struct {
    double v;
    const char* text;
  } floats[] = {{0, "0"}, {1.5, "1.5"}, {38710.770833333336, "38710.7708333333"}, {1e20, "1E20"}, {-2.25, "-2.25"}};
  for (auto& c : floats) EXPECT_EQ(FormatFloat15(c.v), c.text) << c.v;
}

TEST(XmlWrite, PropertyOrderIsCaseInsensitive) {
  TUpdateScript s;
  s.Vendors()->Add()->Programs()->Add();
  std::string doc = Save(s);
  // Properties are ordered case-insensitively. "supported" sorts before "supportem" because d < m,
  // whereas a byte comparison would put 'E' (0x45) ahead of 'e' and SupportEmail first.
  EXPECT_LT(doc.find("<SupportedLanguages>"), doc.find("<SupportEmail>"));
  EXPECT_LT(doc.find("<UpdateUrl>"), doc.find("<UpdateUrl2>"));
  // The ten-space indent picks the program's Version, not the script's. A name that is a prefix
  // sorts before its longer sibling.
  EXPECT_LT(doc.find("          <Version>"), doc.find("<VersionSupport>"));
}

TEST(XmlWrite, TextOutsideTheCodePageFailsTheSave) {
  TUpdateScript s;
  // The snowman has no byte in the code page, so encoding fails and the error message names the
  // offending text.
  s.Vendors()->Add()->SetName("Snow \u2603");
  std::string out;
  EXPECT_FALSE(s.SaveToStream(out, false));
  EXPECT_NE(s.LastError().find("Snow"), std::string::npos);
}

TEST(XmlWrite, BitmapLines) {
  // 57 bytes fill exactly one 76-character line plus CRLF. One more byte forces a line break after
  // column 76.
  for (size_t size : {size_t{57}, size_t{58}}) {
    TUpdateScript s;
    // The logo data begins with the bitmap signature "BM".
    std::string bmp = "BM" + std::string(size - 2, '\x01');
    TVendor* v = s.Vendors()->Add();
    v->Logo()->SetData(bmp);
    std::string doc = Save(s);
    // The 13 skips "<ImageData>" (11) plus CRLF (2).
    size_t start = doc.find("<ImageData>\r\n") + 13;
    size_t end = doc.find("        </ImageData>");
    std::string body = doc.substr(start, end - start);
    if (size == 57)
      EXPECT_EQ(body.size(), 76u + 2);
    else
      EXPECT_EQ(body.find("\r\n"), 76u);
    TUpdateScript back;
    // Both sizes must load back to the identical bytes.
    ASSERT_TRUE(back.LoadFromStream(doc, false));
    EXPECT_EQ(back.Vendors()->Items(0)->Logo()->Data(), bmp);
  }
}

TEST(XmlRead, TolerantScanner) {
  struct Case {
    const char* what;
    std::string doc;
    std::function<void(TUpdateScript&)> check;
  } cases[] = {
      {"attributes in tags",
       ProgramDoc("<Name lang=\"7\">Werkzeug</Name><AutoIncBuild>true</AutoIncBuild><VersionSupport>yes</VersionSupport>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Name(), "Werkzeug");
         EXPECT_TRUE(FirstProgram(s)->AutoIncBuild());
         EXPECT_FALSE(FirstProgram(s)->VersionSupport());
       }},
      {"sets with blanks", ProgramDoc("<Version><OperationSystem>[ osAll , osWindowsXP ]</OperationSystem></Version>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Version()->OperationSystem(), TOperationSystemTypes({osAll, osWindowsXP}));
       }},
      {"sets separated by blanks only",
       ProgramDoc("<Version><OperationSystem>[osAll osWindowsXP]</OperationSystem></Version>"
                  "<ActiveDialogTypes>[dtWhatsNew\tdtEULA ,, dtFinalNotes]</ActiveDialogTypes>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Version()->OperationSystem(), TOperationSystemTypes({osAll, osWindowsXP}));
         EXPECT_EQ(FirstProgram(s)->ActiveDialogTypes(), TDialogTypes({dtWhatsNew, dtEULA, dtFinalNotes}));
       }},
      {"unknown element with nested content skipped whole",
       ProgramDoc("<Extra><Name>Wrong</Name></Extra><ExeName>a.exe</ExeName>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Name(), "");
         EXPECT_EQ(FirstProgram(s)->ExeName(), "a.exe");
       }},
      {"unknown element without closing tag passed over",
       ProgramDoc("<Extra><Name>Inner</Name><ExeName>b.exe</ExeName>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Name(), "Inner");
         EXPECT_EQ(FirstProgram(s)->ExeName(), "b.exe");
       }},
      {"numbers that are none become 0",
       ProgramDoc("<Version><Major>x1</Major><Minor>99999999999</Minor><Build> 12 </Build></Version>"
                  "<LastUpdateDate>38710,5</LastUpdateDate>"),
       [](TUpdateScript& s) {
         EXPECT_EQ(FirstProgram(s)->Version()->Major(), 0);
         EXPECT_EQ(FirstProgram(s)->Version()->Minor(), 0);
         EXPECT_EQ(FirstProgram(s)->Version()->Build(), 12);
         EXPECT_DOUBLE_EQ(FirstProgram(s)->LastUpdateDate(), 38710.5);
       }},
      {"read defaults are zero values, not constructor values", ProgramDoc("<Files><Item></Item></Files>"),
       [](TUpdateScript& s) {
         TFile* f = FirstProgram(s)->Files()->Items(0);
         EXPECT_EQ(f->UpdateCriteria(), ucVersion);
         EXPECT_EQ(f->Description(), "");
         EXPECT_EQ(f->Version()->Major(), 0);
         EXPECT_EQ(FirstProgram(s)->FtpSettings()->Port(), "21");
       }},
  };
  for (auto& c : cases) {
    TUpdateScript s;
    ASSERT_TRUE(s.LoadFromStream(c.doc, false)) << c.what << ": " << s.LastError();
    // Every case needs the vendor list the load must produce before check runs.
    ASSERT_TRUE(s.HasVendors()) << c.what;
    c.check(s);
  }
}

// A document cut off before its root element is closed is not a smaller
// project: the load fails.
TEST(XmlRead, TruncatedDocumentFailsTheLoad) {
  // Cut 14 leaves just "<UpdateScript>". Cut 60 stops inside the "</Item>" after "Cut". The last
  // cut drops only the final '>'. All three give the same message.
  const std::string doc = ProgramDoc("<Name>Cut");
  for (size_t cut : {size_t(14), size_t(60), doc.size() - 1}) {
    TUpdateScript s;
    EXPECT_FALSE(s.LoadFromStream(doc.substr(0, cut), false)) << cut;
    EXPECT_EQ(s.LastError(), "Das Dokument endet, bevor <UpdateScript> geschlossen ist.") << cut;
  }
}

TEST(XmlRead, InvalidNamesFailTheLoad) {
  // An unknown enumerator, whether single or in a set, and a non-numeric XML version in the prolog
  // each fail the load with a non-empty error.
  for (std::string doc : {ProgramDoc("<BasePathType>ptNowhere</BasePathType>"),
                          ProgramDoc("<ActiveDialogTypes>[dtEULA,dtNope]</ActiveDialogTypes>"),
                          std::string("<?xml version=\"one\" ?><UpdateScript></UpdateScript>")}) {
    TUpdateScript s;
    EXPECT_FALSE(s.LoadFromStream(doc, false)) << doc;
    EXPECT_FALSE(s.LastError().empty());
  }
}

TEST(XmlRead, FileDates) {
  // Loads a single file whose FileOutline Date holds the given text and returns the parsed value.
  auto dateOf = [](const std::string& text) {
    TUpdateScript s;
    EXPECT_TRUE(s.LoadFromStream(ProgramDoc("<Files><Item><FileOutline><Date>" + text +
                                            "</Date></FileOutline></Item></Files>"),
                                 false));
    return FirstProgram(s)->Files()->Items(0)->FileOutline()->Date();
  };
  DateTimeParts p;
  p.year = 2005, p.month = 12, p.day = 24, p.hour = 18, p.minute = 30;
  TDateTime expected;
  ASSERT_TRUE(TryEncodeDateTime(p, expected));
  // Seconds are optional. A bare date reads as midnight, which is the truncated day serial, and
  // FormatFileDate writes midnight back as the date alone.
  EXPECT_DOUBLE_EQ(dateOf("24.12.2005 18:30:00"), expected);
  EXPECT_DOUBLE_EQ(dateOf("24.12.2005 18:30"), expected);
  TDateTime midnight = std::trunc(expected);
  EXPECT_DOUBLE_EQ(dateOf("24.12.2005"), midnight);
  EXPECT_EQ(FormatFileDate(midnight), "24.12.2005");
  // Unparsable text and an impossible day such as 31 February both read as 0.
  EXPECT_EQ(dateOf("garbage"), 0);
  EXPECT_EQ(dateOf("31.02.2005"), 0);
  // Fixed positions with an offset: the same instant in local time.
  TDateTime iso = dateOf("2005-12-24T18:30:00.000+00:00");
  EXPECT_NE(iso, 0);
  EXPECT_NEAR(iso, LocalDateTimeFromUnix(UnixFromLocalDateTime(iso)), 1e-9);

  // A missing Date element reads as the current time.
  TUpdateScript s;
  ASSERT_TRUE(s.LoadFromStream(ProgramDoc("<Files><Item></Item></Files>"), false));
  // A missing Date reads as the current time, allowed to differ from NowLocal by up to one hour.
  EXPECT_NEAR(FirstProgram(s)->Files()->Items(0)->FileOutline()->Date(), NowLocal(), 1.0 / 24);
}

TEST(XmlRead, NumberingAfterLoad) {
  TUpdateScript s;
  TProgram* p = s.Vendors()->Add()->Programs()->Add();
  // Stores the numbers 10, 11 and 12.
  for (int i = 0; i < 3; ++i) p->Files()->Add()->SetNumber(10 + i);
  std::string doc = Save(s);
  TUpdateScript back;
  ASSERT_TRUE(back.LoadFromStream(doc, false));
  TFiles* files = FirstProgram(back)->Files();
  EXPECT_EQ(files->Items(2)->Number(), 12);  // stored numbers are kept
  EXPECT_EQ(files->Add()->Number(), 13);     // new numbers continue after the highest

  // Files numbered 1 and 5: the new ones never take 5 a second time.
  TUpdateScript gaps;
  ASSERT_TRUE(gaps.LoadFromStream(
      ProgramDoc("<Files><Item><Number>1</Number></Item><Item><Number>5</Number></Item></Files>"), false));
  TFiles* g = FirstProgram(gaps)->Files();
  std::vector<int32_t> added;
  for (int i = 0; i < 3; ++i) added.push_back(g->Add()->Number());
  // New numbers follow the highest stored one (5) rather than filling the gap between 1 and 5.
  EXPECT_EQ(added, (std::vector<int32_t>{6, 7, 8}));
  // A copy of the collection numbers on from the same point.
  TFiles copy;
  // Assign copies the items and the numbering point: five items, the last numbered 8, and the next
  // Add gets 9.
  copy.Assign(*g);
  EXPECT_EQ(copy.Items(4)->Number(), 8);
  EXPECT_EQ(copy.Add()->Number(), 9);
}

TEST(VendorDocument, NoProjectHandlers) {
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  v->SetName("ACME");
  TProgram* p = v->Programs()->Add();
  p->SupportedLanguages()->Add(7);
  p->Files()->Add()->FileOutline()->SetDate(38710.5);
  // The vendor document uses the given root name. Languages are written as an empty element, and
  // the file date as a plain float rather than the dotted date format.
  std::string doc = SaveVendorDocument(*v, kVendorInfoRoot);
  EXPECT_NE(doc.find("<VendorInfo>\r\n"), std::string::npos);
  EXPECT_NE(doc.find("      <SupportedLanguages>\r\n      </SupportedLanguages>"), std::string::npos);
  EXPECT_NE(doc.find("<Date>38710.5</Date>"), std::string::npos);

  TVendor back;
  LoadVendorDocument(back, doc, kVendorInfoRoot);
  EXPECT_EQ(back.Name(), "ACME");
  ASSERT_EQ(back.Programs()->Count(), 1);
  // Supported languages are not read back from this document.
  EXPECT_EQ(back.Programs()->Items(0)->SupportedLanguages()->Count(), 0);  // not restored
  TVendor wrongRoot;
  // With a different root name nothing is loaded, so the name stays empty.
  LoadVendorDocument(wrongRoot, doc, kVendorRoot);
  EXPECT_EQ(wrongRoot.Name(), "");
}

}  // namespace
