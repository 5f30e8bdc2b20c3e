// Upload of 1,000 small files to local servers on 127.0.0.1, side by side
// with the curl command line doing the same transfers over one connection:
//   FTP  (pyftpdlib):            engine vs. curl -K (one STOR per file)
//   HTTP (tools/updateserver):   engine vs. curl -K (one multipart POST per file)
// and the cost of an unchanged second HTTP upload (CRC requests, connections).
//
// Usage: bench_upload [files] [repetitions]     (defaults 1000, 3; best time counts)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "codec/aCRC32.h"
#include "persistence/DateUtil.h"
#include "persistence/ProjectDocument.h"
#include "net/ClientUpload.h"
#include "release/Interaction.h"
#include "release/ReleaseUpload.h"
#include "system/SysUtils.h"

// Passed to every posix_spawn call, so the servers, curl and the password hasher inherit this
// process's environment.
extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the whole file as bytes. A file that does not exist yet gives an empty string, which
// Process::Start treats as "not ready yet".
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates the parent folders first, so callers can write into root/src, out/Bench or big/ without
// preparing them. Any old content is truncated.
void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// Owns one spawned server process. The destructor calls Stop, so a return from main after a failed
// start still terminates and reaps the child.
class Process {
 public:
  ~Process() { Stop(); }
  // Starts argv with output into log; waits for readyPattern (group 1 = port).
  bool Start(const std::vector<std::string>& argv, const fs::path& log, const std::string& readyPattern) {
    // The child's stdout goes to the log file, and stderr is duplicated onto it. The ready line is
    // found whichever stream the server prints it on.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) return false;
    posix_spawn_file_actions_destroy(&fa);
    // The servers are started on port 0, so the real port is read back from their own output. The
    // pattern's first group must capture it. The log is polled 500 times at 20 ms, which is about
    // ten seconds.
    std::regex re(readyPattern);
    for (int i = 0; i < 500; ++i) {
      std::smatch m;
      std::string text = ReadAll(log);
      if (std::regex_search(text, m, re)) {
        port_ = std::stoi(m[1].str());
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On a timeout the child keeps running; it is only ended later by Stop or the destructor.
    return false;
  }
  void Stop() {
    // Stop can be called more than once. pid_ is reset to 0, so the destructor does nothing after
    // an explicit Stop.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// Runs a command to completion and returns its exit code, or -1 if it could not be spawned or did
// not exit normally. posix_spawnp searches PATH, so "curl" can be given by name. Stdout is
// discarded, while stderr stays visible for curl's -S messages.
int Run(const std::vector<std::string>& argv) {
  pid_t pid;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Feeds input to the program on stdin through a temporary file and returns everything it wrote to
// stdout. The file names carry the pid so parallel runs do not collide. argv[0] must be a full
// path here, because posix_spawn does not search PATH.
std::string RunOutput(const std::vector<std::string>& argv, const std::string& input) {
  fs::path in = fs::temp_directory_path() / ("bench_in_" + std::to_string(getpid()));
  fs::path out = fs::temp_directory_path() / ("bench_out_" + std::to_string(getpid()));
  WriteAll(in, input);
  pid_t pid;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  waitpid(pid, nullptr, 0);
  std::string r = ReadAll(out);
  fs::remove(in);
  fs::remove(out);
  return r;
}

// Answers every question with its default button and drops all messages, so the upload engine runs
// without anyone at the screen.
class Silent : public TInteraction {
 public:
  TButton Ask(const TMessage&, TMessageKind, const std::vector<TButton>&, TButton d) override { return d; }
  void ShowError(const TMessage&) override {}
  void ShowWarning(const TMessage&) override {}
  void ShowInformation(const TMessage&) override {}
  void Status(const TMessage&) override {}
  void Log(const TMessage&) override {}
};

// 1,000 payload files with their server files and a saved project.
struct Release {
  // Field order matters: script is a reference into document, so document must be declared and
  // built before it.
  fs::path root;
  TProjectDocument document;
  TUpdateScript& script = document.Project();
  TProgram* program = nullptr;
  TAdminConfiguration config;
  std::string projectFile;
  std::vector<fs::path> serverFiles;

  // Builds one vendor with one program and count files of random bytes. rng() % 3072 gives
  // 0..3071, so each file has 1024 to 4095 bytes. The fixed seed makes every run produce the same
  // data.
  Release(const fs::path& r, int count) : root(r) {
    TVendor* v = script.Vendors()->Add();
    v->SetName("Bench");
    v->SetUniqueId("{11111111-2222-3333-4444-555555555555}");
    program = v->Programs()->Add();
    program->SetName("Bench");
    program->SetUniqueId("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    config.ProjectInfo()->SetDestinationDirectory((root / "out").string());
    const fs::path folder = root / "out" / "Bench";
    fs::create_directories(folder);
    std::mt19937 rng(42);
    for (int i = 0; i < count; ++i) {
      std::string name = "file" + std::to_string(i) + ".dat";
      std::string data(1024 + rng() % 3072, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      WriteAll(root / "src" / name, data);
      TFile* f = program->Files()->Add();
      const std::string local = (root / "src" / name).string();
      f->Location()->SetLocalSource(local);
      f->SetUniqueID("{F" + std::to_string(1000000 + i) + "-0000-0000-0000-000000000000}");
      // The server name replaces the last character with an underscore, e.g. "file7.dat" becomes
      // "file7.da_". The server file holds the same bytes, so its checksum and size match the
      // local file's.
      name.back() = '_';
      f->Location()->SetSource(name);
      WriteAll(folder / name, data);
      serverFiles.push_back(folder / name);
      // Filling in the date, size and both checksums describes each file as already built. The
      // engine gets server files that match the project.
      TFileOutline* o = f->FileOutline();
      o->SetDate(FileDate(local));
      o->SetFileSize(FileSizeOf(local));
      o->SetChecksum(ChecksumText(FileCrc32(local)));
      o->SetCompressedChecksum(ChecksumText(FileCrc32((folder / name).string())));
      o->SetCompressedSize(FileSizeOf((folder / name).string()));
    }
    projectFile = (root / "bench.nvs").string();
    // The project is saved once, here; Project() later marks the document as saved under this same
    // path.
    script.SaveToFile(projectFile, true);
  }
  // Each call marks the document as saved and selects the bench program again before handing the
  // same document to an engine.
  TProjectDocument& Project() {
    document.SetSaved(projectFile);
    document.SetCurrentProgram(program->Index());
    return document;
  }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Looks for the sibling bin folder of the folder holding this executable, e.g.
// build/bench/bench_upload leads to build/bin.
fs::path BinDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 3;
  // mkdtemp replaces the XXXXXX in place, so tmpl must be a writable buffer that lives until the
  // call returns.
  std::string tmpl = (fs::temp_directory_path() / "nvx-bench-upload-XXXXXX").string();
  const fs::path root = mkdtemp(tmpl.data());
  Release release(root, count);
  std::printf("%d files of 1-4 KiB, best of %d runs\n\n", count, reps);

  // --- FTP -------------------------------------------------------------------
  const fs::path ftpRoot = root / "ftp";
  fs::create_directories(ftpRoot);
  Process ftpd;
  // pyftpdlib is started with -p 0 so it picks a free port, and -w grants write access to the user
  // bench with password pw.
  if (!ftpd.Start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-d", ftpRoot.string(),
                   "-u", "bench", "-P", "pw"},
                  root / "ftpd.log", R"(starting FTP server on 127\.0\.0\.1:(\d+))")) {
    std::fprintf(stderr, "pyftpdlib did not start\n");
    return 1;
  }
  TServerSettings* s = release.config.ServerSettings();
  s->SetFtpHostname("ftp://127.0.0.1");
  s->SetFtpPort(std::to_string(ftpd.Port()));
  s->SetFtpUsername("bench");
  s->SetFtpPassword("pw");
  // The engine uploads below the path /engine, which is why that folder is removed before each
  // repetition's first upload.
  release.program->SetUpdateUrl("ftp://127.0.0.1/engine");

  // The 1e9 start values let std::min keep the best time over the repetitions.
  double engineFtp = 1e9, engineFtpActive = 1e9, engineFtpSecond = 1e9, curlFtp = 1e9, curlFtpActive = 1e9;
  for (int r = 0; r < reps; ++r) {
    fs::remove_all(ftpRoot / "engine");
    Silent ui;
    TReleaseUpload engine(release.config, ui);
    auto t0 = Clock::now();
    engine.Upload(release.Project());
    auto t1 = Clock::now();
    engineFtp = std::min(engineFtp, Seconds(t0, t1));
    // A complete first upload counts one item more than the payload files; fewer is reported but
    // does not stop the benchmark.
    if (engine.Counters().Uploaded != count + 1) std::fprintf(stderr, "FTP: only %d uploaded\n", engine.Counters().Uploaded);
    t0 = Clock::now();
    // The same engine uploads again with nothing removed, which measures the unchanged case.
    engine.Upload(release.Project());
    t1 = Clock::now();
    engineFtpSecond = std::min(engineFtpSecond, Seconds(t0, t1));

    // The same in active mode.
    fs::remove_all(ftpRoot / "engine");
    // Passive mode is turned off only for this upload and restored right after. The next
    // repetition's first upload is then passive again.
    s->SetFtpPassiveMode(false);
    t0 = Clock::now();
    engine.Upload(release.Project());
    t1 = Clock::now();
    s->SetFtpPassiveMode(true);
    engineFtpActive = std::min(engineFtpActive, Seconds(t0, t1));

    // curl: the same files, one connection (one config file, many URLs).
    fs::remove_all(ftpRoot / "curl");
    fs::create_directories(ftpRoot / "curl");
    std::string cfg;
    // Each file gets one url line and one upload-file line. A single curl -K process runs them all
    // and can reuse its connection.
    for (const auto& f : release.serverFiles)
      cfg += "url = \"ftp://127.0.0.1:" + std::to_string(ftpd.Port()) + "/curl/" + f.filename().string() +
             "\"\nupload-file = \"" + f.string() + "\"\n";
    WriteAll(root / "curl-ftp.cfg", cfg);
    t0 = Clock::now();
    int rc = Run({"curl", "-s", "-S", "-u", "bench:pw", "-K", (root / "curl-ftp.cfg").string()});
    t1 = Clock::now();
    if (rc != 0) std::fprintf(stderr, "curl (FTP) ended with %d\n", rc);
    curlFtp = std::min(curlFtp, Seconds(t0, t1));
    // Active mode spares the command line tool its waits for passive data
    // connections; the faster of the two is the baseline.
    fs::remove_all(ftpRoot / "curl");
    fs::create_directories(ftpRoot / "curl");
    t0 = Clock::now();
    rc = Run({"curl", "-s", "-S", "-P", "-", "-u", "bench:pw", "-K", (root / "curl-ftp.cfg").string()});
    t1 = Clock::now();
    if (rc != 0) std::fprintf(stderr, "curl -P - (FTP) ended with %d\n", rc);
    curlFtpActive = std::min(curlFtpActive, Seconds(t0, t1));
  }
  // The faster curl mode is the baseline for the last ratio.
  const double curlBest = std::min(curlFtp, curlFtpActive);
  ftpd.Stop();
  std::printf("FTP   engine, first upload (all files):  %7.3f s   (passive)\n", engineFtp);
  std::printf("FTP   engine, first upload (all files):  %7.3f s   (active)\n", engineFtpActive);
  std::printf("FTP   curl, same files, one connection:  %7.3f s   (passive)\n", curlFtp);
  std::printf("FTP   curl -P -, same, one connection:   %7.3f s   (active)\n", curlFtpActive);
  std::printf("FTP   ratio engine / curl, passive:      %7.2f x   (target <= 1.20)\n", engineFtp / curlFtp);
  std::printf("FTP   ratio engine / curl, active:       %7.2f x   (target <= 1.20)\n", engineFtpActive / curlFtpActive);
  std::printf("FTP   ratio engine (passive) / fastest:  %7.2f x\n", engineFtp / curlBest);
  std::printf("FTP   engine, unchanged second upload:   %7.3f s   (control file and listing only)\n\n",
              engineFtpSecond);

  // --- HTTP ------------------------------------------------------------------
  const std::string server = (BinDir() / "updateserver").string();
  // updateserver reads the password "pw" from stdin and prints its hash. Trailing newlines are
  // stripped before the hash goes into the config line.
  std::string hash = RunOutput({server, "--hash-password", "--iterations", "1000"}, "pw\n");
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  WriteAll(root / "srv.conf", "storage = storage\nadmin = admin:" + hash + "\n");
  Process httpd;
  // The HTTP server also listens on port 0; its port is taken from the "listening on" line in its
  // log.
  if (!httpd.Start({server, "--config", (root / "srv.conf").string(), "--port", "0", "--max-upload", "4096"},
                   root / "httpd.log",
                   R"(listening on http://127\.0\.0\.1:(\d+))")) {
    std::fprintf(stderr, "updateserver did not start (%s)\n", server.c_str());
    return 1;
  }
  // Every HTTP endpoint below, for login, upload and logout, is this base plus a path.
  const std::string base = "http://127.0.0.1:" + std::to_string(httpd.Port()) + "/NorvexSvr.dll";
  release.config.ProjectInfo()->SetDefaultServerPath(base);
  s->SetAdminUserName("admin");
  s->SetAdminUserPassword("pw");
  release.program->SetUpdateUrl("http://127.0.0.1/NorvexSvr.dll/UpdateCheck");

  double engineHttp = 1e9, engineHttpSecond = 1e9, curlHttp = 1e9;
  size_t crcRequests = 0;
  int64_t connections = 0;
  for (int r = 0; r < reps; ++r) {
    // Each repetition removes the project's folder in the server storage, so the first upload
    // always starts from empty.
    fs::remove_all(root / "storage" / "Bench");
    Silent ui;
    TReleaseUpload engine(release.config, ui);
    auto t0 = Clock::now();
    engine.Upload(release.Project());
    auto t1 = Clock::now();
    engineHttp = std::min(engineHttp, Seconds(t0, t1));

    // A fresh engine is used for the unchanged upload, so its ConnectionsOpened covers only that
    // upload.
    TReleaseUpload second(release.config, ui);
    // Only the log text written after this point is searched, so the CRC requests counted belong
    // to the second upload alone.
    const size_t logBefore = ReadAll(root / "httpd.log").size();
    t0 = Clock::now();
    second.Upload(release.Project());
    t1 = Clock::now();
    engineHttpSecond = std::min(engineHttpSecond, Seconds(t0, t1));
    const std::string log = ReadAll(root / "httpd.log").substr(logBefore);
    size_t n = 0;
    // Counts every occurrence of "/CheckFileCRC" in the new log text; p + 1 moves past each match.
    for (size_t p = log.find("/CheckFileCRC"); p != std::string::npos; p = log.find("/CheckFileCRC", p + 1)) ++n;
    crcRequests = n;
    connections = second.Client().ConnectionsOpened();
    // In the unchanged upload every item, payload files plus one, should be found current.
    if (second.Counters().Current != count + 1)
      std::fprintf(stderr, "HTTP: %d current of %d\n", second.Counters().Current, count + 1);

    // curl: log in, then one multipart POST per file over one connection.
    TNorvexClientUpload login;
    login.Login(base + "/AdminLogin", "admin", "pw");
    std::string cfg;
    for (const auto& f : release.serverFiles) {
      cfg += "url = \"" + base + "/upload\"\n";
      cfg += "form = \"sessid=" + std::to_string(login.SessionId()) + "\"\n";
      cfg += "form = \"prj0=CurlBench\"\nform = \"prjguid0={0}\"\nform = \"prjorg0=CurlBench\"\n";
      cfg += "form = \"crc0=" + std::to_string(FileCrc32(f.string())) + "\"\n";
      cfg += "form = \"thefile0=@" + f.string() + ";type=application/octet-stream\"\n";
      cfg += "output = \"/dev/null\"\n";
      // "next" separates the per-file option sets in a curl config. It is written between files
      // but not after the last one.
      if (&f != &release.serverFiles.back()) cfg += "next\n";
    }
    WriteAll(root / "curl-http.cfg", cfg);
    t0 = Clock::now();
    int rc = Run({"curl", "-s", "-S", "-K", (root / "curl-http.cfg").string()});
    t1 = Clock::now();
    if (rc != 0) std::fprintf(stderr, "curl (HTTP) ended with %d\n", rc);
    curlHttp = std::min(curlHttp, Seconds(t0, t1));
    login.Logout(base + "/AdminLogout");
  }
  // One big installer: the request body is streamed from disk, so the
  // process's peak memory stays far below the file's size.
  const long bigMb = std::getenv("NORVEX_BENCH_BIG_MB") ? std::atol(std::getenv("NORVEX_BENCH_BIG_MB")) : 1024;
  const fs::path big = root / "big" / "installer.ex_";
  fs::create_directories(big.parent_path());
  {
    std::ofstream(big, std::ios::binary) << "";
    // Shifting by 20 turns megabytes into bytes: 1024 << 20 is 1073741824.
    fs::resize_file(big, static_cast<uintmax_t>(bigMb) << 20);  // sparse: reading it costs no disk
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak (VmHWM) from here
  TNorvexClientUpload bigClient;
  bigClient.Login(base + "/AdminLogin", "admin", "pw");
  auto tb0 = Clock::now();
  bool bigOk = bigClient.UploadFile(base + "/upload", big.string(), "BigBench", "{0}", "BigBench");
  auto tb1 = Clock::now();
  long peakKb = 0;
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line such as "VmHWM:    5120 kB" is read from just after the colon; atol skips the leading
    // spaces and stops at " kB".
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
  }
  bigClient.Logout(base + "/AdminLogout");
  httpd.Stop();
  // Prints "stored" on success, and otherwise the client's last text.
  std::printf("HTTP  upload of one %ld MB file:         %7.3f s   %s, peak memory of the process %.1f MB (target < 64 MB)\n",
              bigMb, Seconds(tb0, tb1), bigOk ? "stored" : bigClient.LastText().c_str(), peakKb / 1024.0);
  std::printf("HTTP  engine, first upload (all files):  %7.3f s\n", engineHttp);
  std::printf("HTTP  curl, same files, one connection:  %7.3f s\n", curlHttp);
  std::printf("HTTP  ratio engine / curl:               %7.2f x\n", engineHttp / curlHttp);
  std::printf("HTTP  engine, unchanged second upload:   %7.3f s   %zu CRC requests for %d files, %lld connection(s)\n",
              engineHttpSecond, crcRequests, count + 1, static_cast<long long>(connections));

  // The error_code overload keeps a failed cleanup from throwing at the very end.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
