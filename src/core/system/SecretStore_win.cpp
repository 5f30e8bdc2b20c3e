/*
 * Protects stored passwords with the Windows data protection API under the current user's
 * credentials, so there is no key file and SecretKeyFileName gives empty text. ProtectSecret hands
 * the clear text to CryptProtectData and stores the prefix plus base64 of the returned blob;
 * UnprotectSecret undoes both steps in reverse. Base64 goes through the CryptoAPI string
 * functions, each called once for the size and once to fill.
 */
#include <windows.h>
#include <wincrypt.h>

#include "SecretStore.h"

// Windows keeps the per-user key itself (data protection API); the
// protected form is the same prefixed base64 text.

namespace {

std::string B64Encode(const std::string& bytes) {
  DWORD n = 0;
  auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  // With a null buffer the call only reports the needed length in n; any failure gives empty text.
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &n)) return std::string();
  std::string out(n, '\0');
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, out.data(), &n)) return std::string();
  // After filling, n holds the characters written without the NUL counted by the first call, so
  // resize drops the extra byte.
  out.resize(n);
  return out;
}

bool B64Decode(const std::string& text, std::string& out) {
  DWORD n = 0;
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &n, nullptr,
                            nullptr))
    return false;
  out.assign(n, '\0');
  return CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(out.data()), &n, nullptr, nullptr) != 0;
}

}  // namespace

std::string SecretKeyFileName() { return std::string(); }

bool IsProtectedSecret(std::string_view text) { return text.starts_with(kProtectedSecretPrefix); }

std::string ProtectSecret(const std::string& clear) {
  if (clear.empty()) return std::string();
  DATA_BLOB in{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt; the description text
  // is stored in the blob.
  if (!CryptProtectData(&in, L"NorvexAdmin", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    throw ESecretError("Das Kennwort kann nicht verschlüsselt werden.");
  std::string blob(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The blob is allocated by the API and freed with LocalFree once copied.
  LocalFree(out.pbData);
  return std::string(kProtectedSecretPrefix) + B64Encode(blob);
}

std::string UnprotectSecret(const std::string& protectedText) {
  std::string blob;
  // Text without the prefix is reported as damaged, just like text that is no valid base64.
  if (!IsProtectedSecret(protectedText) || !B64Decode(protectedText.substr(kProtectedSecretPrefix.size()), blob))
    throw ESecretError("Das gespeicherte Kennwort ist beschädigt.");
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    throw ESecretError("Das gespeicherte Kennwort kann mit dem Schlüssel dieses Benutzers nicht entschlüsselt werden.");
  std::string clear(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The API's copy of the clear password is zeroed before it is freed.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return clear;
}
