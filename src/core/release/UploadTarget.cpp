/*
 * Shared parts of the upload targets: the context's reporting and cancel check, the base target's
 * refusal of project deletion, a check that no two different files share a server name in one
 * place, small path and percent helpers, and the transfer speed meter. ReadServerControlFile loads
 * a control file fetched through a target's download function. RecordedAsSent then tells whether
 * that file records a payload file's content, and the target adds its own check that the server
 * really holds the file. CheckSharedServerNames groups programs by the target's PlaceOf before
 * anything is sent.
 */
#include "UploadTarget.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include "ServerLayout.h"
#include "ReleaseCreate.h"
#include "ReleaseUpload.h"
#include "base/CaseFold.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "system/RegularFile.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

void TUploadContext::Report(const TMessage& text) const {
  Ui.Status(text);
  Ui.Log(text);
  // Pending events run after each line, so the display updates and a cancel request can be seen by
  // the next CheckCancel.
  Ui.ProcessEvents();
}

void TUploadContext::ReportQuiet(const TMessage& text) const {
  Ui.Status(text);
  Ui.ProcessEvents();
}

void TUploadContext::CheckCancel() const {
  if (Ui.CancelRequested()) throw EUploadError(Msg(TMessageId::UserCancelled));
}

// Both deletion members refuse with the same message. The HTTP target overrides both.
std::string TUploadTarget::Location() const { throw EUploadError(Msg(TMessageId::DeleteOnlyHttp)); }

void TUploadTarget::DeleteProject() { throw EUploadError(Msg(TMessageId::DeleteOnlyHttp)); }

namespace {

// Byte for byte; a file that cannot be read equals nothing.
bool SameContent(const std::string& a, const std::string& b) {
  // Sizes are compared first, then 64 KiB blocks. For each block read from a, b is read until it
  // has as many bytes, because a read may return fewer. When a ends, b must end as well, and a
  // read error on either side means unequal.
  TRegularFile fa, fb;
  if (!fa.Open(a) || !fb.Open(b) || fa.Size() != fb.Size()) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    const std::ptrdiff_t na = fa.Read(ba.data(), ba.size());
    if (na <= 0) return na == 0 && fb.Read(bb.data(), 1) == 0;
    for (std::ptrdiff_t got = 0; got < na;) {
      const std::ptrdiff_t nb = fb.Read(bb.data() + got, static_cast<size_t>(na - got));
      if (nb <= 0) return false;
      got += nb;
    }
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
  }
}

}  // namespace

void CheckSharedServerNames(const TUploadContext& context, const TUploadTarget& target) {
  struct TEntry {
    std::string program, name, local;
    bool control = false;
  };
  // place -> folded server name -> the first file of that name
  std::map<std::string, std::unordered_map<std::string, TEntry>> places;
  std::string clashes;
  const std::string out = ResolveOutputFolder(context.Config.ProjectInfo()->DestinationDirectory());
  for (const TProgram* p : upload::ProgramsOf(context.Project)) {
    const fs::path folder = U8Path(out) / U8Path(p->Name());
    auto& names = places[target.PlaceOf(*p)];
    auto add = [&](const std::string& name, bool control) {
      // Blank names are skipped.
      if (Trim(name).empty()) return;
      // Control entries carry no local path; they are only ever compared as control files.
      TEntry entry{p->Name(), name, control ? std::string() : PathToU8(folder / U8Path(name)), control};
      // The key is the case-folded name, so "Setup.exe" and "setup.exe" count as one name.
      auto [it, fresh] = names.try_emplace(FoldCase(name), entry);
      if (fresh) return;
      const TEntry& first = it->second;
      // Copies of the one project document, or equal files: one copy serves both.
      if ((first.control && control) || (!first.control && !control && SameContent(first.local, entry.local))) return;
      clashes += Format("\r\n%s (Programm \"%s\") und %s (Programm \"%s\")", first.name.c_str(), first.program.c_str(),
                        name.c_str(), p->Name().c_str());
    };
    for (int i = 0; i < p->Files()->Count(); ++i)
      add(TServerLayout::FileName(*p->Files()->Items(i)), false);
    for (int i = 0; i < p->Dialogs()->Count(); ++i)
      if (p->Dialogs()->Items(i)->DialogTextLocation() == dtlFile)
        add(TServerLayout::DialogFileName(*p->Dialogs()->Items(i)), false);
    // The control file goes by the program's name to an FTP server or a
    // folder, and by the project file's name over HTTP.
    add(TServerLayout::ProgramControlFileName(*p), true);
    // Every program adds the same project control name; these entries pass as control against
    // control.
    add(TServerLayout::ControlFileName(context.Project.ProjectFileName), true);
  }
  // Every clash is collected first, so one message lists each pair on its own line.
  if (!clashes.empty()) throw EUploadError(Msg(TMessageId::SharedServerNames, clashes));
}

bool upload::FileExists(const std::string& fileName) {
  std::error_code ec;
  return fs::is_regular_file(U8Path(fileName), ec);
}

std::string upload::WithTrailingSeparator(const std::string& folder) {
  // An empty folder comes back unchanged, without a separator.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + static_cast<char>(fs::path::preferred_separator);
}

int upload::Percent(int64_t position, int64_t max) {
  if (max <= 0) return 0;
  // 250 of 1000 gives 25. A position past max gives 100, a negative one gives 0.
  int64_t p = position * 100 / max;
  return static_cast<int>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

std::vector<TProgram*> upload::ProgramsOf(const TUploadProject& project) {
  std::vector<TProgram*> list;
  // Only the first vendor's programs are listed. Without a script or vendors, the list is empty.
  if (!project.Script || !project.Script->HasVendors()) return list;
  TVendor* v = project.Script->Vendors()->Items(0);
  for (int i = 0; i < v->Programs()->Count(); ++i) list.push_back(v->Programs()->Items(i));
  return list;
}

void TTransferMeter::Begin(int64_t total, TTime now) {
  start_ = now;
  reported_ = false;
  total_ = total;
  speed_ = 0;
}

TMessage TTransferMeter::Update(bool upload, int64_t done, TTime now) {
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // 2048 bytes after 0.5 s gives 4.0 KB/s. With no elapsed time the previous speed stays, which is
  // 0 right after Begin.
  if (elapsed > 0) speed_ = static_cast<double>(done) / 1024.0 / elapsed;
  // Before the first measurable figure a "0.00 KB/s" would only flash up.
  if (speed_ <= 0) return {};
  // The speed changes many times a second; a few updates suffice.
  if (reported_ && now - lastReport_ < std::chrono::milliseconds(250)) return {};
  reported_ = true;
  lastReport_ = now;
  // The remaining bytes are the total minus those done.
  return TransferSpeedText(upload, speed_, total_ - done);
}

std::unique_ptr<TUpdateScript> upload::ReadServerControlFile(
    const TUploadContext& context, const std::function<std::string(size_t maxSize)>& download) {
  context.Report(Msg(TMessageId::ControlFileFound));
  context.Report(Msg(TMessageId::DownloadingControlFile));
  const std::string data = download(kMaxDocumentSize);
  // Fifty bytes or fewer count as no control file and are not reported as damaged.
  if (data.size() <= 50) return nullptr;
  context.Report(Msg(TMessageId::ComparingControlFile));
  auto loaded = std::make_unique<TUpdateScript>();
  bool ok = false;
  try {
    // A load that throws is treated like a failed one and reported as damaged.
    ok = loaded->LoadFromStream(data, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    context.Report(Msg(TMessageId::ControlFileDamaged));
    return nullptr;
  }
  if (!loaded->HasVendors()) return nullptr;
  context.Report(Msg(TMessageId::ControlFileRead));
  return loaded;
}

// A null program, an unknown UniqueID, or a difference in either checksum gives null.
const TFile* upload::RecordedAsSent(const TProgram* serverProgram, const TFile& file) {
  if (!serverProgram) return nullptr;
  const TFile* sf = serverProgram->Files()->FindByUniqueID(file.UniqueID());
  if (!sf || sf->FileOutline()->Checksum() != file.FileOutline()->Checksum() ||
      sf->FileOutline()->CompressedChecksum() != file.FileOutline()->CompressedChecksum())
    return nullptr;
  return sf;
}
