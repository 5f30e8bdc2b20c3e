#include "FtpTest.h"

#include <QCoreApplication>

#include "net/FtpClient.h"
#include "persistence/AdminConfig.h"
#include "release/S3ConnectionTest.h"
#include "release/UploadS3.h"
#include "shell/GuiInteraction.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FtpTest", text); }

// Seconds the S3 test waits for an answer.
constexpr int kS3TestTimeoutSeconds = 15;

}  // namespace

void RunFtpConnectionTest(QWidget* parent, const TFtpConnectionTestInput& input,
                          const std::function<void(const QString&)>& status) {
  auto report = [&status](const QString& text) {
    if (status) status(text);
  };
  if (IsS3Address(input.Address)) {
    // Object storage: the settings' endpoint and keys; the outcome, good
    // or bad, comes back as a result.
    const TServerSettings none;
    TFtpTestResult result;
    {
      TWaitCursor wait;
      result = S3ConnectionTest(input.Address, input.Settings ? *input.Settings : none, kS3TestTimeoutSeconds,
                                [&report](const TMessage& text) {
                                  report(MessageText(text));
                                  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                });
    }
    if (result.Success) {
      report(Tr("S3 Status: Verbindungstest war erfolgreich."));
      Prompt::Information(parent, MessageText(result.Message));
    } else {
      report(Tr("S3 Status: Verbindungstest fehlgeschlagen."));
      Prompt::Error(parent, MessageText(result.Message));
    }
    return;
  }
  TFtpClient ftp;
  TFtpTestResult result;
  TFtpConnectionTestInput asking = input;
  // The same question as the upload's; Yes writes the key to the known
  // hosts, so that the upload finds it there.
  if (!asking.TrustHostKey)
    asking.TrustHostKey = [parent](const TMessage& question) {
      return Prompt::Ask(parent, MessageText(question), Prompt::Kind::Confirmation, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) == QMessageBox::Yes;
    };
  try {
    TWaitCursor wait;
    result = FtpConnectionTest(ftp, asking, [&report](const TMessage& text) {
      report(MessageText(text));
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  } catch (const EFtpError& e) {
    // The status ends with the outcome, not with the last step tried.
    report(Tr("FTP Status: Verbindungstest fehlgeschlagen."));
    // The library's text (often English) follows a sentence of our own.
    throw EShellError(Tr("Verbindungstest fehlgeschlagen:\r\nFehlermeldung: %1").arg(MessageText(e.Message())));
  } catch (...) {
    report(Tr("FTP Status: Verbindungstest fehlgeschlagen."));
    throw;
  }
  if (result.Success) {
    report(Tr("FTP Status: Verbindungstest war erfolgreich."));
    Prompt::Information(parent, Tr("Verbindungstest war erfolgreich."));
    return;
  }
  report(Tr("FTP Status: Verbindungstest fehlgeschlagen."));
  Prompt::Error(parent, MessageText(result.Message));
}
