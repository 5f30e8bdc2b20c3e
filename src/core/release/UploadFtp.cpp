#include "UploadFtp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "ParallelTransfers.h"
#include "ServerLayout.h"
#include "net/FtpClient.h"
#include "ServerNames.h"
#include "base/CaseFold.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "base/ScopeGuard.h"
#include "base/Format.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "system/SysUtils.h"

namespace {

int PortNumber(const std::string& text, int fallback) {
  std::string t = Trim(text);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return fallback;
  return value;
}

std::string ControlFileName(const TProgram& p) { return TServerLayout::ProgramControlFileName(p); }

}  // namespace

TFtpAddress ParseFtpAddress(const std::string& text) {
  TFtpAddress a;
  std::string rest = Trim(text);
  static const struct {
    const char* scheme;
    TFtpProtocol protocol;
  } schemes[] = {{"ftp://", TFtpProtocol::Ftp},
                 {"ftpes://", TFtpProtocol::ExplicitTls},
                 {"ftps://", TFtpProtocol::ImplicitTls},
                 {"sftp://", TFtpProtocol::Sftp}};
  for (const auto& s : schemes)
    if (StartsWithNoCase(rest, s.scheme)) {
      a.Protocol = s.protocol;
      a.Secure = s.protocol != TFtpProtocol::Ftp;
      rest.erase(0, std::char_traits<char>::length(s.scheme));
      break;
    }
  const size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  if (slash != std::string::npos) a.Path = rest.substr(slash + 1);
  // "host:port" and "[v6]:port"; a bare v6 address has more than one ":".
  const size_t colon = host.rfind(':');
  const size_t bracket = host.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos ? host.find(':') == colon : colon > bracket)) {
    const int port = PortNumber(host.substr(colon + 1), -1);
    if (port > 0 && port <= 65535) {
      a.Port = port;
      host.erase(colon);
    }
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  a.Host = host;
  return a;
}

TFtpTarget FtpTargetOf(const std::string& ftpHostname, const std::string& updateUrl,
                       const std::string& programName) {
  const std::string h = Trim(ftpHostname);
  const std::string u = Trim(updateUrl);
  if (h.empty() && u.empty()) throw EUploadError(Msg(TMessageId::NoTargetAddress));
  const TFtpAddress ha = ParseFtpAddress(h), ua = ParseFtpAddress(u);
  TFtpTarget t;
  if (!h.empty()) {
    t.Host = ha.Host;
    t.Port = ha.Port;
    // The address names the same server: its path is the directory.
    const std::string hostPart = h.substr(h.find("://") == std::string::npos ? 0 : h.find("://") + 3);
    const std::string urlPart = u.substr(u.find("://") == std::string::npos ? 0 : u.find("://") + 3);
    if (LowerAscii(urlPart).find(LowerAscii(hostPart)) != std::string::npos ||
        (!ha.Host.empty() && LowerAscii(ha.Host) == LowerAscii(ua.Host))) {
      t.Directory = ua.Path.empty() ? "/" : ua.Path;
      if (t.Port == 0) t.Port = ua.Port;
    }
  } else {
    t.Host = ua.Host;
    t.Port = ua.Port;
    t.Directory = ua.Path;
  }
  // Never less protection than either place asks for.
  t.Protocol = ha.Secure ? ha.Protocol : ua.Secure ? ua.Protocol : TFtpProtocol::Ftp;
  if (!t.Directory.empty() && t.Directory.back() != '/') t.Directory += '/';
  t.Directory += SafeName(programName);
  if (!t.Directory.empty() && (t.Directory[0] == '/' || t.Directory[0] == '\\')) t.Directory.erase(0, 1);
  return t;
}

int FtpPortOf(int addressPort, const std::string& portSetting, TFtpProtocol protocol) {
  if (addressPort > 0) return addressPort;
  const int setting = PortNumber(portSetting, 0);
  // The setting's usual "21" is FTP's port, not that of implicit TLS or SSH.
  if (setting > 0 && setting <= 65535 && !(setting == 21 && DefaultPort(protocol) != 21)) return setting;
  return DefaultPort(protocol);
}

void ApplyTransportSettings(TFtpLogin& login, const TServerSettings& s) {
  login.CaFile = Trim(s.FtpCaFile());
  login.CertFingerprint = Trim(s.FtpCertFingerprint());
  if (login.Protocol == TFtpProtocol::Sftp) {
    login.KeyFile = Trim(s.SftpKeyFile());
    login.KeyPassphrase = s.SftpKeyPassphrase();
    login.KnownHostsFile = Trim(s.SftpKnownHosts());
    if (login.KnownHostsFile.empty()) {
      const char* home = std::getenv("HOME");
      if (home && *home) login.KnownHostsFile = std::string(home) + "/.ssh/known_hosts";
    }
    login.HostKeyFingerprint = Trim(s.SftpHostKey());
  }
  const TProxySetting p = s.ProxyFor(login.Protocol == TFtpProtocol::Sftp ? "sftp" : "ftp", login.Host);
  login.Proxy.Host = p.Host;
  login.Proxy.Port = PortNumber(p.Port, 0);
  login.Proxy.Username = p.Username;
  login.Proxy.Password = p.Password;
}

void ConnectAskingHostKey(TFtpClient& ftp, const TFtpLogin& login, const THostKeyQuestion& ask,
                          const std::function<void()>& connect) {
  bool refused = false;
  ftp.OnUnknownHostKey = [&](const std::string& host, const std::string& fingerprint) {
    const bool trusted = ask && ask(Msg(TMessageId::UnknownHostKey, host, fingerprint, login.KnownHostsFile));
    refused = !trusted;
    return trusted;
  };
  TScopeGuard noQuestion([&ftp] { ftp.OnUnknownHostKey = {}; });
  try {
    connect();
  } catch (const EFtpError& e) {
    // What to write where to trust the server, with its fingerprint.
    if (ftp.CertificateRefused())
      throw EFtpError(Msg(TMessageId::CertificateRefused, e.Message(), ftp.CertFingerprint()));
    if (!refused) throw;
    throw EUploadError(Msg(TMessageId::HostKeyRefused, e.Message(), ftp.HostKeyFingerprint(), login.KnownHostsFile));
  }
}

TMessage FtpMethodLine(TFtpProtocol protocol) {
  switch (protocol) {
    case TFtpProtocol::ExplicitTls:
    case TFtpProtocol::ImplicitTls:
      return Msg(TMessageId::UploadMethodFtps);
    case TFtpProtocol::Sftp:
      return Msg(TMessageId::UploadMethodSftp);
    case TFtpProtocol::Ftp:
      break;
  }
  return Msg(TMessageId::UploadMethodFtp);
}

TMessage TransferSpeedText(bool upload, double kbPerSecond, int64_t bytesLeft) {
  std::string remaining;
  if (kbPerSecond > 0) {
    long long seconds = std::llround(static_cast<double>(bytesLeft) / 1024.0 / kbPerSecond);
    if (seconds < 0) seconds = 0;
    remaining = "Time remaining " + Format("%2d:%2d:%2d", static_cast<int>(seconds / 3600),
                                           static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return Msg(upload ? TMessageId::UploadSpeed : TMessageId::DownloadSpeed, FormatFixed(kbPerSecond, 2), remaining);
}

TUploadFtp::TUploadFtp(const TUploadContext& context, TFtpClient& ftp, bool allFiles)
    : TUploadTarget(context), ftp_(ftp), allFiles_(allFiles) {
  ftp_.OnStatus = [this](const TMessage& text) { Status(text); };
  ftp_.OnWorkBegin = [this](TFtpWorkMode, int64_t total) { WorkBegin(total); };
  ftp_.OnWork = [this](TFtpWorkMode mode, int64_t done) { Work(mode, done); };
  ftp_.OnWorkEnd = [this](TFtpWorkMode) { WorkEnd(); };
}

TMessage TUploadFtp::MethodLine() const {
  const TServerSettings& s = *ctx_.Config.ServerSettings();
  try {
    return FtpMethodLine(FtpTargetOf(s.FtpHostname(), ctx_.Current.UpdateUrl(), ctx_.Current.Name()).Protocol);
  } catch (const EUploadError&) {
    return Msg(TMessageId::UploadMethodFtp);  // Connect says what is missing
  }
}

TUploadFtp::~TUploadFtp() {
  parallel_.reset();
  // The client stays with the engine; nothing may call back into this.
  ftp_.OnStatus = {};
  ftp_.OnWorkBegin = {};
  ftp_.OnWork = {};
  ftp_.OnWorkEnd = {};
}

void TUploadFtp::Status(const TMessage& text) {
  // The password never reaches the status line or the log.
  if (UpperAscii(GermanText(text)).find("PASS ") != std::string::npos)
    ctx_.Report(TextMessage("PASS (hidden)"));
  else
    ctx_.Report(text);
}

void TUploadFtp::WorkBegin(int64_t total) {
  transferMax_ = total;
  meter_.Begin(total, std::chrono::steady_clock::now());
}

void TUploadFtp::Work(TFtpWorkMode mode, int64_t done) {
  ctx_.Ui.FileProgress(upload::Percent(done, transferMax_));
  const TMessage speed = meter_.Update(mode == TFtpWorkMode::Write, done, std::chrono::steady_clock::now());
  if (!speed.Empty()) ctx_.Ui.Status(speed);
  ctx_.Ui.ProcessEvents();
}

void TUploadFtp::WorkEnd() {
  ctx_.Ui.FileProgress(0);
  meter_.End();
}

void TUploadFtp::Connect() {
  if (ftp_.Connected()) {
    ctx_.Report(Msg(TMessageId::Disconnecting));
    ftp_.Disconnect();
  }
  const TServerSettings& s = *ctx_.Config.ServerSettings();
  const TProgram& current = ctx_.Current;
  target_ = FtpTargetOf(s.FtpHostname(), current.UpdateUrl(), current.Name());

  TFtpLogin login;
  login.Host = target_.Host;
  login.Protocol = target_.Protocol;
  if (!Trim(s.FtpHostname()).empty()) {
    if (s.FtpAnonymousLogin()) {
      login.Username = "anonymous";
      login.Password = kDefaultAnonymousFtpPassword;
    } else {
      login.Username = s.FtpUsername();
      login.Password = s.FtpPassword();
    }
    login.Port = FtpPortOf(target_.Port, s.FtpPort(), target_.Protocol);
    login.Passive = s.FtpPassiveMode();
  } else {
    const TFTPSettings& fs = *current.FtpSettings();
    login.Username = fs.Username();
    login.Password = fs.Password();
    login.Passive = fs.PassiveMode();
    login.Port = FtpPortOf(target_.Port, fs.Port(), target_.Protocol);
  }
  ApplyTransportSettings(login, s);
  lockKey_ = login.Host + ":" + std::to_string(login.Port) + "/" + target_.Directory;
  ctx_.Ui.Log(Msg(TMessageId::TargetHost, s.FtpHostname()));

  ctx_.Report(Msg(TMessageId::LoggingOn));
  ftp_.TimeoutSeconds = ctx_.TimeoutSeconds;
  bool loggedIn = false;
  ConnectAskingHostKey(
      ftp_, login,
      [this](const TMessage& question) {
        return ctx_.Ui.Ask(question, TMessageKind::Confirmation, {TButton::Yes, TButton::No}, TButton::No) ==
               TButton::Yes;
      },
      [this, &login, &loggedIn] { loggedIn = ftp_.Connect(login); });
  if (!loggedIn) {
    // The code of the server's login reply; only without any reply the
    // client's own error stands in for it.
    const std::string code = ftp_.LastReplyCode() > 0 ? std::to_string(ftp_.LastReplyCode()) : ftp_.LastReply();
    throw EUploadError(Msg(TMessageId::LoginFailed, code));
  }
  // Further connections meet exactly the host key this one accepted.
  login_ = login;
  if (login_.Protocol == TFtpProtocol::Sftp) login_.HostKeyFingerprint = ftp_.HostKeyFingerprint();
}

std::unique_ptr<TFtpClient> TUploadFtp::ConnectWorker(const std::string& directory) const {
  auto ftp = std::make_unique<TFtpClient>();
  ftp->TimeoutSeconds = ctx_.TimeoutSeconds;
  if (!ftp->Connect(login_)) {
    const std::string code = ftp->LastReplyCode() > 0 ? std::to_string(ftp->LastReplyCode()) : ftp->LastReply();
    throw EUploadError(Msg(TMessageId::LoginFailed, code));
  }
  ftp->ChangeDir(directory);
  return ftp;
}

void TUploadFtp::EnterDirectory() {
  const std::string& dir = target_.Directory;
  try {
    ftp_.MakeDir("/" + dir);
  } catch (const EFtpError& e) {
    ctx_.Report(e.Message());
  }
  for (const std::string& attempt : {"/" + dir, dir}) {
    try {
      ftp_.ChangeDir(attempt);
      return;
    } catch (const EFtpError& e) {
      ctx_.Report(e.Message());
    }
  }
  // One level at a time where the server refuses a path. An SFTP
  // address's path starts at the root, not in the home folder.
  if (target_.Protocol == TFtpProtocol::Sftp) ftp_.ChangeDir("/");
  size_t i = 0;
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    const std::string segment = dir.substr(i, j - i);
    i = j + 1;
    if (segment.empty()) continue;
    try {
      ftp_.MakeDir(segment);
      ctx_.Report(Msg(TMessageId::FolderCreatedFtp, segment));
    } catch (const EFtpError&) {
    }
    ftp_.ChangeDir(segment);
    ctx_.Report(Msg(TMessageId::ChangingFolder, segment));
  }
}

std::string TUploadFtp::Listed(const std::string& name) const {
  std::string found;
  for (const auto& n : listing_)
    if (SameFolded(n, name)) found = n;
  return found;
}

void TUploadFtp::ReadServerState() {
  EnterDirectory();
  AcquireLock();
  if (allFiles_) {
    ctx_.Report(Msg(TMessageId::UploadingAllInto, ftp_.CurrentDir()));
    return;
  }
  ctx_.Report(Msg(TMessageId::LookingForControlFile, ftp_.CurrentDir()));
  listing_ = ftp_.ListNames();
  try {
    sizes_ = ftp_.ListSizes();
  } catch (const EFtpError&) {
    sizes_.reset();  // SIZE per file then
  }
  const std::string controlName = ControlFileName(ctx_.Current);
  const std::string found = Listed(controlName);
  if (found.empty()) {
    ctx_.Report(Msg(TMessageId::ControlFileMissing));
    return;
  }
  serverScript_ = ReadControlFile(found);
  DeleteControlFile(controlName);
}

std::unique_ptr<TUpdateScript> TUploadFtp::ReadControlFile(const std::string& found) {
  return upload::ReadServerControlFile(ctx_, [&](size_t maxSize) { return ftp_.Download(found, maxSize); });
}

// While the upload runs, clients find no control file rather than one
// naming half-sent files.
void TUploadFtp::DeleteControlFile(const std::string& name) {
  // Sending all files reads no listing: the name is tried as it is.
  const std::string found = allFiles_ ? name : Listed(name);
  if (found.empty()) return;
  // Tried once; the listing no longer names it either way.
  listing_.erase(std::remove(listing_.begin(), listing_.end(), found), listing_.end());
  try {
    ftp_.Delete(found);
    ctx_.Report(Msg(TMessageId::OldControlFileDeleted));
  } catch (const EFtpError& e) {
    // Absent is fine; one that stays would go on naming the old files.
    for (const auto& n : ftp_.ListNames())
      if (SameFolded(n, name)) throw EUploadError(Msg(TMessageId::OldControlFileStaysFtp, n, e.what()));
  }
}

void TUploadFtp::EnterProgram(const TProgram& program) {
  // Each program's files are judged by its own control file: the current
  // program's may already name files this one has not sent yet.
  const TUpdateScript* judgedBy = serverScript_.get();
  programScript_.reset();
  if (&program != &ctx_.Current) {
    const std::string found = allFiles_ ? std::string() : Listed(ControlFileName(program));
    if (!found.empty()) programScript_ = ReadControlFile(found);
    judgedBy = programScript_.get();
  }
  serverProgram_ = judgedBy ? judgedBy->Vendors()->FindProgram(program.UniqueId()) : nullptr;
  // All programs share one folder: each program's old control file goes
  // before its payload does, not only the current program's.
  DeleteControlFile(ControlFileName(program));
}

bool TUploadFtp::IsCurrent(const TServerFile& file) {
  // Only payload files are compared; dialogs and the control file always go.
  if (!file.File) return false;
  const TFile& f = *file.File;
  const TFile* sf = upload::RecordedAsSent(serverProgram_, f);
  if (!sf) return false;
  // The file must be on the server under the name the new control file
  // gives it, not only under the name the old one gave.
  const std::string serverSource = TServerLayout::FileName(*sf);
  const std::string listed = Listed(file.Name);
  if (!(serverSource.empty() || !Listed(serverSource).empty()) || listed.empty()) return false;
  // The control file may name a copy that another upload, or one cut
  // short, left in another state: the server's own size must agree.
  if (ServerSize(listed) != f.FileOutline()->CompressedSize()) return false;
  ctx_.Report(Msg(TMessageId::FileCurrentNoUpload, file.Name));
  return true;
}

int64_t TUploadFtp::ServerSize(const std::string& listedName) {
  if (!sizes_) return ftp_.SizeOf(listedName);
  const auto it = sizes_->find(listedName);
  return it == sizes_->end() ? -1 : it->second;
}

namespace {

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string LockPath() { return std::string(kFtpLockFolder) + "/" + kFtpLockOwner; }

// "owner=..." and "since=<unix seconds>" of a lock file.
void ParseLock(const std::string& text, std::string& owner, int64_t& since) {
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    const std::string line = Trim(text.substr(i, j - i));
    i = j + 1;
    if (line.rfind("owner=", 0) == 0) owner = line.substr(6);
    if (line.rfind("since=", 0) == 0) {
      int64_t v = 0;
      if (ParseInt64(line.substr(6), v)) since = v;
    }
  }
}

// The lock folders this process holds now ("host:port/folder"): a lock
// that names this process but is not among them was left by one of its
// own earlier uploads that lost its server before it could remove it.
std::mutex heldLocksMutex;
std::set<std::string> heldLocks;

bool HoldsLock(const std::string& key) {
  std::lock_guard<std::mutex> guard(heldLocksMutex);
  return heldLocks.count(key) != 0;
}

void SetLockHeld(const std::string& key, bool held) {
  std::lock_guard<std::mutex> guard(heldLocksMutex);
  if (held)
    heldLocks.insert(key);
  else
    heldLocks.erase(key);
}

std::string LockTime(int64_t since) {
  const std::time_t t = static_cast<std::time_t>(since);
  char text[32] = "?";
  if (const std::tm* tm = std::localtime(&t)) std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", tm);
  return text;
}

}  // namespace

void TUploadFtp::AcquireLock() {
  bool made = true;
  try {
    ftp_.MakeDir(kFtpLockFolder);
  } catch (const EFtpError&) {
    made = false;
  }
  if (made) {
    WriteLockOwner();
    return;
  }
  std::string owner;
  int64_t since = -1;
  bool exists = false;
  try {
    ParseLock(ftp_.Download(LockPath(), 4096), owner, since);
    exists = true;
  } catch (const EFtpError&) {
    // No owner file: just made by another upload, or a folder the server
    // does not let us create at all.
    const std::string here = ftp_.CurrentDir();
    try {
      ftp_.ChangeDir(kFtpLockFolder);
      exists = true;
    } catch (const EFtpError&) {
    }
    ftp_.ChangeDir(here);
  }
  if (!exists) {
    ctx_.Report(Msg(TMessageId::LockNotCreated));
    return;
  }
  const std::string who = owner.empty() ? std::string("unbekannt") : owner;
  // Expired, left by a run of this computer that has ended, or by an
  // earlier upload of this process that is over.
  if ((since >= 0 && UnixNow() - since > std::chrono::duration_cast<std::chrono::seconds>(kFtpLockExpiry).count()) ||
      ProcessIdentityGone(owner) || (owner == ProcessIdentity() && !HoldsLock(lockKey_))) {
    ctx_.Report(Msg(TMessageId::LockTakenOver, who, LockTime(since)));
    WriteLockOwner();
    return;
  }
  const std::string folder = ftp_.CurrentDir();
  const std::string when = since >= 0 ? LockTime(since) : std::string("?");
  if (ctx_.Ui.Ask(Msg(TMessageId::UploadLocked, folder, who, when), TMessageKind::Confirmation,
                  {TButton::Yes, TButton::No}, TButton::No) != TButton::Yes)
    throw EUploadError(Msg(TMessageId::UploadLockedRefused, folder, who, when));
  WriteLockOwner();
}

void TUploadFtp::WriteLockOwner() {
  const std::string text = "owner=" + ProcessIdentity() + "\nsince=" + std::to_string(UnixNow()) + "\n";
  const std::string local = PathToU8(U8Path(TempFolder()) / ("nvxlock-" + NewGuidString()));
  TScopeGuard removeLocal([&local] {
    std::error_code ec;
    std::filesystem::remove(U8Path(local), ec);
  });
  WriteFileAtomic(local, text);
  ftp_.Store(local, LockPath());
  if (!lockHeld_) SetLockHeld(lockKey_, true);
  lockHeld_ = true;
  lockWritten_ = std::chrono::steady_clock::now();
}

void TUploadFtp::RenewLock() {
  if (lockHeld_ && std::chrono::steady_clock::now() - lockWritten_ >= kFtpLockRenewal) WriteLockOwner();
}

void TUploadFtp::ReleaseLock() {
  if (!lockHeld_) return;
  lockHeld_ = false;
  SetLockHeld(lockKey_, false);
  try {
    ftp_.Delete(LockPath());
    ftp_.RemoveDir(kFtpLockFolder);
  } catch (const EFtpError& e) {
    ctx_.Report(Msg(TMessageId::LockNotRemoved, e.what()));
  }
}

TMessage TUploadFtp::SendLine(const TServerFile& file) const { return Msg(TMessageId::UploadingFtp, file.Name); }

void TUploadFtp::StoreFile(const TServerFile& file) {
  // A cancel ends a payload transfer at once; the control file is always
  // written whole (a cut one would break the published release).
  RenewLock();
  if (Connections > 1) {
    if (!parallel_) {
      const std::string directory = ftp_.CurrentDir();
      meter_.Begin(0, std::chrono::steady_clock::now());
      parallel_ = std::make_unique<TParallelTransfers>(
          Connections, [this, directory] { return ConnectWorker(directory); }, ctx_,
          [this](int64_t done, int64_t total) {
            ctx_.Ui.FileProgress(upload::Percent(done, total));
            meter_.SetTotal(total);
            const TMessage speed = meter_.Update(true, done, std::chrono::steady_clock::now());
            if (!speed.Empty()) ctx_.Ui.Status(speed);
          });
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(U8Path(file.Local), ec);
    parallel_->Store(file.Local, file.Name, ec ? 0 : static_cast<int64_t>(size), [this, file] {
      if (Arrived) Arrived(file);
    });
    return;
  }
  ftp_.StopRequested = [this] { return ctx_.Ui.CancelRequested(); };
  TScopeGuard noStop([this] { ftp_.StopRequested = {}; });
  try {
    ftp_.Store(file.Local, file.Name);
  } catch (const EFtpError&) {
    ctx_.CheckCancel();  // the user's cancel, not a transfer failure
    throw;
  }
}

void TUploadFtp::FinishPayload() {
  if (!parallel_) return;
  parallel_->Finish();
  parallel_.reset();
  ctx_.Ui.FileProgress(0);
  meter_.End();
}

void TUploadFtp::StoreControlFile(const TServerFile& file) { ftp_.Store(file.Local, file.Name); }

void TUploadFtp::Close(bool, const std::function<void()>& summary) {
  // Transfers still running (a failure or a cancel) end here.
  parallel_.reset();
  if (ftp_.Connected()) ReleaseLock();
  ctx_.Ui.FileProgress(0);
  ctx_.Report(Msg(TMessageId::LoggedOff));
  ctx_.Ui.Progress(0, 100);
  summary();
  ctx_.Report(Msg(TMessageId::LoggingOff));
  ftp_.Disconnect();
}
