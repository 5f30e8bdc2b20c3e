/*
 * Implements the administration settings objects. Each class's property table binds document
 * element names to getters and setters, and the XML streamer in SaveToString and LoadFromString
 * walks those tables. Password elements are bound to the Stored* accessors, so reading passes
 * through TakeStored and writing through StoredForm. StoredForm may add to saveWarning_ during a
 * save, and TakeSaveWarning hands that text out afterwards. Changes in the two child objects and
 * the MRU list reach the configuration's Changed through callbacks set in its constructor. The
 * file also reads the system proxy into a TProxySetting, matches hosts against bypass lists and
 * builds the settings file name.
 */
#include "AdminConfig.h"

#include <cstdlib>

#include "codec/Compression.h"
#include "base/FileUtil.h"
#include "ProjectFile.h"  // kMaxDocumentSize
#include "XmlProp.h"
#include "base/CaseFold.h"
#include "system/Languages.h"
#include "system/SecretStore.h"
#include "system/SysUtils.h"

// --- TProjectInfo ------------------------------------------------------------

const ClassInfo& TProjectInfo::Class() const {
  using P = TProjectInfo;
  // Built once, on the first call, and shared by every instance; each entry pairs an element name
  // with a getter and a setter.
  static const ClassInfo info =
      PropTable<P>("TProjectInfo")
          .Str("LastProject", &P::LastProject, &P::SetLastProject)
          .Int("LastGroupIndex", &P::LastGroupIndex, &P::SetLastGroupIndex)
          .Int("LastSubGroupIndex", &P::LastSubGroupIndex, &P::SetLastSubGroupIndex)
          .Bool("CheckTrustState", &P::CheckTrustState, &P::SetCheckTrustState)
          .Str("DefaultCompanyName", &P::DefaultCompanyName, &P::SetDefaultCompanyName)
          .Str("DefaultCompanyHomepage", &P::DefaultCompanyHomepage, &P::SetDefaultCompanyHomepage)
          .Str("DestinationDirectory", &P::DestinationDirectory, &P::SetDestinationDirectory)
          .Str("DefaultServerPath", &P::DefaultServerPath, &P::SetDefaultServerPath)
          .Bool("ShowSubProjects", &P::ShowSubProjects, &P::SetShowSubProjects)
          .Enum<TUpdateCriteria>("DefaultUpdateCriterium", &P::DefaultUpdateCriterium, &P::SetDefaultUpdateCriterium)
          .Build();
  return info;
}

// A source of any other type is ignored without Changed. Fields are copied directly rather than
// through the setters, so Changed runs once at the end.
void TProjectInfo::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TProjectInfo*>(&source)) {
    fLastProject = s->fLastProject;
    fLastGroupIndex = s->fLastGroupIndex;
    fLastSubGroupIndex = s->fLastSubGroupIndex;
    fCheckTrustState = s->fCheckTrustState;
    fDefaultCompanyName = s->fDefaultCompanyName;
    fDefaultCompanyHomepage = s->fDefaultCompanyHomepage;
    fDestinationDirectory = s->fDestinationDirectory;
    fDefaultServerPath = s->fDefaultServerPath;
    fShowSubProjects = s->fShowSubProjects;
    fDefaultUpdateCriterium = s->fDefaultUpdateCriterium;
    Changed();
  }
}

// --- TServerSettings ---------------------------------------------------------

std::string TServerSettings::StoredForm(const Secret& s, const char* field) const {
  // With no clear value, the protected text that could not be unprotected is written back
  // unchanged; with neither, an empty text. The result is also kept in stored.
  if (s.clear.empty()) return s.stored = s.keptProtected;
  try {
    // Remembering this protected form lets a later save that fails to protect fall back to it.
    return s.stored = ProtectSecret(s.clear);
  } catch (const ESecretError& e) {
    // Losing every other setting over one password helps nobody: the file
    // keeps what it had for this password, and the user hears about it.
    if (!saveWarning_.empty()) saveWarning_ += "\r\n";
    // Several failing fields in one save are joined by CRLF, and each names only its field and the
    // error text.
    saveWarning_ += std::string("Das Kennwort \"") + field +
                    "\" konnte nicht geschützt gespeichert werden; es bleibt in der zuvor gespeicherten Form "
                    "erhalten. Alle übrigen Einstellungen wurden gespeichert.\r\n" + e.what();
    // The file keeps what it held for this field: the text as read or last written, empty when
    // there has been neither.
    return s.stored;
  }
}

// Protected texts are unprotected, clear ones taken as they are (and
// protected at the next save).
void TServerSettings::TakeStored(Secret& s, const std::string& text, const char* field) {
  // A fresh Secret drops any keptProtected of the previous value.
  Secret next;
  next.stored = text;
  // Text not in protected form becomes the clear value; the next save protects it through
  // StoredForm.
  if (!IsProtectedSecret(text)) {
    next.clear = text;
  } else {
    try {
      next.clear = UnprotectSecret(text);
    } catch (const std::exception& e) {
      // Clear stays empty, and the protected text is kept so that StoredForm writes it back. Each
      // failure replaces the warning, so it names the last field that failed.
      next.keptProtected = text;
      secretWarning_ = std::string("Das gespeicherte Kennwort \"") + field + "\" kann nicht verwendet werden: " + e.what();
    }
  }
  // Changed fires only when the clear value differs. For example, reading a protected text that
  // unprotects to the password already in memory replaces the stored form without marking the
  // settings modified.
  if (next.clear != s.clear) {
    s = std::move(next);
    Changed();
  } else {
    s = std::move(next);
  }
}

const ClassInfo& TServerSettings::Class() const {
  using P = TServerSettings;
  // The five secrets map to the Stored* accessors, so the document never receives them through the
  // clear getters. CaFile and the warnings have no entry and are not streamed.
  static const ClassInfo info =
      PropTable<P>("TServerSettings")
          .Str("AdminUserName", &P::AdminUserName, &P::SetAdminUserName)
          .Str("AdminUserPassword", &P::StoredAdminUserPassword, &P::SetStoredAdminUserPassword)
          .Bool("UseSSL", &P::UseSSL, &P::SetUseSSL)
          .Str("FtpHostname", &P::FtpHostname, &P::SetFtpHostname)
          .Str("FtpPort", &P::FtpPort, &P::SetFtpPort)
          .Str("FtpUsername", &P::FtpUsername, &P::SetFtpUsername)
          .Str("FtpPassword", &P::StoredFtpPassword, &P::SetStoredFtpPassword)
          .Bool("FtpPassiveMode", &P::FtpPassiveMode, &P::SetFtpPassiveMode)
          .Bool("FtpAnonymousLogin", &P::FtpAnonymousLogin, &P::SetFtpAnonymousLogin)
          .Str("FtpCaFile", &P::FtpCaFile, &P::SetFtpCaFile)
          .Str("FtpCertFingerprint", &P::FtpCertFingerprint, &P::SetFtpCertFingerprint)
          .Str("SftpKeyFile", &P::SftpKeyFile, &P::SetSftpKeyFile)
          .Str("SftpKeyPassphrase", &P::StoredSftpKeyPassphrase, &P::SetStoredSftpKeyPassphrase)
          .Str("SftpKnownHosts", &P::SftpKnownHosts, &P::SetSftpKnownHosts)
          .Str("SftpHostKey", &P::SftpHostKey, &P::SetSftpHostKey)
          .Str("S3Endpoint", &P::S3Endpoint, &P::SetS3Endpoint)
          .Bool("S3PathStyle", &P::S3PathStyle, &P::SetS3PathStyle)
          .Str("S3Region", &P::S3Region, &P::SetS3Region)
          .Str("S3AccessKeyId", &P::S3AccessKeyId, &P::SetS3AccessKeyId)
          .Str("S3SecretKey", &P::StoredS3SecretKey, &P::SetStoredS3SecretKey)
          .Str("S3CaFile", &P::S3CaFile, &P::SetS3CaFile)
          .Int("UploadConnections", &P::UploadConnections, &P::SetUploadConnections)
          .Str("ProxyHost", &P::ProxyHost, &P::SetProxyHost)
          .Str("ProxyPort", &P::ProxyPort, &P::SetProxyPort)
          .Str("ProxyUsername", &P::ProxyUsername, &P::SetProxyUsername)
          .Str("ProxyPassword", &P::StoredProxyPassword, &P::SetStoredProxyPassword)
          .Str("ProxyBypass", &P::ProxyBypass, &P::SetProxyBypass)
          .Build();
  return info;
}

// Secrets are copied whole (clear, keptProtected and stored), along with CaFile and the load
// warning; saveWarning_ is not copied.
void TServerSettings::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TServerSettings*>(&source)) {
    fAdminUserName = s->fAdminUserName;
    fAdminUserPassword = s->fAdminUserPassword;
    fUseSSL = s->fUseSSL;
    fFtpHostname = s->fFtpHostname;
    fFtpPort = s->fFtpPort;
    fFtpUsername = s->fFtpUsername;
    fFtpPassword = s->fFtpPassword;
    fFtpPassiveMode = s->fFtpPassiveMode;
    fFtpAnonymousLogin = s->fFtpAnonymousLogin;
    fFtpCaFile = s->fFtpCaFile;
    fFtpCertFingerprint = s->fFtpCertFingerprint;
    fSftpKeyFile = s->fSftpKeyFile;
    fSftpKeyPassphrase = s->fSftpKeyPassphrase;
    fSftpKnownHosts = s->fSftpKnownHosts;
    fSftpHostKey = s->fSftpHostKey;
    fS3Endpoint = s->fS3Endpoint;
    fS3PathStyle = s->fS3PathStyle;
    fS3Region = s->fS3Region;
    fS3AccessKeyId = s->fS3AccessKeyId;
    fS3SecretKey = s->fS3SecretKey;
    fS3CaFile = s->fS3CaFile;
    fUploadConnections = s->fUploadConnections;
    fProxyHost = s->fProxyHost;
    fProxyPort = s->fProxyPort;
    fProxyUsername = s->fProxyUsername;
    fProxyPassword = s->fProxyPassword;
    fProxyBypass = s->fProxyBypass;
    CaFile = s->CaFile;
    secretWarning_ = s->secretWarning_;
    Changed();
  }
}

// --- TAdminConfiguration -----------------------------------------------------

TAdminConfiguration::TAdminConfiguration()
    : fProjectInfo(std::make_unique<TProjectInfo>()),
      fServerSettings(std::make_unique<TServerSettings>()),
      fMRUList(std::make_unique<TStrings>()) {
  // The children are owned by this object, so the captured this is valid for as long as the
  // callbacks can run.
  fProjectInfo->OnModified = [this] { Changed(); };
  fServerSettings->OnModified = [this] { Changed(); };
  fMRUList->OnChange = [this] { Changed(); };
  // Runs through the setters, so the callbacks above are already in place when the defaults fire
  // Changed.
  SetDefaults();
}

TAdminConfiguration::~TAdminConfiguration() = default;

const ClassInfo& TAdminConfiguration::Class() const {
  using P = TAdminConfiguration;
  static const ClassInfo info = PropTable<P>("TAdminConfiguration")
                                    .Int("SystemLangID", &P::SystemLangID, &P::SetSystemLangID)
                                    .Obj("ProjectInfo", &P::ProjectInfo)
                                    .Obj("ServerSettings", &P::ServerSettings)
                                    .Obj("MRUList", &P::MRUList)
                                    .Str("LastVendorFile", &P::LastVendorFile, &P::SetLastVendorFile)
                                    .Build();
  return info;
}

void TAdminConfiguration::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TAdminConfiguration*>(&source)) {
    fSystemLangID = s->fSystemLangID;
    fLastVendorFile = s->fLastVendorFile;
    fProjectInfo->Assign(*s->fProjectInfo);
    fServerSettings->Assign(*s->fServerSettings);
    fMRUList->Assign(*s->fMRUList);
    Changed();
  }
}

void TAdminConfiguration::SetDefaults() {
  SetSystemLangID(static_cast<int32_t>(UserDefaultLocaleId()));
  std::string folder = ProgramFolder();

  TProjectInfo& p = *fProjectInfo;
  p.SetLastProject("");
  p.SetLastGroupIndex(-1);
  p.SetLastSubGroupIndex(-1);
  std::string owner, organization;
  // Only the organization is used, as the default company name.
  GetRegisteredOwner(owner, organization);
  p.SetDefaultCompanyName(organization);
  p.SetDefaultCompanyHomepage("http://www.");
  p.SetDestinationDirectory(folder + "/Output");
  p.SetDefaultServerPath("http://<SERVERNAME>/NorvexSvr.dll");
  p.SetShowSubProjects(false);
  p.SetDefaultUpdateCriterium(ucChecksum);
  p.SetCheckTrustState(true);

  TServerSettings& s = *fServerSettings;
  s.SetAdminUserName("admin");
  s.SetAdminUserPassword("");  // the user enters the one configured on the server
  s.SetFtpPort("21");
  s.SetFtpHostname("ftp://<SERVERNAME>");
  s.SetUseSSL(false);
  s.SetFtpPassiveMode(true);
  s.SetFtpAnonymousLogin(false);
  s.SetFtpUsername("");
  s.SetFtpPassword("");
  s.SetFtpCaFile("");
  s.SetFtpCertFingerprint("");
  s.SetSftpKeyFile("");
  s.SetSftpKeyPassphrase("");
  s.SetSftpKnownHosts("");
  s.SetSftpHostKey("");
  s.SetS3Endpoint("");
  s.SetS3PathStyle(false);
  s.SetS3Region("us-east-1");
  s.SetS3AccessKeyId("");
  s.SetS3SecretKey("");
  s.SetS3CaFile("");
  s.SetUploadConnections(4);
  s.SetProxyHost("");
  s.SetProxyPort("");
  s.SetProxyUsername("");
  s.SetProxyPassword("");
  s.SetProxyBypass("");
  // An unset variable gives an empty CaFile, meaning the system's certificates only.
  const char* ca = std::getenv("NORVEX_CA_FILE");
  s.CaFile = ca ? ca : "";
  // Drops any warning left by an earlier load, since the defaults replace every secret.
  s.ClearSecretWarning();

  fMRUList->Clear();
  SetLastVendorFile(folder + "/Vendor.vnd");
}

// saveWarning_ is cleared before streaming so that it holds only the failures of this save, which
// StoredForm appends as each password element is written.
std::string TAdminConfiguration::SaveToString() const {
  // The streamer needs a mutable root; writing does not change it.
  fServerSettings->saveWarning_.clear();
  TXmlProperty x(const_cast<TAdminConfiguration*>(this), kAdminConfigRoot);
  std::string doc;
  x.SaveToStream(doc);
  return doc;
}

void TAdminConfiguration::LoadFromString(const std::string& document) {
  // After the load, the warning describes this document only.
  fServerSettings->ClearSecretWarning();
  TXmlProperty x(this, kAdminConfigRoot);
  x.LoadFromStream(document);
}

void TAdminConfiguration::LoadFromFile(const std::string& fileName, bool packed) {
  // Defaults come first, so when reading or unpacking throws, the object is left holding the
  // defaults.
  SetDefaults();
  // Both the file and its unpacked form are limited to kMaxDocumentSize.
  std::string data = ReadFileBytes(fileName, kMaxDocumentSize);
  if (packed) data = ZDecompress(data, kMaxDocumentSize);
  LoadFromString(data);
}

void TAdminConfiguration::SaveToFile(const std::string& fileName, bool packed) const {
  std::string doc = SaveToString();
  // SaveToString has already run, so a save warning is present even when the write throws.
  WriteFileAtomic(fileName, packed ? ZCompress(doc) : doc);
}

std::string TAdminConfiguration::TakeSaveWarning() {
  // The string is cleared after the move because a moved-from string has no guaranteed content.
  std::string w = std::move(fServerSettings->saveWarning_);
  fServerSettings->saveWarning_.clear();
  // The warning is consumed even when it is suppressed; after the first non-empty one, every later
  // call returns an empty string.
  if (w.empty() || saveWarningGiven_) return std::string();
  saveWarningGiven_ = true;
  return w;
}

// Searches for the first entry equal under case folding. For example, with ["/a", "/p/ä", "/b"],
// AddMRU("/p/Ä") finds index 1 and moves it to the front, giving ["/p/ä", "/a", "/b"]: the
// spelling already in the list stays.
void TAdminConfiguration::AddMRU(const std::string& path) {
  TStrings& list = *fMRUList;
  // "/p/Ä" and "/p/ä" are one project (the folders compare without regard
  // to case, in any script).
  int i = -1;
  for (int k = 0; k < list.Count() && i < 0; ++k)
    if (SameFolded(list[k], path)) i = k;
  // A path already at index 0 leaves the list as it is; a new path is inserted at the front.
  if (i < 0)
    list.Insert(0, path);
  else if (i > 0)
    list.Move(i, 0);
  while (list.Count() > kMaxMRUEntries) list.Delete(list.Count() - 1);
}

// --- proxy -------------------------------------------------------------------

namespace {

// Returns -1 for any character that is not a hexadecimal digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied literally. For example, "p%40ss" becomes
    // "p@ss" (4*16+0 = 64), while "a%zz" stays as it is.
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      r += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

TProxySetting TAdminConfiguration::GetProxySetting(const std::string& protocol) {
  TProxySetting r;
  // Protocol names compare case-insensitively, and an empty one means "http".
  std::string proto = LowerAscii(Trim(protocol));
  if (proto.empty()) proto = "http";
  const TSystemProxy system = SystemProxy(proto);
  std::string value = Trim(system.server);
  // No system proxy gives the all-empty result, meaning a direct connection.
  if (value.empty()) return r;

  // [scheme://][user[:password]@]host[:port][/...]
  std::string_view v = value;
  std::string scheme;
  if (size_t p = v.find("://"); p != std::string_view::npos) {
    scheme = LowerAscii(v.substr(0, p));
    v.remove_prefix(p + 3);
  }
  // Anything after the authority (a path, query or fragment) is dropped.
  v = v.substr(0, v.find_first_of("/?#"));
  // The last '@' ends the credentials, so an unencoded '@' may appear in a password:
  // "u:p@ss@h:8080" gives user "u:p@ss" and "h:8080".
  if (size_t at = v.rfind('@'); at != std::string_view::npos) {
    std::string_view user = v.substr(0, at);
    v.remove_prefix(at + 1);
    // The first ':' splits name from password, so a password may contain ':'. Without any ':',
    // Password stays empty.
    size_t colon = user.find(':');
    r.Username = PercentDecode(user.substr(0, colon));
    if (colon != std::string_view::npos) r.Password = PercentDecode(user.substr(colon + 1));
  }
  std::string_view host = v, port;
  size_t colon = v.rfind(':');
  size_t bracket = v.rfind(']');
  // A port is split off only after the last ']'. So "[::1]:3128" gives host "[::1]" and port
  // "3128", while "[::1]" keeps its colons.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = v.substr(0, colon);
    port = v.substr(colon + 1);
  }
  r.Host = Trim(host);
  r.Port = Trim(port);
  // A SOCKS or TLS proxy keeps its scheme so that the transport still
  // speaks the right protocol to it.
  if (!scheme.empty() && scheme != "http" && !r.Host.empty()) r.Host = scheme + "://" + r.Host;

  // The bypass list is passed on as the system gave it.
  r.Bypass = system.bypass;
  return r;
}

TProxySetting TServerSettings::ProxyFor(const std::string& protocol, const std::string& host) const {
  TProxySetting p;
  // A proxy host set here overrides the environment, including its bypass list.
  if (!Trim(ProxyHost()).empty()) {
    p.Host = Trim(ProxyHost());
    p.Port = Trim(ProxyPort());
    p.Username = ProxyUsername();
    p.Password = ProxyPassword();
    p.Bypass = ProxyBypass();
  } else {
    // For "sftp" the "all" setting is used.
    p = TAdminConfiguration::GetProxySetting(protocol == "sftp" ? "all" : protocol);
  }
  // The bypass check is applied to whichever proxy was chosen, and a bypassed host gets a direct
  // connection.
  if (ProxyBypassesHost(host, p.Bypass)) return TProxySetting{};
  return p;
}

bool ProxyBypassesHost(const std::string& host, const std::string& bypass) {
  std::string h = LowerAscii(Trim(host));
  // A bracketed IPv6 literal is compared without its brackets.
  if (!h.empty() && h.front() == '[') h = h.substr(1, h.find(']') - 1);
  size_t i = 0;
  // The test uses <= so that the entry after the last comma is also checked. For an empty list,
  // the one empty entry is skipped.
  while (i <= bypass.size()) {
    size_t j = bypass.find(',', i);
    if (j == std::string::npos) j = bypass.size();
    std::string entry = LowerAscii(Trim(bypass.substr(i, j - i)));
    i = j + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry == "<local>") {
      // "<local>" matches only host names without a dot.
      if (h.find('.') == std::string::npos) return true;
      continue;
    }
    // "*.b.org" and ".b.org" both reduce to "b.org".
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (entry[0] == '.') entry.erase(0, 1);
    // Matches the name itself or a suffix starting at a dot boundary, so "b.org" matches "x.b.org"
    // but not "xb.org".
    if (h == entry || (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
                       h[h.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

// --- file names --------------------------------------------------------------

std::string SettingsFileName(const std::string& programBaseName) {
  return ProgramFolder() + "/" + programBaseName + ".xml";
}

std::string DefaultSettingsFileName() {
  std::string name = ExtractFileName(ExecutablePath());
  // The extension is removed only when the dot is not the first character: "admin.exe" becomes
  // "admin", while ".admin" stays as it is.
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return SettingsFileName(name);
}
