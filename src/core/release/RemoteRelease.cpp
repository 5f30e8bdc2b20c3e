/*
 * Reads a published release back from a folder, a web address, an FTP, FTPS or SFTP directory or
 * S3-compatible object storage, and checks it against control files. OpenRemotePlace picks a
 * TRemotePlace by the address's scheme; each place answers sizes, reads, listings and display
 * addresses, and turns its transport's errors into EUploadError. CheckRemoteRelease runs a
 * TRemoteCheck in one of two modes: from the programs of an open project, finding each program's
 * control file among several folders, or from control files that are named or listed at the
 * place's root. Each program's files are then checked for existence and recorded size, and in Deep
 * mode decoded through TServerContentMeter. Findings are collected as problems rather than thrown;
 * a stop request throws UserCancelled.
 */
#include "RemoteRelease.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "ReleaseUpload.h"
#include "ServerFile.h"
#include "ServerLayout.h"
#include "UploadFtp.h"
#include "UploadS3.h"
#include "base/CaseFold.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "codec/aCRC32.h"
#include "model/NorvexUpdScript.h"
#include "net/FtpClient.h"
#include "net/HttpFetch.h"
#include "net/S3Client.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "system/RegularFile.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// A control file is a few megabytes at most; one that is larger is not one.
constexpr int64_t kMaxControlFile = int64_t{512} << 20;

// An empty folder yields the bare name, so root files carry no leading slash: ("", "a.nvs") gives
// "a.nvs", ("Prog", "a.nvs") gives "Prog/a.nvs".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + "/" + name;
}

// ---- a folder -----------------------------------------------------------

class TFolderPlace : public TRemotePlace {
 public:
  explicit TFolderPlace(std::string root) : root_(std::move(root)) {}
  std::string AddressOf(const std::string& path) const override { return PathToU8(Full(path)); }
  // -1 covers a missing path, a directory and a failed size query alike; callers treat any
  // negative size as missing.
  int64_t SizeOf(const std::string& path) override {
    std::error_code ec;
    const fs::path p = Full(path);
    if (!fs::is_regular_file(p, ec)) return -1;
    const auto size = fs::file_size(p, ec);
    return ec ? -1 : static_cast<int64_t>(size);
  }
  // A file that cannot be opened gives false, meaning missing, while a path that exists but is not
  // a regular file throws. The total is checked before each 64 KiB piece is handed on, so a piece
  // that pushes past maxSize is never delivered. A receiver returning false ends the read with
  // true.
  bool Read(const std::string& path, int64_t maxSize, const TPieceReceiver& piece) override {
    TRegularFile file;
    if (!file.Open(PathToU8(Full(path)))) {
      if (file.Failure() == TRegularFile::TFailure::NotRegular)
        throw EUploadError(TextMessage(AddressOf(path) + " ist keine reguläre Datei"));
      return false;
    }
    std::vector<char> buffer(65536);
    int64_t total = 0;
    for (;;) {
      const std::ptrdiff_t got = file.Read(buffer.data(), buffer.size());
      if (got < 0) throw EUploadError(TextMessage("Lesefehler: " + AddressOf(path)));
      if (got == 0) return true;
      total += got;
      if (total > maxSize) throw EUploadError(TextMessage("Datei ist größer als erwartet: " + AddressOf(path)));
      if (!piece(buffer.data(), static_cast<size_t>(got))) return true;
    }
  }
  // A folder that cannot be opened, or an iteration error, yields a shorter or empty list, never
  // nullopt, so folders always count as listable.
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(Full(folder), ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) names.push_back(PathToU8(it->path().filename()));
    return names;
  }

 private:
  // An empty path means the root itself, as used by FileNames("").
  fs::path Full(const std::string& path) const { return path.empty() ? U8Path(root_) : U8Path(root_) / U8Path(path); }
  std::string root_;
};

// ---- a web address ------------------------------------------------------

class THttpPlace : public TRemotePlace {
 public:
  // Trailing slashes are trimmed so AddressOf can always add "/" before each segment.
  THttpPlace(std::string base, THttpFetchOptions options) : base_(std::move(base)), http_(std::move(options)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
  }
  std::string AddressOf(const std::string& path) const override {
    std::string url = base_;
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = path.find('/', i);
      if (j == std::string::npos) j = path.size();
      url += "/" + THttpFetch::EscapeSegment(path.substr(i, j - i));
      i = j + 1;
    }
    return url;
  }
  int64_t SizeOf(const std::string& path) override { return Call([&] { return http_.SizeOf(AddressOf(path)); }); }
  bool Read(const std::string& path, int64_t maxSize, const TPieceReceiver& piece) override {
    return Call([&] { return http_.Fetch(AddressOf(path), maxSize, piece); });
  }
  // A web address cannot be listed; CheckControlFiles then requires the control file to be named.
  std::optional<std::vector<std::string>> FileNames(const std::string&) override { return std::nullopt; }

 private:
  // Turns EHttpFetchError into EUploadError with the same message; other exceptions pass through.
  template <class F>
  auto Call(F f) -> decltype(f()) {
    try {
      return f();
    } catch (const EHttpFetchError& e) {
      throw EUploadError(e.Message());
    }
  }
  std::string base_;
  THttpFetch http_;
};

// ---- an FTP, FTPS or SFTP directory --------------------------------------

class TFtpPlace : public TRemotePlace {
 public:
  TFtpPlace(const TFtpLogin& login, std::string directory, std::string display)
      : login_(login), dir_(std::move(directory)), display_(std::move(display)) {}
  // Must run before any other member, because it sets base_. The host-key callback records whether
  // the user refused the key, so a failed connection can be reported as a refused key with the
  // fingerprint and known-hosts file. The guard clears the callback on return or throw, since it
  // captures the local flag and options by reference.
  void Open(int timeoutSeconds, const TRemoteOpenOptions& options) {
    ftp_.TimeoutSeconds = timeoutSeconds;
    bool refused = false;
    ftp_.OnUnknownHostKey = [&](const std::string& host, const std::string& fingerprint) {
      const bool trusted = options.TrustHostKey && options.TrustHostKey(host, fingerprint, login_.KnownHostsFile);
      refused = !trusted;
      return trusted;
    };
    TScopeGuard noQuestion([this] { ftp_.OnUnknownHostKey = {}; });
    bool loggedIn = false;
    try {
      // A rejected login comes back as false; transport failures throw.
      loggedIn = ftp_.Connect(login_);
    } catch (const EFtpError& e) {
      if (!refused) throw EUploadError(e.Message());
      throw EUploadError(
          Msg(TMessageId::HostKeyRefused, e.Message(), ftp_.HostKeyFingerprint(), login_.KnownHostsFile));
    }
    if (!loggedIn) {
      // The numeric reply code when there is one, else the reply text.
      const std::string code = ftp_.LastReplyCode() > 0 ? std::to_string(ftp_.LastReplyCode()) : ftp_.LastReply();
      throw EUploadError(Msg(TMessageId::LoginFailed, code));
    }
    // An SFTP address's path starts at the root; FTP's at the login folder.
    base_ = (login_.Protocol == TFtpProtocol::Sftp ? std::string() : ftp_.EntryPath()) + "/" + dir_;
    while (base_.size() > 1 && base_.back() == '/') base_.pop_back();
    // With an entry path of "/" the join gives "//updates"; one slash is dropped, giving
    // "/updates". An empty directory trims down to the entry path, or to "/".
    if (base_.size() > 1 && base_[0] == '/' && base_[1] == '/') base_.erase(0, 1);
  }
  ~TFtpPlace() override { ftp_.Disconnect(); }

  // Built from the address as written, not from the resolved base_, so messages show what the user
  // entered.
  std::string AddressOf(const std::string& path) const override {
    std::string a = display_;
    while (!a.empty() && a.back() == '/') a.pop_back();
    return a + "/" + path;
  }
  // Uses one cached listing per folder. Only when the server cannot list sizes is a SIZE command
  // sent per file. A name absent from the listing counts as missing.
  int64_t SizeOf(const std::string& path) override {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::map<std::string, int64_t>* sizes = Sizes(folder);
    if (!sizes) return Call([&] { return ftp_.SizeOf(Absolute(path)); });
    const auto it = sizes->find(name);
    return it == sizes->end() ? -1 : it->second;
  }
  // Existence is checked first, so a missing file returns false instead of failing inside the
  // download.
  bool Read(const std::string& path, int64_t maxSize, const TPieceReceiver& piece) override {
    if (SizeOf(path) < 0) return false;
    Call([&] {
      ftp_.DownloadTo(Absolute(path), maxSize, piece);
      return 0;
    });
    return true;
  }
  // Falls back to a plain name listing when sizes cannot be listed; a folder that cannot be
  // entered gives an empty list.
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    const std::map<std::string, int64_t>* sizes = Sizes(folder);
    std::vector<std::string> names;
    if (sizes) {
      for (const auto& [name, size] : *sizes) names.push_back(name);
    } else if (Enter(folder)) {
      names = Call([&] { return ftp_.ListNames(); });
    }
    return names;
  }

 private:
  template <class F>
  auto Call(F f) -> decltype(f()) {
    try {
      return f();
    } catch (const EFtpError& e) {
      throw EUploadError(e.Message());
    }
  }
  // Avoids "//name" when base_ is the root.
  std::string Absolute(const std::string& path) const { return (base_ == "/" ? "" : base_) + "/" + path; }
  // A failure while the connection is still up is taken as a missing folder; a dropped connection
  // rethrows the EFtpError as it is.
  bool Enter(const std::string& folder) {
    try {
      ftp_.ChangeDir(folder.empty() ? base_ : Absolute(folder));
      return true;
    } catch (const EFtpError&) {
      if (!ftp_.Connected()) throw;
      return false;  // no such folder
    }
  }
  // The sizes of a folder's files by one listing; null when the server
  // cannot list sizes (then SIZE per file). A missing folder lists nothing.
  const std::map<std::string, int64_t>* Sizes(const std::string& folder) {
    // Caches the no-sizes answer too, so the SIZE fallback is decided once per folder. A missing
    // folder is cached as an empty map, so every file in it reads as missing.
    auto it = sizes_.find(folder);
    if (it != sizes_.end()) return it->second ? &*it->second : nullptr;
    std::optional<std::map<std::string, int64_t>> listed;
    if (!Enter(folder))
      listed.emplace();
    else
      listed = Call([&] { return ftp_.ListSizes(); });
    it = sizes_.emplace(folder, std::move(listed)).first;
    return it->second ? &*it->second : nullptr;
  }

  TFtpClient ftp_;
  TFtpLogin login_;
  std::string dir_;
  std::string display_;
  std::string base_;
  std::map<std::string, std::optional<std::map<std::string, int64_t>>> sizes_;
};

// ---- S3-compatible object storage -------------------------------------------

class TS3Place : public TRemotePlace {
 public:
  TS3Place(TS3Login login, std::string prefix, std::string display, int timeoutSeconds)
      : client_(std::move(login)), prefix_(std::move(prefix)), display_(std::move(display)) {
    client_.TimeoutSeconds = timeoutSeconds;
    while (!display_.empty() && display_.back() == '/') display_.pop_back();
  }
  std::string AddressOf(const std::string& path) const override { return display_ + "/" + path; }
  // Answers from the cached listing of the path's folder, never by a request per object.
  int64_t SizeOf(const std::string& path) override {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const auto& listed = Listing(folder);
    const auto it = listed.find(slash == std::string::npos ? path : path.substr(slash + 1));
    return it == listed.end() ? -1 : it->second;
  }
  bool Read(const std::string& path, int64_t maxSize, const TPieceReceiver& piece) override {
    if (SizeOf(path) < 0) return false;
    // Streamed: an object of any size passes through a few pieces of
    // memory. A receiver that has seen enough ends it; that is no error.
    try {
      client_.GetTo(Key(path), maxSize, piece);
    } catch (const ES3Error& e) {
      // 404 means the object vanished after it was listed, so it reads as missing rather than as
      // an error.
      if (e.Status == 404) return false;
      throw EUploadError(e.Message());
    }
    return true;
  }
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    std::vector<std::string> names;
    for (const auto& [name, size] : Listing(folder)) names.push_back(name);
    return names;
  }

 private:
  // Objects sit under the prefix joined with "/"; an empty prefix means the bucket root.
  std::string Key(const std::string& path) const { return prefix_.empty() ? path : prefix_ + "/" + path; }
  // The objects directly in a folder, by one listing of its prefix.
  const std::map<std::string, int64_t>& Listing(const std::string& folder) {
    // Cached per folder. Only direct children are kept: with prefix "rel" and folder "Prog", the
    // key "rel/Prog/a.bin" becomes "a.bin", while "rel/Prog/x/b" is skipped.
    auto it = listings_.find(folder);
    if (it != listings_.end()) return it->second;
    const std::string prefix = folder.empty() ? (prefix_.empty() ? "" : prefix_ + "/") : Key(folder) + "/";
    std::map<std::string, int64_t> objects;
    try {
      for (const TS3Object& o : client_.List(prefix)) {
        const std::string rest = o.Key.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) objects[rest] = o.Size;
      }
    } catch (const ES3Error& e) {
      throw EUploadError(e.Message());
    }
    return listings_.emplace(folder, std::move(objects)).first->second;
  }
  TS3Client client_;
  std::string prefix_;
  std::string display_;
  std::map<std::string, std::map<std::string, int64_t>> listings_;
};

// Accepts 1 to 65535 after trimming; anything else gives 0. For example, "8080 " gives 8080, while
// "0" and "abc" give 0.
int PortOf(const std::string& text) {
  int64_t v = 0;
  return ParseInt64(Trim(text), v) && v > 0 && v <= 65535 ? static_cast<int>(v) : 0;
}

}  // namespace

// Schemes are tested in this order: http(s), the FTP family, S3, and then anything else as a
// folder. Only the FTP place connects here; web and S3 places make no request until they are used.
std::unique_ptr<TRemotePlace> OpenRemotePlace(const std::string& address, const TServerSettings& s,
                                              const TRemoteOpenOptions& options) {
  const std::string a = Trim(address);
  if (a.empty()) throw EUploadError(Msg(TMessageId::NoTargetAddress));
  if (StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://")) {
    THttpFetchOptions o;
    o.CaFile = s.CaFile;
    o.TimeoutSeconds = options.TimeoutSeconds;
    // The host runs from after "://" to the first '/' or ':', or to the end. It is used only to
    // pick the proxy, so bypass rules apply per host.
    const size_t hostStart = a.find("://") + 3;
    std::string host = a.substr(hostStart, a.find_first_of("/:", hostStart) - hostStart);
    const TProxySetting p = s.ProxyFor(StartsWithNoCase(a, "https://") ? "https" : "http", host);
    o.ProxyHost = p.Host;
    o.ProxyPort = PortOf(p.Port);
    o.ProxyUser = p.Username;
    o.ProxyPassword = p.Password;
    return std::make_unique<THttpPlace>(a, o);
  }
  if (StartsWithNoCase(a, "ftp://") || StartsWithNoCase(a, "ftpes://") || StartsWithNoCase(a, "ftps://") ||
      StartsWithNoCase(a, "sftp://")) {
    TFtpAddress fa = ParseFtpAddress(a);
    TFtpLogin login;
    login.Protocol = fa.Protocol;
    std::string user;
    // "user@host": a login name written in the address (never a password).
    if (const size_t at = fa.Host.rfind('@'); at != std::string::npos) {
      user = fa.Host.substr(0, at);
      fa.Host.erase(0, at + 1);
    }
    login.Host = fa.Host;
    const TFtpAddress settingsHost = ParseFtpAddress(s.FtpHostname());
    // The settings' credentials, passive mode and port setting apply only when the address names
    // the configured host, compared case-insensitively.
    const bool sameServer = !settingsHost.Host.empty() && SameText(settingsHost.Host, fa.Host);
    if (sameServer && user.empty()) {
      // Reading needs no more than an anonymous login where none is set.
      if (s.FtpAnonymousLogin() || Trim(s.FtpUsername()).empty()) {
        login.Username = "anonymous";
        login.Password = kDefaultAnonymousFtpPassword;
      } else {
        login.Username = s.FtpUsername();
        login.Password = s.FtpPassword();
      }
      login.Passive = s.FtpPassiveMode();
      // A port written in the address wins, then one written in the host setting, then FtpPortOf
      // decides with the port setting.
      login.Port = FtpPortOf(fa.Port ? fa.Port : settingsHost.Port, s.FtpPort(), fa.Protocol);
    } else {
      login.Username = user.empty() ? "anonymous" : user;
      // The stored password is used only for the same server and the same user name; any other
      // named user gets an empty password.
      login.Password = user.empty() ? kDefaultAnonymousFtpPassword
                                    : (sameServer && SameText(user, s.FtpUsername()) ? s.FtpPassword() : "");
      login.Port = FtpPortOf(fa.Port, "", fa.Protocol);
    }
    ApplyTransportSettings(login, s);
    auto place = std::make_unique<TFtpPlace>(login, fa.Path, a);
    place->Open(options.TimeoutSeconds, options);
    return place;
  }
  if (IsS3Address(a)) {
    const TS3Address s3 = ParseS3Address(a);
    return std::make_unique<TS3Place>(S3LoginOf(s, s3.Bucket), s3.Prefix, a, options.TimeoutSeconds);
  }
  std::string folder = a;
  if (StartsWithNoCase(folder, "file://")) folder.erase(0, 7);
  // Relative folders are resolved against the project file when one is given.
  if (!options.ProjectFileName.empty()) folder = ResolveProjectPath(folder, options.ProjectFileName);
  std::error_code ec;
  // Only an existing directory becomes a place; anything else throws with the resolved path.
  if (!fs::is_directory(U8Path(folder), ec))
    throw EUploadError(TextMessage("Verzeichnis nicht gefunden: " + folder));
  return std::make_unique<TFolderPlace>(folder);
}

// ---- the check ------------------------------------------------------------

namespace {

// A name from a control file is one file name: nothing that leaves the
// folder or names another place.
bool SafeServerName(const std::string& name) {
  // "../x", "a:b" and "." are rejected; "a.bin" passes.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// Serializes in the same form that ReadControl receives, so the project and the server copy can be
// compared as strings.
std::string ControlDocumentOf(TUpdateScript& s) {
  std::string doc;
  s.SaveControlToStream(doc, true);
  return doc;
}

class TRemoteCheck {
 public:
  // Keeps a reference to the options, so they must outlive the check; CheckRemoteRelease
  // guarantees this.
  TRemoteCheck(TRemotePlace& place, const TRemoteCheckOptions& options) : place_(place), options_(options) {}

  TRemoteCheckResult result;

  void Problem(const std::string& where, const std::string& what) { result.Problems.push_back({where, what}); }

  // Polled before each file and for each piece read, so a stop takes effect mid-transfer.
  void Stop() {
    if (options_.StopRequested && options_.StopRequested()) throw EUploadError(Msg(TMessageId::UserCancelled));
  }

  // Reads a control file; null (with the problem noted) when it is missing
  // or damaged. `bytes` gets its packed form.
  std::unique_ptr<TUpdateScript> ReadControl(const std::string& path, std::string& bytes) {
    // A missing file returns null without noting a problem; callers report that case themselves.
    // ControlFiles counts found files only. Load exceptions are swallowed, and a script with no
    // vendors also counts as not loading.
    Stop();
    if (options_.OnFile) options_.OnFile(path);
    bytes.clear();
    const bool found = place_.Read(path, kMaxControlFile, [&](const char* p, size_t n) {
      bytes.append(p, n);
      return true;
    });
    if (!found) return nullptr;
    ++result.ControlFiles;
    auto script = std::make_unique<TUpdateScript>();
    bool loaded = false;
    try {
      loaded = script->LoadFromStream(bytes, true) && script->HasVendors();
    } catch (const std::exception&) {
    }
    if (!loaded) {
      Problem(place_.AddressOf(path), "control file does not load");
      return nullptr;
    }
    return script;
  }

  // Reads a server file through the meter. A file known to be damaged is
  // not read to its end: the transfer ended that way is no error.
  void ReadInto(TServerContentMeter& meter, const std::string& path, int64_t size) {
    // The listed size is the read limit, so a file that grows during the read throws. Once the
    // meter reports damage, the receiver stops, and a transport error raised by that early end is
    // swallowed.
    bool damaged = false;
    try {
      place_.Read(path, size, [&](const char* p, size_t n) {
        Stop();
        damaged = !meter.Add(p, n);
        return !damaged;
      });
    } catch (const EUploadError&) {
      if (!damaged) throw;
    }
  }

  // Checks in order: a safe name, existence, the recorded compressed size, then, in Deep mode
  // only, the decoded content.
  void CheckFile(const std::string& folder, const TFile& f, const std::string& where) {
    Stop();
    const std::string name = TServerLayout::FileName(f);
    const std::string fileWhere = where + ": " + name;
    if (!SafeServerName(name)) return Problem(fileWhere, "not a plain file name; not looked up");
    const std::string path = JoinPath(folder, name);
    if (options_.OnFile) options_.OnFile(path);
    const TFileOutline& o = *f.FileOutline();
    const int64_t size = place_.SizeOf(path);
    if (size < 0) return Problem(fileWhere, "server file missing: " + place_.AddressOf(path));
    ++result.Files;
    // The outline keeps sizes as 32-bit numbers.
    const auto recorded = static_cast<uint32_t>(o.CompressedSize());
    if ((static_cast<uint64_t>(size) & 0xFFFFFFFFu) != recorded)
      return Problem(fileWhere, "CompressedSize is " + std::to_string(o.CompressedSize()) + ", the server has " +
                                    std::to_string(size) + " bytes");
    if (!options_.Deep) return;
    TServerContentMeter meter(o.CompressionMethod());
    ReadInto(meter, path, size);
    const TServerFileContent c = meter.Finish();
    // A compressed-checksum mismatch is reported only when the content decoded or the meter's
    // stored size equals the server size.
    if (ChecksumText(c.storedChecksum) != o.CompressedChecksum() && (c.ok || c.storedSize == static_cast<uint64_t>(size)))
      Problem(fileWhere, "CompressedChecksum is " + o.CompressedChecksum() + ", the server file has " +
                             ChecksumText(c.storedChecksum));
    // After a decode failure, the decoded size and checksum are not compared.
    if (!c.ok) return Problem(fileWhere, "server file does not decode as " + EnumName(o.CompressionMethod()) + ": " + c.error);
    if ((c.size & 0xFFFFFFFFu) != static_cast<uint32_t>(o.FileSize()))
      Problem(fileWhere, "FileSize is " + std::to_string(o.FileSize()) + ", the decoded server file has " +
                             std::to_string(c.size) + " bytes");
    if (ChecksumText(c.checksum) != o.Checksum())
      Problem(fileWhere, "Checksum is " + o.Checksum() + ", the decoded server file has " + ChecksumText(c.checksum));
  }

  // Files come first, then dialog texts kept in files. Dialog files are checked only for existence
  // and, in Deep mode, for decoding as bzip2, since no sizes or checksums are recorded for them.
  void CheckProgram(const std::string& folder, const TProgram& p) {
    ++result.Programs;
    const std::string where = p.Name();
    for (int i = 0; i < p.Files()->Count(); ++i) CheckFile(folder, *p.Files()->Items(i), where);
    for (int i = 0; i < p.Dialogs()->Count(); ++i) {
      const TDialog& d = *p.Dialogs()->Items(i);
      if (d.DialogTextLocation() != dtlFile) continue;
      Stop();
      const std::string name = TServerLayout::DialogFileName(d);
      const std::string dialogWhere = where + ": dialog " + name;
      if (!SafeServerName(name)) {
        Problem(dialogWhere, "not a plain file name; not looked up");
        continue;
      }
      const std::string path = JoinPath(folder, name);
      if (options_.OnFile) options_.OnFile(path);
      const int64_t size = place_.SizeOf(path);
      if (size < 0) {
        Problem(dialogWhere, "server file missing: " + place_.AddressOf(path));
        continue;
      }
      ++result.Files;
      if (!options_.Deep) continue;
      TServerContentMeter meter(cmBZip2);
      ReadInto(meter, path, size);
      const TServerFileContent c = meter.Finish();
      if (!c.ok) Problem(dialogWhere, "server file does not decode as cmBZip2: " + c.error);
    }
  }

  // The programs a control file speaks for: the one whose name it bears
  // (FTP directories and folders hold one per program), else all.
  void CheckControl(const std::string& path, TUpdateScript& script) {
    // If the file name matches a program's control file name, ignoring case, only that program is
    // checked, and the last match wins. Otherwise every program of the first vendor is checked
    // against this folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const TVendor& vendor = *script.Vendors()->Items(0);
    const TProgram* own = nullptr;
    for (int i = 0; i < vendor.Programs()->Count(); ++i)
      if (SameFolded(TServerLayout::ProgramControlFileName(*vendor.Programs()->Items(i)), fileName))
        own = vendor.Programs()->Items(i);
    if (own) return CheckProgram(folder, *own);
    for (int i = 0; i < vendor.Programs()->Count(); ++i) CheckProgram(folder, *vendor.Programs()->Items(i));
  }

  // The first candidate that exists is the one read; later candidates are ignored even if that
  // file fails to load. The failure is already noted by ReadControl, and the program is then
  // skipped.
  void CheckProject(TUpdateScript& project) {
    const TVendor& vendor = *project.Vendors()->Items(0);
    const std::string projectDoc = ControlDocumentOf(project);
    for (int i = 0; i < vendor.Programs()->Count(); ++i) {
      const TProgram& p = *vendor.Programs()->Items(i);
      const std::string control = TServerLayout::ProgramControlFileName(p);
      // Where the uploads put it: beside the place's files, in the
      // program's folder, or in the folder an FTP upload shares.
      std::vector<std::string> candidates = {control, JoinPath(SafeName(p.Name()), control)};
      for (int j = 0; j < vendor.Programs()->Count(); ++j)
        if (j != i) candidates.push_back(JoinPath(SafeName(vendor.Programs()->Items(j)->Name()), control));
      std::string bytes;
      std::unique_ptr<TUpdateScript> script;
      std::string found;
      bool present = false;
      for (const std::string& c : candidates) {
        if (place_.SizeOf(c) < 0) continue;
        present = true;
        found = c;
        script = ReadControl(c, bytes);
        break;
      }
      if (!present) {
        Problem(p.Name(), "control file missing: " + place_.AddressOf(control) + " (also looked in the program folders)");
        continue;
      }
      if (!script) continue;
      // Packed bytes that differ are re-serialized from the loaded script before the comparison
      // counts as a mismatch.
      if (bytes != projectDoc && ControlDocumentOf(*script) != projectDoc)
        Problem(p.Name(), "control file is not this project's release: " + place_.AddressOf(found));
      const size_t slash = found.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : found.substr(0, slash);
      // Looked up by unique id, so a program renamed in the project still matches its published
      // entry.
      const TProgram* published = script->Vendors()->FindProgram(p.UniqueId());
      if (!published) {
        Problem(p.Name(), "the control file names no such program: " + place_.AddressOf(found));
        continue;
      }
      CheckProgram(folder, *published);
    }
  }

  // Either the one named file, or every "*.nvs" at the root, sorted so problems come out in a
  // stable order.
  void CheckControlFiles(const std::string& controlFile) {
    std::vector<std::string> paths;
    if (!controlFile.empty()) {
      paths.push_back(controlFile);
    } else {
      const auto names = place_.FileNames("");
      if (!names) throw EUploadError(TextMessage("Diese Adresse kann nicht aufgelistet werden; bitte die Steuerdatei nennen: " +
                                                 place_.AddressOf("")));
      for (const std::string& n : *names)
        if (n.size() > 4 && SameFolded(n.substr(n.size() - 4), ".nvs")) paths.push_back(n);
      std::sort(paths.begin(), paths.end());
    }
    for (const std::string& path : paths) {
      std::string bytes;
      std::unique_ptr<TUpdateScript> script = ReadControl(path, bytes);
      if (script) {
        CheckControl(path, *script);
      } else if (result.Problems.empty() || result.Problems.back().Where != place_.AddressOf(path)) {
        Problem(place_.AddressOf(path), "control file missing");
      }
    }
    if (paths.empty()) Problem(place_.AddressOf(""), "no control file (*.nvs) found");
  }

 private:
  TRemotePlace& place_;
  const TRemoteCheckOptions& options_;
};

}  // namespace

TRemoteCheckResult CheckRemoteRelease(TRemotePlace& place, TUpdateScript* project, const std::string& controlFile,
                                      const TRemoteCheckOptions& options) {
  TRemoteCheck check(place, options);
  // With a project, the named control file is ignored.
  if (project)
    check.CheckProject(*project);
  else
    check.CheckControlFiles(controlFile);
  return check.result;
}
