#include "ReleaseCreate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ServerLayout.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "ReleasePipeline.h"
#include "ServerFile.h"
#include "ServerNames.h"
#include "base/CaseFold.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Utf16.h"
#include "model/NorvexUpdScript.h"
#include "codec/BZip2Blocks.h"
#include "codec/Compression.h"
#include "persistence/ProjectFile.h"
#include "base/SystemReason.h"
#include "codec/aCRC32.h"
#include "system/RegularFile.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(U8Path(path), ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(U8Path(path), ec);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(U8Path(path), ec);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return PathToU8(U8Path(folder) / U8Path(name));
}

// Dates are compared to the second: the file keeps whole seconds, so a
// date read back from a project never equals a fresh one to the last bit.
bool SameDate(TDateTime a, TDateTime b) { return std::abs(a - b) < 0.5 / 86400.0; }

unsigned DefaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 4u);
}

// What a killed run left behind in a program folder. No server name ends
// in the pending suffix (the names are given so), so nothing published is
// taken for a leftover.
void RemoveAbandonedFiles(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(U8Path(folder), ec), end; !ec && it != end; it.increment(ec))
    if (IsPendingName(PathToU8(it->path().filename())) && it->is_regular_file(ec)) stale.push_back(it->path());
  for (const fs::path& p : stale) fs::remove(p, ec);
}

// Writes a file of the run under the very name given (a pending name, so
// a killed run's leftover is found again). Throws EFileError; nothing of
// the file stays then.
void WritePendingFile(const std::string& path, const std::string& data) {
  errno = 0;
  std::ofstream out(U8Path(path), std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
  }
  if (!out) {
    const int err = errno;
    std::error_code ec;
    fs::remove(U8Path(path), ec);
    throw EFileError(Msg(TMessageId::FileNotCreated, path, SystemReason(err)));
  }
}

// A run ended early by the user or a failed compression; the end-of-run
// steps still take place.
struct TRunEnded {};

}  // namespace

// --- TReleaseCreate ---------------------------------------------------------------

TReleaseCreate::TReleaseCreate(TProjectDocument& document, TInteraction& ui)
    : document_(document), project_(document.Project()), ui_(ui) {}

std::string TReleaseCreate::Local(const std::string& path) const {
  return ResolveProjectPath(path, document_.FileName());
}

TReleaseOutcome TReleaseCreate::CreateOrCancel(bool noUploadQuestion) { return Toggle(false, noUploadQuestion); }

TReleaseOutcome TReleaseCreate::CreateAllOrCancel() { return Toggle(true, false); }

TReleaseOutcome TReleaseCreate::Toggle(bool allFiles, bool noUploadQuestion) {
  if (running_) {
    cancel_ = true;
    return {true};
  }
  running_ = true;
  try {
    TReleaseOutcome result = CreateServerFiles(allFiles, noUploadQuestion);
    running_ = false;
    return result;
  } catch (const std::exception& e) {
    running_ = false;
    ui_.Status(MessageOf(e));
    throw;
  }
}

TReleaseOutcome TReleaseCreate::CreateReleaseFromFile(const std::string& fileName) {
  if (IsFile(fileName)) return CreateOrCancel(true);
  ui_.ShowError(Msg(TMessageId::ProjectNotFound));
  return {};
}

TProgram* TReleaseCreate::ProgramOfPage() const {
  if (TProgram* current = document_.CurrentProgram()) return current;
  if (!project_.HasVendors()) return nullptr;
  // Without a page (the unattended mode) the current program is the first
  // one, the first tab, as for the upload.
  TPrograms* programs = project_.Vendors()->Items(0)->Programs();
  return programs->Count() > 0 ? programs->Items(0) : nullptr;
}

bool TReleaseCreate::PollCancel() {
  ui_.ProcessEvents();
  if (ui_.CancelRequested()) cancel_ = true;
  return cancel_;
}

void TReleaseCreate::DoSave() {
  if (Save)
    Save();
  else
    SaveProjectDocument(document_);
}

void TReleaseCreate::CheckReleaseFiles(const std::string& outputFolder) {
  std::vector<std::string> missing;
  // A device or a pipe (/dev/zero, a FIFO) never ends or never starts:
  // reading it would run forever or fill the disk.
  std::vector<std::string> notRegular;
  auto isOther = [](const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(U8Path(path), ec);
    return !path.empty() && !ec && fs::exists(st) && !fs::is_regular_file(st);
  };
  TPrograms* programs = project_.Vendors()->Items(0)->Programs();
  for (int p = 0; p < programs->Count(); ++p) {
    TFiles* files = programs->Items(p)->Files();
    if (files->Count() == 0) throw EReleaseError(Msg(TMessageId::NoFilesInProject));
    for (int i = 0; i < files->Count(); ++i) {
      TFile* f = files->Items(i);
      ui_.Status(Msg(TMessageId::CheckingFile, ExtractFileName(f->Location()->LocalSource())));
      ui_.ProcessEvents();
      if (f->Mode() != fmAdd) continue;
      std::string local = Local(f->Location()->LocalSource());
      if (isOther(local))
        notRegular.push_back(local);
      else if (!IsFile(local))
        missing.push_back(local);
    }
    // Dialog texts read from a file: a missing one keeps its known
    // behaviour, one that is not a regular file is refused like a payload.
    TDialogs* dialogs = programs->Items(p)->Dialogs();
    for (int i = 0; i < dialogs->Count(); ++i) {
      const TDialog* d = dialogs->Items(i);
      if (d->DialogTextLocation() != dtlFile && d->DialogTextLocation() != dtlInclude) continue;
      std::string local = Local(d->SourceFile());
      if (isOther(local)) notRegular.push_back(local);
    }
  }
  auto listOf = [](const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& m : files) list += (list.empty() ? "" : "\r\n") + m;
    return list;
  };
  if (!missing.empty()) throw EReleaseError(Msg(TMessageId::FilesNotFound, "\r\n\r\n" + listOf(missing)));
  if (!notRegular.empty()) throw EReleaseError(Msg(TMessageId::FilesNotRegular, "\r\n\r\n" + listOf(notRegular)));
  if (!IsFolder(outputFolder) || outputFolder == "\\") throw EReleaseError(Msg(TMessageId::OutputFolderNotSet));
}

TReleaseOutcome TReleaseCreate::CreateServerFiles(bool allFiles, bool noUploadQuestion) {
  cancel_ = false;
  next_ = TReleaseNext::Nothing;
  figures_ = TFigures();
  if (!project_.HasVendors()) throw EReleaseError(Msg(TMessageId::NoFilesInProject));
  TVendor* vendor = project_.Vendors()->Items(0);
  // Before anything is written: a program name must not lead out of the
  // output folder.
  CheckProgramNames(*vendor);
  // The client finds a dialog text by its server name, which cannot change:
  // two dialogs on one name stop the run before anything is written.
  CheckDialogServerNames(*vendor);

  // 1. Output folder.
  const std::string out = ResolveOutputFolder(DestinationDirectory);
  if (out.empty() || out == "\\") throw EReleaseError(Msg(TMessageId::OutputFolderNotSet));
  if (!IsFolder(out)) {
    TButton b = ui_.Ask(Msg(TMessageId::CreateOutputFolder, out), TMessageKind::Confirmation,
                        {TButton::Yes, TButton::Cancel}, TButton::Yes);
    if (b != TButton::Yes) return {};
    std::error_code ec;
    fs::create_directories(U8Path(out), ec);
    if (!IsFolder(out)) throw EReleaseError(Msg(TMessageId::FolderNotCreated, out));
  }

  // 2. Dialog defaults of the page's program.
  if (TProgram* current = ProgramOfPage()) {
    int active = 0, defaults = 0;
    for (TDialogType t : {dtWhatsNew, dtEULA, dtFinalNotes})
      if (current->ActiveDialogTypes().Has(t)) ++active;
    for (int i = 0; i < current->Dialogs()->Count(); ++i)
      if (current->Dialogs()->Items(i)->Languages()->Contains(0)) ++defaults;
    if (defaults < active) {
      TButton b = ui_.Ask(Msg(TMessageId::DialogDefaults), TMessageKind::Warning, {TButton::Yes, TButton::Ignore},
                          TButton::Yes);
      if (b == TButton::Yes) return {false, TReleaseNext::SelectDialogs};
    }
  }

  // 3. Pre-check.
  ui_.Status(Msg(TMessageId::CheckingFiles));
  ui_.ProcessEvents();
  ui_.SetBusy(true);
  try {
    CheckReleaseFiles(out);
  } catch (...) {
    ui_.SetBusy(false);
    throw;
  }

  bool copied = false;
  bool modified = false;
  pending_.clear();
  try {
    copied = Run(allFiles, out, modified);
  } catch (const TRunEnded&) {
    copied = false;
  } catch (...) {
    DiscardServerFiles();
    EndOfRun(false, true, true, out);
    throw;
  }
  DiscardServerFiles();
  EndOfRun(copied, noUploadQuestion, false, out);
  return {copied, next_};
}

bool TReleaseCreate::Run(bool allFiles, const std::string& out, bool& m) {
  TVendor* vendor = project_.Vendors()->Items(0);
  TPrograms* programs = vendor->Programs();

  // 4. Unique id of the vendor.
  m = false;
  if (vendor->UniqueId().empty()) vendor->SetUniqueId(NewGuidString());

  // 5. Vendor review.
  const std::string profile = VendorProfileFile.empty() ? VendorProfileFileName() : VendorProfileFile;
  switch (ReviewVendorData(*vendor, ProgramOfPage(), profile, ReviewVendor)) {
    case TVendorReviewResult::Same:
      break;
    case TVendorReviewResult::Applied:
      m = true;
      break;
    case TVendorReviewResult::Kept:
      ui_.ShowWarning(Msg(TMessageId::VendorDataKept));
      break;
    case TVendorReviewResult::Cancelled:
      ui_.ShowInformation(Msg(TMessageId::UserCancelled));
      throw TRunEnded();
  }

  // 6. First pass: ids, missing files, groups, build numbers.
  for (int p = 0; p < programs->Count(); ++p) {
    TProgram* program = programs->Items(p);
    ui_.Status(Msg(TMessageId::CreatingServerFiles, program->Name()));
    ui_.ProcessEvents();
    if (Trim(program->UniqueId()).empty()) {
      program->SetUniqueId(NewGuidString());
      m = true;
    }
    std::string ungrouped;
    TFiles* files = program->Files();
    for (int i = 0; i < files->Count(); ++i) {
      TFile* f = files->Items(i);
      ui_.ProcessEvents();
      std::string local = Local(f->Location()->LocalSource());
      if (!IsFile(local)) throw EReleaseError(Msg(TMessageId::FilesNotFound, local));
      if (f->HasNoGroup()) ungrouped += f->Location()->LocalSource() + "\r\n";
      if (Trim(f->UniqueID()).empty()) {
        f->SetUniqueID(NewGuidString());
        m = true;
      }
    }
    if (!ungrouped.empty()) {
      TButton b = ui_.Ask(Msg(TMessageId::UngroupedFiles, program->Name(), ungrouped), TMessageKind::Warning,
                          {TButton::Yes, TButton::Cancel, TButton::Ignore}, TButton::Yes);
      if (b == TButton::Yes) {
        next_ = TReleaseNext::SelectGroups;
        throw TRunEnded();
      }
      if (b != TButton::Ignore) throw TRunEnded();
    }
    if (program->VersionSupport() && program->AutoIncBuild()) {
      program->Version()->SetBuild(program->Version()->Build() + 1);
      m = true;
    }
  }

  // 7.
  ui_.Status({});
  ui_.ProcessEvents();

  // 8. Second pass: server files. Their names first, for all programs at
  // once: the upload puts every program's files into one place on an FTP
  // or HTTP server, where equal names would overwrite each other.
  AssignProjectServerNames(*vendor, ControlFileName());
  for (int p = 0; p < programs->Count(); ++p) {
    TProgram* program = programs->Items(p);
    const std::string folder = TServerLayout::ProgramFolder(out, *program);
    std::error_code ec;
    fs::create_directories(U8Path(folder), ec);  // a failure shows at the first server file
    RemoveAbandonedFiles(folder);
    if (!CompressProgramFiles(*program, folder, allFiles, m)) throw TRunEnded();
    CompressDialogs(*program, folder, m);
  }

  // 9.
  if (m || allFiles) {
    ui_.Status(Msg(TMessageId::SavingScriptFile));
    DoSave();
  }

  // 10.
  ui_.Status(Msg(TMessageId::CopyingScriptFile));
  return CopyControlFile(out);
}

bool TReleaseCreate::CompressProgramFiles(TProgram& program, const std::string& folder, bool allFiles, bool& m) {
  TProgramFigures& figures = figures_.programs[program.Name()];
  figures.filesChecked += program.Files()->Count();
  TFiles* files = program.Files();
  const int count = files->Count();
  ui_.Progress(0, count * 100);

  auto serverFile = [&](const TFile& f) { return JoinPath(folder, TServerLayout::FileName(f)); };
  {
    // Two jobs writing one file at once would leave a corrupt server file
    // behind a run that looks successful.
    std::unordered_map<std::string, int> targets;  // folded path -> file index
    targets.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const TFile& f = *files->Items(i);
      auto [it, fresh] = targets.emplace(FoldCase(serverFile(f)), i);
      if (!fresh)
        throw EReleaseError(Msg(TMessageId::SameServerFile, Local(files->Items(it->second)->Location()->LocalSource()),
                                Local(f.Location()->LocalSource()), serverFile(f)));
    }
  }
  // The jobs of the pipeline's window. Destroyed after the pipeline,
  // whose workers may still be writing files beyond the one the run
  // stopped at; the files of the jobs done before are in pending_.
  std::deque<TFileJob> jobs;
  struct TDiscardUnkept {
    std::deque<TFileJob>& jobs;
    bool keep = false;
    ~TDiscardUnkept() {
      std::error_code ec;
      if (!keep)
        for (const TFileJob& j : jobs) fs::remove(U8Path(j.pending), ec);
    }
  } discard{jobs};
  auto makeJob = [&](size_t i, TFileJob& j) {
    const TFile* f = files->Items(static_cast<int>(i));
    j.local = Local(f->Location()->LocalSource());
    j.server = serverFile(*f);
    j.pending = PendingName(j.server);
    j.recordedChecksum = f->FileOutline()->Checksum();
    j.recordedCompressedChecksum = f->FileOutline()->CompressedChecksum();
    j.force = allFiles;
  };
  TPipeline pipeline(jobs, static_cast<size_t>(count), makeJob, Workers ? Workers : DefaultWorkers(), queue_,
                     [this] { return cancel_.load(); });

  for (int i = 0; i < count; ++i) {
    TFile* f = files->Items(i);
    TFileJob& j = pipeline.Advance(static_cast<size_t>(i));
    const std::string name = ExtractFileName(j.local);
    const int base = i * 100;
    ui_.Progress(base, count * 100);
    ui_.Status(Msg(TMessageId::ComputingChecksum, name));
    // A cancel request between files ends the run as well: without a
    // compression in progress nothing else would notice it.
    if (PollCancel()) {
      ui_.ShowInformation(Msg(TMessageId::UserCancelled));
      return false;
    }

    bool announced = false;
    int shown = -1;
    for (;;) {
      bool finished = pipeline.WaitFor(static_cast<size_t>(i), std::chrono::milliseconds(25));
      if (j.compressing && !announced) {
        announced = true;
        ui_.FileProgress(0);
        ui_.Status(Msg(TMessageId::Compressing, name));
      }
      if (announced && !cancel_) {
        int percent = j.percent;
        if (percent != shown) {
          shown = percent;
          ui_.FileProgress(percent);
          ui_.Progress(base + percent, count * 100);
        }
      }
      if (finished) break;
      PollCancel();
      if (cancel_) {
        ui_.FileProgress(0);
        ui_.Progress(0, count * 100);
      }
    }

    // A file that could not be written keeps its outline: it was measured
    // only while it was being compressed.
    if (j.compress) {
      m = true;
      if (j.openFailed) throw EFileError(j.openError);
      if (!j.outcome.ok) {
        ui_.FileProgress(0);
        ui_.Status(ElapsedSecondsText(j.outcome.seconds));
        cancel_ = true;
        ui_.ShowError(Msg(TMessageId::CompressionFailed, j.local,
                          j.outcome.error.empty() ? std::string() : "\r\n" + j.outcome.error));
        return false;
      }
    }

    // The measurements of the local file.
    TFileOutline* o = f->FileOutline();
    if (!SameDate(o->Date(), j.date)) {
      o->SetDate(j.date);
      m = true;
    }
    if (o->FileSize() != j.size) {
      o->SetFileSize(j.size);
      m = true;
    }
    if (j.hasVersion) {
      TVersion* v = f->Version();
      if (v->Major() != j.version.major || v->Minor() != j.version.minor || v->Release() != j.version.release ||
          v->Build() != j.version.build) {
        v->SetMajor(j.version.major);
        v->SetMinor(j.version.minor);
        v->SetRelease(j.version.release);
        v->SetBuild(j.version.build);
        m = true;
      }
    }
    if (o->Checksum() != j.checksum) {
      o->SetChecksum(j.checksum);
      m = true;
    }
    o->SetCompressionMethod(cmBZip2);

    if (j.compress) {
      ui_.FileProgress(0);
      ui_.Status(ElapsedSecondsText(j.outcome.seconds));
      ++figures_.filesCompressed;
      ++figures.filesCompressed;
    }
    if (o->CompressedSize() != j.compressedSize) {
      o->SetCompressedSize(j.compressedSize);
      m = true;
    }
    if (o->CompressedChecksum() != j.serverChecksum) {
      o->SetCompressedChecksum(j.serverChecksum);
      m = true;
    }
    // From here on the end of the run keeps or removes it.
    if (j.compress) AddPending(folder, TServerLayout::FileName(*f));
  }
  discard.keep = true;
  return true;
}

void TReleaseCreate::CompressDialogs(TProgram& program, const std::string& folder, bool& m) {
  ui_.Status(Msg(TMessageId::CreatingDialogs));
  TDialogs* dialogs = program.Dialogs();
  for (int i = 0; i < dialogs->Count(); ++i) {
    TDialog* d = dialogs->Items(i);
    const std::string source = Local(d->SourceFile());
    if (d->DialogTextLocation() == dtlFile) {
      std::string target = JoinPath(folder, TServerLayout::DialogFileName(*d));
      ui_.FileProgress(0);
      ui_.Status(Msg(TMessageId::Compressing, ExtractFileName(source)));
      // A failed or cancelled dialog text leaves no new file and the run goes on.
      TCompressOutcome r = CompressServerFile(
          source, PendingName(target), cmBZip2,
          [this](int percent) {
            ui_.FileProgress(percent);
          },
          [this] { return PollCancel(); });
      if (!r.ok) cancel_ = true;
      if (r.ok) {
        ++figures_.dialogsCompressed;
        ++figures_.programs[program.Name()].dialogsCompressed;
        AddPending(folder, TServerLayout::DialogFileName(*d));
      }
      ui_.FileProgress(0);
      ui_.Status(ElapsedSecondsText(r.seconds));
    } else if (d->DialogTextLocation() == dtlInclude && Exists(source)) {
      // A missing text keeps the one in the project. Anything else is read
      // only as a regular file: a pipe put there since the check would block
      // the run for good.
      std::string text = TextFileToUtf8(ReadRegularFile(source));
      // A changed text is a change of the project like any other: the
      // project is saved before it is copied as the control file.
      if (d->InlineText() != text) {
        d->SetInlineText(text);
        m = true;
      }
    }
  }
}

std::string TReleaseCreate::ControlFileName() const { return TServerLayout::ControlFileName(document_.FileName()); }

bool TReleaseCreate::PublishServerFiles(const std::string& folder, const std::string& controlFile) {
  std::error_code ec;
  // Payload files change under the old control file only when it is gone:
  // an interrupted run leaves a folder without a control file rather than
  // one naming files that are not the ones it describes. A new control
  // file alone simply replaces the old one.
  const bool payload = std::any_of(pending_.begin(), pending_.end(), [&](const TPendingFiles& group) {
    return group.folder == folder && std::any_of(group.names.begin(), group.names.end(), [&](const std::string& n) {
             return JoinPath(folder, n) != controlFile;
           });
  });
  if (payload && !fs::remove(U8Path(controlFile), ec) && ec) {
    ui_.ShowError(Msg(TMessageId::FileNotDeleted, controlFile, SystemReason(ec.value())));
    return false;
  }
  // In the order written: the control file is the last of its folder.
  for (const TPendingFiles& group : pending_) {
    if (group.folder != folder) continue;
    for (const std::string& name : group.names) {
      const std::string file = JoinPath(folder, name);
      fs::rename(U8Path(PendingName(file)), U8Path(file), ec);
      if (ec) {
        ui_.ShowError(Msg(TMessageId::FileNotCreated, file, SystemReason(ec.value())));
        return false;
      }
    }
  }
  return true;
}

void TReleaseCreate::AddPending(const std::string& folder, const std::string& name) {
  if (pending_.empty() || pending_.back().folder != folder) pending_.push_back({folder, {}});
  pending_.back().names.push_back(name);
}

void TReleaseCreate::DiscardServerFiles() {
  std::error_code ec;
  for (const TPendingFiles& group : pending_)
    for (const std::string& name : group.names) fs::remove(U8Path(PendingName(JoinPath(group.folder, name))), ec);
  pending_.clear();
}

bool TReleaseCreate::CopyControlFile(const std::string& out) {
  TPrograms* programs = project_.Vendors()->Items(0)->Programs();
  // Without a control file no new server file goes live either.
  const std::string& projectFile = document_.FileName();
  if (projectFile.empty() || projectFile == kUntitledProject || !IsFile(projectFile) || programs->Count() == 0)
    return false;
  const std::string name = ControlFileName();
  // A control file is always the compressed document, also when the
  // project is kept as plain ".xml": the client reads only that form. It
  // is the saved project without the upload passwords, which the client
  // never needs and every reader of the server could see.
  std::string document;
  if (!project_.SaveControlToStream(document)) {
    ui_.ShowError(TextMessage(project_.LastError()));
    return false;
  }
  // Into every program's server folder: the upload reads each program's
  // own control file. All of them are written before any file of the run
  // replaces an old one, so a full disk here leaves every folder with its
  // previous release.
  std::vector<std::string> folders;
  for (int p = 0; p < programs->Count(); ++p) {
    const std::string folder = TServerLayout::ProgramFolder(out, *programs->Items(p));
    const std::string control = JoinPath(folder, name);
    try {
      WritePendingFile(PendingName(control), document);
    } catch (const EFileError& e) {
      ui_.ShowError(MessageOf(e));
      return false;
    }
    AddPending(folder, name);
    folders.push_back(folder);
  }
  bool ok = true;
  for (const std::string& folder : folders)
    if (!PublishServerFiles(folder, JoinPath(folder, name))) ok = false;
  return ok;
}

TMessage TReleaseCreate::Summary(const std::string& outputFolder) const {
  int checked = 0;
  for (const auto& program : figures_.programs) checked += program.second.filesChecked;
  return Msg(TMessageId::ReleaseSummary, checked, figures_.filesCompressed, outputFolder);
}

void TReleaseCreate::EndOfRun(bool copied, bool noUploadQuestion, bool errorInFlight, const std::string& outputFolder) {
  ui_.SetBusy(false);
  // A finished run leaves its figures in the status line.
  ui_.Status(copied ? Summary(outputFolder) : TMessage{});
  ui_.Progress(0, 100);
  ui_.FileProgress(0);
  if (errorInFlight) {
    // The run's own error is the one passed on; a failing save is shown.
    try {
      DoSave();
    } catch (const std::exception& e) {
      ui_.ShowError(MessageOf(e));
    }
    return;
  }
  DoSave();
  if (copied && !noUploadQuestion) {
    TButton b =
        ui_.Ask(Msg(TMessageId::UploadProject), TMessageKind::Confirmation, {TButton::Yes, TButton::No}, TButton::Yes);
    if (b == TButton::Yes) next_ = TReleaseNext::Upload;
  }
}
