/*
 * Enciphers data for the vendor file with ElGamal, using a TCustomKey whose y, p and g are OpenSSL
 * big numbers. It also wraps the Base64 result in text armour. Encrypt lays the data out as one
 * bit string and cuts it into blocks one bit shorter than p. It enciphers each block with its own
 * random exponent and appends each block's pair as two fixed-width numbers. It then Base64-encodes
 * the whole string as one number. Key text is read and written as dash-separated Base64 of
 * big-endian bytes, and any failed OpenSSL call becomes an ECrypterError.
 */
#include "Crypter.h"

#include <openssl/rand.h>

#include <vector>

#include "base/FileUtil.h"
#include "XmlProp.h"

namespace {

// Throws instead of returning null, so every BnPtr made here can be used at once.
BnPtr NewBn() {
  BnPtr b(BN_new());
  if (!b) throw ECrypterError("Nicht genug Speicher für die Verschlüsselung.");
  return b;
}

struct CtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

void Check(int ok) {
  if (!ok) throw ECrypterError("Fehler bei der Verschlüsselung der Hersteller-Datei.");
}

// The decoded bytes are read as an unsigned big-endian number, so an empty part sets the number to
// 0.
void SetFromBase64(BIGNUM* target, std::string_view text) {
  std::string bytes = Base64Decode(text);
  Check(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), target) !=
        nullptr);
}

std::string ToBase64(const BIGNUM* v) {
  std::string bytes(static_cast<size_t>(BN_num_bytes(v)), '\0');
  BN_bn2bin(v, reinterpret_cast<unsigned char*>(bytes.data()));
  return Base64Encode(bytes);
}

// A string of bits, most significant first.
class Bits {
 public:
  // A new zero byte starts at every eighth bit, so the last byte keeps its tail bits in its high
  // end.
  void Push(bool bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
    ++count_;
  }
  // The low `width` bits of v, most significant first.
  void PushNumber(const BIGNUM* v, int width) {
    for (int i = width - 1; i >= 0; --i) Push(BN_is_bit_set(v, i));
  }
  bool At(size_t i) const { return (bytes_[i / 8] >> (7 - i % 8)) & 1; }
  size_t Count() const { return count_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

}  // namespace

// --- TCustomKey ---------------------------------------------------------------

TCustomKey::TCustomKey() : y_(NewBn()), p_(NewBn()), g_(NewBn()) {}

void TCustomKey::SetKeyText(std::string_view text) {
  size_t first = text.find('-');
  if (first == std::string_view::npos) {
    // With no dash, the whole text is y, and p and g keep their values.
    SetFromBase64(y_.get(), text);
    return;
  }
  size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return;
  // Anything after a third "-" belongs to g, as the key text has no more parts.
  SetFromBase64(y_.get(), text.substr(0, first));
  SetFromBase64(p_.get(), text.substr(first + 1, second - first - 1));
  // The rest after the second dash goes to g, including any further dashes.
  SetFromBase64(g_.get(), text.substr(second + 1));
}

std::string TCustomKey::KeyText() const { return ToBase64(Y()) + "-" + ToBase64(P()) + "-" + ToBase64(G()); }

void TCustomKey::SetY(const BIGNUM* v) { Check(BN_copy(y_.get(), v) != nullptr); }
void TCustomKey::SetP(const BIGNUM* v) { Check(BN_copy(p_.get(), v) != nullptr); }
void TCustomKey::SetG(const BIGNUM* v) { Check(BN_copy(g_.get(), v) != nullptr); }

// --- TCrypter -----------------------------------------------------------------

std::string TCrypter::Encrypt(std::string_view data, const TCustomKey& key) {
  const BIGNUM* p = key.P();
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  if (!ctx) throw ECrypterError("Nicht genug Speicher für die Verschlüsselung.");
  BnPtr q = NewBn();
  Check(BN_sub(q.get(), p, BN_value_one()));
  Check(BN_sub(q.get(), q.get(), BN_value_one()));
  // q = p - 2, and L is its bit length, or 0 when p is below 2.
  int L = BN_is_negative(q.get()) ? 0 : BN_num_bits(q.get());
  // Any p below 1026 gives q below 1024 and so an empty result. For example, p = 1025 gives q =
  // 1023, which is 10 bits.
  if (L < 11) return std::string();
  const int n = BN_num_bits(p);
  // A block of n - 1 bits is below 2^(n-1), which is at most p, so each block value m stays below
  // p.
  const size_t blockBits = static_cast<size_t>(n - 1);

  // Marker "111", the data bits, and leading zeros up to whole blocks.
  size_t messageBits = 3 + 8 * data.size();
  // Example: with a 64-bit p and 10 bytes of data, messageBits is 83 and blockBits is 63. That
  // gives 2 blocks and 43 padding zeros.
  size_t blocks = (messageBits + blockBits - 1) / blockBits;
  size_t pad = blocks * blockBits - messageBits;
  Bits msg;
  // The padding comes before the marker, so the first set bits of the string show where the data
  // begins.
  for (size_t i = 0; i < pad; ++i) msg.Push(false);
  for (int i = 0; i < 3; ++i) msg.Push(true);
  for (char ch : data)
    for (int b = 7; b >= 0; --b) msg.Push((static_cast<unsigned char>(ch) >> b) & 1);

  Bits out;
  BnPtr m = NewBn(), k = NewBn(), c1 = NewBn(), c2 = NewBn(), yk = NewBn();
  for (size_t blk = 0; blk < blocks; ++blk) {
    BN_zero(m.get());
    for (size_t i = 0; i < blockBits; ++i) {
      Check(BN_lshift1(m.get(), m.get()));
      if (msg.At(blk * blockBits + i)) Check(BN_set_bit(m.get(), 0));
    }
    // k: L-2 bits with the top bit set, so 1 < k < p - 2.
    Check(BN_priv_rand(k.get(), L - 2, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
    Check(BN_mod_exp(yk.get(), key.Y(), k.get(), p, ctx.get()));
    Check(BN_mod_mul(c2.get(), m.get(), yk.get(), p, ctx.get()));
    Check(BN_mod_exp(c1.get(), key.G(), k.get(), p, ctx.get()));
    // Each block adds 2n bits: c2 = m * y^k mod p, then c1 = g^k mod p, each zero-filled to n
    // bits. A 64-bit p with 2 blocks gives 256 bits.
    out.PushNumber(c2.get(), n);
    out.PushNumber(c1.get(), n);
    if (OnProgress) OnProgress(static_cast<int>(blk + 1), static_cast<int>(blocks));
  }

  // Without its leading zeros, left-padded to whole bytes: the minimal
  // big-endian bytes of the bit string read as one number.
  size_t first = 0;
  while (first < out.Count() && !out.At(first)) ++first;
  size_t len = out.Count() - first;
  // The leading zero bits fill the first byte. For example, len 250 gives lead 6 and 32 bytes.
  size_t lead = (8 - len % 8) % 8;
  std::string bytes((len + lead) / 8, '\0');
  for (size_t i = 0; i < len; ++i)
    if (out.At(first + i)) bytes[(lead + i) / 8] |= static_cast<char>(0x80 >> ((lead + i) % 8));
  return Base64Encode(bytes);
}

// --- armour -------------------------------------------------------------------

std::string ArmouredText(std::string_view text) {
  std::string r = "--- begin ---\r\n";
  // Empty text gives only the begin and end lines.
  for (size_t i = 0; i < text.size(); i += 80) {
    r.append(text.substr(i, 80));
    r.append("\r\n");
  }
  r.append("--- end ---\r\n");
  return r;
}

void WriteArmoured(std::string_view text, std::string& stream) { stream.append(ArmouredText(text)); }

void WriteArmouredFile(std::string_view text, const std::string& fileName) {
  WriteFileAtomic(fileName, ArmouredText(text));
}
