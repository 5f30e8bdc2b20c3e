// The vendor-file cipher and the vendor files. The deciphering side below
// follows the reader of the update client; it exists only here, to prove
// the bit and block layout.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "codec/Compression.h"
#include "persistence/Crypter.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "persistence/VendorFile.h"
#include "persistence/XmlProp.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Deleter that lets std::unique_ptr free an OpenSSL BN_CTX.
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// A fresh number set to v, for the small constants used below.
BnPtr Bn(unsigned long v) {
  BnPtr b(BN_new());
  BN_set_word(b.get(), v);
  return b;
}

// The public half (y, p, g) of a key together with the private exponent x that only the test's
// Decrypt uses.
struct KeyPair {
  TPublicKey pub;
  BnPtr x{BN_new()};
};

// A safe prime p = 2q + 1 of the given size, a generator g of the whole
// group and a random private exponent x.
void MakeKeyPair(int bits, KeyPair& kp) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  BnPtr p(BN_new()), q(BN_new()), g(BN_new()), y(BN_new()), t(BN_new()), range(BN_new());
  if (bits >= 16) {
    // The third argument, 1, asks OpenSSL for a safe prime, meaning (p-1)/2 is prime as well.
    ASSERT_TRUE(BN_generate_prime_ex(p.get(), bits, 1, nullptr, nullptr, nullptr));
  } else {
    // Too small for the prime generator: search upwards from 2^(bits-1).
    for (unsigned long c = (1ul << (bits - 1)) | 1;; c += 2) {
      BnPtr cand = Bn(c), half = Bn((c - 1) / 2);
      if (BN_check_prime(cand.get(), ctx.get(), nullptr) == 1 && BN_check_prime(half.get(), ctx.get(), nullptr) == 1) {
        BN_copy(p.get(), cand.get());
        break;
      }
    }
  }
  ASSERT_EQ(BN_num_bits(p.get()), bits);
  // p is odd, so the right shift gives q = (p-1)/2.
  BN_rshift1(q.get(), p.get());
  for (unsigned long c = 2;; ++c) {
    BN_set_word(g.get(), c);
    BN_mod_sqr(t.get(), g.get(), p.get(), ctx.get());
    // If g squared is 1, g has order 1 or 2. If g to the power q is 1, its order is q. Whatever is
    // left has order 2q, which makes g a generator of the whole group.
    if (BN_is_one(t.get())) continue;
    BN_mod_exp(t.get(), g.get(), q.get(), p.get(), ctx.get());
    if (!BN_is_one(t.get())) break;
  }
  BN_sub(range.get(), p.get(), Bn(3).get());
  // BN_rand_range yields a value in [0, p-4], and adding 2 shifts it into the stated range.
  BN_rand_range(kp.x.get(), range.get());
  BN_add(kp.x.get(), kp.x.get(), Bn(2).get());  // 2 <= x <= p - 2
  BN_mod_exp(y.get(), g.get(), kp.x.get(), p.get(), ctx.get());
  kp.pub.SetY(y.get());
  kp.pub.SetP(p.get());
  kp.pub.SetG(g.get());
}

// The update client's reading of the cipher text.
std::string Decrypt(const std::string& base64, const KeyPair& kp) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  const BIGNUM* p = kp.pub.P();
  const int n = BN_num_bits(p);
  std::string bytes = Base64Decode(base64);
  std::string bits;
  for (unsigned char c : bytes)
    for (int b = 7; b >= 0; --b) bits += ((c >> b) & 1) ? '1' : '0';
  size_t pairBits = 2 * static_cast<size_t>(n);
  // Zero bits are added in front so the length becomes a multiple of one pair. The pairs therefore
  // line up from the end, and any leading zeros fall into the first number.
  bits.insert(0, (pairBits - bits.size() % pairBits) % pairBits, '0');
  auto number = [](const std::string& s) {
    BnPtr v(BN_new());
    for (char c : s) {
      BN_lshift1(v.get(), v.get());
      if (c == '1') BN_set_bit(v.get(), 0);
    }
    return v;
  };
  std::string plainBits;
  for (size_t i = 0; i < bits.size(); i += pairBits) {
    // Within each pair the first n bits are c2 and the next n are c1. The plain block is then c2
    // divided by c1 to the power x, mod p.
    BnPtr c2 = number(bits.substr(i, n)), c1 = number(bits.substr(i + n, n));
    BnPtr s(BN_new()), inv(BN_new()), m(BN_new());
    BN_mod_exp(s.get(), c1.get(), kp.x.get(), p, ctx.get());
    BN_mod_inverse(inv.get(), s.get(), p, ctx.get());
    BN_mod_mul(m.get(), c2.get(), inv.get(), p, ctx.get());
    EXPECT_LT(BN_num_bits(m.get()), n);
    // Each block holds n-1 plain bits, since m stays below 2^(n-1). Bits n-2 down to 0 are
    // appended most significant first.
    for (int b = n - 2; b >= 0; --b) plainBits += BN_is_bit_set(m.get(), b) ? '1' : '0';
  }
  // The leading zero bits are skipped. The first 1 must start the "111" marker, and everything
  // after the marker is read as whole bytes.
  size_t one = plainBits.find('1');
  EXPECT_EQ(plainBits.compare(one, 3, "111"), 0) << "marker missing";
  plainBits.erase(0, one + 3);
  EXPECT_EQ(plainBits.size() % 8, 0u);
  std::string out;
  for (size_t i = 0; i + 8 <= plainBits.size(); i += 8)
    out += static_cast<char>(std::stoi(plainBits.substr(i, 8), nullptr, 2));
  return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(Crypter, KeyTextParts) {
  TPublicKey k;
  // The key text is three base64 parts joined by '-', in the order y, p, g.
  k.SetKeyText("AQI=-AQID-Bw==");  // y = 0x0102, p = 0x010203, g = 7
  EXPECT_EQ(BN_get_word(k.Y()), 0x0102u);
  EXPECT_EQ(BN_get_word(k.P()), 0x010203u);
  EXPECT_EQ(BN_get_word(k.G()), 7u);
  EXPECT_EQ(k.KeyText(), "AQI=-AQID-Bw==");

  TPublicKey onlyY;
  // A single part sets only y.
  onlyY.SetKeyText("AQID");
  EXPECT_EQ(BN_get_word(onlyY.Y()), 0x010203u);
  EXPECT_TRUE(BN_is_zero(onlyY.P()));

  TPublicKey nothing;
  // With exactly two parts, none of the three numbers is set.
  nothing.SetKeyText("AQID-AQID");
  EXPECT_TRUE(BN_is_zero(nothing.Y()) && BN_is_zero(nothing.P()) && BN_is_zero(nothing.G()));

  // The shipped default: 12 + 8 characters of parts, p of 72 bits.
  TPublicKey def;
  def.SetKeyText(kDefaultVendorFileKey);
  EXPECT_EQ(std::string(kDefaultVendorFileKey).size(), 34u);
  EXPECT_EQ(BN_num_bits(def.P()), 72);
  EXPECT_LT(BN_cmp(def.Y(), def.P()), 0);
  EXPECT_FALSE(BN_is_zero(def.G()));
  EXPECT_EQ(def.KeyText(), kDefaultVendorFileKey);
}

TEST(Crypter, OneByteWithAnElevenBitKey) {
  KeyPair kp;
  MakeKeyPair(11, kp);
  TCrypter c;
  std::vector<std::pair<int, int>> progress;
  // The callback receives the number of the block just done and the total number of blocks.
  c.OnProgress = [&](int pos, int max) { progress.push_back({pos, max}); };
  std::string cipher = c.Encrypt("A", kp.pub);
  // "111" + 8 bits padded to two blocks of 10 bits: four numbers of 11 bits.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_LE(Base64Decode(cipher).size(), 6u);  // at most 44 bits
  EXPECT_EQ(Decrypt(cipher, kp), "A");
}

TEST(Crypter, RoundTripsAcrossKeySizes) {
  struct Case {
    int bits;
    size_t size;
  };
  for (Case cs : {Case{11, 0}, Case{12, 37}, Case{33, 500}, Case{72, 0}, Case{72, 3000}, Case{72, 9}}) {
    KeyPair kp;
    MakeKeyPair(cs.bits, kp);
    std::string data = RandomBytes(cs.size, cs.bits * 31 + static_cast<unsigned>(cs.size));
    TCrypter c;
    int blocks = 0;
    c.OnProgress = [&](int, int max) { blocks = max; };
    std::string cipher = c.Encrypt(data, kp.pub);
    ASSERT_FALSE(cipher.empty());
    // Each block carries bits-1 plain bits, so the count is (3 + 8*size) bits divided by bits-1
    // and rounded up. For 72 bits and 3000 bytes that is 24003/71 rounded up, which is 339.
    EXPECT_EQ(static_cast<size_t>(blocks), (3 + 8 * cs.size + cs.bits - 2) / (cs.bits - 1)) << cs.bits;
    EXPECT_EQ(cipher.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Decrypt(cipher, kp), data) << cs.bits << " bits, " << cs.size << " bytes";
  }
}

TEST(Crypter, FreshExponentsAndTooSmallKeys) {
  KeyPair kp;
  MakeKeyPair(72, kp);
  TCrypter c;
  // Two encryptions of the same text under the same key give different cipher texts but decrypt to
  // the same text.
  std::string a = c.Encrypt("same input", kp.pub), b = c.Encrypt("same input", kp.pub);
  EXPECT_NE(a, b);
  EXPECT_EQ(Decrypt(a, kp), Decrypt(b, kp));

  // p - 2 must have at least 11 bits: 1021 - 2 has 10.
  TPublicKey small;
  small.SetP(Bn(1021).get());
  small.SetY(Bn(5).get());
  small.SetG(Bn(2).get());
  // A key that is too small produces an empty string, not an exception. So does a key that was
  // never set.
  EXPECT_EQ(c.Encrypt("x", small), "");
  TPublicKey none;
  EXPECT_EQ(c.Encrypt("x", none), "");
}

TEST(Crypter, ArmourCutsLinesOf80) {
  struct Case {
    size_t length;
    std::vector<size_t> lines;
  };
  // Text is cut into lines of at most 80 characters, each ending in CR LF. An empty text still
  // gets both marker lines.
  for (const Case& cs : {Case{200, {80, 80, 40}}, Case{160, {80, 80}}, Case{0, {}}, Case{1, {1}}}) {
    std::string text(cs.length, 'Q');
    std::string armour;
    WriteArmoured(text, armour);
    std::string expected = "--- begin ---\r\n";
    for (size_t n : cs.lines) expected += std::string(n, 'Q') + "\r\n";
    expected += "--- end ---\r\n";
    EXPECT_EQ(armour, expected) << cs.length;
  }
}

using testsupport::TempDir;

void FillVendor(TVendor& v) {
  v.SetName("Müller & Söhne GmbH");
  v.SetUniqueId("{11111111-2222-3333-4444-555555555555}");
  v.SetHomepage("http://www.example.com");
  v.Descriptions()->Add("7=Werkzeuge");
  TProgram* p = v.Programs()->Add();
  p->SetName("Werkbank");
  p->SetUpdateUrl("http://updates.example.com/werkbank/");
}

TEST(VendorFile, LayersDecodeToTheVendorDocument) {
  TempDir dir;
  KeyPair kp;
  MakeKeyPair(64, kp);
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  FillVendor(*v);
  int reports = 0;
  // The written file is checked layer by layer below: armour, then base64, then the cipher, then
  // zlib, then the vendor document.
  WriteVendorFile(*v, dir / "Vendor.vnd", kp.pub.KeyText(), [&](int, int) { ++reports; });
  std::string file = ReadFileBytes(dir / "Vendor.vnd");

  // Armour: marker lines, lines of 80 characters, CR LF throughout.
  std::istringstream lines(file);
  std::string line, base64;
  std::vector<std::string> all;
  while (std::getline(lines, line)) {
    // Every line, the marker lines included, must end in CR LF.
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF";
    line.pop_back();
    all.push_back(line);
  }
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front(), "--- begin ---");
  EXPECT_EQ(all.back(), "--- end ---");
  for (size_t i = 1; i + 1 < all.size(); ++i) {
    // All body lines except the last must be exactly 80 characters.
    if (i + 2 < all.size()) {
      EXPECT_EQ(all[i].size(), 80u);
    }
    base64 += all[i];
  }
  EXPECT_GT(reports, 0);

  std::string document = ZDecompress(Decrypt(base64, kp));
  // The decoded document is the one SaveVendorDocument makes with the root "Vendor", so it must
  // load back into an equal vendor.
  EXPECT_EQ(document, SaveVendorDocument(*v, "Vendor"));
  TUpdateScript other;
  TVendor* back = other.Vendors()->Add();
  LoadVendorDocument(*back, document, "Vendor");
  EXPECT_EQ(back->Name(), "Müller & Söhne GmbH");
  ASSERT_EQ(back->Programs()->Count(), 1);
  EXPECT_EQ(back->Programs()->Items(0)->Name(), "Werkbank");
}

TEST(VendorFile, UnusableKeysAreRefusedAndTheOldFileStays) {
  TempDir dir;
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  FillVendor(*v);
  std::ofstream(dir / "Vendor.vnd", std::ios::binary) << "previous";
  for (const char* key : {"", "AQID", "AQI=-A/0=-Ag==", "AAAA-z0rOy+rgBZS3-3lFvxbA="}) {
    // Each unusable key must throw, and must do so before the existing file is touched.
    EXPECT_THROW(WriteVendorFile(*v, dir / "Vendor.vnd", key), ECrypterError) << key;
    EXPECT_EQ(ReadFileBytes(dir / "Vendor.vnd"), "previous");
  }
  // The default key writes.
  WriteVendorFile(*v, dir / "Vendor.vnd");
  EXPECT_TRUE(ReadFileBytes(dir / "Vendor.vnd").starts_with("--- begin ---\r\n"));
}

TEST(VendorFile, VendorInfoRoundTripAndMissingFile) {
  TempDir dir;
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  FillVendor(*v);
  SaveVendorInfo(*v, dir / "Vendor.xml");
  std::string doc = ReadFileBytes(dir / "Vendor.xml");
  // The VendorInfo document is written with CR LF line ends and the root "VendorInfo".
  EXPECT_NE(doc.find("\r\n<VendorInfo>\r\n"), std::string::npos);
  EXPECT_EQ(doc, SaveVendorDocument(*v, "VendorInfo"));

  TUpdateScript t;
  TVendor* back = t.Vendors()->Add();
  ASSERT_TRUE(LoadVendorInfo(*back, dir / "Vendor.xml"));
  EXPECT_EQ(back->Name(), v->Name());
  EXPECT_EQ(back->Descriptions()->Lines(), v->Descriptions()->Lines());

  back->SetName("kept");
  // A missing file returns false and leaves the vendor's fields as they were.
  EXPECT_FALSE(LoadVendorInfo(*back, dir / "missing.xml"));
  EXPECT_EQ(back->Name(), "kept");
  // Unfinished XML makes the load throw an EXmlError; it does not return false.
  std::ofstream(dir / "broken.xml", std::ios::binary) << "<VendorInfo><Programs><Item><BasePathType>x</BasePathType>";
  EXPECT_THROW(LoadVendorInfo(*back, dir / "broken.xml"), EXmlError);
}

}  // namespace
