#pragma once
// A published release read back from where the update clients get it: a
// folder, an FTP, FTPS or SFTP directory, or a web address. The check
// reads each program's control file there and looks for every server file
// it names with the recorded compressed size; the deep check also reads
// each one and compares what it decodes to with the recorded size and
// checksum.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interaction.h"

class TServerSettings;
class TUpdateScript;

using TPieceReceiver = std::function<bool(const char* data, size_t size)>;

// Files by paths relative to the place ("a.nvs", "My App/a.bi_"), always
// with "/" between the parts. Errors of the place's transport (a refused
// login, a server that fails) are thrown as EUploadError.
class TRemotePlace {
 public:
  virtual ~TRemotePlace() = default;
  // The file's full address, for messages.
  virtual std::string AddressOf(const std::string& path) const = 0;
  // The file's size; -1 when there is no such file.
  virtual int64_t SizeOf(const std::string& path) = 0;
  // The file's bytes in pieces; false when there is no such file. More
  // than maxSize bytes end the read with an error.
  virtual bool Read(const std::string& path, int64_t maxSize, const TPieceReceiver& piece) = 0;
  // The names of the files of a folder ("" the place itself); nullopt when
  // the place cannot list (a web address).
  virtual std::optional<std::vector<std::string>> FileNames(const std::string& folder) = 0;
};

struct TRemoteOpenOptions {
  // The project file, for folder addresses relative to it; may be empty.
  std::string ProjectFileName;
  int TimeoutSeconds = 30;
  // Asked for an SFTP server's unknown host key; none: refused.
  std::function<bool(const std::string& host, const std::string& fingerprint, const std::string& knownHosts)>
      TrustHostKey;
};

// By the address: "http://", "https://" a web address; "ftp://",
// "ftpes://", "ftps://", "sftp://" a server directory, logged in with the
// server settings (their login when their host is the address's host,
// else the user written in the address, else anonymous); "s3://bucket/
// prefix" objects of S3-compatible storage, with the settings' endpoint
// and keys; "file://", a path, or anything else a folder. Connects at once.
std::unique_ptr<TRemotePlace> OpenRemotePlace(const std::string& address, const TServerSettings& settings,
                                              const TRemoteOpenOptions& options);

struct TRemoteProblem {
  std::string Where;  // the program, file or address concerned
  std::string What;
};

struct TRemoteCheckResult {
  int ControlFiles = 0;
  int Programs = 0;
  int Files = 0;  // server files found and checked
  std::vector<TRemoteProblem> Problems;
  bool Ok() const { return Problems.empty() && ControlFiles > 0; }
};

struct TRemoteCheckOptions {
  bool Deep = false;  // read and decode every server file
  // Progress: the path being looked at.
  std::function<void(const std::string& path)> OnFile;
  std::function<bool()> StopRequested;
};

// With a project: each program's control file where the uploads put it
// under the place (<program>.nvs, <program>/<program>.nvs or, as an FTP
// upload shares one folder, <other program>/<program>.nvs), compared with
// the project's own, and the files it names. Without one (project null):
// `controlFile` if it is not empty, else every control file (*.nvs) the
// place lists at its top.
TRemoteCheckResult CheckRemoteRelease(TRemotePlace& place, TUpdateScript* project, const std::string& controlFile,
                                      const TRemoteCheckOptions& options);
