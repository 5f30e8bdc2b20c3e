#pragma once
// The endpoints of the update server component on a cpp-httplib server.
// Administration requests live under a base path (default
// "/NorvexSvr.dll"); the trusted-state service under
// "/cgi-bin/NorvexSvr.dll/TrustState".
//
// Uploads are staged per session (TReleaseStore): a session's reload
// publishes what that session uploaded, and what a session leaves behind
// without a reload is dropped when it ends. An upload that never got that
// far leaves clients with the previous, consistent release.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "LoginGate.h"
#include "ReleaseStore.h"
#include "ServerConfig.h"

class UpdateServer {
 public:
  UpdateServer(ServerConfig config, std::string basePath, bool quiet);
  // Registers the handlers on svr.
  void Install(httplib::Server& svr);

  static constexpr const char* kOriginalContentType = "X-Norvex-Multipart-Type";
  // Largest body of every request but an upload.
  static constexpr size_t kMaxFormBody = 64 * 1024;

 private:
  using Clock = std::chrono::steady_clock;
  struct Session {
    std::string user;
    std::string staging;  // its folder name in the store
    Clock::time_point lastUse;
    int uploads = 0;  // uploads under way keep the session alive
  };

  // A valid session for the request's "sessid", refreshed; else 0.
  int32_t CheckSession(const std::string& sessid);
  int32_t NewSession(const std::string& user);
  // Ends sessions idle for too long; the caller holds mutex_.
  void DropIdleSessions(Clock::time_point now);
  // Ends a session and drops what it staged; the caller holds mutex_.
  void EndSession(std::map<int32_t, Session>::iterator it);
  // Refuses what a request announces before its body is read.
  httplib::Server::HandlerResponse Admit(const httplib::Request& req, httplib::Response& res);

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
  std::mutex mutex_;  // sessions and the store
  std::map<int32_t, Session> sessions_;
  TReleaseStore store_;
  TLoginGate logins_;
};
