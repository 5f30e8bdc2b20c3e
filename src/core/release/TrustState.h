#pragma once
// The trusted state of the vendor data: the query to the maker's trust
// service, the check over HTTP with its completion rules, and the request
// by mail with the vendor data attached. UI-free; the release page shows
// the state (picture, hint, request button) and the messages.

#include <functional>
#include <memory>
#include <string>

#include "base/Messages.h"

class TAdminConfiguration;
class TEventDispatcher;
class TNorvexHttp;
class TProgram;
class TVendor;

enum TTrustState { tsUntested = 0, tsTesting = 1, tsNotConfirmed = 2, tsConfirmed = 3 };

// Hint of the state picture.
TMessage TrustStateHint(TTrustState state);
// The request button is enabled in every state but "confirmed".
inline bool TrustRequestEnabled(TTrustState state) { return state != tsConfirmed; }

// "vendorid=..&vendortrust=..", per program "&prgidN=..&prgtrustN=..",
// "&lang=1031". Text values are URL-encoded, so an id can carry no "&" or
// "=" into the query.
std::string TrustQuery(const TVendor& vendor);
// The service's own page for the vendor (opened in the browser).
std::string TrustPageUrl(const TAdminConfiguration& config, const TVendor& vendor);

// What a finished check means.
struct TTrustCompletion {
  bool Error = false;      // the state does not change; ErrorText goes to an error box
  TMessage ErrorText;
  TTrustState State = tsUntested;
  TMessage StatusText;  // for the status bar
};
// statusCode 0 (no reply at all) and 200 read the reply: the marker
// <truststate="1"> in any case confirms; anything else is an error.
TTrustCompletion TrustCompletion(int statusCode, const std::string& reply);

class TTrustCheck {
 public:
  // trustVendor: the project's first vendor at the time of the call (none
  // without a project). Events are delivered through dispatcher.
  TTrustCheck(TAdminConfiguration& config, TEventDispatcher& dispatcher, std::function<TVendor*()> trustVendor);
  ~TTrustCheck();
  TTrustCheck(const TTrustCheck&) = delete;
  TTrustCheck& operator=(const TTrustCheck&) = delete;

  // Starts a check; does nothing while one is running. Errors while
  // preparing it are ignored.
  void Start();
  // Back to "untested" (the page loads its data).
  void Reset() { SetState(tsUntested); }
  bool Running() const;
  TTrustState State() const { return state_; }

  // Connect and stall limit of the check's request (tests shorten it).
  int TimeoutSeconds = 30;

  std::function<void(TTrustState)> OnStateChanged;
  std::function<void(const TMessage&)> OnStatus;
  std::function<void(const TMessage&)> OnError;

 private:
  void SetState(TTrustState state);
  void Completed(int statusCode);
  TAdminConfiguration& config_;
  TEventDispatcher& dispatcher_;
  std::function<TVendor*()> trustVendor_;
  std::unique_ptr<TNorvexHttp> http_;
  std::string reply_;
  std::string vendorId_;  // of the vendor being checked
  TTrustState state_ = tsUntested;
};

// The trusted-state request as a mail to the vendor registration address,
// with the vendor file as its attachment.
struct TTrustRequestMail {
  std::string To;
  std::string Subject;
  std::string Body;
  std::string Attachment;  // the written "vendor.xml"
};

// Writes the stored vendor profile with one program (a copy of
// currentProgram) as plain XML to the temporary folder's "vendor.xml" and
// returns the mail that carries it. Throws (EMessageError and its kin)
// when the profile cannot be read or the file cannot be written.
TTrustRequestMail PrepareTrustRequest(const TAdminConfiguration& config, const TProgram* currentProgram,
                                      const std::string& profileFileName);
// Hands the mail to the mail program; false when none took it with its
// attachment (the user then sends it by hand).
bool SendTrustRequest(const TTrustRequestMail& mail);
