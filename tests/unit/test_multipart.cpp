// The request bodies and address rules of the HTTP clients, without a
// network: multipart layout, the client's URL encoding, Location headers.
#include <gtest/gtest.h>

#include <regex>

#include "NetTestSupport.h"
#include "base/FileUtil.h"
#include "net/ClientUpload.h"
#include "net/MsMultiPartFormData.h"
#include "net/NorvexHttp.h"

// Each part is the boundary line, its headers, a blank line and the content; the content bytes
// (NUL, CR LF, hyphens and a byte above 0x7F) pass through unchanged, and Finish closes with the
// boundary plus two hyphens.
TEST(MultiPart, FieldsThenFileThenFinishByteForByte) {
  TMsMultiPartFormDataStream s("-----------------------------B");
  const std::string B = s.Boundary();
  s.AddFormField("a", "1");
  s.AddStream("thefile0", "C:\\dir\\x.bin", std::string("\0\r\n--\xff", 6), "application/octet-stream");
  s.Finish();
  std::string expected = B + "\r\n" + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + B + "\r\n" +
                         "Content-Disposition: form-data; name=\"thefile0\"; filename=\"C:\\dir\\x.bin\"\r\n" +
                         "Content-Type: application/octet-stream\r\n\r\n" + std::string("\0\r\n--\xff", 6) + "\r\n" +
                         B + "--\r\n";
  EXPECT_EQ(s.Data(), expected);
  EXPECT_EQ(s.ContentType(), "multipart/form-data; boundary=" + B);
}

// With no argument the boundary is 29 hyphens and the creation time as month, day, two-digit year,
// hour, minute, second and milliseconds, 15 digits in all.
TEST(MultiPart, BoundaryIsHyphensAndTheCreationTime) {
  TMsMultiPartFormDataStream s;
  // mmddyyhhnnsszzz
  EXPECT_TRUE(std::regex_match(s.Boundary(), std::regex("-{29}(0[1-9]|1[0-2])[0-3][0-9][0-9]{2}[0-2][0-9][0-5][0-9][0-5][0-9][0-9]{3}")))
      << s.Boundary();
}

TEST(MultiPart, AddFileReadsTheWholeFileAndRefusesAMissingOne) {
  nettest::TempDir dir("multipart");
  // 70000 bytes, more than 65535, with byte i equal to i*7 modulo 256; since 7 is odd, every run
  // of 256 bytes holds all 256 values, NUL included.
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string file = dir / "payload.bin";
  WriteFileAtomic(file, data);
  TMsMultiPartFormDataStream s("B");
  s.AddFile("f", file, "application/octet-stream");
  // Without Finish the data ends right after the file's bytes: the CR LF closing a part is written
  // only by whatever follows it.
  EXPECT_EQ(s.Data(), "B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + file +
                          "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data);
  EXPECT_THROW(s.AddFile("f", dir / "missing.bin", "x"), EFileError);
}

// Only ASCII letters and digits stay; every other byte, even - _ . ~, becomes % and two uppercase
// hex digits, so ü goes by its UTF-8 bytes C3 BC.
TEST(ClientEncoding, OnlyLettersAndDigitsStay) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b&c", "a%20b%26c"},
      {"AZaz09", "AZaz09"},
      {"-_.~+=%", "%2D%5F%2E%7E%2B%3D%25"},
      {"C:\\Programme\\ü.exe", "C%3A%5CProgramme%5C%C3%BC%2Eexe"},
      {"{1B2C-3D}", "%7B1B2C%2D3D%7D"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NorvexUrlEncode(in), out) << in;
}

TEST(Redirects, LocationHeaderAndTargetAddress) {
  // The name matches in any case after leading spaces, followed by ':' or '='; the value is
  // trimmed and the first matching line wins.
  EXPECT_EQ(LocationFromHeaders({"Server: x", "  location: /a?sessid=5 ", "Location: /second"}), "/a?sessid=5");
  EXPECT_EQ(LocationFromHeaders({"Location=/eq"}), "/eq");
  EXPECT_EQ(LocationFromHeaders({"LOCATION:/x"}), "/x");
  EXPECT_EQ(LocationFromHeaders({"Content-Location-X: y", "Server: z"}), "");  // only lines starting with it
  EXPECT_EQ(LocationFromHeaders({}), "");

  struct Case {
    const char* previous;
    const char* location;
    const char* target;
  };
  // A relative location keeps the previous scheme, host and port and drops the previous path and
  // query; an absolute one, in any case of its scheme, is returned as it is.
  const Case cases[] = {
      {"http://host/NorvexSvr.dll/AdminLogin", "/NorvexSvr.dll/AdminMenu?sessid=1", "http://host/NorvexSvr.dll/AdminMenu?sessid=1"},
      {"https://host:8443/a/b?q=1", "/c", "https://host:8443/c"},  // the port stays with the host
      {"http://127.0.0.1:81/a", "menu?x=1", "http://127.0.0.1:81/menu?x=1"},
      {"http://a/x", "http://b:82/y", "http://b:82/y"},  // absolute addresses as they are
      {"http://a/x", "HTTPS://b/y", "HTTPS://b/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectTarget(c.previous, c.location), c.target) << c.location;
}

TEST(Redirects, ProxyCopyDefaultsThePort) {
  TProxy p;
  p.Name = "proxy";
  // A copy of a proxy with no port set gets 80; a set port is kept.
  EXPECT_EQ(p.Copy().Port, 80);
  p.Port = 3128;
  EXPECT_EQ(p.Copy().Port, 3128);
}
