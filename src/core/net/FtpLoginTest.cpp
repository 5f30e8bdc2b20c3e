/*
 * Runs the connection test on a caller's client: an open connection is dropped first, client
 * status lines reach the caller with PASS masked, and a scope guard disconnects and restores the
 * earlier OnStatus handler whether Connect returns or throws.
 */
#include "FtpLoginTest.h"

#include "FtpClient.h"
#include "base/Text.h"

std::string FtpTestHost(const std::string& address) {
  std::string host = address;
  if (host.rfind("ftp://", 0) == 0) host.erase(0, 6);
  size_t slash = host.find('/');
  if (slash != std::string::npos) host.erase(slash);
  return host;
}

TFtpTestResult FtpLoginTest(TFtpClient& ftp, const TFtpLogin& login,
                            const std::function<void(const TMessage&)>& status) {
  auto report = [&](const TMessage& text) {
    if (status) status(text);
  };
  if (ftp.Connected()) {
    report(Msg(TMessageId::Disconnecting));
    ftp.Disconnect();
  }
  auto previous = ftp.OnStatus;
  ftp.OnStatus = [&](const TMessage& message) {
    // The client already hides the password; a second guard costs nothing.
    const bool pass = UpperAscii(GermanText(message)).find("PASS ") != std::string::npos;
    report(Msg(TMessageId::FtpStatus, pass ? TextMessage("PASS (hidden)") : message));
  };
  // Declared after `previous`, so it is destroyed first and its reference stays valid; resetting
  // OnStatus drops the handler that refers to this call's locals.
  struct Restore {
    TFtpClient& ftp;
    std::function<void(const TMessage&)>& previous;
    ~Restore() {
      ftp.Disconnect();
      ftp.OnStatus = previous;
    }
  } restore{ftp, previous};

  TFtpTestResult result;
  if (ftp.Connect(login)) {
    result.Success = true;
    result.Message = Msg(TMessageId::ConnectionTestOk);
  } else {
    std::string lines;
    for (const auto& l : ftp.LoginReply()) lines += (lines.empty() ? "" : "\r\n") + l;
    result.Message = Msg(TMessageId::ConnectionTestFailed, lines);
  }
  return result;
}
