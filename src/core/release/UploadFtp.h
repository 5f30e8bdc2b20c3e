#pragma once
// Upload to an FTP server: every program into the current program's
// folder, the server's control file compared with the local one (unless
// all files are to go), STOR per file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ReleaseUpload.h"
#include "UploadTarget.h"

class TFtpClient;
class TUpdateScript;
enum class TFtpWorkMode;

class TUploadFtp : public TUploadTarget {
 public:
  // allFiles: send everything without looking at the server's files. The
  // client outlives the target.
  TUploadFtp(const TUploadContext& context, TFtpClient& ftp, bool allFiles);
  ~TUploadFtp() override;

  std::string Method() const override { return "FTP"; }
  void Connect() override;
  void ReadServerState() override;
  void EnterProgram(const TProgram& program) override;
  bool IsCurrent(const TServerFile& file) override;
  std::string SendLine(const TServerFile& file) const override;
  void StoreFile(const TServerFile& file) override;
  void StoreControlFile(const TServerFile& file) override;
  void Close(bool failed, const std::function<void()>& summary) override;

 private:
  void Status(const std::string& text);
  void EnterDirectory();
  // The entry of the listing by that name (compared without regard to
  // case); empty when there is none.
  std::string Listed(const std::string& name) const;
  void DeleteControlFile(const std::string& name);
  void WorkBegin(int64_t total);
  void Work(TFtpWorkMode mode, int64_t done);
  void WorkEnd();

  TFtpClient& ftp_;
  const bool allFiles_;
  TFtpTarget target_;
  // What the server holds: its listing and its control file.
  std::vector<std::string> listing_;
  std::unique_ptr<TUpdateScript> serverScript_;
  const TProgram* serverProgram_ = nullptr;
  // The transfer display.
  std::chrono::steady_clock::time_point transferStart_;
  std::chrono::steady_clock::time_point lastSpeedReport_;
  int64_t transferMax_ = 0;
  double speed_ = 0;
};
