/*
 * Builds an FTP login from the test input and runs the login test once the host key is settled.
 * The address supplies host and protocol, and FtpPortOf picks the port from the address port, the
 * port setting and the protocol. The authentication mode chooses the credentials.
 */
#include "FtpConnectionTest.h"

#include <charconv>

#include "ReleaseUpload.h"
#include "UploadFtp.h"
#include "base/Text.h"
#include "model/NorvexUpdScript.h"
#include "net/FtpClient.h"

TFtpTestResult FtpConnectionTest(TFtpClient& ftp, const TFtpConnectionTestInput& input,
                                 const std::function<void(const TMessage&)>& status) {
  TFtpLogin login;
  const TFtpAddress address = ParseFtpAddress(input.Address);
  login.Host = address.Host;
  login.Protocol = address.Protocol;
  login.Port = FtpPortOf(address.Port, input.Port, address.Protocol);
  switch (input.Mode) {
    case amAnonymous:
      login.Username = "anonymous";
      login.Password = kDefaultAnonymousFtpPassword;
      break;
    case amProgramUsername:
      // The program-username mode throws here, before any connection is made.
      throw EUploadError(Msg(TMessageId::CannotTestConnection));
    default:
      login.Username = input.Username;
      login.Password = input.Password;
      break;
  }
  login.Passive = input.Passive;
  if (input.Settings) ApplyTransportSettings(login, *input.Settings);
  TFtpTestResult result;
  // The login test runs only as the callback of ConnectAskingHostKey, and result is written only
  // from that callback.
  ConnectAskingHostKey(ftp, login, input.TrustHostKey, [&] { result = FtpLoginTest(ftp, login, status); });
  return result;
}
