/*
 * Encrypts stored passwords with AES-256-GCM under a 32-byte per-user key kept in a key file, and
 * decrypts them again. ProtectSecret and UnprotectSecret both get the key from LoadKey, which
 * caches it per key-file path behind a mutex; only protection may create a missing key, through
 * MakeDirs and CreateKey followed by a second ReadKey. The stored text is the prefix plus base64
 * of nonce, ciphertext and tag, with a fixed associated text also authenticated. The callers wipe
 * their key copies after use.
 */
#include "SecretStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>


namespace {

// Byte sizes of key, GCM nonce and GCM tag; a protected value decodes to 12 + length of the clear
// text + 16 bytes.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Binds the ciphertext to its purpose.
constexpr std::string_view kAad = "NorvexAdmin stored password";

// Only absolute values are accepted: a relative XDG_CONFIG_HOME or HOME is skipped, and the
// password database entry is the last resort before throwing.
std::string ConfigHome() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
  throw ESecretError("Der Ordner für die Benutzereinstellungen ist unbekannt.");
}

std::string SysText(int err) { return std::strerror(err); }

void MakeDirs(const std::string& dir) {
  // Each missing level with owner-only access.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    // Stops at every '/' and at the end, so "/a/b/c" makes "/a", "/a/b" and "/a/b/c" in turn; pos
    // starts at 1 to skip the root. Folders that already exist keep their mode.
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw ESecretError("Der Ordner \"" + part + "\" kann nicht angelegt werden: " + SysText(errno));
  }
}

// Reads an existing key; false when there is none.
bool ReadKey(const std::string& path, std::string& key) {
  // O_NOFOLLOW makes a symbolic link in the key's place fail with an error other than ENOENT, so
  // it throws instead of being followed.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw ESecretError("Der Schlüssel \"" + path + "\" kann nicht gelesen werden: " + SysText(errno));
  }
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { close(*f); });
  struct stat st {};
  // Accepts only a regular file owned by the effective user and exactly 32 bytes long.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      st.st_size != static_cast<off_t>(kKeySize))
    throw ESecretError("Der Schlüssel \"" + path + "\" ist ungültig.");
  if (st.st_mode & 077) fchmod(fd, 0600);  // nobody else may read it
  key.assign(kKeySize, '\0');
  size_t got = 0;
  // read may return fewer bytes; the loop goes on until all 32 are in, retries on EINTR and treats
  // an early end as an error.
  while (got < kKeySize) {
    ssize_t n = read(fd, key.data() + got, kKeySize - got);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      throw ESecretError("Der Schlüssel \"" + path + "\" kann nicht gelesen werden.");
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

// Writes a fresh key under a temporary name and links it into place, so a
// second process racing for the first key never sees a partial file and
// both end up with the same key.
void CreateKey(const std::string& path) {
  std::string tmpl = path + ".XXXXXX";
  int fd = mkstemp(tmpl.data());  // created with 0600
  if (fd < 0) throw ESecretError("Der Schlüssel \"" + path + "\" kann nicht angelegt werden: " + SysText(errno));
  unsigned char key[kKeySize];
  bool ok = RAND_bytes(key, sizeof key) == 1 && fchmod(fd, 0600) == 0 &&
            write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  // The key is wiped from the stack whether or not the write succeeded.
  OPENSSL_cleanse(key, sizeof key);
  close(fd);
  // link, unlike rename, fails with EEXIST when another process put its key in place first; that
  // is no error, and the caller's next ReadKey then loads that other key. The temporary name is
  // removed in every case.
  if (ok && link(tmpl.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  unlink(tmpl.c_str());
  if (!ok) throw ESecretError("Der Schlüssel \"" + path + "\" kann nicht angelegt werden.");
}

// Returns the cached key for the current key-file path, so another XDG_CONFIG_HOME or HOME leads
// to another file. Without create a missing key throws; with it a key is created and then read
// back, so racing processes use what is on disk.
std::string LoadKey(bool create) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;  // by key file
  std::lock_guard<std::mutex> lock(mutex);
  std::string path = SecretKeyFileName();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string key;
  if (!ReadKey(path, key)) {
    if (!create) throw ESecretError("Es gibt keinen Schlüssel für gespeicherte Kennwörter.");
    MakeDirs(path.substr(0, path.rfind('/')));
    CreateKey(path);
    if (!ReadKey(path, key)) throw ESecretError("Der Schlüssel \"" + path + "\" fehlt.");
  }
  cache[path] = key;
  return key;
}

std::string B64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes plus one for the NUL that
  // EVP_EncodeBlock writes; 60 bytes give 80 characters in a buffer of 81.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Strict: the text must be whole base64 groups; false otherwise.
bool B64Decode(std::string_view text, std::string& out) {
  // Empty text and lengths that are no multiple of 4 are refused before decoding.
  if (text.empty() || text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut: a 4-character group ending in
  // "==" decodes to 3 bytes, of which 1 is kept.
  size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return true;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string SecretKeyFileName() { return ConfigHome() + "/NorvexAdmin/secret.key"; }

bool IsProtectedSecret(std::string_view text) { return text.starts_with(kProtectedSecretPrefix); }

std::string ProtectSecret(const std::string& clear) {
  // Empty stays empty, so an unset password needs no key and is never stored as protected text.
  if (clear.empty()) return std::string();
  std::string key = LoadKey(true);
  // One buffer laid out as nonce, ciphertext as long as the clear text, then tag, so it is
  // base64-encoded as a whole.
  std::string out(kNonceSize + clear.size() + kTagSize, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  auto* ct = nonce + kNonceSize;
  // A fresh random nonce for each call: protecting the same password twice gives different texts.
  if (RAND_bytes(nonce, kNonceSize) != 1) throw ESecretError("Kein Zufallswert für die Verschlüsselung.");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, total = 0;
  // The first init selects the cipher, then the nonce length is set to 12, then key and nonce are
  // given; the update with null output feeds kAad as associated data, which has to come before the
  // clear text.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                              static_cast<int>(kAad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                              static_cast<int>(clear.size())) == 1;
  total = len;
  // GCM adds no ciphertext here; Final completes the tag, which is fetched only afterwards into
  // the last 16 bytes.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), ct + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, ct + total) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) throw ESecretError("Das Kennwort kann nicht verschlüsselt werden.");
  return std::string(kProtectedSecretPrefix) + B64Encode(out);
}

std::string UnprotectSecret(const std::string& protectedText) {
  // Text without the prefix throws here; telling clear values apart is left to IsProtectedSecret.
  if (!IsProtectedSecret(protectedText)) throw ESecretError("Das Kennwort ist nicht geschützt gespeichert.");
  std::string raw;
  if (!B64Decode(std::string_view(protectedText).substr(kProtectedSecretPrefix.size()), raw) ||
      raw.size() < kNonceSize + kTagSize) throw ESecretError("Das gespeicherte Kennwort ist beschädigt.");
  // Decryption never creates a key; without one LoadKey throws.
  std::string key = LoadKey(false);
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* ct = nonce + kNonceSize;
  size_t ctLen = raw.size() - kNonceSize - kTagSize;
  std::string clear(ctLen, '\0');
  auto* pt = reinterpret_cast<unsigned char*>(clear.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, total = 0;
  // The tag is the last 16 bytes, copied so it can be handed to SET_TAG.
  std::string tag = raw.substr(kNonceSize + ctLen);
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                              static_cast<int>(kAad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), pt, &len, ct, static_cast<int>(ctLen)) == 1;
  total = len;
  // The expected tag must be set before Final, which then fails if key, nonce, associated text,
  // ciphertext or tag do not match.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), pt + total, &len) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    // Whatever was decrypted before the tag check failed is wiped before throwing.
    OPENSSL_cleanse(clear.data(), clear.size());
    throw ESecretError("Das gespeicherte Kennwort kann mit dem Schlüssel dieses Benutzers nicht entschlüsselt werden.");
  }
  return clear;
}
