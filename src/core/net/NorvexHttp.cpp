#include "NorvexHttp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "CurlSupport.h"
#include "base/Text.h"

namespace {
constexpr int kMaxRedirects = 10;
}

// One request. The worker owns a reference; the client holds another until
// the request is finished or the client goes away.
struct TCustomHttp::Job : std::enable_shared_from_this<TCustomHttp::Job> {
  TEventDispatcher* dispatcher = nullptr;
  TCustomHttp* owner = nullptr;  // used on the owner's thread only
  std::mutex mutex;
  bool detached = false;  // written under mutex on the owner's thread
  std::atomic<bool> stop{false};

  TProxy proxy;
  std::string caFile, url, form;
  int timeoutSeconds = 30;
  std::string* replyTarget = nullptr;

  // Results, handed over with the final event.
  CurlReply reply;
  int64_t position = 0, max = 0;

  // Runs fn on the owner's thread unless the client is gone by then.
  void Post(std::function<void(TCustomHttp&)> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    if (detached) return;
    auto self = shared_from_this();
    dispatcher->Post([self, fn = std::move(fn)] {
      if (self->detached) return;
      TCustomHttp& client = *self->owner;
      try {
        fn(client);
      } catch (const std::exception& e) {
        if (!self->detached) self->Raise(client, e.what());
      }
    });
  }
  void Raise(TCustomHttp& client, const std::string& message) {
    if (!client.OnException) return;
    try {
      client.OnException(message);
    } catch (...) {
      // an error of the error handler has nowhere left to go
    }
  }
  void Status(const TMessage& text) {
    Post([text](TCustomHttp& c) {
      if (c.OnStatus) c.OnStatus(text);
    });
  }
  void Progress(int64_t pos, int64_t mx) {
    Post([pos, mx](TCustomHttp& c) {
      if (c.OnProgress) c.OnProgress(pos, mx);
    });
  }

  void Run();
};

namespace {

int ResolverStart(void*, void*, void* job) {
  static_cast<TCustomHttp::Job*>(job)->Status(Msg(TMessageId::LookingUpHost));
  return 0;
}

// Called for a new socket once the name has been resolved.
int SocketCreated(void* job, curl_socket_t, curlsocktype) {
  static_cast<TCustomHttp::Job*>(job)->Status(Msg(TMessageId::HostFound));
  return CURL_SOCKOPT_OK;
}

int Prereq(void* job, char*, char*, int, int) {
  static_cast<TCustomHttp::Job*>(job)->Status(Msg(TMessageId::ConnectedHttp));
  return CURL_PREREQFUNC_OK;
}

int XferInfo(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* job = static_cast<TCustomHttp::Job*>(p);
  if (job->stop) return 1;
  if (dltotal > 0 && dlnow != job->position) {
    job->position = dlnow;
    job->max = std::max<int64_t>(dltotal, dlnow);
    job->Progress(job->position, job->max);
  }
  return 0;
}

}  // namespace

void TCustomHttp::Job::Run() {
  TCurlEasy handle = NewCurlEasy();
  CURL* h = handle.get();
  if (!h) {
    Post([](TCustomHttp& c) { throw std::runtime_error("Die HTTP-Verbindung kann nicht angelegt werden."); });
    return;
  }
  TProxy p = proxy.Copy();
  Status(Msg(TMessageId::Connecting));

  std::string current = url;
  bool post = true;
  int redirects = 0;
  CURLcode rc = CURLE_OK;
  char errorBuffer[CURL_ERROR_SIZE];
  for (;;) {
    reply.Clear();
    errorBuffer[0] = 0;
    curl_easy_reset(h);
    CurlHttpRequest(h, current, errorBuffer, reply);
    CurlSecure(h, &caFile);
    CurlProxy(h, proxy.Name, p.Port, p.Username, p.Password, p.Bypass);
    TCurlList hdrs{"Expect:"};
    if (post) {
      hdrs.Add("Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    } else {
      hdrs.Add("Content-Type: text/html");
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs.get());
    curl_easy_setopt(h, CURLOPT_RESOLVER_START_FUNCTION, ResolverStart);
    curl_easy_setopt(h, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, SocketCreated);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, Prereq);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    // A peer that accepts and never answers must not keep the request
    // (and with it every later one) running for ever.
    CurlLimits(h, static_cast<long>(timeoutSeconds));
    CurlProgress(h, XferInfo, this);
    position = 0;
    rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    if (rc != CURLE_OK || stop) break;
    if (reply.status != 301 && reply.status != 302) break;
    std::string location = LocationFromHeaders(reply.headers);
    if (location.empty() || redirects >= kMaxRedirects) break;
    std::string target = RedirectTarget(current, location);
    // Never from TLS to clear text: the request would carry what TLS hid.
    if (LowerAscii(current).rfind("https:", 0) == 0 && LowerAscii(target).rfind("https:", 0) != 0) break;
    current = target;
    post = false;
    Status(Msg(TMessageId::LocationChanged));
    ++redirects;
  }

  if (stop) return;
  if (rc != CURLE_OK) {
    // No reply: the socket's own error text and code.
    std::string text = CurlErrorText(rc, errorBuffer);
    Status(Msg(TMessageId::ErrorPrefixed, text));
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    if (osErrno != 0)
      Status(TextMessage(std::string(std::strerror(static_cast<int>(osErrno))) +
                         " (Statuscode: " + std::to_string(osErrno) + ")"));
    else
      Status(TextMessage(text + " (Statuscode: " + std::to_string(static_cast<int>(rc)) + ")"));
    reply.Clear();
  }
  handle.reset();

  int64_t mx = max;
  Progress(0, mx);
  auto self = shared_from_this();
  Post([self](TCustomHttp& c) { c.Finished(self); });
}

TCustomHttp::TCustomHttp(TEventDispatcher& dispatcher) : dispatcher_(dispatcher) {}

TCustomHttp::~TCustomHttp() {
  if (job_) {
    std::lock_guard<std::mutex> lock(job_->mutex);
    job_->detached = true;
    job_->stop = true;
  }
}

void TCustomHttp::Post(const std::string& url, const std::string& formData, std::string* reply) {
  lastError_.clear();
  if (job_) {
    // A request still running is abandoned: only one writes the reply.
    std::lock_guard<std::mutex> lock(job_->mutex);
    job_->detached = true;
    job_->stop = true;
  }
  job_.reset();
  auto job = std::make_shared<Job>();
  job->dispatcher = &dispatcher_;
  job->owner = this;
  job->proxy = Proxy;
  job->caFile = CaFile;
  job->timeoutSeconds = TimeoutSeconds > 0 ? TimeoutSeconds : 30;
  job->url = url;
  job->form = formData;
  job->replyTarget = reply;
  try {
    std::thread([job] { job->Run(); }).detach();
    job_ = job;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    if (OnException) OnException(lastError_);
  }
}

void TCustomHttp::Finished(const std::shared_ptr<Job>& job) {
  if (job_ != job) return;
  job_.reset();
  rcvdHeaders_ = job->reply.headers;
  reasonString_ = job->reply.reason;
  replyBody_ = job->reply.body;
  if (job->replyTarget) *job->replyTarget = replyBody_;
  if (!OnRequestDone) return;
  try {
    OnRequestDone(job->reply.status, false);
  } catch (const std::exception& e) {
    if (OnException) OnException(e.what());
  }
}
