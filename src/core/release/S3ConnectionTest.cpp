/*
 * Runs the settings pages' S3 test. It parses the address, builds the login for its bucket from
 * the settings, and reports the target and any proxy through `status`. It then has a client with
 * the given timeout check the objects under the prefix. An EMessageError becomes a failed result
 * carrying its message; getting through sets Success and the ok message.
 */
#include "S3ConnectionTest.h"

#include "ReleaseUpload.h"
#include "UploadS3.h"
#include "net/S3Client.h"
#include "persistence/AdminConfig.h"

TFtpTestResult S3ConnectionTest(const std::string& address, const TServerSettings& settings, int timeoutSeconds,
                                const std::function<void(const TMessage&)>& status) {
  TFtpTestResult result;
  try {
    const TS3Address a = ParseS3Address(address);
    TS3Login login = S3LoginOf(settings, a.Bucket);
    if (status) {
      status(Msg(TMessageId::S3Target, a.Bucket, a.Prefix, login.Endpoint));
      if (!login.ProxyHost.empty()) status(Msg(TMessageId::ProxyUsed, login.ProxyHost));
    }
    TS3Client client(std::move(login));
    client.TimeoutSeconds = timeoutSeconds;
    // What the upload reads first: the objects under the prefix.
    client.Check(a.Prefix.empty() ? std::string() : a.Prefix + "/");
    result.Success = true;
    result.Message = Msg(TMessageId::ConnectionTestOk);
  } catch (const EMessageError& e) {
    result.Message = Msg(TMessageId::ConnectionTestFailed, e.Message());
  }
  return result;
}
