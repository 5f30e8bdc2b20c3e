#include "UploadTarget.h"

#include <filesystem>
#include <system_error>

#include "ReleaseUpload.h"
#include "base/FileUtil.h"
#include "model/NorvexUpdScript.h"

namespace fs = std::filesystem;

void TUploadContext::Report(const std::string& text) const {
  Ui.Status(text);
  Ui.Log(text);
  Ui.ProcessEvents();
}

void TUploadContext::ReportQuiet(const std::string& text) const {
  Ui.Status(text);
  Ui.ProcessEvents();
}

void TUploadContext::CheckCancel() const {
  if (Ui.CancelRequested()) throw EUploadError("Benutzerabbruch");
}

int TUploadTarget::Total(const TUploadCounters& counters) const { return counters.Uploaded + counters.Current; }

std::string TUploadTarget::Location() const {
  throw EUploadError("Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar.");
}

void TUploadTarget::DeleteProject() {
  throw EUploadError("Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar.");
}

bool upload::FileExists(const std::string& fileName) {
  std::error_code ec;
  return fs::is_regular_file(U8Path(fileName), ec);
}

std::string upload::WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + static_cast<char>(fs::path::preferred_separator);
}

int upload::Percent(int64_t position, int64_t max) {
  if (max <= 0) return 0;
  int64_t p = position * 100 / max;
  return static_cast<int>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

std::vector<TProgram*> upload::ProgramsOf(const TUploadProject& project) {
  std::vector<TProgram*> list;
  if (!project.Script || !project.Script->HasVendors()) return list;
  TVendor* v = project.Script->Vendors()->Items(0);
  for (int i = 0; i < v->Programs()->Count(); ++i) list.push_back(v->Programs()->Items(i));
  return list;
}
