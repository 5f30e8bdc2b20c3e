#pragma once
// The endpoints of the update server component on a cpp-httplib server.
// Administration requests live under a base path (default
// "/NorvexSvr.dll"); the trusted-state service under
// "/cgi-bin/NorvexSvr.dll/TrustState".

#include <httplib.h>

#include <chrono>
#include <cstdint>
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

  struct Part {
    bool isFile = false;
    std::string filename;
    std::string content;
  };
  // A multipart/form-data body by field name; false when it is malformed.
  static bool ParseMultipart(const std::string& contentType, const std::string& body,
                             std::map<std::string, Part>& parts);
  static constexpr const char* kOriginalContentType = "X-Norvex-Multipart-Type";

 private:
  using Clock = std::chrono::steady_clock;
  struct Session {
    std::string user;
    Clock::time_point lastUse;
  };

  // A valid session for the request's "sessid", refreshed; else 0.
  int32_t CheckSession(const std::string& sessid);
  int32_t NewSession(const std::string& user);
  std::string ProjectFolder(const std::string& project) const;

  void Login(const httplib::Request& req, httplib::Response& res);
  void Menu(const httplib::Request& req, httplib::Response& res);
  void Upload(const httplib::Request& req, httplib::Response& res);
  void CheckFileCrc(const httplib::Request& req, httplib::Response& res);
  void Reload(const httplib::Request& req, httplib::Response& res);
  void DeleteProject(const httplib::Request& req, httplib::Response& res);
  void Logout(const httplib::Request& req, httplib::Response& res);
  void TrustState(const httplib::Request& req, httplib::Response& res);

  ServerConfig config_;
  std::string base_;
  bool quiet_;
  std::mutex mutex_;  // sessions and the storage
  std::map<int32_t, Session> sessions_;
};
