#pragma once
// The upload engine: transfers the server files of a release to an FTP
// server, to the update server component over HTTP, or into a folder, and
// removes a project's files from the server again. UI-free: questions,
// status, log lines and progress go through TInteraction. The transports
// are TUploadTarget classes (UploadTarget.h); the engine keeps the
// questions, the order and the counters.
//
// Progress mapping: Progress(position, max) is the total bar,
// FileProgress(percent) the file bar. Questions (their message ids name
// them in the unattended answer table): SaveBeforeUpload (Ok/Cancel),
// RecreateBeforeUpload (Yes/Cancel), DeleteProject (Yes/No).
//
// Errors are thrown as EUploadError with their message; errors of the
// FTP client (EFtpError) and of local files (EFileError) are passed on as
// they are. The closing steps (logout, QUIT, counters) run before.

#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Interaction.h"
#include "ReleaseOutcome.h"
#include "UploadS3.h"
#include "net/FtpClient.h"
#include "persistence/AdminConfig.h"

class TProjectDocument;
class TUpdateScript;
class TProgram;
class TNorvexClientUpload;
class TFtpClient;
class TUploadTarget;
struct TServerFile;
struct TUploadContext;

class EUploadError : public EMessageError {
 public:
  explicit EUploadError(TMessage message) : EMessageError(std::move(message)) {}
};

enum class TUploadMethod { umHttp, umFtp, umNetwork, umUnknown, umS3 };
// By the address, lower-cased: "http"/"www" HTTP, "ftp" FTP, "\\" network
// folder (and so are a local absolute path, where paths are rooted at "/",
// and a path relative to the project file starting with "./" or "../"),
// anything else unknown (uploads treat it as a folder, deletion refuses
// it). The server settings page decides its enabling rules by it too.
TUploadMethod UploadMethodOf(const std::string& updateUrl);
// The method an upload uses: "s3://" in the address, or in the host
// setting for an address the clients read by HTTP (or FTP), is S3
// object storage; otherwise as above.
TUploadMethod UploadMethodOf(const std::string& updateUrl, const std::string& hostSetting);
// "HTTP", "FTP", "Netzwerk", "Unbekannt".
TMessage UploadMethodCaption(TUploadMethod method);

// An FTP address as the host setting or a program's address has it:
// "ftp://" (or none) clear text, "ftpes://" FTP with AUTH TLS, "ftps://"
// TLS from the first byte (port 990), "sftp://" SSH; a port may follow
// the host ("host:2121", "[::1]:2121").
struct TFtpAddress {
  TFtpProtocol Protocol = TFtpProtocol::Ftp;
  bool Secure = false;  // a scheme other than ftp:// was written
  std::string Host;
  int Port = 0;      // 0: none written
  std::string Path;  // after the host, without the leading "/"
};
TFtpAddress ParseFtpAddress(const std::string& text);

struct TFtpTarget {
  std::string Host;
  std::string Directory;  // relative, ends with the safe program name
  TFtpProtocol Protocol = TFtpProtocol::Ftp;
  int Port = 0;  // written in the address; 0: the port setting decides
};
// Host, port, protocol and directory from the FtpHostname setting and the
// program's address; a secure scheme in either of them wins. Throws
// EUploadError "Keine Zieladresse angegeben." when both are empty.
TFtpTarget FtpTargetOf(const std::string& ftpHostname, const std::string& updateUrl,
                       const std::string& programName);

// The system proxy for an address ("https" or "http" by its scheme); all
// fields empty when the address's host is on the exception list (Bypass).
TProxySetting ProxyForUrl(const std::string& url);
// Whether host is matched by an exception list ("a.com,.b.org,*,<local>").
bool ProxyBypassed(const std::string& host, const std::string& bypass);

// "Upload Geschwindigkeit: 12.34 KB/s; Time remaining  0: 0: 3" style text
// of the FTP transfer display; remaining empty when the speed is 0.
TMessage TransferSpeedText(bool upload, double kbPerSecond, int64_t bytesLeft);

// What one command sees of the open project (taken from the document
// when it starts).
struct TUploadProject {
  TUpdateScript* Script = nullptr;
  // The program whose address decides the method; none: the first program
  // of the first vendor.
  TProgram* CurrentProgram = nullptr;
  // The project file; its name with ".nvs" is the control file's local name.
  std::string ProjectFileName;
};

// Each file of a run counts once: payload files and dialog texts as
// uploaded or current (together the summary's total), the control files
// apart.
struct TUploadCounters {
  int LookedAt = 0;  // payload files looked at
  int Uploaded = 0;
  int Current = 0;
  int ControlUploaded = 0;
  int ControlCurrent = 0;
  int Total() const { return Uploaded + Current; }
};

class TChecksumCache;
class TServerSettings;

// The most connections an upload opens to one server at once.
inline constexpr int kMaxUploadConnections = 16;
// The UploadConnections setting as an upload uses it: 4 when none is set,
// at most kMaxUploadConnections.
int UploadConnectionsOf(const TServerSettings& settings);

class TReleaseUpload {
 public:
  TReleaseUpload(TAdminConfiguration& config, TInteraction& ui);
  ~TReleaseUpload();
  TReleaseUpload(const TReleaseUpload&) = delete;
  TReleaseUpload& operator=(const TReleaseUpload&) = delete;

  // The upload command ("Hochladen"; allFiles: "Alle Dateien hochladen",
  // which only changes FTP). Done when a transfer ran to its end; not when
  // a question ended the command or another command is running. Next is
  // Recreate when the user agreed to create the server files anew first.
  TReleaseOutcome Upload(TProjectDocument& document, bool allFiles = false);
  // "Projekt löschen" (HTTP and folder). False when the question was
  // answered No or another command is running.
  bool DeleteProject(TProjectDocument& document);

  // The save command for a modified project ("Projekt muss vor dem Upload
  // zuerst gespeichert werden."); may throw. Empty: the document is saved
  // to its file. A document still modified afterwards stops the upload.
  std::function<void()> Save;

  const TUploadCounters& Counters() const { return counters_; }
  // The same per program, by the program's name.
  const std::map<std::string, TUploadCounters>& ProgramCounters() const { return programCounters_; }
  bool Running() const { return running_; }
  // The client stays for the engine's whole life (and may stay logged in).
  TNorvexClientUpload& Client() { return *client_; }
  TFtpClient& Ftp() { return *ftp_; }

  // Seconds without progress before an HTTP request or an FTP command is
  // given up.
  int TimeoutSeconds = 30;
  // Sizes of S3 multipart uploads.
  TS3Limits S3Limits;
  // Where the checksums of unchanged sources and server files are kept
  // between runs; empty: for one command only. Set by the constructor to
  // "Checksums.cache" in the program's data folder.
  std::string ChecksumCacheFile;

 private:
  struct ServerFiles;
  void Report(const TMessage& text);
  // A cancel request ends the command before the next transfer (and an
  // HTTP transfer at its next progress report), so a cancelled upload never
  // publishes the control file after it.
  void CheckCancel();
  void CheckServerFiles(const TUploadProject& project, TMessage& reason);
  void SaveControlFiles(const TUploadProject& project);
  // The transport for an address of that kind; a folder for an unknown one.
  std::unique_ptr<TUploadTarget> MakeTarget(TUploadMethod method, const TUploadContext& context, bool allFiles);
  void UploadPayload(TUploadTarget& target, const TProgram& program);
  void Send(TUploadTarget& target, const TServerFile& file, bool controlFile);
  void CountArrived(const TServerFile& file);

  TAdminConfiguration& config_;
  TInteraction& ui_;
  std::unique_ptr<TNorvexClientUpload> client_;
  std::unique_ptr<TFtpClient> ftp_;
  std::map<std::string, TUploadCounters> programCounters_;
  TUploadCounters counters_;
  bool running_ = false;
  TChecksumCache* checksums_ = nullptr;  // during a command
};
