#include "FtpConnectionTest.h"

#include <charconv>

#include "ReleaseUpload.h"
#include "model/NorvexUpdScript.h"
#include "base/Text.h"
#include "net/FtpClient.h"

TFtpTestResult FtpConnectionTest(TFtpClient& ftp, const TFtpConnectionTestInput& input,
                                 const std::function<void(const TMessage&)>& status) {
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
      throw EUploadError(Msg(TMessageId::CannotTestConnection));
    default:
      login.Username = input.Username;
      login.Password = input.Password;
      break;
  }
  login.Passive = input.Passive;
  return FtpLoginTest(ftp, login, status);
}
