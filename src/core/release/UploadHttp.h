#pragma once
// Upload to the update server component over HTTP(S): login, a checksum
// question per file, multipart upload, reload of the control file, logout.
#include "ReleaseUpload.h"
#include "UploadTarget.h"

class TNorvexClientUpload;

// The address of the update server component's administration: the
// settings' server path, on TLS when "SSL verwenden" is set (an "http://"
// path becomes "https://"; the certificate is verified as for any https
// path).
std::string AdminServerUrl(const std::string& serverPath, bool useSsl);
// True when the administration login would travel without TLS.
bool AdminPasswordInClear(const std::string& serverPath, bool useSsl);

class TUploadHttp : public TUploadTarget {
 public:
  // The client outlives the target (and may stay logged in).
  TUploadHttp(const TUploadContext& context, TNorvexClientUpload& client);
  ~TUploadHttp() override;

  TMessage MethodLine() const override { return Msg(TMessageId::UploadMethodHttp); }
  TDialogStyle DialogStyle() const override { return {true, true}; }
  void Connect() override;
  bool IsCurrent(const TServerFile& file) override;
  void StoreFile(const TServerFile& file) override;
  void StoreControlFile(const TServerFile& file) override { StoreFile(file); }
  bool PublishControlFile() override;
  void Close(bool failed, const std::function<void()>& summary) override;

  std::string Location() const override;
  void DeleteProject() override;

 private:
  std::string Url(const char* path) const;
  void ApplyProxy();
  void Login();
  void EnsureSession();
  void ThrowIfTimedOut() const;
  // Throws "<what>:\r\n<the client's last text>" (or "Timeout!").
  [[noreturn]] void ThrowClientError(TMessageId what) const;

  TNorvexClientUpload& client_;
  bool timedOut_ = false;
  // The transfer display of the running request.
  TTransferMeter meter_;
  int64_t meterTotal_ = -1;
  int64_t meterSent_ = 0;
  bool proxyLogged_ = false;
};
