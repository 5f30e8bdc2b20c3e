#pragma once
// The endpoints of the update server component on a cpp-httplib server.
// Administration requests live under a base path (default
// "/NorvexSvr.dll"); the trusted-state service under
// "/cgi-bin/NorvexSvr.dll/TrustState".
//
// Uploads are staged: a project's new files wait in STORAGE/.staging/NAME
// and replace the published files in STORAGE/NAME, in the order they were
// uploaded, only when the reload request arrives. An upload that never got
// that far leaves clients with the previous, consistent release.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "ServerConfig.h"

class UpdateServer {
 public:
  UpdateServer(ServerConfig config, std::string basePath, bool quiet);
  // Registers the handlers on svr.
  void Install(httplib::Server& svr);

  // A name from a request that may become one path component below the
  // storage root: not empty, no separators, no control characters, not
  // starting with ".", at most 200 bytes.
  static bool IsSafeComponent(const std::string& name);

  static constexpr const char* kOriginalContentType = "X-Norvex-Multipart-Type";

 private:
  using Clock = std::chrono::steady_clock;
  struct Session {
    std::string user;
    Clock::time_point lastUse;
  };

  // Failed logins of one address.
  struct LoginRecord {
    std::deque<Clock::time_point> failures;
    int running = 0;  // checks in progress
    Clock::time_point blockedUntil{};
  };

  // A valid session for the request's "sessid", refreshed; else 0.
  int32_t CheckSession(const std::string& sessid);
  int32_t NewSession(const std::string& user);
  std::string ProjectFolder(const std::string& project) const;
  std::filesystem::path StagingFolder(const std::string& project) const;
  std::filesystem::path IncomingFolder() const;
  // Moves every staged file into its project's folder; the number of
  // projects published, -1 when a file could not be moved.
  int PublishStaged();

  // Whether a login from this address may be checked now; counts it as
  // running when so.
  bool BeginLogin(const std::string& address);
  void EndLogin(const std::string& address, bool ok);

  void Login(const httplib::Request& req, httplib::Response& res);
  void Menu(const httplib::Request& req, httplib::Response& res);
  void Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void CheckFileCrc(const httplib::Request& req, httplib::Response& res);
  void Reload(const httplib::Request& req, httplib::Response& res);
  void DeleteProject(const httplib::Request& req, httplib::Response& res);
  void Logout(const httplib::Request& req, httplib::Response& res);
  void TrustState(const httplib::Request& req, httplib::Response& res);

  ServerConfig config_;
  // The hash an unknown user name is checked against, made at the first login.
  std::once_flag dummyOnce_;
  std::string dummyHash_;
  std::string base_;
  bool quiet_;
  std::mutex mutex_;  // sessions and the storage
  std::map<int32_t, Session> sessions_;
  std::mutex loginMutex_;
  std::condition_variable loginDone_;
  std::map<std::string, LoginRecord> logins_;
};
