#include "ReleaseUpload.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "ServerLayout.h"
#include "net/ClientUpload.h"
#include "net/FtpClient.h"
#include "ReleaseCreate.h"
#include "ServerNames.h"
#include "UploadFolder.h"
#include "UploadFtp.h"
#include "UploadHttp.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectFile.h"
#include "persistence/ProjectOpen.h"
#include "codec/ChecksumCache.h"
#include "codec/aCRC32.h"
#include "persistence/DateUtil.h"
#include "system/RegularFile.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

using upload::FileExists;
using upload::Percent;
using upload::ProgramsOf;
using upload::WithTrailingSeparator;

namespace {

}  // namespace

TUploadMethod UploadMethodOf(const std::string& updateUrl) {
  std::string url = LowerAscii(Trim(updateUrl));
  if (url.rfind("s3://", 0) == 0) return TUploadMethod::umS3;
  if (url.rfind("http", 0) == 0 || url.rfind("www", 0) == 0) return TUploadMethod::umHttp;
  // FTP, FTP over TLS ("ftpes://", "ftps://") and SFTP share one target.
  if (url.rfind("ftp", 0) == 0 || url.rfind("sftp://", 0) == 0) return TUploadMethod::umFtp;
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

TUploadMethod UploadMethodOf(const std::string& updateUrl, const std::string& hostSetting) {
  if (IsS3Address(updateUrl)) return TUploadMethod::umS3;
  const TUploadMethod method = UploadMethodOf(updateUrl);
  if (IsS3Address(hostSetting) && (method == TUploadMethod::umHttp || method == TUploadMethod::umFtp))
    return TUploadMethod::umS3;
  return method;
}

TMessage UploadMethodCaption(TUploadMethod method) {
  switch (method) {
    case TUploadMethod::umHttp:
      return Msg(TMessageId::MethodHttp);
    case TUploadMethod::umFtp:
      return Msg(TMessageId::MethodFtp);
    case TUploadMethod::umNetwork:
      return Msg(TMessageId::MethodNetwork);
    case TUploadMethod::umS3:
      return Msg(TMessageId::MethodS3);
    case TUploadMethod::umUnknown:
      break;
  }
  return Msg(TMessageId::MethodUnknown);
}

// --- layout of the local server files ----------------------------------------

struct TReleaseUpload::ServerFiles {
  // L(P): the output folder, the program's name, a separator.
  static std::string Folder(const TAdminConfiguration& config, const TProgram& p) {
    // A relative output folder lies where release creation puts it.
    return WithTrailingSeparator(
        TServerLayout::ProgramFolder(ResolveOutputFolder(config.ProjectInfo()->DestinationDirectory()), p));
  }
  static std::string OfFile(const std::string& folder, const TFile& f) {
    return folder + TServerLayout::FileName(f);
  }
  static std::string OfDialog(const std::string& folder, const TDialog& d) {
    return folder + TServerLayout::DialogFileName(d);
  }
  static std::string ControlFile(const std::string& folder, const TUploadProject& project) {
    return folder + TServerLayout::ControlFileName(project.ProjectFileName);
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

TUploadProject ViewOf(TProjectDocument& document) {
  return {&document.Project(), document.CurrentProgram(), document.FileName()};
}

// Set while a command runs: a second one is refused.
auto RunningFlag(bool& flag) {
  flag = true;
  return TScopeGuard([&flag] { flag = false; });
}

}  // namespace

// --- engine -------------------------------------------------------------------

int UploadConnectionsOf(const TServerSettings& settings) {
  const int n = settings.UploadConnections();
  // A settings file from before the setting holds none (0): the default.
  return n <= 0 ? 4 : std::min(n, kMaxUploadConnections);
}

TReleaseUpload::TReleaseUpload(TAdminConfiguration& config, TInteraction& ui)
    : ChecksumCacheFile(PathToU8(U8Path(SettingsFileName("NorvexAdmin")).parent_path() / "Checksums.cache")),
      config_(config),
      ui_(ui),
      client_(std::make_unique<TNorvexClientUpload>()),
      ftp_(std::make_unique<TFtpClient>()) {}

TReleaseUpload::~TReleaseUpload() = default;

void TReleaseUpload::Report(const TMessage& text) {
  ui_.Status(text);
  ui_.Log(text);
  ui_.ProcessEvents();
}

void TReleaseUpload::CheckCancel() {
  if (ui_.CancelRequested()) throw EUploadError(Msg(TMessageId::UserCancelled));
}

std::unique_ptr<TUploadTarget> TReleaseUpload::MakeTarget(TUploadMethod method, const TUploadContext& context,
                                                           bool allFiles) {
  switch (method) {
    case TUploadMethod::umHttp:
      return std::make_unique<TUploadHttp>(context, *client_);
    case TUploadMethod::umFtp:
    {
      auto ftp = std::make_unique<TUploadFtp>(context, *ftp_, allFiles);
      ftp->Connections = UploadConnectionsOf(*config_.ServerSettings());
      return ftp;
    }
    case TUploadMethod::umS3:
      return std::make_unique<TUploadS3>(context, allFiles, S3Limits);
    case TUploadMethod::umNetwork:
    case TUploadMethod::umUnknown:
      break;
  }
  return std::make_unique<TUploadFolder>(context, allFiles);
}

TReleaseOutcome TReleaseUpload::Upload(TProjectDocument& document, bool allFiles) {
  if (running_) return {};
  auto running = RunningFlag(running_);
  TUploadProject project = ViewOf(document);
  // Program names become folder names here as in release creation.
  if (TVendor* v = FirstVendor(project)) CheckProgramNames(*v);

  if (document.Modified()) {
    TButton b = ui_.Ask(Msg(TMessageId::SaveBeforeUpload), TMessageKind::Confirmation, {TButton::Ok, TButton::Cancel},
                        TButton::Ok);
    if (b != TButton::Ok) return {};
    if (Save)
      Save();
    else
      SaveProjectDocument(document);
    if (document.Modified()) throw EUploadError(Msg(TMessageId::ProjectNotSaved));
    // A save under another name moves the control file's name with it.
    project = ViewOf(document);
  }

  // What the checks below learn about unchanged files is kept for the next
  // command, also when this one fails.
  TChecksumCache checksums(ChecksumCacheFile);
  checksums_ = &checksums;
  TScopeGuard keepChecksums([&] {
    checksums.Save();
    checksums_ = nullptr;
  });
  TMessage reason;
  CheckServerFiles(project, reason);
  if (!reason.Empty()) {
    TButton b = ui_.Ask(Msg(TMessageId::RecreateBeforeUpload, reason), TMessageKind::Confirmation,
                        {TButton::Yes, TButton::Cancel}, TButton::Yes);
    return {false, b == TButton::Yes ? TReleaseNext::Recreate : TReleaseNext::Nothing};
  }

  ui_.Status(Msg(TMessageId::SavingControlFile));
  SaveControlFiles(project);
  ui_.ProcessEvents();
  ui_.ClearLog();

  TProgram* current = CurrentProgramOf(project);
  if (!current || Trim(current->UpdateUrl()).empty()) throw EUploadError(Msg(TMessageId::NoUpdateAddress));
  const TUploadContext context{config_, ui_, project, *current, TimeoutSeconds, checksums_};
  const std::unique_ptr<TUploadTarget> target =
      MakeTarget(UploadMethodOf(current->UpdateUrl(), config_.ServerSettings()->FtpHostname()), context, allFiles);
  CheckSharedServerNames(context, *target);
  ui_.Log(target->MethodLine());
  counters_ = {};
  programCounters_.clear();
  target->Arrived = [this](const TServerFile& file) { CountArrived(file); };
  target->Connect();

  // From here the closing steps run however the upload ends.
  const int pending = std::uncaught_exceptions();
  TScopeGuard closing([&] {
    target->Close(std::uncaught_exceptions() > pending, [&] {
      Report(Msg(TMessageId::FilesTotal, counters_.Total()));
      Report(Msg(TMessageId::FilesUploaded, counters_.Uploaded));
      Report(Msg(TMessageId::FilesCurrent, counters_.Current));
      Report(Msg(TMessageId::ControlFilesCounted, counters_.ControlUploaded, counters_.ControlCurrent));
    });
  });
  target->ReadServerState();
  // Every program's payload goes up before any control file, and the
  // server takes the control files up after all of them: where programs
  // share one place, a client never reads a control file naming files that
  // are not there yet, whichever program it reads.
  const std::vector<TProgram*> programs = ProgramsOf(project);
  for (const TProgram* p : programs) UploadPayload(*target, *p);
  target->FinishPayload();
  for (const TProgram* p : programs) {
    Report(Msg(TMessageId::CopyingScriptFile));
    CheckCancel();
    const std::string folder = ServerFiles::Folder(config_, *p);
    Send(*target, TServerFile{nullptr, ServerFiles::ControlFile(folder, project), TServerLayout::ProgramControlFileName(*p), p},
         true);
  }
  if (target->PublishControlFile()) Report(Msg(TMessageId::ControlFileUploaded));
  return {true};
}

// One program's payload files and dialogs.
void TReleaseUpload::UploadPayload(TUploadTarget& target, const TProgram& p) {
  const std::string folder = ServerFiles::Folder(config_, p);
  target.EnterProgram(p);
  const int count = p.Files()->Count();
  ui_.Progress(0, count);
  for (int i = 0; i < count; ++i) {
    const TFile& f = *p.Files()->Items(i);
    ++counters_.LookedAt;
    ++programCounters_[p.Name()].LookedAt;
    ui_.Progress(i, count);
    const std::string local = ServerFiles::OfFile(folder, f);
    Send(target, TServerFile{&f, local, ExtractFileName(local), &p}, false);
  }
  const TDialogStyle style = target.DialogStyle();
  if (style.Heading) Report(Msg(TMessageId::UploadingDialogs));
  const int dialogs = p.Dialogs()->Count();
  if (style.Progress) ui_.Progress(0, dialogs);
  for (int i = 0; i < dialogs; ++i) {
    const TDialog& d = *p.Dialogs()->Items(i);
    if (style.Progress) ui_.Progress(i, dialogs);
    if (d.DialogTextLocation() != dtlFile) continue;
    const std::string local = ServerFiles::OfDialog(folder, d);
    Send(target, TServerFile{nullptr, local, ExtractFileName(local), &p}, false);
  }
}

void TReleaseUpload::Send(TUploadTarget& target, const TServerFile& file, bool controlFile) {
  TUploadCounters& program = programCounters_[file.Program ? file.Program->Name() : std::string()];
  if (target.IsCurrent(file)) {
    ++(controlFile ? counters_.ControlCurrent : counters_.Current);
    ++(controlFile ? program.ControlCurrent : program.Current);
    return;
  }
  if (!controlFile)
    if (const TMessage line = target.SendLine(file); !line.Empty()) Report(line);
  CheckCancel();
  if (controlFile) {
    target.StoreControlFile(file);
    ++counters_.ControlUploaded;
    ++program.ControlUploaded;
    return;
  }
  target.StoreFile(file);
  if (!target.SendsInBackground()) CountArrived(file);
}

void TReleaseUpload::CountArrived(const TServerFile& file) {
  ++counters_.Uploaded;
  ++programCounters_[file.Program ? file.Program->Name() : std::string()].Uploaded;
}

void TReleaseUpload::CheckServerFiles(const TUploadProject& project, TMessage& reason) {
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
      ui_.Status(Msg(TMessageId::CheckingChecksum, localName));
      ui_.FileProgress(Percent(i, count));
      ui_.ProcessEvents();
      const TFileOutline& o = *f.FileOutline();
      // One look at the file gives checksum, time and size where the
      // system tells a file's identity.
      std::optional<TFileIdentity> seen;
      const std::optional<int32_t> localCrc = checksums_->Crc32(local, &seen);
      if (!localCrc || ChecksumText(*localCrc) != o.Checksum()) {
        reason = Msg(TMessageId::ChecksumDiffers, localName);
        break;
      }
      // Dates are compared at the files' resolution (whole seconds): a
      // value read back from a project file may differ in the last bits.
      const TDateTime date = seen ? FileDateOfUnixNs(seen->ModifiedNs) : FileDate(local);
      if (std::fabs(date - o.Date()) > 0.5 / 86400.0) {
        reason = Msg(TMessageId::FileDateDiffers, localName);
        break;
      }
      const int32_t size =
          seen ? static_cast<int32_t>(static_cast<uint32_t>(seen->Size & 0xFFFFFFFFu)) : FileSizeOf(local);
      if (size != o.FileSize()) {
        reason = Msg(TMessageId::FileSizeDiffers, localName);
        break;
      }
      const std::string serverName = TServerLayout::FileName(f);
      if (!serverName.empty()) {
        const std::string server = folder + serverName;
        const std::optional<int32_t> serverCrc = checksums_->Crc32(server);
        if (!serverCrc || ChecksumText(*serverCrc) != o.CompressedChecksum()) {
          reason = Msg(TMessageId::CompressedFileDiffers, serverName);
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
  // last program's folder). A folder that already holds the document
  // keeps its file: packing a large project's document again costs more
  // than the rest of an upload with nothing changed.
  std::string document;  // packed, made once when a folder needs it
  std::string held;      // a folder's file found to hold the document
  for (TProgram* p : ProgramsOf(project)) {
    const std::string folder = ServerFiles::Folder(config_, *p);
    std::error_code ec;
    fs::create_directories(U8Path(folder), ec);
    const std::string file = ServerFiles::ControlFile(folder, project);
    std::string old;
    try {
      if (FileExists(file)) old = ReadFileBytes(file);
    } catch (const std::exception&) {
      old.clear();
    }
    if (!old.empty()) {
      const bool same = !held.empty()       ? old == held
                        : !document.empty() ? old == document
                                            : project.Script->IsControlDocument(old);
      if (same) {
        if (held.empty()) held = std::move(old);
        continue;
      }
    }
    if (document.empty() && !project.Script->SaveControlToStream(document, true))
      throw EUploadError(Msg(TMessageId::ControlFileNotSaved, file, project.Script->LastError()));
    try {
      WriteFileAtomic(file, document);
    } catch (const std::exception& e) {
      throw EUploadError(Msg(TMessageId::ControlFileNotSaved, file, e.what()));
    }
  }
}

// --- deletion -----------------------------------------------------------------

bool TReleaseUpload::DeleteProject(TProjectDocument& document) {
  if (running_) return false;
  auto running = RunningFlag(running_);
  const TUploadProject project = ViewOf(document);
  TProgram* current = CurrentProgramOf(project);
  if (!current || Trim(current->UpdateUrl()).empty()) throw EUploadError(Msg(TMessageId::NoUpdateAddress));
  if (TVendor* v = FirstVendor(project)) CheckProgramNames(*v);
  const TUploadMethod method = UploadMethodOf(current->UpdateUrl(), config_.ServerSettings()->FtpHostname());
  // An upload takes an address of no known kind for a folder; deletion does not.
  if (method == TUploadMethod::umUnknown)
    throw EUploadError(Msg(TMessageId::UnknownUploadMethod, current->UpdateUrl()));
  const TUploadContext context{config_, ui_, project, *current, TimeoutSeconds, checksums_};
  const std::unique_ptr<TUploadTarget> target = MakeTarget(method, context, false);
  const std::string location = target->Location();  // a transport without deletion refuses here
  if (ui_.Ask(Msg(TMessageId::DeleteProject, current->Name(), location), TMessageKind::Confirmation,
              {TButton::Yes, TButton::No}, TButton::No) != TButton::Yes)
    return false;
  target->DeleteProject();
  return true;
}
