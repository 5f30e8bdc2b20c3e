/*
 * Reads the server's "key = value" configuration file into a ServerConfig, and makes and checks
 * salted PBKDF2-SHA256 password hashes. HashPassword draws a 16-byte salt, derives a 32-byte hash
 * and writes both as base64 into a '$'-separated text. VerifyPassword splits that text, derives
 * again with the stored salt and iteration count, and compares the results in constant time. Load
 * trims each line, skips blanks and comments, and stops at the first problem by throwing
 * EConfigError with the file name and line number.
 */
#include "ServerConfig.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The whitespace set is space, tab, CR and LF; an all-blank line becomes empty, which Load skips
// like a comment.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Only ASCII a–z change, so "ab-12" becomes "AB-12".
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string B64(const unsigned char* data, size_t n) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes and the resize drops; 16 bytes give 24 characters and 32 give 44.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

bool UnB64(const std::string& text, std::vector<unsigned char>& out) {
  // EVP_DecodeBlock only takes whole four-character groups, so empty or ragged text is refused
  // first.
  if (text.empty() || text.size() % 4) return false;
  out.assign(text.size() / 4 * 3, 0);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes; "QQ==" decodes to 3 bytes, and the two '=' cut
  // that to the 1 real byte.
  size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return true;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>& out) {
  // out's size sets the derived length, so callers size it first; OpenSSL reports success as 1.
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  std::vector<unsigned char> salt(16), hash(32);
  // A failed random draw or derivation throws instead of returning a hash.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 || !Derive(password, salt, iterations, hash))
    throw EConfigError("cannot derive a password hash");
  // With 200000 iterations the result is "pbkdf2-sha256$200000$", then 24 salt characters, '$' and
  // 44 hash characters.
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + B64(salt.data(), salt.size()) + "$" +
         B64(hash.data(), hash.size());
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
  // pbkdf2-sha256$iterations$salt$hash
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at every '$'. Text without '$' gives one part, and a trailing '$' gives an empty last
  // part, which UnB64 refuses.
  for (;;) {
    size_t p = stored.find('$', start);
    parts.push_back(stored.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
  int iterations = 0;
  try {
    iterations = std::stoi(parts[1]);
  } catch (...) {
    return false;
  }
  std::vector<unsigned char> salt, expected;
  // The bounds keep a stored text from demanding unbounded work, and an empty expected hash would
  // match any password.
  if (iterations < 1000 || iterations > 10000000 || !UnB64(parts[2], salt) || !UnB64(parts[3], expected) ||
      expected.empty())
    return false;
  // got takes the stored hash's length, so the comparison covers exactly the stored bytes.
  std::vector<unsigned char> got(expected.size());
  if (!Derive(password, salt, iterations, got)) return false;
  return CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

ServerConfig ServerConfig::Load(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw EConfigError(fileName + ": cannot be read");
  ServerConfig c;
  std::string line;
  int number = 0;
  // fail always throws, so nothing after a fail call runs for that line.
  auto fail = [&](const std::string& why) {
    throw EConfigError(fileName + ":" + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) fail("expected \"key = value\"");
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // A later storage line replaces an earlier one; "storage = data" in /srv/conf/server.conf
    // becomes /srv/conf/data.
    if (key == "storage") {
      std::filesystem::path p(value);
      if (p.is_relative()) p = std::filesystem::absolute(std::filesystem::path(fileName).parent_path() / p);
      c.storage = p.lexically_normal().string();
    } else if (key == "admin") {
      size_t colon = value.find(':');
      // colon == 0 refuses an empty name. A repeated name keeps the last hash.
      if (colon == std::string::npos || colon == 0) fail("expected \"admin = NAME:HASH\"");
      std::string hash = value.substr(colon + 1);
      // Only the prefix is checked here; a malformed remainder makes VerifyPassword return false
      // at login.
      if (!hash.starts_with("pbkdf2-sha256$")) fail("the password must be a hash from --hash-password");
      c.admins[value.substr(0, colon)] = hash;
    } else if (key == "trusted") {
      // Stored upper-case because TrustState upper-cases the queried vendor id before its lookup.
      c.trustedVendors.insert(Upper(value));
    } else if (key == "hash-iterations") {
      try {
        c.hashIterations = std::stoi(value);
      } catch (...) {
        fail("hash-iterations must be a number");
      }
      if (c.hashIterations < 1000) fail("hash-iterations must be at least 1000");
    } else if (int* target = key == "session-timeout"           ? &c.sessionTimeout
                             : key == "login-failures"          ? &c.loginFailures
                             : key == "login-window"            ? &c.loginWindow
                             : key == "header-timeout"          ? &c.headerTimeout
                             : key == "connections-per-address" ? &c.connectionsPerAddress
                                                                : nullptr) {
      // The conditional chain points target at one of five int fields; any other key leaves it
      // null and ends in the unknown-setting error.
      int n = 0;
      try {
        size_t used = 0;
        n = std::stoi(value, &used);
        // used must cover the whole value, so "30s" is refused, and n < 1 refuses "0" and
        // negatives; this throw lands in the same catch as stoi's own.
        if (used != value.size() || n < 1) throw std::invalid_argument(value);
      } catch (...) {
        fail(key + " must be a positive number");
      }
      *target = n;
    } else {
      fail("unknown setting \"" + key + "\"");
    }
  }
  // Settings the file never names keep their defaults from ServerConfig.
  return c;
}
