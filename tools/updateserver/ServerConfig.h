#pragma once
// Settings of the reference update server: the configuration file, the
// administrator accounts with salted password hashes and the list of
// vendors whose trusted state is confirmed.

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

class EConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServerConfig {
  std::string storage;                        // root of the project folders
  std::map<std::string, std::string> admins;  // user name -> password hash
  std::set<std::string> trustedVendors;       // upper-case GUID texts
  int sessionTimeout = 1800;                  // seconds of idle time
  // Failed logins from one address within loginWindow seconds after which
  // that address is refused for loginWindow seconds without a hash check.
  int loginFailures = 5;
  int loginWindow = 60;
  // PBKDF2 rounds of the work a login with an unknown user name costs; set
  // it to the cost of the admin hashes (tests use a low one).
  int hashIterations = 200000;
  // Seconds a client has for what the server reads before it knows whom it
  // serves: a request's headers and small body, an upload's fields up to
  // its session; and the connections one address may hold open.
  int headerTimeout = 10;
  int connectionsPerAddress = 16;
  // Largest upload body in bytes (--max-upload).
  uint64_t maxUpload = uint64_t{512} << 20;

  // "key = value" lines, "#" comments. Relative storage paths are taken
  // from the file's folder. Throws EConfigError naming file and line.
  static ServerConfig Load(const std::string& fileName);
};

// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" with a fresh
// random salt.
std::string HashPassword(const std::string& password, int iterations = 200000);
// Compares in constant time; false for a malformed hash.
bool VerifyPassword(const std::string& password, const std::string& hash);
