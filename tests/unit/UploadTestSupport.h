#pragma once
// Shared pieces of the upload tests: a server process started on a free
// port of 127.0.0.1 and stopped by its process id, a small release on disk
// (payload, server files, saved project), and an interaction that records
// what the engine says and answers questions from a table.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "codec/Compression.h"
#include "codec/aCRC32.h"
#include "persistence/DateUtil.h"
#include "persistence/ProjectDocument.h"
#include "release/Interaction.h"
#include "release/ReleaseUpload.h"
#include "release/ServerFile.h"
#include "TestSupport.h"

extern char** environ;

namespace uploadtest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

using testsupport::TempDir;

// A program started for a test; its output goes to a log file in which the
// ready line (with the port) is looked for.
class ServerProcess {
 public:
  ~ServerProcess() { Stop(); }
  // readyPattern: a regular expression whose first group is the port.
  bool Start(const std::vector<std::string>& argv, const std::string& readyPattern, const fs::path& logFile,
             int timeoutMs = 15000) {
    log_ = logFile;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      pid_ = 0;
      return false;
    }
    std::regex re(readyPattern);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      std::string text = ReadAll(log_);
      if (std::regex_search(text, m, re)) {
        port_ = std::stoi(m[1].str());
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 150; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Kills the server and every process it started (the sessions of its
  // clients included) at once, as a crash would, and waits until none of
  // them holds a connection any more.
  void KillTree() {
    if (pid_ <= 0) return;
    std::vector<pid_t> tree{pid_};
    for (size_t i = 0; i < tree.size(); ++i)
      for (pid_t child : ChildrenOf(tree[i])) tree.push_back(child);
    for (pid_t p : tree) kill(p, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    // The others are no children of this process: gone, or zombies of
    // their new parent (their sockets are closed either way).
    for (size_t i = 1; i < tree.size(); ++i)
      while (Alive(tree[i])) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int Port() const { return port_; }
  std::string Log() const { return ReadAll(log_); }

 private:
  // Field 4 of /proc/PID/stat is the parent, field 3 the state.
  static bool StatOf(pid_t pid, char& state, pid_t& parent) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return false;
    std::istringstream fields(stat.substr(paren + 1));
    return static_cast<bool>(fields >> state >> parent);
  }
  static std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      char state = 0;
      pid_t ppid = 0;
      if (StatOf(std::stoi(name), state, ppid) && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
  }
  static bool Alive(pid_t pid) {
    char state = 0;
    pid_t ppid = 0;
    return StatOf(pid, state, ppid) && state != 'Z' && state != 'X';
  }

  pid_t pid_ = 0;
  int port_ = 0;
  fs::path log_;
};

// pyftpdlib as shipped: a user account or anonymous write access.
inline bool StartPyFtpd(ServerProcess& server, const fs::path& root, const fs::path& log, const std::string& user = "",
                        const std::string& password = "") {
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0",
                                   "-w", "-d", root.string()};
  if (!user.empty()) {
    argv.insert(argv.end(), {"-u", user, "-P", password});
  }
  return server.Start(argv, R"(starting FTP server on 127\.0\.0\.1:(\d+))", log);
}

// pyftpdlib with an injected fault (tests/support/ftpserver/faulty_ftpd.py).
inline bool StartFaultyFtpd(ServerProcess& server, const fs::path& root, const fs::path& log, const std::string& mode,
                            const std::string& user, const std::string& password, const std::string& hold = "") {
  std::string script = std::string(NORVEX_SOURCE_DIR) + "/tests/support/ftpserver/faulty_ftpd.py";
  std::vector<std::string> argv = {"/usr/bin/python3", script, "--dir", root.string(), "--mode", mode,
                                   "--user", user, "--password", password};
  if (!hold.empty()) argv.insert(argv.end(), {"--hold", hold});
  return server.Start(argv, R"(listening on 127\.0\.0\.1:(\d+))", log);
}

// Records what the engine says; answers questions from a table (default:
// the question's default button).
class RecordingInteraction : public TInteraction {
 public:
  std::map<std::string, TButton> answers;
  std::vector<std::string> asked;  // ids
  std::vector<std::string> questions;
  std::vector<std::string> statuses;
  std::vector<std::string> log;
  int clearedLog = 0;

  TButton Ask(const TMessage& question, TMessageKind, const std::vector<TButton>&, TButton defaultButton) override {
    const std::string id = MessageName(question.Id);
    asked.push_back(id);
    questions.push_back(GermanText(question));
    auto it = answers.find(id);
    return it == answers.end() ? defaultButton : it->second;
  }
  void ShowError(const TMessage& m) override { statuses.push_back("error: " + GermanText(m)); }
  void ShowWarning(const TMessage& m) override { statuses.push_back("warning: " + GermanText(m)); }
  void ShowInformation(const TMessage& m) override { statuses.push_back("info: " + GermanText(m)); }
  void Status(const TMessage& m) override { statuses.push_back(GermanText(m)); }
  void Log(const TMessage& m) override { log.push_back(GermanText(m)); }
  void ClearLog() override {
    log.clear();
    ++clearedLog;
  }

  bool Logged(const std::string& line) const {
    for (const auto& l : log)
      if (l == line) return true;
    return false;
  }
  bool LoggedContaining(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool SaidAnywhere(const std::string& part) const {
    for (const auto* list : {&log, &statuses, &questions})
      for (const auto& l : *list)
        if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Asks to cancel as soon as the transfer of one file shows that it is under
// way (its log line came, its bar is between 0 and 100 %).
class CancelWhileSending : public RecordingInteraction {
 public:
  explicit CancelWhileSending(std::string serverName) : name_(std::move(serverName)) {}
  void Log(const TMessage& m) override {
    RecordingInteraction::Log(m);
    sending_ = log.back().find(name_) != std::string::npos;
  }
  void FileProgress(int percent) override { midway = midway || (sending_ && percent > 0 && percent < 100); }
  bool CancelRequested() override { return midway; }
  bool midway = false;

 private:
  std::string name_;
  bool sending_ = false;
};

// A small release on disk: payload files, their server files (plain copies
// with a marker, which is all the upload looks at), a dialog text file and
// the saved project.
class TestRelease {
 public:
  explicit TestRelease(const fs::path& root, const std::string& programName = "My App *2?")
      : root_(root), src_(root / "src"), out_(root / "out") {
    fs::create_directories(src_);
    fs::create_directories(out_);
    TVendor* v = script.Vendors()->Add();
    v->SetName("Vendor");
    v->SetUniqueId("{11111111-2222-3333-4444-555555555555}");
    program = v->Programs()->Add();
    program->SetName(programName);
    program->SetUniqueId("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    config.ProjectInfo()->SetDestinationDirectory(out_.string());
    projectFile = (root_ / "project.nvs").string();
  }

  TFile* AddFile(const std::string& name, const std::string& content) {
    WriteAll(src_ / name, content);
    TFile* f = program->Files()->Add();
    f->Location()->SetLocalSource((src_ / name).string());
    f->Location()->SetTarget("{app}\\" + name);
    f->SetUniqueID("{F0000000-0000-0000-0000-00000000000" + std::to_string(program->Files()->Count()) + "}");
    return f;
  }
  TDialog* AddDialogFile(const std::string& name, const std::string& content) {
    WriteAll(src_ / name, content);
    TDialog* d = program->Dialogs()->Add();
    d->SetSourceFile((src_ / name).string());
    d->SetDialogTextLocation(dtlFile);
    return d;
  }
  TDialog* AddInlineDialog(const std::string& name, const std::string& content) {
    WriteAll(src_ / name, content);
    TDialog* d = program->Dialogs()->Add();
    d->SetSourceFile((src_ / name).string());
    d->SetDialogTextLocation(dtlInclude);
    return d;
  }

  // What release creation leaves behind, in short: server files that only
  // look like it ("SRV:" and the content), or with compress real bzip2
  // streams that a deep check decodes.
  bool compress = false;
  void Create() {
    fs::path folder = ServerFolder();
    fs::create_directories(folder);
    TFiles* files = program->Files();
    files->AssignServerNames();
    for (int i = 0; i < files->Count(); ++i) {
      TFile* f = files->Items(i);
      const std::string local = f->Location()->LocalSource();
      fs::path server = folder / ExtractFileName(f->Location()->Source());
      if (compress)
        CompressServerFile(local, server.string(), cmBZip2, {}, {});
      else
        WriteAll(server, "SRV:" + ReadAll(local));
      TFileOutline* o = f->FileOutline();
      o->SetDate(FileDate(local));
      o->SetFileSize(FileSizeOf(local));
      o->SetChecksum(ChecksumText(FileCrc32(local)));
      o->SetCompressionMethod(cmBZip2);
      o->SetCompressedSize(FileSizeOf(server.string()));
      o->SetCompressedChecksum(ChecksumText(FileCrc32(server.string())));
    }
    for (int i = 0; i < program->Dialogs()->Count(); ++i) {
      TDialog* d = program->Dialogs()->Items(i);
      if (d->DialogTextLocation() != dtlFile) continue;
      std::string name = ExtractFileName(d->SourceFile());
      name.back() = '_';
      if (compress)
        CompressServerFile(d->SourceFile(), (folder / name).string(), cmBZip2, {}, {});
      else
        WriteAll(folder / name, "DLG:" + ReadAll(d->SourceFile()));
    }
    if (!script.SaveToFile(projectFile, true)) throw std::runtime_error(script.LastError());
  }

  fs::path ServerFolder() const { return out_ / program->Name(); }
  fs::path ServerFile(int i) const {
    return ServerFolder() / ExtractFileName(program->Files()->Items(i)->Location()->Source());
  }

  // The open project: saved to projectFile, the program current.
  TProjectDocument& Project() {
    document.SetSaved(projectFile);
    document.SetCurrentProgram(program->Index());
    return document;
  }

  TProjectDocument document;
  TUpdateScript& script = document.Project();
  TProgram* program = nullptr;
  TAdminConfiguration config;
  std::string projectFile;

 private:
  fs::path root_, src_, out_;
};

// Whether a file below folder holds text, as it is or inside a zlib stream
// (control files are one).
inline bool AnyFileHolds(const fs::path& folder, const std::string& text) {
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = ReadAll(e.path());
    if (bytes.find(text) != std::string::npos) return true;
    try {
      if (ZDecompress(bytes).find(text) != std::string::npos) return true;
    } catch (const std::exception&) {
      // not a zlib stream
    }
  }
  return false;
}

// Names of the regular files of a folder, sorted.
inline std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace uploadtest
