#pragma once
// The administration client of the update server component: login, file
// upload, checksum comparison, reload of the control files, deletion of a
// project and logout. Requests run synchronously on the caller's thread;
// one connection is kept and reused for all requests of one client.
//
// A watchdog ends a request that shows no transfer progress for TimeOut
// seconds: OnTimeout fires (its handler may throw; the message becomes the
// last text), then the request ends with "Timeout!". No HTTP or network
// failure is thrown: operations return false and leave the reason in
// LastText(). Only a file UploadFile cannot read throws (EFileError).
//
// TLS certificates and host names are always verified; CaFile may add a
// CA certificate file to the system's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Messages.h"

inline const char* const kNotAuthenticated = "Nicht authentifiziert.";
inline const char* const kTimeoutText = "Timeout!";

// Letters A-Z, a-z and digits stay, a space becomes "%20", every other
// byte "%" + two upper-case hex digits.
std::string NorvexUrlEncode(const std::string& value);

class TNorvexClientUpload {
 public:
  TNorvexClientUpload();
  ~TNorvexClientUpload();
  TNorvexClientUpload(const TNorvexClientUpload&) = delete;
  TNorvexClientUpload& operator=(const TNorvexClientUpload&) = delete;

  // POST "ADMINLOGINUSER=..&ADMINLOGINPASSWORD=.."; true when a session id
  // came with a redirection target or the final Location header.
  bool Login(const std::string& url, const std::string& user, const std::string& password);
  // Multipart upload of one file; true on status 200. Throws EFileError
  // when the file cannot be read.
  bool UploadFile(const std::string& url, const std::string& filePath, const std::string& safeProgramName,
                  const std::string& programUniqueId, const std::string& programName);
  // True when the server answers 200 with the file's own checksum.
  bool IsFileCurrent(const std::string& url, const std::string& filePath, const std::string& safeProgramName);
  bool ReloadScript(const std::string& url);
  bool DeleteProject(const std::string& url, const std::string& programName);
  // GET, reply ignored; the session ends in any case.
  void Logout(const std::string& url);
  // port: decimal text, 0 when it is none (0 then means 80); host empty:
  // direct connections. bypass: hosts reached directly, separated by ",".
  void SetProxy(const std::string& host, const std::string& port, const std::string& user,
                const std::string& password, const std::string& bypass = std::string());

  int32_t SessionId() const { return sessionId_; }
  bool LoggedIn() const { return sessionId_ != 0; }
  const std::string& LastText() const { return lastText_; }
  // HTTP status of the last request, 0 when there was no reply.
  int LastStatusCode() const { return lastStatus_; }
  // Reply body of the last request.
  const std::string& LastReply() const { return lastReply_; }

  // Seconds without transfer progress before a request is ended.
  int TimeOut = 30;
  std::string CaFile;

  std::function<void(const TMessage& text)> OnStatus;
  std::function<void(int percent)> OnProgress;
  // Bytes of a request body sent so far, of `total` (the speed display).
  std::function<void(int64_t sent, int64_t total)> OnSent;
  std::function<void()> OnTimeout;

  // How many connections this client has opened so far (requests of one
  // upload share one).
  int64_t ConnectionsOpened() const;

  struct Impl;  // internal

 private:
  enum class Kind { Login, Upload, CheckCrc, Reload, Delete, Logout };
  struct StreamedBody;
  // body is sent as it is, or, with streamed, the streamed body instead.
  bool Request(Kind kind, const std::string& url, const std::string& body, const std::string& contentType,
               StreamedBody* streamed = nullptr);
  std::unique_ptr<Impl> d_;
  int32_t sessionId_ = 0;
  std::string lastText_;
  std::string lastReply_;
  int lastStatus_ = 0;
  bool watchdogArmed_ = false;  // interval is 300 s until the first login/logout
};
