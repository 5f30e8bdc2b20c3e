#pragma once
// Real peers on 127.0.0.1 for the network tests: child server processes
// (tools/updateserver, the recording test peer) started on a free port and
// stopped by their process id, and raw socket peers that stall or drop the
// connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace nettest {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using testsupport::TempDir;

// A program started with "--port 0 --port-file F" (or its own port option)
// that reports its port through F.
class ChildServer {
 public:
  ChildServer() = default;
  ChildServer(const ChildServer&) = delete;
  ~ChildServer() { Stop(); }

  // Returns false (error set) when it did not come up within 10 s.
  bool Start(const std::string& program, std::vector<std::string> args, const std::string& portFile,
             std::string& error, const std::string& stdinText = std::string()) {
    std::filesystem::remove(portFile);
    int in[2];
    if (pipe(in) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);  // the port comes through the port file
      close(null);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    if (!stdinText.empty()) (void)!write(in[1], stdinText.data(), stdinText.size());
    close(in[1]);
    for (int i = 0; i < 200; ++i) {
      std::string text = ReadAll(portFile);
      if (!text.empty()) {
        port_ = std::atoi(text.c_str());
        return port_ > 0;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error = program + " ended with status " + std::to_string(WEXITSTATUS(status));
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = program + " did not report a port";
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs a program to its end; its standard output.
inline std::string RunProgram(const std::string& program, std::vector<std::string> args, const std::string& stdinText,
                              int* exitCode = nullptr) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return std::string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  (void)!write(in[1], stdinText.data(), stdinText.size());
  close(in[1]);
  std::string result;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A TCP peer without HTTP: it accepts, reads, and then either never answers
// (stall) or closes the connection after dropAfter bytes of the request.
class RawPeer {
 public:
  enum class Mode { Stall, Drop };
  RawPeer(Mode mode, size_t dropAfter = 0) : mode_(mode), dropAfter_(dropAfter) {
    fd_ = testsupport::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~RawPeer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  size_t BytesReceived() const { return received_; }

 private:
  void Run() {
    std::vector<int> clients;
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (int c : clients) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) clients.push_back(accept(fd_, nullptr, nullptr));
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) received_ += static_cast<size_t>(n);
        if (n <= 0 || (mode_ == Mode::Drop && received_ >= dropAfter_)) {
          close(fds[i].fd);
          clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
        }
      }
    }
    for (int c : clients) close(c);
  }
  Mode mode_;
  size_t dropAfter_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> received_{0};
  std::thread thread_;
};

}  // namespace nettest
