#pragma once
// The FTP connection test of the server settings page, UI-free: the page
// passes the address and the log-in controls' values and shows the
// outcome (information on success, an error box on failure).
#include <functional>
#include <string>

#include "model/NorvexUpdTypes.h"

class TFtpClient;

struct TFtpConnectionTestInput {
  std::string Address;  // e.g. "ftp://host/dir"; only the host counts
  std::string Port;     // the FtpPort setting; 21 when it is no number
  TFtpAuthentificationMode Mode = amAnonymous;
  std::string Username;
  std::string Password;
  bool Passive = true;
};

struct TFtpTestResult {
  bool Success = false;
  // "Verbindungstest war erfolgreich." or
  // "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: " + the login reply.
  std::string Message;
};

// The host of an address: a leading "ftp://" (lower case) removed, cut
// before the first "/".
std::string FtpTestHost(const std::string& address);

// Connects and logs in, then always sends QUIT and disconnects. Status
// texts of the client reach `status` as "FTP Status: ..." (the password
// never appears). Throws EUploadError "Kann Verbindung nicht testen..."
// for amProgramUsername; errors of the client (EFtpError) are passed on.
TFtpTestResult FtpConnectionTest(TFtpClient& ftp, const TFtpConnectionTestInput& input,
                                 const std::function<void(const std::string&)>& status);
