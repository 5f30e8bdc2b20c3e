#pragma once
// The administration program's own settings: user-interface language,
// defaults for new projects, access to the vendor's update server, the
// recently used projects and the last vendor file. One instance lives for
// the whole run; it is streamed as a plain property document with the root
// element "NorvexAdmin".
//
// The two passwords are held in clear in memory only. In the file they are
// written in the protected form of the per-user secret store
// (system/SecretStore.h); a clear-text value found in a file is accepted
// and protected at the next save.

#include <cstdint>
#include <memory>
#include <string>

#include "model/NorvexUpdTypes.h"
#include "model/Persistent.h"

inline const char* const kAdminConfigRoot = "NorvexAdmin";
constexpr int kMaxMRUEntries = 6;

// The proxy for one protocol; all fields empty means a direct connection.
// Port is text: callers read it as a number, 0 when it is none.
struct TProxySetting {
  std::string Host;
  std::string Port;
  std::string Bypass;  // exceptions, separated by ","
  std::string Username;
  std::string Password;
  bool operator==(const TProxySetting&) const = default;
};

class TProjectInfo : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(std::string, LastProject);
  NVX_PROP(int32_t, LastGroupIndex) = -1;
  NVX_PROP(int32_t, LastSubGroupIndex) = -1;
  NVX_PROP(bool, CheckTrustState) = true;
  NVX_PROP(std::string, DefaultCompanyName);
  NVX_PROP(std::string, DefaultCompanyHomepage);
  NVX_PROP(std::string, DestinationDirectory);
  NVX_PROP(std::string, DefaultServerPath);
  NVX_PROP(bool, ShowSubProjects) = false;
  NVX_PROP(TUpdateCriteria, DefaultUpdateCriterium) = ucChecksum;
};

class TServerSettings : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(std::string, AdminUserName);
  NVX_PROP(bool, UseSSL) = false;
  NVX_PROP(std::string, FtpHostname);
  NVX_PROP(std::string, FtpPort);
  NVX_PROP(std::string, FtpUsername);
  NVX_PROP(bool, FtpPassiveMode) = true;
  NVX_PROP(bool, FtpAnonymousLogin) = false;
  // FTPS: an extra CA file (PEM), or the SHA-256 fingerprint of the one
  // certificate of a self-signed server. SFTP: a private key file instead
  // of the password, the known-hosts file (empty: ~/.ssh/known_hosts) and
  // a trusted host key fingerprint ("SHA256:...").
  NVX_PROP(std::string, FtpCaFile);
  NVX_PROP(std::string, FtpCertFingerprint);
  NVX_PROP(std::string, SftpKeyFile);
  NVX_PROP(std::string, SftpKnownHosts);
  NVX_PROP(std::string, SftpHostKey);
  // S3-compatible object storage ("s3://bucket/prefix" in FtpHostname):
  // the endpoint ("https://host[:port]"), path-style addresses (else
  // virtual-hosted: the bucket in the host name), the region the requests
  // are signed for, the access key id and an extra CA file (PEM). The
  // secret key is protected like the passwords.
  NVX_PROP(std::string, S3Endpoint);
  NVX_PROP(bool, S3PathStyle) = false;
  NVX_PROP(std::string, S3Region);
  NVX_PROP(std::string, S3AccessKeyId);
  NVX_PROP(std::string, S3CaFile);
  // How many connections an FTP, FTPS, SFTP or S3 upload sends payload
  // files over at once (1: one file after the other).
  NVX_PROP(int32_t, UploadConnections) = 4;
  // The proxy of every upload method; no host: the environment's
  // (http_proxy, ftp_proxy, all_proxy, no_proxy).
  NVX_PROP(std::string, ProxyHost);
  NVX_PROP(std::string, ProxyPort);
  NVX_PROP(std::string, ProxyUsername);
  NVX_PROP(std::string, ProxyBypass);

 public:
  // Clear text; empty when none is set or the stored one could not be
  // unprotected.
  const std::string& AdminUserPassword() const { return fAdminUserPassword.clear; }
  void SetAdminUserPassword(const std::string& value) { SetSecret(fAdminUserPassword, value); }
  const std::string& FtpPassword() const { return fFtpPassword.clear; }
  void SetFtpPassword(const std::string& value) { SetSecret(fFtpPassword, value); }
  const std::string& SftpKeyPassphrase() const { return fSftpKeyPassphrase.clear; }
  void SetSftpKeyPassphrase(const std::string& value) { SetSecret(fSftpKeyPassphrase, value); }
  const std::string& S3SecretKey() const { return fS3SecretKey.clear; }
  void SetS3SecretKey(const std::string& value) { SetSecret(fS3SecretKey, value); }
  const std::string& ProxyPassword() const { return fProxyPassword.clear; }
  void SetProxyPassword(const std::string& value) { SetSecret(fProxyPassword, value); }
  // The proxy for an upload to a host by "http", "https", "ftp" or "sftp":
  // the one set here, else the environment's; empty when the host is on
  // the exception list.
  TProxySetting ProxyFor(const std::string& protocol, const std::string& host) const;
  // An extra CA certificate file (PEM) trusted for TLS connections to the
  // update server besides the system's; empty: the system's only. Not
  // written to the settings document (its element list is fixed); the
  // defaults take it from $NORVEX_CA_FILE.
  std::string CaFile;

  // Set when a password in the file could not be unprotected (for example
  // the key store of another user); the text names the field, never the
  // value. Such a password is written back unchanged until a new one is
  // set.
  const std::string& SecretWarning() const { return secretWarning_; }
  void ClearSecretWarning() { secretWarning_.clear(); }

  // The forms the settings file holds: protected on writing, clear or
  // protected text on reading. When the key store cannot be used, a
  // password is written in the form it had in the file before (never in
  // clear), so the other settings are saved all the same; see
  // TAdminConfiguration::TakeSaveWarning.
  std::string StoredAdminUserPassword() const { return StoredForm(fAdminUserPassword, "AdminUserPassword"); }
  void SetStoredAdminUserPassword(const std::string& text) {
    TakeStored(fAdminUserPassword, text, "AdminUserPassword");
  }
  std::string StoredFtpPassword() const { return StoredForm(fFtpPassword, "FtpPassword"); }
  void SetStoredFtpPassword(const std::string& text) { TakeStored(fFtpPassword, text, "FtpPassword"); }
  std::string StoredSftpKeyPassphrase() const { return StoredForm(fSftpKeyPassphrase, "SftpKeyPassphrase"); }
  void SetStoredSftpKeyPassphrase(const std::string& text) {
    TakeStored(fSftpKeyPassphrase, text, "SftpKeyPassphrase");
  }
  std::string StoredS3SecretKey() const { return StoredForm(fS3SecretKey, "S3SecretKey"); }
  void SetStoredS3SecretKey(const std::string& text) { TakeStored(fS3SecretKey, text, "S3SecretKey"); }
  std::string StoredProxyPassword() const { return StoredForm(fProxyPassword, "ProxyPassword"); }
  void SetStoredProxyPassword(const std::string& text) { TakeStored(fProxyPassword, text, "ProxyPassword"); }

 private:
  struct Secret {
    std::string clear;
    std::string keptProtected;  // as read, when it could not be unprotected
    // The text the file holds for it (as read or last written): what is
    // written again when protecting a new value fails.
    mutable std::string stored;
  };
  void SetSecret(Secret& s, const std::string& value) {
    s.keptProtected.clear();
    if (s.clear != value) {
      s.clear = value;
      Changed();
    }
  }
  std::string StoredForm(const Secret& s, const char* field) const;
  void TakeStored(Secret& s, const std::string& text, const char* field);
  Secret fAdminUserPassword;
  Secret fFtpPassword;
  Secret fSftpKeyPassphrase;
  Secret fProxyPassword;
  Secret fS3SecretKey;
  std::string secretWarning_;
  friend class TAdminConfiguration;
  mutable std::string saveWarning_;  // of the last save
};

class TAdminConfiguration : public TModelObject {
 public:
  TAdminConfiguration();  // applies SetDefaults
  ~TAdminConfiguration() override;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;

  NVX_PROP(int32_t, SystemLangID) = 0;
  NVX_PROP(std::string, LastVendorFile);

 public:
  TProjectInfo* ProjectInfo() const { return fProjectInfo.get(); }
  TServerSettings* ServerSettings() const { return fServerSettings.get(); }
  TStrings* MRUList() const { return fMRUList.get(); }

  void SetDefaults();
  // Applies the defaults, then reads the document (packed: one zlib
  // stream). A property missing from the file reads as zero/false/empty.
  // Throws EFileError, ECompressionError or EXmlError.
  void LoadFromFile(const std::string& fileName, bool packed = false);
  // Writes the document atomically (temporary file + rename). Throws
  // EFileError or ECodePageError; the previous file is then untouched. A
  // password that cannot be protected does not stop the save (see
  // TServerSettings); TakeSaveWarning then has the message for the user.
  void SaveToFile(const std::string& fileName, bool packed = false) const;
  // The message about passwords the last save could not protect, given out
  // once per run: later saves with the same trouble return "".
  std::string TakeSaveWarning();
  // The whole document as the file holds it (plain form).
  std::string SaveToString() const;
  void LoadFromString(const std::string& document);

  // Puts a project path at the top of MRUList (case-insensitive match),
  // keeping at most kMaxMRUEntries.
  void AddMRU(const std::string& path);

  // The proxy for "http", "https" or "ftp" (empty = "http") from the
  // proxy environment variables; never fails.
  static TProxySetting GetProxySetting(const std::string& protocol);

  // The maker's trusted-state service and the address that receives
  // trusted-state requests by mail. Not written to the settings document
  // (its element list is fixed).
  std::string TrustServiceUrl = "https://trust.norvex-update.example/cgi-bin/NorvexSvr.dll/TrustState";
  std::string VendorRegistrationMail = "vendor-registration@norvex-update.example";

 private:
  std::unique_ptr<TProjectInfo> fProjectInfo;
  std::unique_ptr<TServerSettings> fServerSettings;
  std::unique_ptr<TStrings> fMRUList;
  bool saveWarningGiven_ = false;
};

// Whether host is matched by an exception list ("a.com,.b.org,*,<local>").
bool ProxyBypassesHost(const std::string& host, const std::string& bypass);

// ProgramFolder() + "/" + programBaseName + ".xml" (programBaseName: the
// executable's file name without folder and extension).
std::string SettingsFileName(const std::string& programBaseName);
// The settings file of the running executable.
std::string DefaultSettingsFileName();
