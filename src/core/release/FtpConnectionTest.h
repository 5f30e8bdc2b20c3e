#pragma once
// The FTP connection test of the server settings page, UI-free: the page
// passes the address and the log-in controls' values and shows the
// outcome (information on success, an error box on failure).
#include <functional>
#include <string>

#include "model/NorvexUpdTypes.h"
#include "net/FtpLoginTest.h"

class TFtpClient;
class TServerSettings;

struct TFtpConnectionTestInput {
  std::string Address;  // e.g. "ftp://host/dir"; scheme, host and port count
  std::string Port;     // the FtpPort setting; 21 when it is no number
  TFtpAuthentificationMode Mode = amAnonymous;
  std::string Username;
  std::string Password;
  bool Passive = true;
  // TLS, SSH and proxy settings; none: plain defaults.
  const TServerSettings* Settings = nullptr;
  // The upload's question for an unknown SFTP host key (UnknownHostKey);
  // true trusts the key and writes it to the known hosts. None: refused.
  std::function<bool(const TMessage& question)> TrustHostKey;
};

// The login the settings describe, then FtpLoginTest. Throws EUploadError
// "Kann Verbindung nicht testen..." for amProgramUsername, and
// HostKeyRefused for an SFTP host key that was not trusted; errors of the
// client (EFtpError) are passed on.
TFtpTestResult FtpConnectionTest(TFtpClient& ftp, const TFtpConnectionTestInput& input,
                                 const std::function<void(const TMessage&)>& status);
