#include "UploadS3.h"

#include <algorithm>
#include <charconv>

#include "ReleaseUpload.h"
#include "ServerLayout.h"
#include "ServerNames.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "persistence/ProjectFile.h"
#include "system/SysUtils.h"

namespace {

constexpr const char* kScheme = "s3://";

std::string ControlFileName(const TProgram& p) { return TServerLayout::ProgramControlFileName(p); }

// Removes every leading and trailing "/", so "//a/b//" becomes "a/b". Inner runs such as "a//b"
// stay, and ParseS3Address rejects them.
std::string StripSlashes(std::string s) {
  while (!s.empty() && s.front() == '/') s.erase(0, 1);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// S3's rules for bucket names: 3 to 63 lower-case letters, digits, "." and
// "-", starting and ending with a letter or digit.
bool ValidBucket(const std::string& b) {
  if (b.size() < 3 || b.size() > 63) return false;
  for (char c : b)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return b.front() != '.' && b.front() != '-' && b.back() != '.' && b.back() != '-';
}

}  // namespace

bool IsS3Address(const std::string& text) { return StartsWithNoCase(Trim(text), kScheme); }

TS3Address ParseS3Address(const std::string& text) {
  const std::string t = Trim(text);
  // The scheme test ignores case, and it runs again on the trimmed text.
  if (!IsS3Address(t)) throw EUploadError(Msg(TMessageId::S3AddressInvalid, t));
  const std::string rest = t.substr(std::char_traits<char>::length(kScheme));
  const size_t slash = rest.find('/');
  TS3Address a;
  a.Bucket = rest.substr(0, slash);
  if (slash != std::string::npos) a.Prefix = StripSlashes(rest.substr(slash + 1));
  // No "." or ".." segment, no empty one, no backslash: the prefix names
  // one place, as a folder path would.
  bool segmentsOk = a.Prefix.find('\\') == std::string::npos && a.Prefix.find("//") == std::string::npos;
  // Walks the "/"-separated segments, so "a/../b" yields "a", "..", "b" and fails on "..". An
  // empty prefix skips the loop.
  size_t i = 0;
  while (segmentsOk && i < a.Prefix.size()) {
    size_t j = a.Prefix.find('/', i);
    if (j == std::string::npos) j = a.Prefix.size();
    const std::string segment = a.Prefix.substr(i, j - i);
    if (segment == "." || segment == "..") segmentsOk = false;
    i = j + 1;
  }
  // A bad bucket and a bad prefix give the same message, naming the trimmed address.
  if (!ValidBucket(a.Bucket) || !segmentsOk) throw EUploadError(Msg(TMessageId::S3AddressInvalid, t));
  return a;
}

TS3Login S3LoginOf(const TServerSettings& s, const std::string& bucket) {
  TS3Login l;
  l.Endpoint = Trim(s.S3Endpoint());
  if (l.Endpoint.empty()) throw EUploadError(Msg(TMessageId::S3EndpointMissing));
  if (!ValidS3Endpoint(l.Endpoint)) throw EUploadError(Msg(TMessageId::S3EndpointInvalid, l.Endpoint));
  l.PathStyle = s.S3PathStyle();
  // A blank region falls back to "us-east-1".
  l.Region = Trim(s.S3Region()).empty() ? std::string("us-east-1") : Trim(s.S3Region());
  l.Bucket = bucket;
  l.AccessKeyId = Trim(s.S3AccessKeyId());
  l.SecretKey = s.S3SecretKey();
  if (l.AccessKeyId.empty() || l.SecretKey.empty()) throw EUploadError(Msg(TMessageId::S3CredentialsMissing));
  l.CaFile = Trim(s.S3CaFile());
  // The proxy is chosen by the endpoint's scheme and the text after "://".
  const std::string host = l.Endpoint.substr(l.Endpoint.find("://") + 3);
  const TProxySetting p = s.ProxyFor(StartsWithNoCase(l.Endpoint, "https://") ? "https" : "http", host);
  l.ProxyHost = p.Host;
  int port = 0;
  const std::string portText = Trim(p.Port);
  // from_chars leaves port at 0 when the text is empty or not a number, so a proxy without a port
  // gets port 0.
  std::from_chars(portText.data(), portText.data() + portText.size(), port);
  l.ProxyPort = port;
  l.ProxyUsername = p.Username;
  l.ProxyPassword = p.Password;
  l.ProxyBypass = p.Bypass;
  return l;
}

TUploadS3::TUploadS3(const TUploadContext& context, bool allFiles, const TS3Limits& limits)
    : TUploadTarget(context), allFiles_(allFiles), limits_(limits) {}

TUploadS3::~TUploadS3() = default;

TMessage TUploadS3::MethodLine() const { return Msg(TMessageId::UploadMethodS3); }

// ES3Stopped is the client's stop after StopRequested returned true. CheckCancel throws the
// engine's cancel when the user asked; if it does not throw, the stop is still reported as a user
// cancel. Every other exception, including ES3Error, passes through unchanged.
template <class F>
auto TUploadS3::Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ES3Stopped&) {
    ctx_.CheckCancel();
    throw EUploadError(Msg(TMessageId::UserCancelled));
  }
}

void TUploadS3::Connect() {
  const TServerSettings& s = *ctx_.Config.ServerSettings();
  address_ = ParseS3Address(s.FtpHostname());
  TS3Login login = S3LoginOf(s, address_.Bucket);
  // Prefix "rel" gives "rel/" + the program's SafeName + "/". With no prefix, the key prefix is
  // just that name and "/". Each object's key is this prefix plus its server name (KeyOf).
  keyPrefix_ = (address_.Prefix.empty() ? std::string() : address_.Prefix + "/") + SafeName(ctx_.Current.Name()) + "/";
  ctx_.Ui.Log(Msg(TMessageId::TargetHost, s.FtpHostname()));
  ctx_.Report(Msg(TMessageId::S3Target, address_.Bucket, keyPrefix_, login.Endpoint));
  if (StartsWithNoCase(login.Endpoint, "http://")) ctx_.Report(Msg(TMessageId::S3ClearTextEndpoint, login.Endpoint));
  if (!login.ProxyHost.empty()) ctx_.Report(Msg(TMessageId::ProxyUsed, login.ProxyHost));
  client_ = std::make_unique<TS3Client>(std::move(login));
  client_->TimeoutSeconds = ctx_.TimeoutSeconds;
  client_->Connections = UploadConnectionsOf(s);
  client_->MultipartThreshold = limits_.MultipartThreshold;
  // The part size is never below kS3MinPartSize, however small the limits passed in.
  client_->PartSize = std::max(limits_.PartSize, kS3MinPartSize);
  client_->StopRequested = [this] { return ctx_.Ui.CancelRequested(); };
  // meterTotal_ is 0 while no transfer runs (from the start and after FinishPayload), so the first
  // callback starts the meter. Later callbacks only update the total, which grows as further files
  // join the running transfer.
  client_->OnProgress = [this](int64_t done, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (meterTotal_ == 0) meter_.Begin(total, now);
    meter_.SetTotal(total);
    meterTotal_ = total;
    ctx_.Ui.FileProgress(upload::Percent(done, total));
    const TMessage speed = meter_.Update(true, done, now);
    if (!speed.Empty()) ctx_.Ui.Status(speed);
    ctx_.Ui.ProcessEvents();
  };
  // The log shows the key without the prefix; min guards a key shorter than the prefix. Only a key
  // still in sending_ reaches Arrived, and it is erased first, so each payload file counts at most
  // once.
  client_->OnStored = [this](const std::string& key) {
    ctx_.Ui.Log(Msg(TMessageId::S3FileStored, key.substr(std::min(key.size(), keyPrefix_.size()))));
    const auto it = sending_.find(key);
    if (it == sending_.end()) return;
    const TServerFile file = it->second;
    sending_.erase(it);
    if (Arrived) Arrived(file);
  };
  ctx_.Report(Msg(TMessageId::LoggingOn));
  // Check is the first request to the storage; a stop during it becomes a cancel.
  Guarded([this] { client_->Check(); });
}

void TUploadS3::RemoveOpenUploads() {
  // A failed listing throws to the caller. A failed abort is reported and the loop goes on, and
  // only successful aborts are counted.
  const std::vector<TS3Upload> open = client_->ListMultipartUploads(keyPrefix_);
  int removed = 0;
  for (const TS3Upload& u : open) {
    try {
      client_->AbortMultipart(u.Key, u.UploadId);
      ++removed;
    } catch (const ES3Error& e) {
      ctx_.Report(Msg(TMessageId::S3AbortFailed, u.Key, e.Message()));
    }
  }
  if (removed > 0) ctx_.Report(Msg(TMessageId::S3AbortedUploads, removed, keyPrefix_));
}

void TUploadS3::ReadServerState() {
  Guarded([this] {
    RemoveOpenUploads();
    // Everything goes up again, so no listing is taken. listing_ stays empty and IsCurrent returns
    // false for every file.
    if (allFiles_) {
      ctx_.Report(Msg(TMessageId::UploadingAllInto, keyPrefix_));
      return;
    }
    ctx_.Report(Msg(TMessageId::S3Listing, keyPrefix_));
    // Only objects directly under the prefix count: "rel/P/a.zip" becomes "a.zip", while
    // "rel/P/sub/b" still has a "/" and is skipped.
    for (const TS3Object& o : client_->List(keyPrefix_)) {
      const std::string name = o.Key.substr(keyPrefix_.size());
      if (name.find('/') == std::string::npos) listing_[name] = o.Size;
    }
    const std::string controlName = ControlFileName(ctx_.Current);
    // Without a control file serverScript_ stays null, RecordedAsSent finds nothing, and every
    // payload file is sent.
    if (!listing_.count(controlName)) {
      ctx_.Report(Msg(TMessageId::ControlFileMissing));
      return;
    }
    serverScript_ = ReadControlFile(controlName);
  });
  // Runs outside Guarded; its own Guarded call and its error handling apply.
  DeleteControlFile(ControlFileName(ctx_.Current));
}

std::unique_ptr<TUpdateScript> TUploadS3::ReadControlFile(const std::string& name) {
  return upload::ReadServerControlFile(ctx_, [&](size_t maxSize) { return client_->Get(KeyOf(name), maxSize); });
}

// While the upload runs, clients find no control file rather than one
// naming files that are not there yet.
void TUploadS3::DeleteControlFile(const std::string& name) {
  // In allFiles_ mode the listing is empty, so the delete is tried blind. Otherwise only a listed
  // control file is deleted. Erasing the name makes a second call for the same name return here.
  if (!allFiles_ && !listing_.count(name)) return;
  listing_.erase(name);
  try {
    Guarded([&] { client_->Delete(KeyOf(name)); });
  } catch (const ES3Error& e) {
    // An ES3Error ends the upload before any payload goes up, naming the key of the control file
    // that stays.
    throw EUploadError(Msg(TMessageId::S3ControlFileStays, KeyOf(name), e.Message()));
  }
  if (!allFiles_) ctx_.Report(Msg(TMessageId::OldControlFileDeleted));
}

void TUploadS3::EnterProgram(const TProgram& program) {
  // Each program's files are judged by its own control file (see the FTP
  // target): the current program's may name files this one has not sent.
  const TUpdateScript* judgedBy = serverScript_.get();
  programScript_.reset();
  if (&program != &ctx_.Current) {
    if (!allFiles_ && listing_.count(ControlFileName(program)))
      programScript_ = Guarded([&] { return ReadControlFile(ControlFileName(program)); });
    judgedBy = programScript_.get();
  }
  serverProgram_ = judgedBy ? judgedBy->Vendors()->FindProgram(program.UniqueId()) : nullptr;
  // Each program's control file is removed as the program is entered.
  DeleteControlFile(ControlFileName(program));
}

bool TUploadS3::IsCurrent(const TServerFile& file) {
  if (!file.File) return false;
  const TFile& f = *file.File;
  // Two tests must pass: the control file records the same checksums, and an object of that name
  // exists at the compressed size. Recorded checksums with a listed size of 1000 against a
  // CompressedSize of 1200 mean the file is sent again.
  if (!upload::RecordedAsSent(serverProgram_, f)) return false;
  // Under the name the new control file gives it, at the size it has: an
  // object an earlier upload left in another state is sent again.
  const auto it = listing_.find(file.Name);
  if (it == listing_.end() || it->second != f.FileOutline()->CompressedSize()) return false;
  ctx_.Report(Msg(TMessageId::FileCurrentNoUpload, file.Name));
  return true;
}

TMessage TUploadS3::SendLine(const TServerFile& file) const { return Msg(TMessageId::UploadingFtp, file.Name); }

void TUploadS3::StoreFile(const TServerFile& file) {
  // Counted once stored: a file still on its way when the upload ends is not.
  sending_.insert_or_assign(KeyOf(file.Name), file);
  // Queue returns before the object is stored; OnStored reports it later.
  Guarded([&] { client_->Queue(file.Local, KeyOf(file.Name)); });
}

void TUploadS3::FinishPayload() {
  // Drain returns once every queued file is done. Zeroing meterTotal_ makes the next OnProgress
  // start a fresh meter.
  Guarded([this] { client_->Drain(); });
  meterTotal_ = 0;
  ctx_.Ui.FileProgress(0);
  meter_.End();
}

void TUploadS3::StoreControlFile(const TServerFile& file) {
  // Alone: the engine waited for every payload file (FinishPayload).
  const std::string data = ReadFileBytes(file.Local);
  // Written whole once begun: a cancel now would leave no control file.
  auto stop = std::move(client_->StopRequested);
  client_->StopRequested = {};
  try {
    client_->Put(KeyOf(file.Name), data);
  } catch (...) {
    client_->StopRequested = std::move(stop);
    throw;
  }
  client_->StopRequested = std::move(stop);
}

void TUploadS3::Close(bool failed, const std::function<void()>& summary) {
  // client_ is null when Connect failed before creating it. After a failure, or with transfers
  // still pending, Abandon returns key and text pairs for the uploads it could not abort.
  if (client_ && (failed || client_->Pending() > 0)) {
    for (const auto& [key, text] : client_->Abandon()) ctx_.Report(Msg(TMessageId::S3AbortFailed, key, text));
    // Parts a server kept of the uploads just ended, and of any before.
    auto stop = std::move(client_->StopRequested);
    // Stop is disabled here as well, so a cancel already requested cannot interrupt the cleanup. A
    // failing RemoveOpenUploads is only reported.
    client_->StopRequested = {};
    try {
      RemoveOpenUploads();
    } catch (const ES3Error& e) {
      ctx_.Report(e.Message());
    }
    client_->StopRequested = std::move(stop);
  }
  ctx_.Ui.FileProgress(0);
  ctx_.Report(Msg(TMessageId::LoggedOff));
  ctx_.Ui.Progress(0, 100);
  // summary runs between the logged-off and logging-off lines, and the client is released last.
  summary();
  ctx_.Report(Msg(TMessageId::LoggingOff));
  client_.reset();
}
