// verify: checks a created release against its project.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "NvxCommands.h"
#include "persistence/ProjectDocument.h"
#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "codec/aCRC32.h"
#include "release/ReleaseCreate.h"
#include "release/RemoteRelease.h"
#include "release/ServerFile.h"
#include "release/ServerLayout.h"
#include "release/ServerNames.h"

namespace fs = std::filesystem;

namespace {

void LoadSettings(TAdminConfiguration& settings) {
  const std::string file = SettingsFileName("NorvexAdmin");
  std::error_code ec;
  if (fs::is_regular_file(U8Path(file), ec)) settings.LoadFromFile(file);
}

std::string OutputFolderFromSettings() {
  TAdminConfiguration settings;
  LoadSettings(settings);
  return ResolveOutputFolder(settings.ProjectInfo()->DestinationDirectory());
}

// verify --remote ADDRESS [--deep] [PROJECT | CONTROLFILE]: what clients
// find at a published address.
int VerifyRemote(const std::vector<std::string>& args) {
  std::string address, target;
  bool deep = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--remote" && i + 1 < args.size() && address.empty()) {
      address = args[++i];
    } else if (args[i] == "--deep") {
      deep = true;
    } else if (target.empty() && !args[i].empty() && args[i][0] != '-') {
      target = args[i];
    } else {
      std::cerr << "Usage: nvxtool verify --remote ADDRESS [--deep] [PROJECT | CONTROLFILE]\n";
      return 2;
    }
  }
  if (address.empty()) {
    std::cerr << "Usage: nvxtool verify --remote ADDRESS [--deep] [PROJECT | CONTROLFILE]\n";
    return 2;
  }
  // A project file names the programs; any other name is a control file
  // at the address.
  TProjectDocument document;
  const bool withProject = !target.empty() && fs::is_regular_file(U8Path(target));
  if (withProject) {
    if (!NvxLoadProject(target, document)) return 1;
    if (!document.Project().HasVendors()) {
      std::cerr << "Ungültige Projektdatei: no vendor\n";
      return 1;
    }
  }
  TAdminConfiguration settings;
  try {
    LoadSettings(settings);
  } catch (const std::exception& e) {
    std::cerr << "settings: " << e.what() << "\n";
    return 1;
  }
  try {
    // A folder written here is relative to the working folder, as any path
    // on a command line.
    TRemoteOpenOptions open;
    const std::unique_ptr<TRemotePlace> place = OpenRemotePlace(address, *settings.ServerSettings(), open);
    TRemoteCheckOptions check;
    check.Deep = deep;
    const TRemoteCheckResult r =
        CheckRemoteRelease(*place, withProject ? &document.Project() : nullptr, withProject ? "" : target, check);
    for (const TRemoteProblem& p : r.Problems) std::cout << p.Where << ": " << p.What << "\n";
    if (!r.Ok()) return 1;
    std::cout << "OK: " << r.ControlFiles << " control file(s), " << r.Programs << " program(s), " << r.Files
              << " server file(s)" << (deep ? " read and decoded" : "") << " at " << place->AddressOf("") << "\n";
    return 0;
  } catch (const EMessageError& e) {
    std::cerr << GermanText(e.Message()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

// The control file's document (no passwords) in its packed form, which is
// equal exactly when the documents are and a small part of their size.
std::string ControlDocument(TUpdateScript& s) {
  std::string doc;
  s.SaveControlToStream(doc, true);
  return doc;
}

class TVerifier {
 public:
  int problems = 0;
  int filesChecked = 0;

  void Problem(const std::string& where, const std::string& what) {
    ++problems;
    std::cout << where << ": " << what << "\n";
  }

  // The problems of one payload file's server file, in the order they are
  // printed. Reads the model only, so several files are checked at once.
  struct TFileResult {
    bool checked = false;  // the server file was there to check
    std::vector<std::string> problems;
  };
  static TFileResult CheckFile(const TFile& f, const std::string& folder) {
    TFileResult r;
    std::vector<std::string>& problems = r.problems;
    const TFileOutline& o = *f.FileOutline();
    const std::string name = TServerLayout::FileName(f);
    if (Trim(name).empty()) return {false, {"no server file name (Location.Source is empty)"}};
    const std::string server = PathToU8(U8Path(folder) / U8Path(name));
    std::error_code ec;
    if (!fs::is_regular_file(U8Path(server), ec)) return {false, {"server file missing: " + server}};
    r.checked = true;
    // One read measures the stored and the decoded bytes; only a file that
    // does not decode to its end is read again for its size and checksum.
    TServerFileContent c = MeasureServerFile(server, o.CompressionMethod());
    const int32_t size =
        c.ok ? static_cast<int32_t>(static_cast<uint32_t>(c.storedSize & 0xFFFFFFFFu)) : FileSizeOf(server);
    const std::string crc = ChecksumText(c.ok ? c.storedChecksum : FileCrc32(server));
    if (size != o.CompressedSize())
      problems.push_back("CompressedSize is " + std::to_string(o.CompressedSize()) + ", the server file has " +
                         std::to_string(size) + " bytes");
    if (crc != o.CompressedChecksum())
      problems.push_back("CompressedChecksum is " + o.CompressedChecksum() + ", the server file has " + crc);
    if (!c.ok) {
      problems.push_back("server file does not decode as " + EnumName(o.CompressionMethod()) + ": " + c.error);
      return r;
    }
    const int32_t decodedSize = static_cast<int32_t>(static_cast<uint32_t>(c.size & 0xFFFFFFFFu));
    if (decodedSize != o.FileSize())
      problems.push_back("FileSize is " + std::to_string(o.FileSize()) + ", the decoded server file has " +
                         std::to_string(c.size) + " bytes");
    if (ChecksumText(c.checksum) != o.Checksum())
      problems.push_back("Checksum is " + o.Checksum() + ", the decoded server file has " + ChecksumText(c.checksum));
    return r;
  }

  // Checks the files on every processor; the problems are printed in the
  // files' order. The files are handed out in small batches, so the work
  // spreads evenly whatever the sizes, and only the problems are kept.
  void CheckFiles(const TFiles& files, const std::string& folder, const std::string& where,
                  const std::vector<std::string>& nameProblems) {
    const int count = files.Count();
    std::vector<TFileResult> found(static_cast<size_t>(count));
    std::atomic<int> next{0};
    auto work = [&] {
      constexpr int kBatch = 16;
      for (int first; (first = next.fetch_add(kBatch)) < count;)
        for (int i = first; i < std::min(count, first + kBatch); ++i) {
          found[static_cast<size_t>(i)] = CheckFile(*files.Items(i), folder);
        }
    };
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 64);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && static_cast<int>(t) * 16 < count; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (int i = 0; i < count; ++i) {
      if (found[static_cast<size_t>(i)].checked) ++filesChecked;
      const std::string fileWhere = where + ": " + ExtractFileName(files.Items(i)->Location()->LocalSource());
      if (!nameProblems[static_cast<size_t>(i)].empty()) Problem(fileWhere, nameProblems[static_cast<size_t>(i)]);
      for (const std::string& what : found[static_cast<size_t>(i)].problems) Problem(fileWhere, what);
    }
  }

  void CheckProgram(const TProgram& p, const std::string& out, const std::string& controlName, TUpdateScript& project) {
    const std::string folder = TServerLayout::ProgramFolder(out, p);
    const std::string where = p.Name();
    std::error_code ec;
    if (!fs::is_directory(U8Path(folder), ec)) return Problem(where, "server folder missing: " + folder);
    // Dialog texts and the control file share the folder with the payload.
    std::unordered_set<std::string> names = {FoldCase(controlName)};
    for (int i = 0; i < p.Dialogs()->Count(); ++i)
      if (p.Dialogs()->Items(i)->DialogTextLocation() == dtlFile)
        names.insert(FoldCase(TServerLayout::DialogFileName(*p.Dialogs()->Items(i))));
    std::vector<std::string> nameProblems(static_cast<size_t>(p.Files()->Count()));
    for (int i = 0; i < p.Files()->Count(); ++i) {
      const TFile& f = *p.Files()->Items(i);
      const std::string serverName = TServerLayout::FileName(f);
      if (!serverName.empty() && !names.insert(FoldCase(serverName)).second)
        nameProblems[static_cast<size_t>(i)] =
            "server file name used twice (or by a dialog text or the control file): " + f.Location()->Source();
    }
    CheckFiles(*p.Files(), folder, where, nameProblems);
    for (int i = 0; i < p.Dialogs()->Count(); ++i) {
      const TDialog& d = *p.Dialogs()->Items(i);
      if (d.DialogTextLocation() != dtlFile) continue;
      const std::string server = PathToU8(U8Path(folder) / U8Path(TServerLayout::DialogFileName(d)));
      const std::string dialogWhere = where + ": dialog " + ExtractFileName(d.SourceFile());
      if (!fs::is_regular_file(U8Path(server), ec)) {
        Problem(dialogWhere, "server file missing: " + server);
        continue;
      }
      TServerFileContent c = MeasureServerFile(server, cmBZip2);
      if (!c.ok) Problem(dialogWhere, "server file does not decode as cmBZip2: " + c.error);
    }
    const std::string control = PathToU8(U8Path(folder) / U8Path(controlName));
    if (!fs::is_regular_file(U8Path(control), ec)) return Problem(where, "control file missing: " + control);
    // The release writes the project's control document as it is. A file
    // of exactly those bytes is that document; only another one is read
    // into a second model (which costs as much memory as the project).
    if (projectControl_.empty()) projectControl_ = ControlDocument(project);
    try {
      if (!projectControl_.empty() && ReadFileBytes(control, projectControl_.size()) == projectControl_) return;
    } catch (const std::exception&) {
    }
    TUpdateScript server;
    bool loaded = false;
    try {
      loaded = server.LoadFromFile(control, true) && server.HasVendors();
    } catch (const std::exception&) {
    }
    if (!loaded) return Problem(where, "control file does not load: " + control);
    if (ControlDocument(server) != projectControl_) Problem(where, "control file differs from the project: " + control);
  }

 private:
  std::string projectControl_;
};

}  // namespace

int CmdVerify(const std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), "--remote") != args.end()) return VerifyRemote(args);
  if (args.empty() || args.size() > 2) {
    std::cerr << "Usage: nvxtool verify PROJECT [OUTPUT_DIR]\n";
    return 2;
  }
  TProjectDocument document;
  if (!NvxLoadProject(args[0], document)) return 1;
  TUpdateScript& project = document.Project();
  if (!project.HasVendors()) {
    std::cerr << "Ungültige Projektdatei: no vendor\n";
    return 1;
  }
  std::string out;
  try {
    out = args.size() == 2 ? args[1] : OutputFolderFromSettings();
  } catch (const std::exception& e) {
    std::cerr << "settings: " << e.what() << "\n";
    return 1;
  }
  const std::string controlName = TServerLayout::ControlFileName(args[0]);

  TVerifier v;
  const TVendor& vendor = *project.Vendors()->Items(0);
  try {
    CheckProgramNames(vendor);
  } catch (const std::exception& e) {
    v.Problem("project", e.what());
    return 1;
  }
  for (int i = 0; i < vendor.Programs()->Count(); ++i)
    v.CheckProgram(*vendor.Programs()->Items(i), out, controlName, project);
  if (v.problems) return 1;
  std::cout << "OK: " << vendor.Programs()->Count() << " program(s), " << v.filesChecked << " server file(s) in "
            << out << "\n";
  return 0;
}
