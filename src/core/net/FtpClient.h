#pragma once
// A small FTP client on libcurl for the upload engine and the connection
// test: log in once, then work in one directory over the same control
// connection (curl keeps it alive in the handle between calls).
//
// Errors are EFtpError carrying the server's reply or the transport's
// message. A server that stops answering or stops moving data for
// TimeoutSeconds ends the running command with an error instead of
// blocking the caller for ever.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Messages.h"

class EFtpError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

struct TFtpLogin {
  std::string Host;
  int Port = 21;
  std::string Username;
  std::string Password;
  bool Passive = true;
};

enum class TFtpWorkMode { Read, Write };

class TFtpClient {
 public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Protocol lines sent to the server and connection events. The PASS
  // command is passed as "PASS (hidden)"; receivers mask again anyway.
  std::function<void(const TMessage&)> OnStatus;
  // Transfer display: start with the announced size (0 when unknown),
  // bytes so far, end.
  std::function<void(TFtpWorkMode, int64_t total)> OnWorkBegin;
  std::function<void(TFtpWorkMode, int64_t done)> OnWork;
  std::function<void(TFtpWorkMode)> OnWorkEnd;
  // Asked while a transfer runs; true ends it at once (the transfer then
  // fails with EFtpError).
  std::function<bool()> StopRequested;

  int TimeoutSeconds = 30;

  // Connects and logs in. Returns false when the server refused the
  // login (LoginReply() then holds its reply lines, LastReplyCode() the
  // code); transport failures throw EFtpError.
  bool Connect(const TFtpLogin& login);
  bool Connected() const { return connected_; }
  // Sends QUIT and closes the connection; never throws.
  void Disconnect();

  // Reply lines of the login (greeting up to the answer to PASS/USER).
  const std::vector<std::string>& LoginReply() const { return loginReply_; }
  int LastReplyCode() const { return lastCode_; }
  // The last reply line of the server, for messages.
  const std::string& LastReply() const { return lastReply_; }

  // Directory the server put us in after login ("/" when unknown).
  const std::string& EntryPath() const { return entryPath_; }
  // Absolute path of the working directory.
  std::string CurrentDir() const;

  // MKD; a path starting with "/" is absolute, any other relative to the
  // working directory.
  void MakeDir(const std::string& path);
  // CWD with the same path rules; the working directory is unchanged on
  // failure.
  void ChangeDir(const std::string& path);
  // Names of the entries of the working directory (file name parts only).
  std::vector<std::string> ListNames();
  // The files of the working directory with their sizes, by MLSD; nullopt
  // when the server does not know the command (the caller asks SIZE).
  std::optional<std::map<std::string, int64_t>> ListSizes();
  // SIZE of a file of the working directory; -1 when the server gives none
  // (no such file, or no SIZE command).
  int64_t SizeOf(const std::string& name);
  // RETR of a file of the working directory into memory; refuses more
  // than maxSize bytes.
  std::string Download(const std::string& name, size_t maxSize);
  // DELE of a file of the working directory.
  void Delete(const std::string& name);
  // RMD, with MakeDir's path rules.
  void RemoveDir(const std::string& path);
  // STOR in binary mode of a local file into the working directory.
  void Store(const std::string& localFile, const std::string& name);

  // Bytes stored since Connect.
  int64_t BytesStored() const { return bytesStored_; }

 private:
  struct Request;
  void Perform(Request& r);
  std::string AbsolutePath(const std::string& path) const;
  std::string UrlForDir(const std::string& absDir) const;
  void Quote(const std::string& command);
  void RequireConnection() const;
  void HandleDebug(int type, const char* data, size_t size);
  void CloseHandles();

  // The control connection lives in these curl handles between calls.
  struct Handles;
  std::unique_ptr<Handles> handles_;
  TFtpLogin login_;
  bool connected_ = false;
  bool inLogin_ = false;
  std::string entryPath_ = "/";
  std::string cwd_;  // absolute
  std::vector<std::string> loginReply_;
  std::string lastReply_;
  int lastCode_ = 0;
  int64_t bytesStored_ = 0;
  std::string pending_;  // partial reply line from the debug callback
};
