#pragma once
// A connection test against an FTP server: connect, log in, QUIT. The
// outcome in the words the settings pages show.
#include <functional>
#include <string>

#include "base/Messages.h"

class TFtpClient;
struct TFtpLogin;

struct TFtpTestResult {
  bool Success = false;
  // ConnectionTestOk, or ConnectionTestFailed with the login reply.
  TMessage Message;
};

// The host of an address: a leading "ftp://" (lower case) removed, cut
// before the first "/".
std::string FtpTestHost(const std::string& address);

// Connects and logs in, then always sends QUIT and disconnects. Status
// texts of the client reach `status` inside FtpStatus ("FTP Status: ...";
// the password never appears). Errors of the client (EFtpError) are passed
// on.
TFtpTestResult FtpLoginTest(TFtpClient& ftp, const TFtpLogin& login,
                            const std::function<void(const TMessage&)>& status);
