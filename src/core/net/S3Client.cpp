/*
 * Uploads, downloads, lists and deletes objects in an S3-compatible bucket through one libcurl
 * multi handle, with curl doing the SigV4 signing and this code supplying the body hash. Single
 * calls (Perform, GetTo and the methods built on them) put one request into the pool through Run
 * and wait for it. Queued files become FileJobs: StartNext turns them into a PUT or a multipart
 * sequence (create, parts, complete), RunUntil drives the transfers, and Finished advances each
 * job. The Pool holds the running requests, the jobs, the multipart uploads begun but not
 * completed, the first error and byte counts. Callers Queue files, then Drain to wait for them, or
 * Abandon to drop everything and abort the begun uploads.
 */
#include "S3Client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

#include "CurlSupport.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"
#include "base/Text.h"

namespace {

// Digest of the request body for the x-amz-content-sha256 header, in lowercase hex with two
// characters per byte, so the 32-byte SHA-256 becomes 64 characters.
std::string Sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string r;
  for (unsigned int i = 0; i < len; ++i) {
    r += hex[md[i] >> 4];
    r += hex[md[i] & 15];
  }
  return r;
}

// Turns only the five named XML entities back into characters; any other '&' (a numeric reference,
// for example) is copied as it stands, so "a&amp;b&x" becomes "a&b&x".
std::string XmlDecode(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      r += s[i];
      continue;
    }
    static const struct {
      const char* entity;
      char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool found = false;
    for (const auto& e : entities)
      if (s.compare(i, std::strlen(e.entity), e.entity) == 0) {
        r += e.c;
        // The loop's own ++i moves past the last character, so only length-1 more are skipped: for
        // "&amp;" that is 4.
        i += std::strlen(e.entity) - 1;
        found = true;
        break;
      }
    if (!found) r += '&';
  }
  return r;
}

// Escapes only &, < and >, which is enough for element text such as an ETag that contains quotes.
std::string XmlEscape(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else
      r += c;
  }
  return r;
}

// The text of the first <tag>...</tag> in xml; empty when there is none.
std::string Tag(const std::string& xml, const std::string& tag) {
  // The closing tag is searched after the opening one, and only the found text is entity-decoded.
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  const size_t a = xml.find(open);
  if (a == std::string::npos) return {};
  const size_t b = xml.find(close, a + open.size());
  if (b == std::string::npos) return {};
  return XmlDecode(xml.substr(a + open.size(), b - a - open.size()));
}

// The contents of every <tag>...</tag> in xml, in order.
std::vector<std::string> Blocks(const std::string& xml, const std::string& tag) {
  std::vector<std::string> r;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  size_t at = 0;
  for (;;) {
    const size_t a = xml.find(open, at);
    if (a == std::string::npos) break;
    const size_t b = xml.find(close, a + open.size());
    if (b == std::string::npos) break;
    // Blocks are left encoded because their fields are read with Tag, which decodes; decoding here
    // as well would decode "&amp;lt;" twice.
    r.push_back(xml.substr(a + open.size(), b - a - open.size()));
    at = b + close.size();
  }
  return r;
}

// The header's name is lowercased before comparing, so name must be given in lowercase; lines
// without a colon are skipped, and the first match wins.
std::string HeaderValue(const std::vector<std::string>& headers, const std::string& name) {
  for (const std::string& h : headers) {
    const size_t colon = h.find(':');
    if (colon != std::string::npos && LowerAscii(Trim(h.substr(0, colon))) == name) return Trim(h.substr(colon + 1));
  }
  return {};
}

// "a=1&b=" from sorted names, encoded: the canonical query S3 signs. curl
// (7.88) signs the query as it is written, so it is written canonical.
std::string QueryOf(const std::map<std::string, std::string>& params) {
  // std::map yields the names in sorted order, and both names and values are encoded with '/'
  // encoded too: {uploadId "a/b", partNumber "2"} gives "partNumber=2&uploadId=a%2Fb"; an empty
  // value keeps its "=", as in "uploads=".
  std::string q;
  for (const auto& [name, value] : params) {
    if (!q.empty()) q += '&';
    q += S3Encode(name, false) + "=" + S3Encode(value, false);
  }
  return q;
}

// Declared here and defined once Request is complete, because NewRequest hands them to curl before
// that definition.
size_t ReadBody(char* buffer, size_t size, size_t count, void* userdata);
int SeekBody(void* userdata, curl_off_t offset, int origin);

}  // namespace

bool ValidS3Endpoint(const std::string& endpoint) {
  std::string e = LowerAscii(Trim(endpoint));
  size_t start = 0;
  if (e.starts_with("https://"))
    start = 8;
  else if (e.starts_with("http://"))
    start = 7;
  else
    return false;
  if (!e.empty() && e.back() == '/') e.pop_back();
  const std::string host = e.substr(start);
  if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos) return false;
  return true;
}

// Keeps the unreserved characters; every other byte becomes %XX in uppercase hex, each byte of a
// UTF-8 sequence on its own, so "a b/ä" with keepSlash gives "a%20b/%C3%A4".
std::string S3Encode(const std::string& text, bool keepSlash) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || (keepSlash && c == '/')) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

// --- requests -------------------------------------------------------------------

struct TS3Client::Request {
  // Single is a Perform or GetTo request that goes back to its caller; the others belong to a
  // FileJob and are handled by Finished.
  enum Kind { Single, Put, Create, Part, Complete };
  Kind kind = Single;
  TCurlEasy easy;
  TCurlList headers;
  CurlReply reply;
  // Buffer curl writes its error text into, read by CurlErrorText.
  char error[CURL_ERROR_SIZE] = {};
  // sigv4 lives in the request beside its handle, since the handle is given a pointer to its
  // characters.
  std::string method, key, url, sigv4;
  std::string body;
  // Position of the next body byte ReadBody hands to curl; SeekBody moves it back when the body
  // has to go again.
  size_t offset = 0;
  // Bytes uploaded so far, set by OnTransfer; Progress adds it for running PUTs and parts.
  int64_t sent = 0;
  bool done = false;
  CURLcode rc = CURLE_OK;
  // Lets the progress callback ask the client's StopRequested.
  TS3Client* client = nullptr;
  FileJob* job = nullptr;
  // Part number of a Part request, the key its ETag is stored under.
  int part = 0;
  // A streamed GET: the body goes to pieces, at most maxPieces bytes.
  const std::function<bool(const char*, size_t)>* pieces = nullptr;
  int64_t maxPieces = 0, received = 0;
  bool refused = false;  // a piece was answered with false
  // What the receiver threw; it cannot pass through curl.
  std::exception_ptr failure;
};

// One queued local file. started, uploadId, nextPart, running, etags and completing together tell
// StartNext which request is due next; etags is ordered by part number, which orders the parts in
// the completion XML.
struct TS3Client::FileJob {
  std::string local, key;
  int64_t size = 0;
  bool started = false;
  std::string uploadId;  // multipart, once created
  int parts = 0;
  int nextPart = 1;
  // Requests of this job now in the pool; completion waits for it to reach 0.
  int running = 0;
  std::map<int, std::string> etags;
  bool completing = false;
  bool done = false;
};

// Shared by StartNext, RunUntil, Finished, Queue, Drain and Abandon.
struct TS3Client::Pool {
  TCurlMulti multi;
  // Owns every request attached to the multi handle; a Single request is released from here when
  // it ends.
  std::vector<std::unique_ptr<Request>> running;
  std::deque<std::unique_ptr<FileJob>> jobs;
  // Multipart uploads begun by the pool and not completed.
  std::vector<TS3Upload> begun;
  // Only the first failure is kept; once set, StartNext begins no new requests.
  std::optional<ES3Error> error;
  bool stopped = false;
  // Byte counts for OnProgress: total of queued files, finished of completed PUTs and parts.
  int64_t total = 0, finished = 0;
};

namespace {

// Returns 0 once the whole body is sent, which curl takes as its end.
size_t ReadBody(char* buffer, size_t size, size_t count, void* userdata) {
  auto& r = *static_cast<TS3Client::Request*>(userdata);
  const size_t n = std::min(size * count, r.body.size() - r.offset);
  std::memcpy(buffer, r.body.data() + r.offset, n);
  r.offset += n;
  return n;
}

// A body sent before the answer came may have to go again (a proxy that
// asks for its login, a connection closed under a reused request).
int SeekBody(void* userdata, curl_off_t offset, int origin) {
  auto& r = *static_cast<TS3Client::Request*>(userdata);
  // Only an absolute position inside the body can be restored; anything else tells curl it cannot
  // rewind.
  if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > r.body.size()) return CURL_SEEKFUNC_CANTSEEK;
  r.offset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// The body of a streamed GET: a successful reply's to the receiver, an
// error's (the server's XML) kept for the message.
size_t WritePieces(char* data, size_t size, size_t count, void* userdata) {
  // Returning fewer bytes than given makes curl end the transfer with a write error, which is how
  // both the size limit and a refusing receiver stop the download.
  auto& r = *static_cast<TS3Client::Request*>(userdata);
  const size_t n = size * count;
  if (r.reply.status < 200 || r.reply.status >= 300) return CurlBodyCallback(data, size, count, &r.reply);
  // With maxPieces 100 and 90 received, a piece of 20 is not delivered and the reply is marked too
  // large.
  if (r.received + static_cast<int64_t>(n) > r.maxPieces) {
    r.reply.bodyTooLarge = true;
    return 0;
  }
  r.received += static_cast<int64_t>(n);
  try {
    // The exception is held here because it cannot unwind through curl; GetTo rethrows it.
    if ((*r.pieces)(data, n)) return n;
  } catch (...) {
    r.failure = std::current_exception();
  }
  r.refused = true;
  return 0;
}

// A nonzero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Finished,
// Perform and GetTo read as a stop.
int OnTransfer(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto& r = *static_cast<TS3Client::Request*>(userdata);
  r.sent = static_cast<int64_t>(ulnow);
  return r.client->StopRequested && r.client->StopRequested() ? 1 : 0;
}

}  // namespace

// Trailing slashes are dropped so Url can add "/" itself.
TS3Client::TS3Client(TS3Login login) : login_(std::move(login)), pool_(std::make_unique<Pool>()) {
  while (!login_.Endpoint.empty() && login_.Endpoint.back() == '/') login_.Endpoint.pop_back();
  login_.Endpoint = Trim(login_.Endpoint);
  pool_->multi = NewCurlMulti();
}

// Detaches every running easy handle before the requests and the multi handle are freed.
TS3Client::~TS3Client() {
  if (pool_ && pool_->multi)
    for (auto& r : pool_->running) curl_multi_remove_handle(pool_->multi.get(), r->easy.get());
}

std::string TS3Client::Url(const std::string& key, const std::string& query) const {
  std::string url;
  const std::string path = key.empty() ? std::string() : S3Encode(key, true);
  if (login_.PathStyle) {
    url = login_.Endpoint + "/" + S3Encode(login_.Bucket, false) + (key.empty() ? "" : "/" + path);
  } else {
    const size_t sep = login_.Endpoint.find("://");
    url = login_.Endpoint.substr(0, sep + 3) + login_.Bucket + "." + login_.Endpoint.substr(sep + 3) + "/" + path;
  }
  if (!query.empty()) url += "?" + query;
  return url;
}

// Builds a ready easy handle with transport, TLS, limits, progress, proxy and signing options; the
// body is moved into the request so it stays alive for the transfer and any resend.
std::unique_ptr<TS3Client::Request> TS3Client::NewRequest(const std::string& method, const std::string& key,
                                                          const std::string& query, std::string body) {
  auto r = std::make_unique<Request>();
  r->client = this;
  r->method = method;
  r->key = key;
  r->url = Url(key, query);
  r->body = std::move(body);
  r->easy = NewCurlEasy();
  // Without a handle nothing can be sent, so the failure is reported as a connection failure.
  if (!r->easy) throw ES3Error(Msg(TMessageId::S3ConnectionFailed, login_.Endpoint, "curl"));
  CURL* h = r->easy.get();
  CurlHttpRequest(h, r->url, r->error, r->reply);
  CurlSecure(h, &login_.CaFile);
  CurlLimits(h, TimeoutSeconds);
  CurlProgress(h, OnTransfer, r.get());
  CurlProxy(h, login_.ProxyHost, login_.ProxyPort, login_.ProxyUsername, login_.ProxyPassword, login_.ProxyBypass);
  // curl signs; the payload's hash is ours, so the server checks the body
  // (curl 7.88 would sign the hash of an empty body for an upload).
  r->sigv4 = "aws:amz:" + login_.Region + ":s3";
  curl_easy_setopt(h, CURLOPT_AWS_SIGV4, r->sigv4.c_str());
  curl_easy_setopt(h, CURLOPT_USERNAME, login_.AccessKeyId.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, login_.SecretKey.c_str());
  // The hash is of the full body held in memory, so every body must be complete before the request
  // is built.
  r->headers.Add("x-amz-content-sha256: " + Sha256Hex(r->body));
  // No header is removed by an empty "Name:" line: curl would sign it all
  // the same. So the "Expect: 100-continue" that curl (7.88) sends before
  // every body stays, but the answer is not waited for: that would cost a
  // round trip per file. The login is checked before any payload goes, and
  // every body is signed.
  if (method == "PUT" || method == "POST") curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
  // A PUT streams its body from the request through ReadBody, with SeekBody for a resend.
  if (method == "PUT") {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(h, CURLOPT_READDATA, r.get());
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, SeekBody);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, r.get());
  } else if (method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
    // POSTFIELDS points into r->body, so the body must not change or be freed while the request
    // runs.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r->body.data());
    r->headers.Add("Content-Type: application/xml");
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "DELETE") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
  }
  // Set after every header line has been added; the list belongs to the request and lives as long
  // as the handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, r->headers.get());
  return r;
}

namespace {

// Checks in this order: a proxy refusal, an untrusted certificate, any other transport failure,
// then the S3 error code in the reply's XML; a 403 with no code is reported as AccessDenied.
ES3Error ErrorOf(const TS3Client::Request& r, const TS3Login& login) {
  // A proxy that refuses its login: on the tunnel of an https endpoint, or
  // as the answer to a request it forwards (http).
  long connectCode = 0;
  curl_easy_getinfo(r.easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (!login.ProxyHost.empty() && (connectCode == 407 || (r.rc == CURLE_OK && r.reply.status == 407)))
    return ES3Error(Msg(TMessageId::S3ProxyLoginFailed, login.ProxyHost, "407"), 407);
  if (r.rc == CURLE_PEER_FAILED_VERIFICATION)
    return ES3Error(Msg(TMessageId::S3CertificateUntrusted, login.Endpoint, CurlErrorText(r.rc, r.error)));
  if (r.rc != CURLE_OK)
    return ES3Error(Msg(TMessageId::S3ConnectionFailed, login.Endpoint, CurlErrorText(r.rc, r.error)));
  const std::string code = Tag(r.reply.body, "Code");
  const std::string text = Tag(r.reply.body, "Message");
  const int status = r.reply.status;
  if (code == "SignatureDoesNotMatch") return ES3Error(Msg(TMessageId::S3SignatureRefused), status, code);
  if (code == "InvalidAccessKeyId")
    return ES3Error(Msg(TMessageId::S3AccessKeyUnknown, login.AccessKeyId), status, code);
  if (code == "NoSuchBucket") return ES3Error(Msg(TMessageId::S3NoSuchBucket, login.Bucket), status, code);
  if (code == "AccessDenied" || (code.empty() && status == 403))
    return ES3Error(Msg(TMessageId::S3AccessDenied, login.Bucket), status, code.empty() ? "AccessDenied" : code);
  return ES3Error(Msg(TMessageId::S3RequestFailed, r.method, r.key.empty() ? login.Bucket : r.key,
                      std::to_string(status), code.empty() ? r.reply.reason : code, text),
                  status, code);
}

}  // namespace

// Adds the bytes in flight to the finished ones and clamps to the total: with total 100, finished
// 60 and a running part at 50 sent, it reports 100 of 100.
void TS3Client::Progress() {
  if (!OnProgress || pool_->total == 0) return;
  int64_t done = pool_->finished;
  for (const auto& r : pool_->running)
    if (r->kind == Request::Put || r->kind == Request::Part) done += r->sent;
  OnProgress(std::min(done, pool_->total), pool_->total);
}

// Each round starts what the pool allows, moves transfers on, hands finished requests back,
// reports progress, checks the stop request, then waits up to 100 ms for activity. done is tested
// before any transfer, so a condition already true returns at once; a stop throws ES3Stopped.
void TS3Client::RunUntil(const std::function<bool()>& done) {
  Pool& p = *pool_;
  for (;;) {
    StartNext();
    if (done()) return;
    int still = 0;
    curl_multi_perform(p.multi.get(), &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(p.multi.get(), &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      const auto it = std::find_if(p.running.begin(), p.running.end(),
                                   [m](const std::unique_ptr<Request>& r) { return r->easy.get() == m->easy_handle; });
      if (it == p.running.end()) continue;
      // The request is taken out of running first so that, once detached from the multi handle, it
      // is owned here alone.
      std::unique_ptr<Request> r = std::move(*it);
      p.running.erase(it);
      curl_multi_remove_handle(p.multi.get(), r->easy.get());
      r->rc = m->data.result;
      long status = 0;
      curl_easy_getinfo(r->easy.get(), CURLINFO_RESPONSE_CODE, &status);
      r->reply.status = static_cast<int>(status);
      r->done = true;
      if (r->kind == Request::Single) {
        // The caller of Perform looks at it; it stays alive through it.
        r.release();
        continue;
      }
      Finished(*r);
    }
    Progress();
    if (done()) return;
    if (StopRequested && StopRequested()) {
      p.stopped = true;
      throw ES3Stopped();
    }
    // The 100 ms limit bounds how long a stop request waits to be seen.
    curl_multi_poll(p.multi.get(), nullptr, 0, 100, nullptr);
  }
}

// Marks one of the job's requests as ended; a failure records the first error and leaves the job
// unfinished, which also stops StartNext from starting more.
void TS3Client::Finished(Request& r) {
  Pool& p = *pool_;
  FileJob& job = *r.job;
  --job.running;
  // CompleteMultipartUpload can report an error inside a 200 reply, so its body's Code must be
  // empty too.
  const bool ok = r.rc == CURLE_OK && r.reply.status >= 200 && r.reply.status < 300 &&
                  !(r.kind == Request::Complete && !Tag(r.reply.body, "Code").empty());
  if (!ok) {
    if (r.rc == CURLE_ABORTED_BY_CALLBACK && StopRequested && StopRequested()) {
      p.stopped = true;
      if (!p.error) p.error = ES3Stopped();
    } else if (!p.error) {
      p.error = ErrorOf(r, login_);
    }
    return;
  }
  switch (r.kind) {
    case Request::Put:
      p.finished += static_cast<int64_t>(r.body.size());
      job.done = true;
      break;
    case Request::Create:
      job.uploadId = Tag(r.reply.body, "UploadId");
      if (job.uploadId.empty()) {
        if (!p.error)
          p.error = ES3Error(Msg(TMessageId::S3ReplyInvalid, "CreateMultipartUpload", r.reply.body.substr(0, 200)));
        return;
      }
      // Recorded so Abandon can abort an upload that is never completed.
      p.begun.push_back({job.key, job.uploadId});
      break;
    case Request::Part: {
      const std::string etag = HeaderValue(r.reply.headers, "etag");
      if (etag.empty()) {
        if (!p.error) p.error = ES3Error(Msg(TMessageId::S3ReplyInvalid, "UploadPart", job.key));
        return;
      }
      // Stored by part number, so parts finishing out of order still end up sorted.
      job.etags[r.part] = etag;
      p.finished += static_cast<int64_t>(r.body.size());
      break;
    }
    case Request::Complete:
      job.done = true;
      // Completed, so Abandon no longer needs to abort it.
      p.begun.erase(std::remove_if(p.begun.begin(), p.begun.end(),
                                   [&job](const TS3Upload& u) { return u.UploadId == job.uploadId; }),
                    p.begun.end());
      break;
    case Request::Single:
      break;
  }
  if (job.done) {
    // The key is copied first because erase destroys the FileJob that job refers to.
    const std::string key = job.key;
    p.jobs.erase(std::remove_if(p.jobs.begin(), p.jobs.end(),
                                [&job](const std::unique_ptr<FileJob>& j) { return j.get() == &job; }),
                 p.jobs.end());
    if (OnStored) OnStored(key);
  }
}

namespace {

// Reads [offset, offset + size) of a file; throws when it is shorter now.
std::string ReadRange(const std::string& file, int64_t offset, int64_t size) {
  std::ifstream in(U8Path(file), std::ios::binary);
  std::string data(static_cast<size_t>(size), '\0');
  if (in) {
    in.seekg(offset);
    in.read(data.data(), size);
  }
  if (!in || in.gcount() != size) throw ES3Error(Msg(TMessageId::S3FileUnreadable, file));
  return data;
}

}  // namespace

// Visits jobs in queue order and starts at most one request per job per call, up to Connections
// requests in total; RunUntil calls it every round, so a multipart job gains one more running part
// per round.
void TS3Client::StartNext() {
  Pool& p = *pool_;
  const size_t limit = static_cast<size_t>(std::max(1, Connections));
  for (auto& jp : p.jobs) {
    if (p.error || p.running.size() >= limit) return;
    FileJob& job = *jp;
    std::unique_ptr<Request> r;
    try {
      if (!job.started) {
        job.started = true;
        // A file below MultipartThreshold goes in one PUT, read wholly into memory.
        if (job.size < MultipartThreshold) {
          r = NewRequest("PUT", job.key, {}, ReadRange(job.local, 0, job.size));
          r->kind = Request::Put;
        } else {
          r = NewRequest("POST", job.key, "uploads=", {});
          r->kind = Request::Create;
        }
      } else if (!job.uploadId.empty() && job.nextPart <= job.parts) {
        const int n = job.nextPart++;
        // Parts are numbered from 1 and only the last is short: with PartSize 8 and size 20, part
        // 3 starts at 16 and holds 4 bytes.
        const int64_t offset = (n - 1) * PartSize;
        const int64_t size = std::min(PartSize, job.size - offset);
        r = NewRequest("PUT", job.key, QueryOf({{"partNumber", std::to_string(n)}, {"uploadId", job.uploadId}}),
                       ReadRange(job.local, offset, size));
        r->kind = Request::Part;
        r->part = n;
      } else if (!job.uploadId.empty() && !job.completing && job.running == 0 &&
                 static_cast<int>(job.etags.size()) == job.parts) {
        job.completing = true;
        std::string xml = "<CompleteMultipartUpload>";
        for (const auto& [n, etag] : job.etags)
          xml += "<Part><PartNumber>" + std::to_string(n) + "</PartNumber><ETag>" + XmlEscape(etag) + "</ETag></Part>";
        xml += "</CompleteMultipartUpload>";
        r = NewRequest("POST", job.key, QueryOf({{"uploadId", job.uploadId}}), xml);
        r->kind = Request::Complete;
      }
    } catch (const ES3Error& e) {
      // A file that cannot be read, or a handle that cannot be made, stops the whole pool like a
      // failed request.
      p.error = e;
      return;
    }
    if (!r) continue;
    if (r->kind == Request::Create) {
      // The parts follow once the upload exists.
      int64_t parts = (job.size + PartSize - 1) / PartSize;
      job.parts = static_cast<int>(std::max<int64_t>(1, parts));
    }
    // The FileJob is held through a unique_ptr in the deque, so this address stays valid until the
    // job is erased.
    r->job = &job;
    ++job.running;
    curl_multi_add_handle(p.multi.get(), r->easy.get());
    p.running.push_back(std::move(r));
  }
}

// Puts one request into the shared pool and waits for it; queued file jobs keep moving while it
// runs.
std::unique_ptr<TS3Client::Request> TS3Client::Run(std::unique_ptr<Request> owned) {
  Request* r = owned.get();
  curl_multi_add_handle(pool_->multi.get(), r->easy.get());
  pool_->running.push_back(std::move(owned));
  try {
    RunUntil([r] { return r->done; });
  } catch (...) {
    // Stopped: the request is still in the pool; Abandon or the next
    // request removes it.
    const auto it = std::find_if(pool_->running.begin(), pool_->running.end(),
                                 [r](const std::unique_ptr<Request>& x) { return x.get() == r; });
    if (it != pool_->running.end()) {
      curl_multi_remove_handle(pool_->multi.get(), r->easy.get());
      pool_->running.erase(it);
    }
    throw;
  }
  // RunUntil released it from the pool when it finished.
  return std::unique_ptr<Request>(r);
}

// status and headers are filled in before any error is thrown; with notFoundIsOk a 404 returns its
// body instead of throwing.
std::string TS3Client::Perform(const std::string& method, const std::string& key, const std::string& query,
                               std::string body, int* status, std::vector<std::string>* headers, bool notFoundIsOk,
                               size_t maxBody) {
  std::unique_ptr<Request> owned = NewRequest(method, key, query, std::move(body));
  owned->reply.maxBody = maxBody;
  const std::unique_ptr<Request> done = Run(std::move(owned));
  if (status) *status = done->reply.status;
  if (headers) *headers = done->reply.headers;
  if (done->rc == CURLE_ABORTED_BY_CALLBACK && StopRequested && StopRequested()) throw ES3Stopped();
  if (done->reply.bodyTooLarge)
    throw ES3Error(Msg(TMessageId::S3ReplyInvalid, method + " " + key, "zu groß"), done->reply.status);
  const int s = done->reply.status;
  if (done->rc == CURLE_OK && ((s >= 200 && s < 300) || (notFoundIsOk && s == 404))) return std::move(done->reply.body);
  throw ErrorOf(*done, login_);
}

// --- single requests ------------------------------------------------------------

void TS3Client::Put(const std::string& key, const std::string& body) { Perform("PUT", key, {}, body); }

std::string TS3Client::Get(const std::string& key, size_t maxSize) {
  std::string data;
  // The size_t limit is capped so it fits int64_t.
  GetTo(key, static_cast<int64_t>(std::min<size_t>(maxSize, INT64_MAX)), [&data](const char* p, size_t n) {
    data.append(p, n);
    return true;
  });
  return data;
}

// Streams the body to piece and returns false when piece answers false; an exception from piece is
// rethrown before anything else is checked.
bool TS3Client::GetTo(const std::string& key, int64_t maxSize, const std::function<bool(const char*, size_t)>& piece) {
  std::unique_ptr<Request> r = NewRequest("GET", key, {}, {});
  r->pieces = &piece;
  r->maxPieces = std::max<int64_t>(maxSize, 0);
  // An error's XML is small; a larger body is no error reply of S3's.
  r->reply.maxBody = size_t{1} << 20;
  curl_easy_setopt(r->easy.get(), CURLOPT_WRITEFUNCTION, WritePieces);
  curl_easy_setopt(r->easy.get(), CURLOPT_WRITEDATA, r.get());
  const std::unique_ptr<Request> done = Run(std::move(r));
  if (done->failure) std::rethrow_exception(done->failure);
  if (done->rc == CURLE_ABORTED_BY_CALLBACK && StopRequested && StopRequested()) throw ES3Stopped();
  if (done->refused) return false;
  const int s = done->reply.status;
  if (done->reply.bodyTooLarge && s >= 200 && s < 300)
    throw ES3Error(Msg(TMessageId::S3ReplyInvalid, "GET " + key, "zu groß"), s);
  if (done->rc == CURLE_OK && s >= 200 && s < 300) return true;
  throw ErrorOf(*done, login_);
}

// Returns -1 for a missing object or a Content-Length that cannot be read.
int64_t TS3Client::Head(const std::string& key) {
  int status = 0;
  std::vector<std::string> headers;
  Perform("HEAD", key, {}, {}, &status, &headers, true);
  if (status == 404) return -1;
  int64_t size = -1;
  if (!ParseInt64(HeaderValue(headers, "content-length"), size)) size = -1;
  return size;
}

// A missing key is not an error.
void TS3Client::Delete(const std::string& key) { Perform("DELETE", key, {}, {}, nullptr, nullptr, true); }

// Follows continuation tokens page by page; max-keys is sent only when it differs from 1000, the
// server's own default. A truncated page without a new token throws rather than loop, and an
// unreadable Size becomes -1.
std::vector<TS3Object> TS3Client::List(const std::string& prefix) {
  std::vector<TS3Object> r;
  std::string token;
  for (int page = 0; page < 100000; ++page) {
    std::map<std::string, std::string> q{{"list-type", "2"}, {"prefix", prefix}};
    if (ListPageSize != 1000) q["max-keys"] = std::to_string(ListPageSize);
    if (!token.empty()) q["continuation-token"] = token;
    const std::string xml = Perform("GET", {}, QueryOf(q));
    for (const std::string& c : Blocks(xml, "Contents")) {
      TS3Object o;
      o.Key = Tag(c, "Key");
      if (!ParseInt64(Tag(c, "Size"), o.Size)) o.Size = -1;
      o.ETag = Tag(c, "ETag");
      r.push_back(std::move(o));
    }
    if (Tag(xml, "IsTruncated") != "true") return r;
    const std::string next = Tag(xml, "NextContinuationToken");
    if (next.empty() || next == token) throw ES3Error(Msg(TMessageId::S3ReplyInvalid, "ListObjectsV2", prefix));
    token = next;
  }
  return r;
}

// Lists at most one key so that login, bucket and prefix are tested with a single small request;
// any failure throws.
void TS3Client::Check(const std::string& prefix) {
  std::map<std::string, std::string> q{{"list-type", "2"}, {"max-keys", "1"}};
  if (!prefix.empty()) q["prefix"] = prefix;
  Perform("GET", {}, QueryOf(q));
}

std::string TS3Client::CreateMultipart(const std::string& key) {
  const std::string xml = Perform("POST", key, "uploads=");
  // A 2xx reply without an UploadId is treated as an invalid reply.
  const std::string id = Tag(xml, "UploadId");
  if (id.empty()) throw ES3Error(Msg(TMessageId::S3ReplyInvalid, "CreateMultipartUpload", key));
  return id;
}

std::string TS3Client::UploadPart(const std::string& key, const std::string& uploadId, int partNumber,
                                  const std::string& body) {
  std::vector<std::string> headers;
  Perform("PUT", key, QueryOf({{"partNumber", std::to_string(partNumber)}, {"uploadId", uploadId}}), body, nullptr,
          &headers);
  const std::string etag = HeaderValue(headers, "etag");
  // Parts are completed by their ETags, so a reply without one is unusable.
  if (etag.empty()) throw ES3Error(Msg(TMessageId::S3ReplyInvalid, "UploadPart", key));
  return etag;
}

void TS3Client::CompleteMultipart(const std::string& key, const std::string& uploadId,
                                  const std::map<int, std::string>& parts) {
  std::string xml = "<CompleteMultipartUpload>";
  // std::map gives the parts in ascending part number.
  for (const auto& [n, etag] : parts)
    xml += "<Part><PartNumber>" + std::to_string(n) + "</PartNumber><ETag>" + XmlEscape(etag) + "</ETag></Part>";
  xml += "</CompleteMultipartUpload>";
  const std::string reply = Perform("POST", key, QueryOf({{"uploadId", uploadId}}), xml);
  // An error may come with status 200, in the body.
  if (!Tag(reply, "Code").empty())
    throw ES3Error(Msg(TMessageId::S3RequestFailed, "POST", key, "200", Tag(reply, "Code"), Tag(reply, "Message")), 200,
                   Tag(reply, "Code"));
}

void TS3Client::AbortMultipart(const std::string& key, const std::string& uploadId) {
  // An upload that no longer exists counts as aborted.
  Perform("DELETE", key, QueryOf({{"uploadId", uploadId}}), {}, nullptr, nullptr, true);
}

// Pages through uploads with the key and upload-id markers; when both stay the same, the listing
// would repeat, so it throws.
std::vector<TS3Upload> TS3Client::ListMultipartUploads(const std::string& prefix) {
  std::vector<TS3Upload> r;
  std::string keyMarker, idMarker;
  for (int page = 0; page < 100000; ++page) {
    std::map<std::string, std::string> q{{"uploads", ""}, {"prefix", prefix}};
    if (ListPageSize != 1000) q["max-uploads"] = std::to_string(ListPageSize);
    if (!keyMarker.empty()) q["key-marker"] = keyMarker;
    if (!idMarker.empty()) q["upload-id-marker"] = idMarker;
    const std::string xml = Perform("GET", {}, QueryOf(q));
    for (const std::string& u : Blocks(xml, "Upload")) r.push_back({Tag(u, "Key"), Tag(u, "UploadId")});
    if (Tag(xml, "IsTruncated") != "true") return r;
    const std::string nextKey = Tag(xml, "NextKeyMarker"), nextId = Tag(xml, "NextUploadIdMarker");
    if (nextKey == keyMarker && nextId == idMarker)
      throw ES3Error(Msg(TMessageId::S3ReplyInvalid, "ListMultipartUploads", prefix));
    keyMarker = nextKey;
    idMarker = nextId;
  }
  return r;
}

// --- the pool -------------------------------------------------------------------

void TS3Client::Queue(const std::string& localFile, const std::string& key) {
  Pool& p = *pool_;
  if (p.error) throw *p.error;
  std::error_code ec;
  const auto size = std::filesystem::file_size(U8Path(localFile), ec);
  if (ec) throw ES3Error(Msg(TMessageId::S3FileUnreadable, localFile));
  if (static_cast<int64_t>(size) >= MultipartThreshold &&
      (static_cast<int64_t>(size) + PartSize - 1) / PartSize > kS3MaxParts)
    throw ES3Error(Msg(TMessageId::S3FileTooLarge, localFile));
  auto job = std::make_unique<FileJob>();
  job->local = localFile;
  job->key = key;
  job->size = static_cast<int64_t>(size);
  p.jobs.push_back(std::move(job));
  p.total += static_cast<int64_t>(size);
  const size_t limit = static_cast<size_t>(std::max(1, Connections));
  // Blocks while the queue is full: with Connections 4, it returns once fewer than 4 jobs remain
  // unfinished.
  RunUntil([&p, limit] { return p.error || p.jobs.size() < limit; });
  if (p.error) throw *p.error;
}

// The byte counts start again only after every job is done; on an error they stay until Abandon.
void TS3Client::Drain() {
  Pool& p = *pool_;
  RunUntil([&p] { return p.error || p.jobs.empty(); });
  if (p.error) throw *p.error;
  p.total = p.finished = 0;
}

size_t TS3Client::Pending() const { return pool_->jobs.size(); }

// Detaches and drops every request and job, clears the error and counts, then aborts each upload
// begun and not completed; returns the key and message of each abort that failed.
std::vector<std::pair<std::string, std::string>> TS3Client::Abandon() {
  Pool& p = *pool_;
  for (auto& r : p.running) curl_multi_remove_handle(p.multi.get(), r->easy.get());
  p.running.clear();
  p.jobs.clear();
  p.error.reset();
  p.stopped = false;
  p.total = p.finished = 0;
  // The cleanup runs even though the user asked to stop.
  auto stop = std::move(StopRequested);
  StopRequested = {};
  std::vector<std::pair<std::string, std::string>> failures;
  for (const TS3Upload& u : p.begun) {
    try {
      AbortMultipart(u.Key, u.UploadId);
    } catch (const ES3Error& e) {
      failures.emplace_back(u.Key, e.what());
    }
  }
  // Cleared whether or not each abort succeeded; failures are only reported.
  p.begun.clear();
  StopRequested = std::move(stop);
  return failures;
}
