/*
 * Uploads a release to an admin HTTP server through a shared client object. The constructor routes
 * the client's status text, percent progress, byte counts and timeout notice into the upload
 * context, and the destructor clears those callbacks again. Connect checks that each added file's
 * local source still exists, sets the proxy and logs in; IsCurrent asks the server whether a file
 * already matches, StoreFile posts it, PublishControlFile has the server reload its script and
 * Close logs out. A timeout reported by the client sets a flag that turns later failures into a
 * timeout error. DeleteProject logs in on its own, removes the project and reloads the script.
 */
#include "UploadHttp.h"

#include "net/ClientUpload.h"
#include "ReleaseCreate.h"
#include "ServerNames.h"
#include "base/Format.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "system/SysUtils.h"

bool ProxyBypassed(const std::string& host, const std::string& bypass) { return ProxyBypassesHost(host, bypass); }

TProxySetting ProxyForUrl(const std::string& url) {
  const std::string u = Trim(url);
  TProxySetting proxy = TAdminConfiguration::GetProxySetting(StartsWithNoCase(u, "https") ? "https" : "http");
  std::string host = u;
  if (size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host[0] == '[') {
    host = host.substr(1, host.find(']') - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    host.erase(colon);
  }
  if (ProxyBypassed(host, proxy.Bypass)) return TProxySetting{};
  return proxy;
}

TUploadHttp::TUploadHttp(const TUploadContext& context, TNorvexClientUpload& client)
    : TUploadTarget(context), client_(client) {
  client_.OnStatus = [this](const TMessage& text) { ctx_.ReportQuiet(text); };
  // A cancel request ends a running transfer at its next progress report,
  // so a cancelled upload never publishes the control file after it.
  client_.OnProgress = [this](int percent) {
    ctx_.Ui.FileProgress(percent);
    ctx_.Ui.ProcessEvents();
    ctx_.CheckCancel();
  };
  // meterSent_ and meterTotal_ hold the last call's figures, so a fresh request restarts the speed
  // meter instead of showing a falling count.
  client_.OnSent = [this](int64_t sent, int64_t total) {
    // A new request starts below the last one's count (or has another size).
    if (sent < meterSent_ || total != meterTotal_) {
      meterTotal_ = total;
      meter_.Begin(total, std::chrono::steady_clock::now());
    }
    meterSent_ = sent;
    const TMessage speed = meter_.Update(true, sent, std::chrono::steady_clock::now());
    if (!speed.Empty()) ctx_.Ui.Status(speed);
  };
  client_.OnTimeout = [this] {
    ctx_.Ui.Status(Msg(TMessageId::TimeoutStatus));
    ctx_.Ui.Log(Msg(TMessageId::TimeoutStatus));
    timedOut_ = true;
  };
}

TUploadHttp::~TUploadHttp() {
  // The client stays with the engine; nothing may call back into this.
  client_.OnStatus = {};
  client_.OnProgress = {};
  client_.OnSent = {};
  client_.OnTimeout = {};
}

std::string AdminServerUrl(const std::string& serverPath, bool useSsl) {
  std::string base = Trim(serverPath);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (useSsl && StartsWithNoCase(base, "http://")) base = "https://" + base.substr(7);
  return base;
}

bool AdminPasswordInClear(const std::string& serverPath, bool useSsl) {
  return !StartsWithNoCase(AdminServerUrl(serverPath, useSsl), "https://");
}

std::string TUploadHttp::Url(const char* path) const {
  return AdminServerUrl(ctx_.Config.ProjectInfo()->DefaultServerPath(), ctx_.Config.ServerSettings()->UseSSL()) + path;
}

std::string TUploadHttp::Location() const { return Url(""); }

// With no proxy host in the server settings, the configured proxy for the URL applies; otherwise
// the server settings choose one for the host, cut at the first "/", "?", "#" or ":". The proxy is
// logged only once per target.
void TUploadHttp::ApplyProxy() {
  const TServerSettings& s = *ctx_.Config.ServerSettings();
  const std::string url = Url("");
  TProxySetting proxy;
  if (Trim(s.ProxyHost()).empty()) {
    proxy = ProxyForUrl(url);
  } else {
    std::string host = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
    host = host.substr(0, host.find_first_of("/?#:"));
    proxy = s.ProxyFor(StartsWithNoCase(url, "https") ? "https" : "http", host);
  }
  client_.SetProxy(proxy.Host, proxy.Port, proxy.Username, proxy.Password);
  if (!proxy.Host.empty() && !proxyLogged_) {
    ctx_.Ui.Log(Msg(TMessageId::ProxyUsed, proxy.Host + (Trim(proxy.Port).empty() ? std::string() : ":" + Trim(proxy.Port))));
    proxyLogged_ = true;
  }
}

void TUploadHttp::ThrowIfTimedOut() const {
  if (timedOut_) throw EUploadError(Msg(TMessageId::TimeoutError));
}

// The timeout is checked first, so a timed-out request reports as a timeout and not with the
// client's last text.
void TUploadHttp::ThrowClientError(TMessageId what) const {
  ThrowIfTimedOut();
  throw EUploadError(Msg(what, client_.LastText()));
}

void TUploadHttp::Login() {
  const TServerSettings& s = *ctx_.Config.ServerSettings();
  client_.TimeOut = ctx_.TimeoutSeconds;
  client_.CaFile = s.CaFile;  // an extra trusted CA besides the system's
  if (!client_.Login(Url("/AdminLogin"), s.AdminUserName(), s.AdminUserPassword()))
    ThrowClientError(TMessageId::ServerLoginFailed);
}

// A new login happens only when the client reports no live session.
void TUploadHttp::EnsureSession() {
  if (client_.LoggedIn()) return;
  ctx_.Ui.Log(Msg(TMessageId::LogonUser, ctx_.Config.ServerSettings()->AdminUserName()));
  Login();
}

// Missing sources are gathered into one message, one path per line, before any connection is made.
void TUploadHttp::Connect() {
  // Sources gone since the release was created would leave the server with
  // a control file naming files it never got.
  std::string missing;
  const TUploadProject& project = ctx_.Project;
  for (TProgram* p : upload::ProgramsOf(project))
    for (int i = 0; i < p->Files()->Count(); ++i) {
      const TFile& f = *p->Files()->Items(i);
      const std::string local = ResolveProjectPath(f.Location()->LocalSource(), project.ProjectFileName);
      if (f.Mode() == fmAdd && !upload::FileExists(local)) missing += (missing.empty() ? "" : "\r\n") + local;
    }
  if (!missing.empty()) {
    const TMessage message = Msg(TMessageId::FilesNotFound, "\r\n\r\n" + missing);
    ctx_.Ui.Status(message);
    throw EUploadError(message);
  }
  ApplyProxy();
  ctx_.Ui.Log(Msg(TMessageId::LogonUser, ctx_.Config.ServerSettings()->AdminUserName()));
  Login();
}

// The upload line is reported only for payload files, meaning those with a File. A missing local
// file counts as not current. After a negative answer, a timeout throws, so the caller never
// treats it as a file that still needs sending.
bool TUploadHttp::IsCurrent(const TServerFile& file) {
  const std::string name = ExtractFileName(file.Local);
  if (file.File) ctx_.Report(Msg(TMessageId::UploadingHttp, name));
  ctx_.CheckCancel();
  if (!upload::FileExists(file.Local)) return false;
  ctx_.Ui.Log(Msg(TMessageId::UploadFileLog, name));
  EnsureSession();
  if (client_.IsFileCurrent(Url("/CheckFileCRC"), file.Local, SafeName(ctx_.Current.Name()))) {
    ctx_.Report(Msg(TMessageId::FileCurrentOnServer, name));
    return true;
  }
  ThrowIfTimedOut();
  return false;
}

void TUploadHttp::StoreFile(const TServerFile& file) {
  const TProgram& current = ctx_.Current;
  ctx_.Ui.Log(Msg(TMessageId::UploadFileLog, ExtractFileName(file.Local)));
  EnsureSession();
  if (!client_.UploadFile(Url("/upload"), file.Local, SafeName(current.Name()), current.UniqueId(), current.Name()))
    ThrowClientError(TMessageId::UploadFailed);
}

// A failed reload without a timeout is reported and returned as false rather than thrown.
bool TUploadHttp::PublishControlFile() {
  ctx_.Ui.Status(Msg(TMessageId::ReinitialisingControlFile));
  ctx_.Ui.Log(Msg(TMessageId::UpdatingControlFileOnServer));
  if (client_.ReloadScript(Url("/AdminOptionsReloadScript"))) return true;
  ThrowIfTimedOut();
  ctx_.Report(Msg(TMessageId::ScriptInitialisationFailed));
  return false;
}

// The summary is optional because DeleteProject closes with none.
void TUploadHttp::Close(bool, const std::function<void()>& summary) {
  ctx_.Report(Msg(TMessageId::LoggingOff));
  client_.Logout(Url("/AdminLogout"));
  ctx_.Ui.FileProgress(0);
  ctx_.Report(Msg(TMessageId::LoggedOff));
  ctx_.Ui.Progress(0, 100);
  ctx_.Report({});
  if (summary) summary();
}

// Payload files looked at, whatever became of them.
void TUploadHttp::DeleteProject() {
  const TProgram& current = ctx_.Current;
  ctx_.Report(Msg(TMessageId::LoggingOn));
  ApplyProxy();
  Login();
  // The guard logs out whether the deletion succeeds or throws.
  TScopeGuard closing([this] { Close(false, {}); });
  if (!client_.DeleteProject(Url("/AdminProjectsDelete"), current.Name())) ThrowClientError(TMessageId::DeleteFailed);
  ctx_.Ui.Status(Msg(TMessageId::ReinitialisingControlFile));
  if (client_.ReloadScript(Url("/AdminOptionsReloadScript"))) {
    ctx_.Report(Msg(TMessageId::ProjectDeleted, current.Name()));
  } else {
    ThrowIfTimedOut();
    ctx_.Report(Msg(TMessageId::ScriptInitialisationFailed));
  }
}
