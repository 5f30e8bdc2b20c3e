#include "FtpConnectionTest.h"

#include <charconv>

#include "FtpClient.h"
#include "ReleaseUpload.h"
#include "model/NorvexUpdScript.h"

std::string FtpTestHost(const std::string& address) {
  std::string host = address;
  if (host.rfind("ftp://", 0) == 0) host.erase(0, 6);
  size_t slash = host.find('/');
  if (slash != std::string::npos) host.erase(slash);
  return host;
}

TFtpTestResult FtpConnectionTest(TFtpClient& ftp, const TFtpConnectionTestInput& input,
                                 const std::function<void(const std::string&)>& status) {
  auto report = [&](const std::string& text) {
    if (status) status(text);
  };
  if (ftp.Connected()) {
    report("Verbindung trennen...");
    ftp.Disconnect();
  }
  TFtpLogin login;
  login.Host = FtpTestHost(input.Address);
  std::string port = Trim(input.Port);
  int value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  login.Port = (ec == std::errc() && end == port.data() + port.size() && !port.empty()) ? value : 21;
  switch (input.Mode) {
    case amAnonymous:
      login.Username = "anonymous";
      login.Password = kDefaultAnonymousFtpPassword;
      break;
    case amProgramUsername:
      throw EUploadError("Kann Verbindung nicht testen...");
    default:
      login.Username = input.Username;
      login.Password = input.Password;
      break;
  }
  login.Passive = input.Passive;

  auto previous = ftp.OnStatus;
  ftp.OnStatus = [&](const std::string& text) {
    // The client already hides the password; a second guard costs nothing.
    report(UpperAscii(text).find("PASS ") != std::string::npos ? "FTP Status: PASS (hidden)" : "FTP Status: " + text);
  };
  struct Restore {
    TFtpClient& ftp;
    std::function<void(const std::string&)>& previous;
    ~Restore() {
      ftp.Disconnect();
      ftp.OnStatus = previous;
    }
  } restore{ftp, previous};

  TFtpTestResult result;
  if (ftp.Connect(login)) {
    result.Success = true;
    result.Message = "Verbindungstest war erfolgreich.";
  } else {
    std::string lines;
    for (const auto& l : ftp.LoginReply()) lines += (lines.empty() ? "" : "\r\n") + l;
    result.Message = "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: " + lines;
  }
  return result;
}
