/*
 * Runs an FTP login test under a wait cursor and passes each progress text to the optional status
 * callback. It then reports success or the server's reply in a message box.
 */
#include "release/FtpTest.h"

#include <QCoreApplication>

#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "release/FtpClient.h"

void RunFtpConnectionTest(QWidget* parent, const TFtpConnectionTestInput& input,
                          const std::function<void(const QString&)>& status) {
  TFtpClient ftp;
  TFtpTestResult result;
  {
    TWaitCursor wait;
    // processEvents lets the status text repaint during the blocking test. Excluding user input
    // keeps clicks from reaching the window meanwhile.
    result = FtpConnectionTest(ftp, input, [&status](const std::string& text) {
      if (status) status(Q(text));
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  }
  if (result.Success) {
    Prompt::Information(parent, QCoreApplication::translate("FtpTest", "Verbindungstest war erfolgreich."));
    return;
  }
  // The core's message is the German prefix and the login reply.
  static const std::string prefix = "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: ";
  // rfind(prefix, 0) == 0 tests whether the message starts with the prefix. When it does, only the
  // reply after it is kept, so the translated prefix is not shown twice; any other message is
  // shown whole.
  const std::string reply = result.Message.rfind(prefix, 0) == 0 ? result.Message.substr(prefix.size()) : result.Message;
  Prompt::Error(parent, QCoreApplication::translate("FtpTest", "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: %1")
                            .arg(Q(reply)));
}
