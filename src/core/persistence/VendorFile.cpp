/*
 * Writes the two vendor files and reads the stored vendor profile. VendorFileText turns the vendor
 * document into zlib bytes, enciphers them with the public key and armours the result.
 * WriteVendorFile and SaveVendorInfo store their text through WriteFileAtomic. InitNewProject
 * reads the profile beside the program, when it exists, before it resets the script.
 */
#include "VendorFile.h"

#include <filesystem>

#include "codec/Compression.h"
#include "Crypter.h"
#include "base/FileUtil.h"
#include "ProjectFile.h"
#include "model/BasePath.h"
#include "system/SysUtils.h"

std::string VendorFileText(TVendor& vendor, const std::string& keyText, const TVendorFileProgress& progress) {
  TPublicKey key;
  key.SetKeyText(keyText);
  // A key without a usable modulus or with a zero part would give a file
  // the update client cannot read; refuse it instead of shipping it.
  const char* invalid = "Der Schlüssel der Hersteller-Datei ist ungültig.";
  if (BN_is_zero(key.Y()) || BN_is_zero(key.G())) throw ECrypterError(invalid);
  std::string packed = ZCompress(SaveVendorDocument(vendor, kVendorRoot));
  TCrypter crypter;
  crypter.OnProgress = progress;
  std::string cipher = crypter.Encrypt(packed, key);
  // An empty cipher from the crypter is taken to mean a key that could not encipher.
  if (cipher.empty()) throw ECrypterError(invalid);
  return ArmouredText(cipher);
}

void WriteVendorFile(TVendor& vendor, const std::string& fileName, const std::string& keyText,
                     const TVendorFileProgress& progress) {
  WriteFileAtomic(fileName, VendorFileText(vendor, keyText, progress));
}

void SaveVendorInfo(TVendor& vendor, const std::string& fileName) {
  WriteFileAtomic(fileName, SaveVendorDocument(vendor, kVendorInfoRoot));
}

std::string VendorProfileFileName() { return ProgramFolder() + "/" + kVendorProfileFileName; }

void InitNewProject(TUpdateScript& script, int32_t languageId) {
  TVendor stored;
  const bool haveProfile = LoadVendorInfo(stored, VendorProfileFileName());
  ResetToNewProject(script, haveProfile ? &stored : nullptr, languageId);
}

bool LoadVendorInfo(TVendor& vendor, const std::string& fileName) {
  std::error_code ec;
  // Only a missing file returns false; an existence check that itself fails sets ec, and the file
  // then also counts as missing.
  if (!std::filesystem::exists(U8Path(fileName), ec)) return false;
  LoadVendorDocument(vendor, ReadFileBytes(fileName, kMaxDocumentSize), kVendorInfoRoot);
  return true;
}
