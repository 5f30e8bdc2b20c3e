#pragma once
// Upload to an FTP server: every program into the current program's
// folder, the server's control file compared with the local one (unless
// all files are to go), STOR per file.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ReleaseUpload.h"
#include "net/FtpClient.h"
#include "UploadTarget.h"

class TFtpClient;
class TParallelTransfers;
class TServerSettings;
enum class TFtpProtocol;
class TUpdateScript;
enum class TFtpWorkMode;

class TUploadFtp : public TUploadTarget {
 public:
  // allFiles: send everything without looking at the server's files. The
  // client outlives the target.
  TUploadFtp(const TUploadContext& context, TFtpClient& ftp, bool allFiles);
  ~TUploadFtp() override;

  TMessage MethodLine() const override;
  void Connect() override;
  void ReadServerState() override;
  void EnterProgram(const TProgram& program) override;
  bool IsCurrent(const TServerFile& file) override;
  TMessage SendLine(const TServerFile& file) const override;
  void StoreFile(const TServerFile& file) override;
  bool SendsInBackground() const override { return Connections > 1; }
  void StoreControlFile(const TServerFile& file) override;
  void FinishPayload() override;
  void Close(bool failed, const std::function<void()>& summary) override;

  // How many connections send payload files at once (1: the login's own
  // connection sends everything, one file after the other).
  int Connections = 1;

 private:
  void Status(const TMessage& text);
  void EnterDirectory();
  // The entry of the listing by that name (compared without regard to
  // case); empty when there is none.
  std::string Listed(const std::string& name) const;
  void DeleteControlFile(const std::string& name);
  // A control file on the server, read; null when it is tiny or damaged.
  std::unique_ptr<TUpdateScript> ReadControlFile(const std::string& found);
  void WorkBegin(int64_t total);
  void Work(TFtpWorkMode mode, int64_t done);
  void WorkEnd();
  // The server's size of a file the listing names; -1 when it gives none.
  int64_t ServerSize(const std::string& listedName);
  // One upload into the folder at a time: a lock folder on the server with
  // a file naming its owner and the time, renewed while the upload runs
  // and removed at its end; one older than kLockExpiry is taken over.
  void AcquireLock();
  void WriteLockOwner();
  void RenewLock();
  void ReleaseLock();

  // A further connection for parallel transfers, logged in as the first.
  std::unique_ptr<TFtpClient> ConnectWorker(const std::string& directory) const;

  TFtpClient& ftp_;
  const bool allFiles_;
  TFtpLogin login_;
  std::unique_ptr<TParallelTransfers> parallel_;
  TFtpTarget target_;
  // What the server holds: its listing and its control file.
  std::vector<std::string> listing_;
  std::unique_ptr<TUpdateScript> serverScript_;
  // The control file of the program being sent, when it is not the current one.
  std::unique_ptr<TUpdateScript> programScript_;
  const TProgram* serverProgram_ = nullptr;
  // Sizes by name from MLSD; without it, SIZE per file.
  std::optional<std::map<std::string, int64_t>> sizes_;
  bool lockHeld_ = false;
  std::string lockKey_;  // the lock's name among those this process holds
  std::chrono::steady_clock::time_point lockWritten_;
  // The transfer display.
  TTransferMeter meter_;
  int64_t transferMax_ = 0;
};

// The port of an FTP login: the one written in the address, else the port
// setting, else the protocol's usual one.
int FtpPortOf(int addressPort, const std::string& portSetting, TFtpProtocol protocol);
// TLS, SSH and proxy settings of a login from the server settings.
void ApplyTransportSettings(TFtpLogin& login, const TServerSettings& settings);
// The question of an unknown SFTP host key (message UnknownHostKey, with
// Yes and No); true trusts the key and writes it to the known hosts.
using THostKeyQuestion = std::function<bool(const TMessage& question)>;
// Runs connect (a login of ftp with login) with the question asked for an
// unknown host key; a key that was not trusted ends in EUploadError
// HostKeyRefused, which names its fingerprint and the setting that would
// trust it. No question: the key is refused. An untrusted certificate
// ends in EFtpError CertificateRefused, which names its fingerprint and
// the settings.
void ConnectAskingHostKey(TFtpClient& ftp, const TFtpLogin& login, const THostKeyQuestion& ask,
                          const std::function<void()>& connect);
// "FTP", "FTPS", "SFTP".
std::string FtpMethodName(TFtpProtocol protocol);

// The lock folder in an upload's folder and its owner file; a release
// never names a server file like that (server names end in "_" or a digit).
inline constexpr const char* kFtpLockFolder = ".nvxlock";
inline constexpr const char* kFtpLockOwner = "owner";
// A lock is renewed every few minutes while its upload runs; one that has
// not been renewed for this long belongs to an upload that ended without
// removing it.
inline constexpr std::chrono::minutes kFtpLockExpiry{30};
inline constexpr std::chrono::minutes kFtpLockRenewal{5};
