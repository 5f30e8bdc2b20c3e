#pragma once
// Upload to S3-compatible object storage: the host setting names the
// bucket and a prefix ("s3://bucket/prefix"), every program goes under
// prefix/<current program>/ as into the FTP folder. What is sent is decided
// as for FTP, by the control file the storage holds: it is read and
// removed first, the payload files that changed go up (several at once,
// large ones in parts), and the control file goes up alone once every
// payload file has arrived. A failed or cancelled upload leaves no control
// file and removes the multipart uploads it had begun; the next upload
// removes any that an upload cut off harder left under the prefix.
#include <map>
#include <memory>
#include <string>

#include "UploadTarget.h"
#include "net/S3Client.h"

class TServerSettings;
class TUpdateScript;

// "s3://bucket/prefix": the bucket and the prefix without "/" at either end.
struct TS3Address {
  std::string Bucket;
  std::string Prefix;
};
bool IsS3Address(const std::string& text);
// Throws EUploadError when the address names no valid bucket.
TS3Address ParseS3Address(const std::string& text);
// The client's login from the server settings (endpoint, style, region,
// keys, CA file, proxy); throws EUploadError naming what is missing.
TS3Login S3LoginOf(const TServerSettings& settings, const std::string& bucket);

// Sizes of the multipart uploads; tests make them small.
struct TS3Limits {
  int64_t MultipartThreshold = kS3MultipartThreshold;
  int64_t PartSize = kS3PartSize;
};

class TUploadS3 : public TUploadTarget {
 public:
  TUploadS3(const TUploadContext& context, bool allFiles, const TS3Limits& limits = {});
  ~TUploadS3() override;

  TMessage MethodLine() const override;
  void Connect() override;
  void ReadServerState() override;
  void EnterProgram(const TProgram& program) override;
  bool IsCurrent(const TServerFile& file) override;
  TMessage SendLine(const TServerFile& file) const override;
  void StoreFile(const TServerFile& file) override;
  bool SendsInBackground() const override { return true; }
  void FinishPayload() override;
  void StoreControlFile(const TServerFile& file) override;
  void Close(bool failed, const std::function<void()>& summary) override;

 private:
  std::string KeyOf(const std::string& name) const { return keyPrefix_ + name; }
  void DeleteControlFile(const std::string& name);
  std::unique_ptr<TUpdateScript> ReadControlFile(const std::string& name);
  // Aborts the multipart uploads left under the prefix.
  void RemoveOpenUploads();
  // Runs a client call; a stop by the user becomes the engine's cancel.
  template <class F>
  auto Guarded(F&& f) -> decltype(f());

  const bool allFiles_;
  const TS3Limits limits_;
  std::unique_ptr<TS3Client> client_;
  TS3Address address_;
  std::string keyPrefix_;  // "prefix/Program/"
  // The objects under the prefix by name (without the prefix) and size.
  std::map<std::string, int64_t> listing_;
  std::unique_ptr<TUpdateScript> serverScript_;
  std::unique_ptr<TUpdateScript> programScript_;
  const TProgram* serverProgram_ = nullptr;
  TTransferMeter meter_;
  int64_t meterTotal_ = 0;
  // Payload files handed to the client and not stored yet, by key.
  std::map<std::string, TServerFile> sending_;
};
