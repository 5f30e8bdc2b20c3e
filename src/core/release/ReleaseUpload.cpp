#include "ReleaseUpload.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "ClientUpload.h"
#include "FtpClient.h"
#include "ReleaseCreate.h"
#include "ServerNames.h"
#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "persistence/ProjectFile.h"
#include "persistence/aCRC32.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

std::string RemoveFtpScheme(const std::string& text) {
  return StartsWithNoCase(text, "ftp://") ? text.substr(6) : text;
}

// A local folder with the native separator at its end ("\" or "/" already
// there is kept).
std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + static_cast<char>(fs::path::preferred_separator);
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return fs::is_regular_file(U8Path(fileName), ec);
}

int PortNumber(const std::string& text, int fallback) {
  std::string t = Trim(text);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return fallback;
  return value;
}

std::string ChangeExtToNvs(const std::string& fileName) {
  std::string name = ExtractFileName(fileName);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".nvs";
}

int Percent(int64_t position, int64_t max) {
  if (max <= 0) return 0;
  int64_t p = position * 100 / max;
  return static_cast<int>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

}  // namespace

TUploadMethod UploadMethodOf(const std::string& updateUrl) {
  std::string url = LowerAscii(Trim(updateUrl));
  if (url.rfind("http", 0) == 0 || url.rfind("www", 0) == 0) return TUploadMethod::umHttp;
  if (url.rfind("ftp", 0) == 0) return TUploadMethod::umFtp;
  if (url.rfind("\\\\", 0) == 0) return TUploadMethod::umNetwork;
  // A local folder is this system's form of a network folder (a mounted
  // share is reached by one): an absolute path of this system, or one
  // relative to the project file that says so by starting with "." or "..".
  // ("/x" on Windows and "c:x" anywhere are not absolute and stay unknown.)
  if (fs::path(url).is_absolute()) return TUploadMethod::umNetwork;
  for (const char* lead : {"./", ".\\", "../", "..\\"})
    if (url.rfind(lead, 0) == 0) return TUploadMethod::umNetwork;
  if (url == "." || url == "..") return TUploadMethod::umNetwork;
  return TUploadMethod::umUnknown;
}

std::string UploadMethodCaption(TUploadMethod method) {
  switch (method) {
    case TUploadMethod::umHttp:
      return "HTTP";
    case TUploadMethod::umFtp:
      return "FTP";
    case TUploadMethod::umNetwork:
      return "Netzwerk";
    case TUploadMethod::umUnknown:
      break;
  }
  return "Unbekannt";
}

TFtpTarget FtpTargetOf(const std::string& ftpHostname, const std::string& updateUrl,
                       const std::string& programName) {
  const std::string h = Trim(ftpHostname);
  const std::string u = Trim(updateUrl);
  if (h.empty() && u.empty()) throw EUploadError("Keine Zieladresse angegeben.");
  TFtpTarget t;
  if (!h.empty() && LowerAscii(u).find(LowerAscii(h)) != std::string::npos) {
    t.Host = RemoveFtpScheme(h);
    std::string rest = RemoveFtpScheme(u);
    size_t slash = rest.find('/');
    t.Directory = slash == std::string::npos ? "/" : rest.substr(slash + 1);
  } else if (!h.empty()) {
    t.Host = RemoveFtpScheme(h);
  } else {
    std::string rest = RemoveFtpScheme(u);
    size_t slash = rest.find('/');
    t.Host = rest.substr(0, slash);
    if (slash != std::string::npos) t.Directory = rest.substr(slash + 1);
  }
  if (!t.Directory.empty() && t.Directory.back() != '/') t.Directory += '/';
  t.Directory += SafeName(programName);
  if (!t.Directory.empty() && (t.Directory[0] == '/' || t.Directory[0] == '\\')) t.Directory.erase(0, 1);
  return t;
}

bool ProxyBypassed(const std::string& host, const std::string& bypass) {
  const std::string h = LowerAscii(Trim(host));
  size_t i = 0;
  while (i <= bypass.size()) {
    size_t j = bypass.find(',', i);
    if (j == std::string::npos) j = bypass.size();
    std::string entry = LowerAscii(Trim(bypass.substr(i, j - i)));
    i = j + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry == "<local>") {
      if (h.find('.') == std::string::npos) return true;
      continue;
    }
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (entry[0] == '.') entry.erase(0, 1);
    if (h == entry || (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
                       h[h.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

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

std::string TransferSpeedText(bool upload, double kbPerSecond, int64_t bytesLeft) {
  std::string remaining;
  if (kbPerSecond > 0) {
    long long seconds = std::llround(static_cast<double>(bytesLeft) / 1024.0 / kbPerSecond);
    if (seconds < 0) seconds = 0;
    remaining = "Time remaining " + Format("%2d:%2d:%2d", static_cast<int>(seconds / 3600),
                                           static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return std::string(upload ? "Upload Geschwindigkeit: " : "Download Geschwindigkeit: ") +
         Format("%.2f KB/s", kbPerSecond) + "; " + remaining;
}

// --- layout of the local server files ----------------------------------------

struct TReleaseUpload::ServerFiles {
  // L(P): the output folder, the program's name, a separator.
  static std::string Folder(const TAdminConfiguration& config, const TProgram& p) {
    // A relative output folder lies where release creation puts it.
    return WithTrailingSeparator(
        WithTrailingSeparator(ResolveOutputFolder(config.ProjectInfo()->DestinationDirectory())) + p.Name());
  }
  static std::string OfFile(const std::string& folder, const TFile& f) {
    return folder + ExtractFileName(f.Location()->Source());
  }
  static std::string OfDialog(const std::string& folder, const TDialog& d) {
    return folder + WithLastCharUnderscore(ExtractFileName(d.SourceFile()));
  }
  static std::string ControlFile(const std::string& folder, const TUploadProject& project) {
    return folder + ChangeExtToNvs(project.ProjectFileName);
  }
};

namespace {

TVendor* FirstVendor(const TUploadProject& project) {
  if (!project.Script || !project.Script->HasVendors()) return nullptr;
  return project.Script->Vendors()->Items(0);
}

TProgram* CurrentProgramOf(const TUploadProject& project) {
  if (project.CurrentProgram) return project.CurrentProgram;
  TVendor* v = FirstVendor(project);
  if (!v || v->Programs()->Count() == 0) return nullptr;
  return v->Programs()->Items(0);
}

std::vector<TProgram*> ProgramsOf(const TUploadProject& project) {
  std::vector<TProgram*> list;
  if (TVendor* v = FirstVendor(project))
    for (int i = 0; i < v->Programs()->Count(); ++i) list.push_back(v->Programs()->Items(i));
  return list;
}

}  // namespace

// --- engine -------------------------------------------------------------------

TReleaseUpload::TReleaseUpload(TAdminConfiguration& config, TInteraction& ui)
    : config_(config), ui_(ui), client_(std::make_unique<TNorvexClientUpload>()), ftp_(std::make_unique<TFtpClient>()) {
  client_->OnStatus = [this](const std::string& text) { ReportQuiet(text); };
  client_->OnProgress = [this](int percent) {
    ui_.FileProgress(percent);
    ui_.ProcessEvents();
    CheckCancel();
  };
  client_->OnTimeout = [this] {
    ui_.Status("Timeout");
    ui_.Log("Timeout");
    timedOut_ = true;
  };
  ftp_->OnStatus = [this](const std::string& text) { FtpStatus(text); };
  ftp_->OnWorkBegin = [this](TFtpWorkMode m, int64_t total) { WorkBegin(m, total); };
  ftp_->OnWork = [this](TFtpWorkMode m, int64_t done) { Work(m, done); };
  ftp_->OnWorkEnd = [this](TFtpWorkMode m) { WorkEnd(m); };
}

TReleaseUpload::~TReleaseUpload() = default;

void TReleaseUpload::Report(const std::string& text) {
  ui_.Status(text);
  ui_.Log(text);
  ui_.ProcessEvents();
}

void TReleaseUpload::CheckCancel() {
  if (ui_.CancelRequested()) throw EUploadError("Benutzerabbruch");
}

void TReleaseUpload::ReportQuiet(const std::string& text) {
  ui_.Status(text);
  ui_.ProcessEvents();
}

void TReleaseUpload::FtpStatus(const std::string& text) {
  // The password never reaches the status line or the log.
  if (UpperAscii(text).find("PASS ") != std::string::npos)
    Report("PASS (hidden)");
  else
    Report(text);
}

std::string TReleaseUpload::Url(const char* path) const {
  std::string base = Trim(config_.ProjectInfo()->DefaultServerPath());
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

namespace {

struct RunningFlag {
  explicit RunningFlag(bool& f) : flag(f) { flag = true; }
  ~RunningFlag() { flag = false; }
  bool& flag;
};

}  // namespace

bool TReleaseUpload::Upload(const TUploadProject& project, bool allFiles) {
  if (running_) return false;
  RunningFlag running(running_);
  timedOut_ = false;
  // Program names become folder names here as in release creation.
  if (TVendor* v = FirstVendor(project)) CheckProgramNames(*v);

  if (project.IsModified && project.IsModified()) {
    TButton b = ui_.Ask("SaveBeforeUpload", "Projekt muss vor dem Upload zuerst gespeichert werden.",
                        TMessageKind::Confirmation, {TButton::Ok, TButton::Cancel}, TButton::Ok);
    if (b != TButton::Ok) return false;
    if (project.Save) project.Save();
    if (project.IsModified()) throw EUploadError("Projekt konnte nicht gespeichert werden.");
  }

  std::string reason;
  CheckServerFiles(project, reason);
  if (!reason.empty()) {
    TButton b = ui_.Ask("RecreateBeforeUpload",
                        Format("Projekt muss vor dem Upload neu erzeugt werden.\r\nGrund: %s\r\nMöchten Sie das "
                               "Projekt jetzt erzeugen?",
                               reason.c_str()),
                        TMessageKind::Confirmation, {TButton::Yes, TButton::Cancel}, TButton::Yes);
    if (b == TButton::Yes && project.OnRecreate) project.OnRecreate();
    return false;
  }

  ui_.Status("Skriptdatei wird gespeichert..");
  SaveControlFiles(project);
  ui_.ProcessEvents();
  ui_.ClearLog();

  TProgram* current = CurrentProgramOf(project);
  if (!current || Trim(current->UpdateUrl()).empty()) throw EUploadError("Keine Update-Adresse im Projekt angegeben.");
  switch (UploadMethodOf(current->UpdateUrl())) {
    case TUploadMethod::umHttp:
      UploadHttp(project);
      break;
    case TUploadMethod::umFtp:
      UploadFtp(project, allFiles);
      break;
    case TUploadMethod::umNetwork:
    case TUploadMethod::umUnknown:
      UploadNetwork(project);
      break;
  }
  return true;
}

void TReleaseUpload::CheckServerFiles(const TUploadProject& project, std::string& reason) {
  // The local config keeps its output folder with the trailing separator.
  TProjectInfo* info = config_.ProjectInfo();
  info->SetDestinationDirectory(WithTrailingSeparator(info->DestinationDirectory()));
  for (TProgram* p : ProgramsOf(project)) {
    const std::string folder = ServerFiles::Folder(config_, *p);
    TFiles* files = p->Files();
    const int count = files->Count();
    for (int i = 0; i < count; ++i) {
      const TFile& f = *files->Items(i);
      const std::string local = ResolveProjectPath(f.Location()->LocalSource(), project.ProjectFileName);
      const std::string localName = ExtractFileName(local);
      ui_.Status(Format("Checksumme wird überprüft für \"%s\"..", localName.c_str()));
      ui_.FileProgress(Percent(i, count));
      ui_.ProcessEvents();
      const TFileOutline& o = *f.FileOutline();
      if (!FileExists(local) || ChecksumText(FileCrc32(local)) != o.Checksum()) {
        reason = Format("Checksumme unterschiedlich: %s", localName.c_str());
        break;
      }
      // Dates are compared at the files' resolution (whole seconds): a
      // value read back from a project file may differ in the last bits.
      if (std::fabs(FileDate(local) - o.Date()) > 0.5 / 86400.0) {
        reason = Format("Dateidatum unterschiedlich: %s", localName.c_str());
        break;
      }
      if (FileSizeOf(local) != o.FileSize()) {
        reason = Format("Dateigröße unterschiedlich: %s", localName.c_str());
        break;
      }
      const std::string serverName = ExtractFileName(f.Location()->Source());
      if (!serverName.empty()) {
        const std::string server = folder + serverName;
        if (!FileExists(server) || ChecksumText(FileCrc32(server)) != o.CompressedChecksum()) {
          reason = Format("Komprimierte Datei unterschiedlich: %s ", serverName.c_str());
          break;
        }
      }
    }
    TDialogs* dialogs = p->Dialogs();
    for (int i = 0; i < dialogs->Count(); ++i) {
      TDialog* d = dialogs->Items(i);
      const std::string source = ResolveProjectPath(d->SourceFile(), project.ProjectFileName);
      // Read exactly as release creation reads it, so the control file
      // sent is the one creation wrote.
      if (d->DialogTextLocation() == dtlInclude && FileExists(source))
        d->SetInlineText(TextFileToUtf8(ReadFileBytes(source)));
    }
  }
  ui_.FileProgress(0);
}

void TReleaseUpload::SaveControlFiles(const TUploadProject& project) {
  // Every program's upload sends the control file from its own folder, so
  // each folder gets the current one (creation copies it only into the
  // last program's folder).
  for (TProgram* p : ProgramsOf(project)) {
    const std::string folder = ServerFiles::Folder(config_, *p);
    std::error_code ec;
    fs::create_directories(U8Path(folder), ec);
    const std::string file = ServerFiles::ControlFile(folder, project);
    if (!project.Script->SaveToFile(file, true))
      throw EUploadError("Skriptdatei konnte nicht gespeichert werden: " + file + "\r\n" +
                         project.Script->LastError());
  }
}

// --- HTTP ---------------------------------------------------------------------

void TReleaseUpload::ApplyProxy() {
  const TProxySetting proxy = ProxyForUrl(Url(""));
  client_->SetProxy(proxy.Host, proxy.Port, proxy.Username, proxy.Password);
}

void TReleaseUpload::ThrowClientError(const std::string& format) {
  if (timedOut_) throw EUploadError("Timeout!");
  // The callers' texts hold one "%s" for the client's reason.
  std::string text = format;
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, client_->LastText());
  throw EUploadError(text);
}

void TReleaseUpload::HttpLogin() {
  const TServerSettings& s = *config_.ServerSettings();
  client_->TimeOut = TimeoutSeconds;
  client_->CaFile = s.CaFile;  // an extra trusted CA besides the system's
  if (!client_->Login(Url("/AdminLogin"), s.AdminUserName(), s.AdminUserPassword()))
    ThrowClientError("Serveranmeldung fehlgeschlagen:\r\n%s");
}

void TReleaseUpload::HttpTransfer(const std::string& serverFile, const TProgram& current) {
  const std::string name = ExtractFileName(serverFile);
  const std::string safe = SafeName(current.Name());
  auto ensureSession = [&] {
    if (!client_->LoggedIn()) {
      ui_.Log(Format("Logon (User: %s)", config_.ServerSettings()->AdminUserName().c_str()));
      HttpLogin();
    }
  };
  if (FileExists(serverFile)) {
    ui_.Log("Upload Datei " + name);
    ensureSession();
    if (client_->IsFileCurrent(Url("/CheckFileCRC"), serverFile, safe)) {
      Report(Format("Datei %s aktuell auf Server", name.c_str()));
      ++counters_.Current;
      return;
    }
    if (timedOut_) throw EUploadError("Timeout!");
  }
  ui_.Log("Upload Datei " + name);
  ensureSession();
  if (client_->UploadFile(Url("/upload"), serverFile, safe, current.UniqueId(), current.Name())) {
    ++counters_.Uploaded;
    return;
  }
  ThrowClientError("Hochladen der Datei fehlgeschlagen:\r\n%s");
}

void TReleaseUpload::UploadHttp(const TUploadProject& project) {
  ui_.Log("Upload-Methode: HTTP");
  counters_ = {};
  const std::vector<TProgram*> programs = ProgramsOf(project);
  const TProgram& current = *CurrentProgramOf(project);

  std::string missing;
  for (TProgram* p : programs)
    for (int i = 0; i < p->Files()->Count(); ++i) {
      const TFile& f = *p->Files()->Items(i);
      const std::string local = ResolveProjectPath(f.Location()->LocalSource(), project.ProjectFileName);
      if (f.Mode() == fmAdd && !FileExists(local)) missing += (missing.empty() ? "" : "\r\n") + local;
    }
  if (!missing.empty()) {
    std::string message = Format("Folgende Datei(en) nicht gefunden: %s", ("\r\n\r\n" + missing).c_str());
    ui_.Status(message);
    throw EUploadError(message);
  }

  ApplyProxy();
  ui_.Log(Format("Logon (User: %s)", config_.ServerSettings()->AdminUserName().c_str()));
  HttpLogin();

  auto closing = [&] {
    Report("Abmeldung..");
    client_->Logout(Url("/AdminLogout"));
    ui_.FileProgress(0);
    Report("Abmeldung OK");
    ui_.Progress(0, 100);
    Report("");
    Report(Format("%d Datei(en) gesamt, davon ", counters_.LookedAt));
    Report(Format("%d Datei(en) auf Server hochgeladen,", counters_.Uploaded));
    Report(Format("%d Datei(en) auf Server aktuell", counters_.Current));
  };
  try {
    for (TProgram* p : programs) {
      const std::string folder = ServerFiles::Folder(config_, *p);
      const int count = p->Files()->Count();
      ui_.Progress(0, count);
      for (int i = 0; i < count; ++i) {
        const std::string server = ServerFiles::OfFile(folder, *p->Files()->Items(i));
        ++counters_.LookedAt;
        ui_.Progress(i, count);
        Report(Format("Upload %s ", ExtractFileName(server).c_str()));
        CheckCancel();
        HttpTransfer(server, current);
      }
      Report("Dialoge werden hochgeladen...");
      const int dialogs = p->Dialogs()->Count();
      ui_.Progress(0, dialogs);
      for (int i = 0; i < dialogs; ++i) {
        const TDialog& d = *p->Dialogs()->Items(i);
        ui_.Progress(i, dialogs);
        CheckCancel();
        if (d.DialogTextLocation() == dtlFile) HttpTransfer(ServerFiles::OfDialog(folder, d), current);
      }
      Report("Skriptdatei wird kopiert...");
      CheckCancel();
      HttpTransfer(ServerFiles::ControlFile(folder, project), current);

      ui_.Status("Update-Kontrolldatei neu initialisieren...");
      ui_.Log("Skriptdatei auf Server aktualisieren");
      if (client_->ReloadScript(Url("/AdminOptionsReloadScript"))) {
        Report("Skriptdatei erfolgreich hochgeladen");
      } else {
        if (timedOut_) throw EUploadError("Timeout!");
        Report("Fehler beim der Skript-Initialisierung...");
      }
    }
  } catch (...) {
    closing();
    throw;
  }
  closing();
}

// --- FTP ----------------------------------------------------------------------

void TReleaseUpload::WorkBegin(TFtpWorkMode mode, int64_t total) {
  transferRunning_ = true;
  transferStart_ = std::chrono::steady_clock::now();
  lastSpeedReport_ = {};
  transferMax_ = total;
  speed_ = 0;
}

void TReleaseUpload::Work(TFtpWorkMode mode, int64_t done) {
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - transferStart_).count();
  elapsed = std::fmod(elapsed, 86400.0);
  if (elapsed > 0) speed_ = static_cast<double>(done) / 1024.0 / elapsed;
  ui_.FileProgress(Percent(done, transferMax_));
  // The speed line changes many times a second; a few updates suffice.
  if (now - lastSpeedReport_ >= std::chrono::milliseconds(250)) {
    lastSpeedReport_ = now;
    ui_.Status(TransferSpeedText(mode == TFtpWorkMode::Write, speed_, transferMax_ - done));
  }
  ui_.ProcessEvents();
}

void TReleaseUpload::WorkEnd(TFtpWorkMode mode) {
  transferRunning_ = false;
  ui_.FileProgress(0);
  speed_ = 0;
}

void TReleaseUpload::UploadFtp(const TUploadProject& project, bool allFiles) {
  ui_.Log("Upload-Methode: FTP");
  counters_ = {};
  if (ftp_->Connected()) {
    Report("Verbindung trennen...");
    ftp_->Disconnect();
  }
  const TServerSettings& s = *config_.ServerSettings();
  const TProgram& current = *CurrentProgramOf(project);
  const std::vector<TProgram*> programs = ProgramsOf(project);
  const TFtpTarget target = FtpTargetOf(s.FtpHostname(), current.UpdateUrl(), current.Name());

  TFtpLogin login;
  login.Host = target.Host;
  if (!Trim(s.FtpHostname()).empty()) {
    if (s.FtpAnonymousLogin()) {
      login.Username = "anonymous";
      login.Password = kDefaultAnonymousFtpPassword;
    } else {
      login.Username = s.FtpUsername();
      login.Password = s.FtpPassword();
    }
    login.Port = PortNumber(s.FtpPort(), 21);
    login.Passive = s.FtpPassiveMode();
  } else {
    const TFTPSettings& fs = *current.FtpSettings();
    login.Username = fs.Username();
    login.Password = fs.Password();
    login.Passive = fs.PassiveMode();
    login.Port = PortNumber(fs.Port(), 21);
  }
  ui_.Log("Zielhost: " + s.FtpHostname());

  Report("Login...");
  ftp_->TimeoutSeconds = TimeoutSeconds;
  if (!ftp_->Connect(login)) {
    // The code of the server's login reply; only without any reply the
    // client's own error stands in for it.
    const std::string code = ftp_->LastReplyCode() > 0 ? std::to_string(ftp_->LastReplyCode()) : ftp_->LastReply();
    throw EUploadError(Format("Login fehlgeschlagen:\r\n%s", code.c_str()));
  }

  auto closing = [&] {
    ui_.FileProgress(0);
    Report("Abmeldung OK");
    ui_.Progress(0, 100);
    Report(Format("%d Datei(en) gesamt, davon ", counters_.Uploaded + counters_.Current));
    Report(Format("%d Datei(en) auf Server hochgeladen,", counters_.Uploaded));
    Report(Format("%d Datei(en) auf Server aktuell", counters_.Current));
    Report("Abmeldung..");
    ftp_->Disconnect();
  };
  try {
    const std::string dir = target.Directory;
    try {
      ftp_->MakeDir("/" + dir);
    } catch (const EFtpError& e) {
      Report(e.what());
    }
    bool entered = false;
    for (const std::string& attempt : {"/" + dir, dir}) {
      try {
        ftp_->ChangeDir(attempt);
        entered = true;
        break;
      } catch (const EFtpError& e) {
        Report(e.what());
      }
    }
    if (!entered) {
      size_t i = 0;
      while (i <= dir.size()) {
        size_t j = dir.find('/', i);
        if (j == std::string::npos) j = dir.size();
        const std::string segment = dir.substr(i, j - i);
        i = j + 1;
        if (segment.empty()) continue;
        try {
          ftp_->MakeDir(segment);
          Report("Verzeichnis erzeugt: " + segment);
        } catch (const EFtpError&) {
        }
        ftp_->ChangeDir(segment);
        Report("Verzeichniswechsel nach: " + segment);
      }
    }

    // What the server holds: its directory listing and its control file.
    std::vector<std::string> listing;
    std::unique_ptr<TUpdateScript> serverScript;
    const std::string controlName = SafeName(current.Name()) + ".nvs";
    if (allFiles) {
      Report("Alle Dateien werden hochgeladen in Verzeichnis " + ftp_->CurrentDir());
    } else {
      Report("Prüfung auf vorhandenes Updateskript im Ordner " + ftp_->CurrentDir());
      listing = ftp_->ListNames();
      std::string found;
      for (const auto& n : listing)
        if (SameFolded(n, controlName)) found = n;
      if (found.empty()) {
        Report("Projektdatei auf Server nicht gefunden. Alle Dateien werden hochgeladen.");
      } else {
        Report("Projektdatei auf Server gefunden");
        Report("Download der Projektdatei.");
        const std::string data = ftp_->Download(found, kMaxDocumentSize);
        if (data.size() > 50) {
          Report("FTP-Projektdatei wird mit lokaler Projektdatei verglichen.");
          auto loaded = std::make_unique<TUpdateScript>();
          bool ok = false;
          try {
            ok = loaded->LoadFromStream(data, true);
          } catch (const std::exception&) {
            ok = false;
          }
          if (!ok) {
            Report("Projektdatei beschädigt.");
          } else if (loaded->HasVendors()) {
            serverScript = std::move(loaded);
            Report("Projektdatei erfolgreich gelesen.");
          }
        }
        // Removed before anything is sent: while the upload runs, clients
        // find no control file rather than one naming half-sent files.
        try {
          ftp_->Delete(found);
          Report("Alte Projektdatei auf Server gelöscht.");
        } catch (const EFtpError&) {
        }
      }
    }
    auto listed = [&](const std::string& name) {
      for (const auto& n : listing)
        if (SameFolded(n, name)) return true;
      return false;
    };

    for (TProgram* p : programs) {
      const std::string folder = ServerFiles::Folder(config_, *p);
      const int count = p->Files()->Count();
      ui_.Progress(0, count);
      TProgram* serverProgram = serverScript ? serverScript->Vendors()->FindProgram(p->UniqueId()) : nullptr;
      for (int i = 0; i < count; ++i) {
        ui_.Progress(i, count);
        const TFile& f = *p->Files()->Items(i);
        const std::string server = ServerFiles::OfFile(folder, f);
        const std::string name = ExtractFileName(server);
        bool isCurrent = false;
        if (serverProgram) {
          const TFile* sf = serverProgram->Files()->FindByUniqueID(f.UniqueID());
          if (sf && sf->FileOutline()->Checksum() == f.FileOutline()->Checksum() &&
              sf->FileOutline()->CompressedChecksum() == f.FileOutline()->CompressedChecksum()) {
            const std::string serverSource = ExtractFileName(sf->Location()->Source());
            // The file must be on the server under the name the new control
            // file gives it, not only under the name the old one gave.
            isCurrent = (serverSource.empty() || listed(serverSource)) && listed(name);
          }
        }
        if (isCurrent) {
          Report(Format("Datei '%s' ist auf Server aktuell. Kein Upload", name.c_str()));
          ++counters_.Current;
        } else {
          Report(Format("Upload '%s' ...", name.c_str()));
          CheckCancel();
          ftp_->Store(server, name);
          ++counters_.Uploaded;
        }
      }
      Report("Dialoge werden hochgeladen...");
      for (int i = 0; i < p->Dialogs()->Count(); ++i) {
        const TDialog& d = *p->Dialogs()->Items(i);
        if (d.DialogTextLocation() != dtlFile) continue;
        const std::string server = ServerFiles::OfDialog(folder, d);
        Report(Format("Upload '%s' ...", ExtractFileName(server).c_str()));
        CheckCancel();
        ftp_->Store(server, ExtractFileName(server));
        ++counters_.Uploaded;
      }
      Report("Skriptdatei wird kopiert...");
      CheckCancel();
      ftp_->Store(ServerFiles::ControlFile(folder, project), SafeName(p->Name()) + ".nvs");
      ++counters_.Uploaded;
      Report("Skriptdatei erfolgreich hochgeladen");
    }
  } catch (...) {
    closing();
    throw;
  }
  closing();
}

// --- network folder -----------------------------------------------------------

namespace {

// The folder of program P under the current program's address. An address
// in the "\\server\share" form cannot be reached on a system where "\" is
// no separator; it is refused instead of creating a local folder of that
// name. A relative folder lies below the project file's folder, as the
// project's other local paths do.
std::string NetworkFolder(const std::string& updateUrl, const TProgram& p, const std::string& projectFileName) {
  const std::string base = Trim(updateUrl);
  if (fs::path::preferred_separator != '\\' && base.rfind("\\\\", 0) == 0)
    throw EUploadError(Format("Verzeichnis %s konnte nicht angelegt werden.", base.c_str()));
  return WithTrailingSeparator(ResolveProjectPath(base, projectFileName)) + SafeName(p.Name());
}

}  // namespace

void TReleaseUpload::UploadNetwork(const TUploadProject& project) {
  ui_.Log("Upload-Methode: Netzwerk");
  counters_ = {};
  const TProgram& current = *CurrentProgramOf(project);
  int copied = 0;
  for (TProgram* p : ProgramsOf(project)) {
    const std::string folder = ServerFiles::Folder(config_, *p);
    const std::string target = NetworkFolder(current.UpdateUrl(), *p, project.ProjectFileName);
    std::error_code ec;
    if (!fs::exists(U8Path(target), ec)) {
      Report(Format("Verzeichnis \"%s\" wird angelegt.", target.c_str()));
      fs::create_directories(U8Path(target), ec);
      if (ec) throw EUploadError(Format("Verzeichnis %s konnte nicht angelegt werden.", target.c_str()));
    }
    const std::string into = WithTrailingSeparator(target);
    auto copy = [&](const std::string& source, const std::string& name) {
      try {
        CopyFileAtomic(source, into + name);
      } catch (const EFileError&) {
        throw EUploadError(Format("Kopieren der Datei fehlgeschlagen:\r\n%s", name.c_str()));
      }
      ++copied;
    };
    const int count = p->Files()->Count();
    ui_.Progress(0, count);
    for (int i = 0; i < count; ++i) {
      ui_.Progress(i, count);
      const std::string server = ServerFiles::OfFile(folder, *p->Files()->Items(i));
      const std::string name = ExtractFileName(server);
      Report(Format("Kopieren von %s ", name.c_str()));
      CheckCancel();
      copy(server, name);
    }
    for (int i = 0; i < p->Dialogs()->Count(); ++i) {
      const TDialog& d = *p->Dialogs()->Items(i);
      if (d.DialogTextLocation() != dtlFile) continue;
      const std::string server = ServerFiles::OfDialog(folder, d);
      const std::string name = ExtractFileName(server);
      Report(Format("Kopieren von %s ", name.c_str()));
      CheckCancel();
      copy(server, name);
    }
    Report("Skriptdatei wird kopiert...");
    CheckCancel();
    copy(ServerFiles::ControlFile(folder, project), SafeName(p->Name()) + ".nvs");
    Report("Skriptdatei erfolgreich hochgeladen");
  }
  counters_.Uploaded = copied;
  ui_.Progress(0, 100);
  Report(Format("%d Datei(en) gesamt, davon ", copied));
  Report(Format("%d Datei(en) auf Server hochgeladen,", copied));
  Report(Format("%d Datei(en) auf Server aktuell", 0));
}

// --- deletion -----------------------------------------------------------------

bool TReleaseUpload::DeleteProject(const TUploadProject& project) {
  if (running_) return false;
  RunningFlag running(running_);
  timedOut_ = false;
  TProgram* current = CurrentProgramOf(project);
  if (!current || Trim(current->UpdateUrl()).empty()) throw EUploadError("Keine Update-Adresse im Projekt angegeben.");
  if (TVendor* v = FirstVendor(project)) CheckProgramNames(*v);
  switch (UploadMethodOf(current->UpdateUrl())) {
    case TUploadMethod::umFtp:
      throw EUploadError("Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar.");
    case TUploadMethod::umUnknown:
      throw EUploadError(Format("Unbekannte Upload-Methode: %s", current->UpdateUrl().c_str()));
    case TUploadMethod::umHttp: {
      const std::string server = config_.ProjectInfo()->DefaultServerPath();
      if (ui_.Ask("DeleteProject",
                  Format("Projektdateien für \"%s\" wirklich vom Server \"%s\" entfernen?", current->Name().c_str(),
                         server.c_str()),
                  TMessageKind::Confirmation, {TButton::Yes, TButton::No}, TButton::No) != TButton::Yes)
        return false;
      DeleteHttp(project);
      return true;
    }
    case TUploadMethod::umNetwork: {
      if (ui_.Ask("DeleteProject",
                  Format("Projektdateien für \"%s\" wirklich vom Server \"%s\" entfernen?", current->Name().c_str(),
                         current->UpdateUrl().c_str()),
                  TMessageKind::Confirmation, {TButton::Yes, TButton::No}, TButton::No) != TButton::Yes)
        return false;
      DeleteNetwork(project);
      return true;
    }
  }
  return false;
}

void TReleaseUpload::DeleteHttp(const TUploadProject& project) {
  const TProgram& current = *CurrentProgramOf(project);
  Report("Login...");
  ApplyProxy();
  HttpLogin();
  auto closing = [&] {
    Report("Abmeldung..");
    client_->Logout(Url("/AdminLogout"));
    ui_.FileProgress(0);
    Report("Abmeldung OK");
    ui_.Progress(0, 100);
    Report("");
  };
  try {
    if (!client_->DeleteProject(Url("/AdminProjectsDelete"), current.Name()))
      ThrowClientError("Löschen fehlgeschlagen:\r\n%s");
    ui_.Status("Update-Kontrolldatei neu initialisieren...");
    if (client_->ReloadScript(Url("/AdminOptionsReloadScript"))) {
      Report(Format("Projekt \"%s\" erfolgreich vom Server gelöscht", current.Name().c_str()));
    } else {
      if (timedOut_) throw EUploadError("Timeout!");
      Report("Fehler beim der Skript-Initialisierung...");
    }
  } catch (...) {
    closing();
    throw;
  }
  closing();
}

void TReleaseUpload::DeleteNetwork(const TUploadProject& project) {
  const TProgram& current = *CurrentProgramOf(project);
  int deleted = 0;
  std::string lastFolder;
  for (TProgram* p : ProgramsOf(project)) {
    const std::string target = WithTrailingSeparator(NetworkFolder(current.UpdateUrl(), *p, project.ProjectFileName));
    lastFolder = target;
    std::vector<std::string> names;
    for (int i = 0; i < p->Files()->Count(); ++i)
      names.push_back(ExtractFileName(p->Files()->Items(i)->Location()->Source()));
    names.push_back(SafeName(p->Name()) + ".nvs");
    for (const std::string& name : names) {
      // Only regular files go: a name such as ".." never reaches a folder.
      if (name.empty() || !FileExists(target + name)) continue;
      Report(Format("Datei \"%s\" wird gelöscht.", name.c_str()));
      std::error_code ec;
      if (fs::remove(U8Path(target + name), ec)) ++deleted;
    }
  }
  Report(Format("Es wurden %d Dateien vom Server gelöscht.", deleted));
  if (!lastFolder.empty()) {
    std::error_code ec;
    fs::remove(U8Path(lastFolder), ec);  // only an empty folder goes
  }
}
