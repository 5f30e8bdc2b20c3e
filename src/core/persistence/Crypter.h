#pragma once
// The cipher of the vendor file: ElGamal over a small prime field with the
// exact bit and block layout the update client reads, and the text armour
// around it. Only the public (enciphering) side lives here; the update
// client holds the private exponent.
#include <openssl/bn.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class ECrypterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

// y (public value), p (prime modulus), g (generator); all 0 when created.
class TCustomKey {
 public:
  TCustomKey();
  virtual ~TCustomKey() = default;
  TCustomKey(const TCustomKey&) = delete;
  TCustomKey& operator=(const TCustomKey&) = delete;

  // "y-p-g", each the base64 text of the number's big-endian bytes. A text
  // without "-" sets only y; a text with exactly one "-" sets nothing.
  void SetKeyText(std::string_view text);
  // The text SetKeyText reads (minimal big-endian bytes, 0 as no bytes).
  std::string KeyText() const;

  const BIGNUM* Y() const { return y_.get(); }
  const BIGNUM* P() const { return p_.get(); }
  const BIGNUM* G() const { return g_.get(); }
  void SetY(const BIGNUM* v);
  void SetP(const BIGNUM* v);
  void SetG(const BIGNUM* v);

 private:
  BnPtr y_, p_, g_;
};

class TPublicKey : public TCustomKey {};

class TCrypter {
 public:
  // Called once per cipher block: 1-based block number, block count.
  std::function<void(int position, int max)> OnProgress;

  // Base64 text (no line breaks) of the ciphertext of data, or "" when the
  // key's modulus is too small (p - 2 shorter than 11 bits). Every block
  // uses a fresh exponent from OpenSSL's random generator.
  std::string Encrypt(std::string_view data, const TCustomKey& key);
};

// "--- begin ---", the text in lines of 80 characters, "--- end ---", each
// line ended by "\r\n".
std::string ArmouredText(std::string_view text);
void WriteArmoured(std::string_view text, std::string& stream);
// Written atomically (temporary file + rename). Throws EFileError.
void WriteArmouredFile(std::string_view text, const std::string& fileName);
