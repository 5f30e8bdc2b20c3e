#include "UploadFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "ReleaseCreate.h"
#include "ReleaseUpload.h"
#include "ServerLayout.h"
#include "ServerNames.h"
#include "base/CaseFold.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "codec/ChecksumCache.h"
#include "codec/aCRC32.h"
#include "model/NorvexUpdScript.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// The folder of program P under the current program's address. An address
// in the "\\server\share" form cannot be reached on a system where "\" is
// no separator; it is refused instead of creating a local folder of that
// name. A relative folder lies below the project file's folder, as the
// project's other local paths do.
std::string NetworkFolder(const std::string& updateUrl, const TProgram& p, const std::string& projectFileName) {
  const std::string base = Trim(updateUrl);
  if (fs::path::preferred_separator != '\\' && base.rfind("\\\\", 0) == 0)
    throw EUploadError(Msg(TMessageId::FolderNotCreated, base));
  return upload::WithTrailingSeparator(ResolveProjectPath(base, projectFileName)) + SafeName(p.Name());
}

}  // namespace

std::string TUploadFolder::PlaceOf(const TProgram& program) const { return FoldCase(SafeName(program.Name())); }

std::string TUploadFolder::Location() const { return ctx_.Current.UpdateUrl(); }

void TUploadFolder::EnterProgram(const TProgram& program) {
  const std::string target = NetworkFolder(ctx_.Current.UpdateUrl(), program, ctx_.Project.ProjectFileName);
  std::error_code ec;
  if (!fs::exists(U8Path(target), ec)) {
    ctx_.Report(Msg(TMessageId::CreatingFolder, target));
    fs::create_directories(U8Path(target), ec);
    if (ec) throw EUploadError(Msg(TMessageId::FolderNotCreated, target));
  }
  into_ = upload::WithTrailingSeparator(target);
  // While the payload changes, clients find no control file rather than
  // the old one naming files that are being replaced; it comes back last.
  const std::string control = into_ + TServerLayout::ProgramControlFileName(program);
  if (upload::FileExists(control) && !fs::remove(U8Path(control), ec))
    throw EUploadError(Msg(TMessageId::OldControlFileStays, control));
}

void TUploadFolder::StoreControlFile(const TServerFile& file) {
  const TProgram& program = file.Program ? *file.Program : ctx_.Current;
  const std::string folder = NetworkFolder(ctx_.Current.UpdateUrl(), program, ctx_.Project.ProjectFileName);
  Copy(file, upload::WithTrailingSeparator(folder));
}

void TUploadFolder::ReadServerState() {
  if (allFiles_) return;
  struct TCandidate {
    const TFile* file;
    std::string target;
  };
  std::vector<TCandidate> candidates;
  for (TProgram* p : upload::ProgramsOf(ctx_.Project)) {
    const std::string folder =
        upload::WithTrailingSeparator(NetworkFolder(ctx_.Current.UpdateUrl(), *p, ctx_.Project.ProjectFileName));
    for (int i = 0; i < p->Files()->Count(); ++i) {
      const TFile* f = p->Files()->Items(i);
      if (const std::string name = TServerLayout::FileName(*f); !name.empty()) candidates.push_back({f, folder + name});
    }
  }
  // Small files cost an open and a read each, which every processor can
  // do at once; the calling thread keeps answering the user meanwhile.
  const int count = static_cast<int>(candidates.size());
  std::vector<char> current(candidates.size(), 0);
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  constexpr int kBatch = 64;
  auto batch = [&]() {
    const int first = next.fetch_add(kBatch);
    for (int i = first; i < std::min(count, first + kBatch); ++i) {
      const TFileOutline& o = *candidates[static_cast<size_t>(i)].file->FileOutline();
      const std::string& target = candidates[static_cast<size_t>(i)].target;
      const auto size = static_cast<uint32_t>(o.CompressedSize());
      const std::optional<int32_t> crc =
          ctx_.Checksums ? ctx_.Checksums->Crc32IfSize(target, size) : FileCrc32IfSize(target, size);
      current[static_cast<size_t>(i)] = crc && ChecksumText(*crc) == o.CompressedChecksum();
    }
    return first < count;
  };
  std::vector<std::thread> helpers;
  const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16);
  for (unsigned t = 1; t < threads && static_cast<int>(t) * kBatch < count; ++t)
    helpers.emplace_back([&] {
      while (!stop && batch()) {
      }
    });
  bool cancelled = false;
  while (!cancelled && batch()) {
    ctx_.Ui.ProcessEvents();
    cancelled = ctx_.Ui.CancelRequested();
  }
  stop = true;
  for (std::thread& t : helpers) t.join();
  if (cancelled) ctx_.CheckCancel();
  for (size_t i = 0; i < candidates.size(); ++i)
    if (current[i]) current_.insert(candidates[i].file);
}

bool TUploadFolder::IsCurrent(const TServerFile& file) {
  // Dialogs and the control file always go; they are small and not
  // recorded in an outline.
  if (!file.File || allFiles_ || !current_.count(file.File)) return false;
  ctx_.Report(Msg(TMessageId::FileCurrentNoUpload, file.Name));
  return true;
}

TMessage TUploadFolder::SendLine(const TServerFile& file) const { return Msg(TMessageId::CopyingFrom, file.Name); }

void TUploadFolder::Copy(const TServerFile& file, const std::string& into) {
  try {
    // Clients reading the folder never see half a file; a cancel ends a
    // large copy between its pieces and leaves the folder as it was.
    uint32_t crc = 0xFFFFFFFFu;
    CopyFileAtomic(
        file.Local, into + file.Name,
        [this](uint64_t done, uint64_t total) {
          ctx_.Ui.FileProgress(upload::Percent(static_cast<int64_t>(done), static_cast<int64_t>(total)));
          ctx_.CheckCancel();
        },
        [&crc](const char* data, size_t size) { crc = Crc32Update(crc, data, size); });
    // The next upload's check of the folder need not read it again.
    if (ctx_.Checksums) ctx_.Checksums->Written(into + file.Name, static_cast<int32_t>(crc ^ 0xFFFFFFFFu));
  } catch (const EFileError&) {
    throw EUploadError(Msg(TMessageId::CopyFailed, file.Name));
  }
  ctx_.Ui.FileProgress(0);
}

// A copy has no session to end; the summary follows a complete run only.
void TUploadFolder::Close(bool failed, const std::function<void()>& summary) {
  if (failed) return;
  ctx_.Ui.Progress(0, 100);
  summary();
}

void TUploadFolder::DeleteProject() {
  const TProgram& current = ctx_.Current;
  int deleted = 0;
  std::string lastFolder;
  for (TProgram* p : upload::ProgramsOf(ctx_.Project)) {
    const std::string target =
        upload::WithTrailingSeparator(NetworkFolder(current.UpdateUrl(), *p, ctx_.Project.ProjectFileName));
    lastFolder = target;
    std::vector<std::string> names;
    for (int i = 0; i < p->Files()->Count(); ++i)
      names.push_back(TServerLayout::FileName(*p->Files()->Items(i)));
    names.push_back(TServerLayout::ProgramControlFileName(*p));
    for (const std::string& name : names) {
      // Only regular files go: a name such as ".." never reaches a folder.
      if (name.empty() || !upload::FileExists(target + name)) continue;
      ctx_.Report(Msg(TMessageId::DeletingFile, name));
      std::error_code ec;
      if (fs::remove(U8Path(target + name), ec)) ++deleted;
    }
  }
  ctx_.Report(Msg(TMessageId::FilesDeleted, deleted));
  if (!lastFolder.empty()) {
    std::error_code ec;
    fs::remove(U8Path(lastFolder), ec);  // only an empty folder goes
  }
}
