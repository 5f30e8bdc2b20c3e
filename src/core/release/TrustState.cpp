/*
 * Checks the vendor data's trusted state with the trust service and prepares the request by mail.
 * Start posts the TrustQuery body through one reused HTTP client whose reply collects in reply_,
 * and Completed reads that reply through TrustCompletion and then clears it. SetState records each
 * new state, hands a final outcome to the vendor only while that vendor's id still matches the one
 * Start stored, and reports every change. PrepareTrustRequest writes the vendor profile with a
 * single program to a temporary file, and SendTrustRequest hands the resulting mail to the mail
 * program.
 */
#include "TrustState.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

#include "net/ClientUpload.h"
#include "net/NorvexHttp.h"
#include "ReleaseUpload.h"
#include "VendorReview.h"
#include "base/CaseFold.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "system/SysUtils.h"

namespace {

// Sent as the lang parameter at the end of every query.
constexpr int kQueryLanguage = 1031;

}  // namespace

TMessage TrustStateHint(TTrustState state) {
  switch (state) {
    case tsUntested:
      return Msg(TMessageId::TrustUntested);
    case tsTesting:
      return Msg(TMessageId::TrustTesting);
    case tsNotConfirmed:
      return Msg(TMessageId::TrustNotConfirmed);
    case tsConfirmed:
      return Msg(TMessageId::TrustConfirmed);
  }
  // Reached only for a value outside the four enumerators, and gives an empty message.
  return {};
}

std::string TrustQuery(const TVendor& vendor) {
  std::string q = "vendorid=" + NorvexUrlEncode(vendor.UniqueId()) +
                  "&vendortrust=" + std::to_string(vendor.VendorTrustChecksum());
  const TPrograms* programs = vendor.Programs();
  for (int i = 0; i < programs->Count(); ++i) {
    const TProgram& p = *programs->Items(i);
    // Programs are numbered by position from 0, so two programs send prgid0/prgtrust0 and then
    // prgid1/prgtrust1.
    const std::string n = std::to_string(i);
    q += "&prgid" + n + "=" + NorvexUrlEncode(p.UniqueId()) + "&prgtrust" + n + "=" +
         std::to_string(p.ProgramTrustChecksum());
  }
  return q + "&lang=" + std::to_string(kQueryLanguage);
}

std::string TrustPageUrl(const TAdminConfiguration& config, const TVendor& vendor) {
  return config.TrustServiceUrl + "?" + TrustQuery(vendor);
}

TTrustCompletion TrustCompletion(int statusCode, const std::string& reply) {
  TTrustCompletion c;
  // Any status but 0 or 200, such as 404, is an error and leaves the state unchanged.
  if (statusCode != 0 && statusCode != 200) {
    c.Error = true;
    c.ErrorText = Msg(TMessageId::TrustCheckFailed, statusCode);
    return c;
  }
  // The reply is lower-cased before the search, so <TrustState="1"> confirms as well; an empty
  // reply or one without the marker means not confirmed.
  const bool trusted = LowerAscii(reply).find("<truststate=\"1\">") != std::string::npos;
  c.State = trusted ? tsConfirmed : tsNotConfirmed;
  c.StatusText = TrustStateHint(c.State);
  return c;
}

// --- check ------------------------------------------------------------------------

TTrustCheck::TTrustCheck(TAdminConfiguration& config, TEventDispatcher& dispatcher,
                         std::function<TVendor*()> trustVendor)
    : config_(config), dispatcher_(dispatcher), trustVendor_(std::move(trustVendor)) {}

TTrustCheck::~TTrustCheck() = default;

// False before the first Start, because http_ is created only then.
bool TTrustCheck::Running() const { return http_ && http_->Busy(); }

void TTrustCheck::SetState(TTrustState state) {
  state_ = state;
  if (state == tsNotConfirmed || state == tsConfirmed) {
    // Only the vendor that was checked takes the outcome, written without
    // a modification event.
    TVendor* v = trustVendor_ ? trustVendor_() : nullptr;
    // The ids are compared case-folded, so a vendor that replaced the checked one during the
    // request keeps its flag.
    if (v && SameFolded(v->UniqueId(), vendorId_)) v->SetTrusted(state == tsConfirmed);
  }
  if (OnStateChanged) OnStateChanged(state);
}

void TTrustCheck::Start() {
  // Only one worker writes into the reply buffer at a time.
  if (Running()) return;
  try {
    TVendor* vendor = trustVendor_ ? trustVendor_() : nullptr;
    if (!vendor) return;
    vendorId_ = vendor->UniqueId();
    reply_.clear();
    const std::string query = TrustQuery(*vendor);
    // Created once with its handler bound to this object; every later check reuses it.
    if (!http_) {
      http_ = std::make_unique<TNorvexHttp>(dispatcher_);
      http_->OnRequestDone = [this](int statusCode, bool) { Completed(statusCode); };
    }
    http_->CaFile = config_.ServerSettings()->CaFile;
    http_->TimeoutSeconds = TimeoutSeconds;
    const TProxySetting proxy = ProxyForUrl(config_.TrustServiceUrl);
    http_->Proxy.Name = proxy.Host;
    int port = 0;
    const std::string portText = Trim(proxy.Port);
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // A port text that is empty or not a whole number, such as "80a", gives port 0.
    if (ec != std::errc() || end != portText.data() + portText.size()) port = 0;
    http_->Proxy.Port = port;
    http_->Proxy.Username = proxy.Username;
    http_->Proxy.Password = proxy.Password;
    if (OnStatus) OnStatus(Msg(TMessageId::TrustProxy, proxy.Host, proxy.Port));
    http_->Post(config_.TrustServiceUrl, query, &reply_);
    // Set only after the post was issued, so an exception while preparing leaves the state as it
    // was.
    SetState(tsTesting);
  } catch (const std::exception&) {
    // A check that cannot be prepared simply does not run.
  }
}

void TTrustCheck::Completed(int statusCode) {
  TTrustCompletion c = TrustCompletion(statusCode, reply_);
  // Cleared before any handler runs, so a handler that starts a new check finds an empty buffer.
  reply_.clear();
  if (c.Error) {
    if (OnError) OnError(c.ErrorText);
    return;
  }
  SetState(c.State);
  if (OnStatus) OnStatus(c.StatusText);
}

// --- request by mail ----------------------------------------------------------------

TTrustRequestMail PrepareTrustRequest(const TAdminConfiguration& config, const TProgram* currentProgram,
                                      const std::string& profileFileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Every request overwrites the same file in the temporary folder.
  const fs::path file = fs::temp_directory_path(ec) / "vendor.xml";
  if (ec) throw EMessageError(TextMessage(ec.message()));
  TVendor profile;
  LoadVendorProfile(profile, profileFileName.empty() ? VendorProfileFileName() : profileFileName);
  // The vendor data stays, but the profile then carries exactly one program, assigned from
  // currentProgram or left blank when none is given.
  profile.Programs()->Clear();
  TProgram* p = profile.Programs()->Add();
  if (currentProgram) p->Assign(*currentProgram);
  WriteFileAtomic(PathToU8(file), SaveVendorDocument(profile, kVendorRoot));
  TTrustRequestMail mail;
  mail.To = config.VendorRegistrationMail;
  mail.Subject = "Vendor file registration";
  mail.Body =
      "Als Anlage erhalten Sie unsere Herstellerinformationen als XML-Datei.\r\nBitte setzen Sie für diese Daten "
      "den Trusted-State im NorvexUpdate.";
  mail.Attachment = PathToU8(file);
  return mail;
}

bool SendTrustRequest(const TTrustRequestMail& mail) {
  // What SendMail would say instead names no language of the interface;
  // the caller offers the mail for sending by hand.
  std::string ignored;
  // The error text is dropped; only whether the mail program took the mail reaches the caller.
  return SendMail({{"to", mail.To}, {"subject", mail.Subject}, {"body", mail.Body}, {"attachment0", mail.Attachment}},
                  ignored);
}
