#pragma once
// Per-user protection of stored passwords. The protected form is a text
// "nvxsec1-" + base64(nonce | ciphertext | tag) of AES-256-GCM under a
// random key that only this user can read (on Linux a 0600 file under
// $XDG_CONFIG_HOME/NorvexAdmin/, created on first use). Anything without
// the prefix is clear text, so clear values in old files are recognised.
//
// Error texts never contain the secret.

#include <stdexcept>
#include <string>
#include <string_view>

class ESecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kProtectedSecretPrefix = "nvxsec1-";

bool IsProtectedSecret(std::string_view text);
// "" stays "". Throws ESecretError when the key store cannot be used.
std::string ProtectSecret(const std::string& clear);
// Throws ESecretError when the text was not protected with this user's key
// or has been altered.
std::string UnprotectSecret(const std::string& protectedText);
// Where the key lives (created on first protection).
std::string SecretKeyFileName();
