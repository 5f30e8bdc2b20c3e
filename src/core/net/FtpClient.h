#pragma once
// A small FTP client on libcurl for the upload engine and the connection
// test: log in once, then work in one directory over the same control
// connection (curl keeps it alive in the handle between calls). The same
// client speaks FTP over TLS (explicit or implicit) and SFTP: the commands
// are the same, only the connection differs.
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

typedef void CURL;

class EFtpError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

enum class TFtpProtocol {
  Ftp,          // clear text
  ExplicitTls,  // AUTH TLS on the FTP port, then every connection protected
  ImplicitTls,  // TLS from the first byte (port 990)
  Sftp,         // SSH file transfer
};

// The usual port of a protocol.
int DefaultPort(TFtpProtocol protocol);

// A host's name in a known-hosts file, as OpenSSH writes it: the bare
// host for port 22, "[host]:port" for any other.
std::string KnownHostsName(const std::string& host, int port);
// Appends the host's key (the raw public key blob) to a known-hosts file,
// made with its folder when missing; the error's text, empty on success.
std::string AddKnownHost(const std::string& file, const std::string& host, int port, const std::string& keyBlob);

// An HTTP proxy; FTP and SFTP go through it by CONNECT. Host empty: a
// direct connection.
struct TFtpProxy {
  std::string Host;
  int Port = 0;  // 0: 8080
  std::string Username;
  std::string Password;
  std::string Bypass;  // hosts reached directly, separated by ","
};

struct TFtpLogin {
  std::string Host;
  int Port = 21;
  std::string Username;
  std::string Password;
  bool Passive = true;
  TFtpProtocol Protocol = TFtpProtocol::Ftp;
  // TLS: the certificate is verified against the system's trusted
  // certificates plus CaFile (PEM), or, for a self-signed server, the
  // SHA-256 fingerprint of exactly this certificate (hex, ":" allowed).
  std::string CaFile;
  std::string CertFingerprint;
  // SFTP: a private key file (with its pass phrase) instead of the
  // password; the server's host key must be in KnownHostsFile or have the
  // pinned fingerprint HostKeyFingerprint ("SHA256:..." as ssh prints it).
  std::string KeyFile;
  std::string KeyPassphrase;
  std::string KnownHostsFile;
  std::string HostKeyFingerprint;
  TFtpProxy Proxy;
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
  // SFTP: the server offers a host key that the known-hosts file does not
  // hold (its "SHA256:..." fingerprint). True trusts it and adds it to the
  // file; false ends the login with an error naming the fingerprint.
  std::function<bool(const std::string& host, const std::string& fingerprint)> OnUnknownHostKey;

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
  // RETR of a file (path rules as MakeDir), handed on in pieces as they
  // arrive; `piece` returns false to end the transfer. Refuses more than
  // maxSize bytes. Throws EFtpError when the transfer fails or was ended.
  void DownloadTo(const std::string& path, int64_t maxSize, const std::function<bool(const char*, size_t)>& piece);
  // DELE of a file of the working directory.
  void Delete(const std::string& name);
  // RMD, with MakeDir's path rules.
  void RemoveDir(const std::string& path);
  // STOR in binary mode of a local file into the working directory.
  void Store(const std::string& localFile, const std::string& name);

  // Bytes stored since Connect.
  int64_t BytesStored() const { return bytesStored_; }

  // SFTP: the fingerprint of the host key of the last login, "" before.
  const std::string& HostKeyFingerprint() const { return hostKeyFingerprint_; }
  // TLS: the fingerprint of the server's certificate of the last login.
  const std::string& CertFingerprint() const { return certFingerprint_; }
  // TLS: the last login failed because nothing trusts that certificate.
  bool CertificateRefused() const { return certificateRefused_; }

 private:
  struct Request;
  void Perform(Request& r);
  std::string AbsolutePath(const std::string& path) const;
  std::string UrlForDir(const std::string& absDir) const;
  // One command on a path, in the FTP or the SFTP form; throws EFtpError
  // with the server's reply when it is refused (the connection stays).
  void Quote(const std::string& ftpVerb, const std::string& sftpVerb, const std::string& absPath);
  void ApplyConnection(CURL* curl, Request& r);
  std::map<std::string, int64_t> SftpSizes(const std::string& absDir);
  int CheckHostKey(const struct curl_khkey* found, int match);
  std::string ErrorOf(const Request& r) const;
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
  // The reply to a quoted command: it is sent before curl's own commands of
  // the same request, whose replies follow it.
  std::string quoteSent_;
  bool awaitQuoteReply_ = false;
  int quoteCode_ = 0;
  std::string quoteReply_;
  std::string hostKeyFingerprint_;
  std::string certFingerprint_;
  bool certificateRefused_ = false;
  std::string hostKeyError_;
  bool sftp_ = false;
};
