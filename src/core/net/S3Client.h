#pragma once
// A client for S3-compatible object storage on libcurl: objects are put,
// read, looked at, removed and listed under a prefix; large files go up in
// multipart uploads. Requests are signed with AWS Signature Version 4 by
// curl; the body's SHA-256 is computed here and signed with it, so the
// server refuses a body that arrives changed.
//
// Payload files go up through a pool of a few connections (one curl multi
// handle, driven by the caller's thread): Queue() starts a file and returns
// when a connection is free again, Drain() waits until every queued file
// has arrived, Abandon() stops everything at once and removes the
// multipart uploads it had begun. A multipart file's parts share the pool,
// each read from the file when its turn comes, so at most Connections
// parts are in memory at a time.
//
// Errors are ES3Error with a message for the user (a refused signature, an
// unknown key, a missing bucket named as such); a StopRequested that
// answers true ends the running transfers with ES3Stopped. The secret
// never appears in a message.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Messages.h"

class ES3Error : public EMessageError {
 public:
  ES3Error(TMessage message, int status = 0, std::string code = {})
      : EMessageError(std::move(message)), Status(status), Code(std::move(code)) {}
  int Status;        // the HTTP status; 0 when no reply came
  std::string Code;  // the server's error code ("NoSuchKey", ...)
};
// The transfer was ended by StopRequested.
class ES3Stopped : public ES3Error {
 public:
  ES3Stopped() : ES3Error(Msg(TMessageId::UserCancelled)) {}
};

// Multipart uploads: files from this size on, in parts of this size (the
// last one smaller; S3 asks at least 5 MiB of every part but the last).
inline constexpr int64_t kS3MultipartThreshold = int64_t{16} << 20;
inline constexpr int64_t kS3PartSize = int64_t{8} << 20;
inline constexpr int64_t kS3MinPartSize = int64_t{5} << 20;
// S3's limit of parts per upload.
inline constexpr int kS3MaxParts = 10000;

struct TS3Login {
  // "https://host[:port]" (or http:// for a server on this computer); no path.
  std::string Endpoint;
  // Path style: https://host/bucket/key; else virtual-hosted style:
  // https://bucket.host/key.
  bool PathStyle = false;
  std::string Region = "us-east-1";
  std::string Bucket;
  std::string AccessKeyId;
  std::string SecretKey;
  // PEM file trusted besides the system's certificates; empty: those only.
  std::string CaFile;
  // An HTTP proxy; host empty: a direct connection.
  std::string ProxyHost;
  int ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  std::string ProxyBypass;
};

struct TS3Object {
  std::string Key;
  int64_t Size = 0;
  std::string ETag;
};

struct TS3Upload {
  std::string Key;
  std::string UploadId;
};

// The form of an endpoint the client accepts: "http(s)://host[:port]",
// an optional "/" at the end. False for anything else.
bool ValidS3Endpoint(const std::string& endpoint);
// Percent-encoding of a key or query value as S3 signs it (RFC 3986
// unreserved characters stay; "/" stays when keepSlash).
std::string S3Encode(const std::string& text, bool keepSlash);

class TS3Client {
 public:
  explicit TS3Client(TS3Login login);
  ~TS3Client();
  TS3Client(const TS3Client&) = delete;
  TS3Client& operator=(const TS3Client&) = delete;

  const TS3Login& Login() const { return login_; }

  // Seconds without progress (or without a connection) before a request
  // is given up.
  int TimeoutSeconds = 30;
  // Parallel connections of the pool (1: one transfer at a time).
  int Connections = 4;
  int64_t MultipartThreshold = kS3MultipartThreshold;
  int64_t PartSize = kS3PartSize;
  // Objects per page of a listing (the server may give fewer).
  int ListPageSize = 1000;

  // Asked while transfers run; true ends them at once (ES3Stopped).
  std::function<bool()> StopRequested;
  // Bytes of the queued files sent so far and their sum, as they grow.
  std::function<void(int64_t done, int64_t total)> OnProgress;
  // A queued file has arrived whole (its key).
  std::function<void(const std::string& key)> OnStored;

  // --- single requests ---------------------------------------------------
  void Put(const std::string& key, const std::string& body);
  // The object's content; ES3Error with Status 404 when there is none, or
  // when it is larger than maxSize.
  std::string Get(const std::string& key, size_t maxSize);
  // The object's content in pieces as they arrive (at most a few dozen KB
  // each, nothing kept here); errors as Get's. A piece answered with false
  // ends the transfer, and GetTo returns false; true when the receiver got
  // the whole object.
  bool GetTo(const std::string& key, int64_t maxSize, const std::function<bool(const char*, size_t)>& piece);
  // Its size; -1 when there is no such object.
  int64_t Head(const std::string& key);
  // Absent objects are no error (as S3 answers).
  void Delete(const std::string& key);
  // Every object whose key starts with prefix, over as many pages as the
  // server gives.
  std::vector<TS3Object> List(const std::string& prefix);
  // The bucket answers and the login is accepted (one listing of at most
  // one object under prefix).
  void Check(const std::string& prefix = {});

  // --- multipart uploads -------------------------------------------------
  std::string CreateMultipart(const std::string& key);
  // The part's ETag.
  std::string UploadPart(const std::string& key, const std::string& uploadId, int partNumber, const std::string& body);
  // parts: part number -> ETag, all of them.
  void CompleteMultipart(const std::string& key, const std::string& uploadId, const std::map<int, std::string>& parts);
  void AbortMultipart(const std::string& key, const std::string& uploadId);
  // Uploads begun and neither completed nor aborted under prefix.
  std::vector<TS3Upload> ListMultipartUploads(const std::string& prefix);

  // --- the pool ----------------------------------------------------------
  // Starts sending a local file to key (multipart from MultipartThreshold
  // on) and returns when fewer than Connections transfers run. An error of
  // any file queued before is thrown here (or by Drain).
  void Queue(const std::string& localFile, const std::string& key);
  // Returns when every queued file has arrived.
  void Drain();
  // Ends every running transfer at once and aborts the multipart uploads
  // begun by the pool; errors while aborting are reported in the result
  // (key and message), never thrown.
  std::vector<std::pair<std::string, std::string>> Abandon();
  // Files queued and not yet arrived.
  size_t Pending() const;

 public:
  // The pool's pieces (S3Client.cpp).
  struct Request;
  struct FileJob;
  struct Pool;

 private:
  // A URL for key (empty: the bucket) and a canonical query.
  std::string Url(const std::string& key, const std::string& query) const;
  std::unique_ptr<Request> NewRequest(const std::string& method, const std::string& key, const std::string& query,
                                      std::string body);
  // Runs a request through the pool's loop until it has its answer.
  std::unique_ptr<Request> Run(std::unique_ptr<Request> request);
  // Runs one request through the pool's loop; throws on any status but 2xx.
  std::string Perform(const std::string& method, const std::string& key, const std::string& query,
                      std::string body = {}, int* status = nullptr, std::vector<std::string>* headers = nullptr,
                      bool notFoundIsOk = false, size_t maxBody = size_t{64} << 20);
  void StartNext();
  void RunUntil(const std::function<bool()>& done);
  void Finished(Request& r);
  void Progress();

  TS3Login login_;
  std::unique_ptr<Pool> pool_;
};
