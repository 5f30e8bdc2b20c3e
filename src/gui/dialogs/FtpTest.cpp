#include "FtpTest.h"

#include <QCoreApplication>

#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "net/FtpClient.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FtpTest", text); }

// The client's own status texts in the interface language; lines of the
// server's replies stay as the server sent them.
QString TranslatedStatus(const std::string& text) {
  static const std::string prefix = "FTP Status: ";
  const bool prefixed = text.rfind(prefix, 0) == 0;
  const std::string body = prefixed ? text.substr(prefix.size()) : text;
  static const std::string connecting = "Verbinde mit ";
  static const std::string dots = "...";
  QString translated;
  if (body.rfind(connecting, 0) == 0 && body.size() >= connecting.size() + dots.size() &&
      body.compare(body.size() - dots.size(), dots.size(), dots) == 0)
    translated = Tr("Verbinde mit %1...")
                     .arg(Q(body.substr(connecting.size(), body.size() - connecting.size() - dots.size())));
  else if (body == "Verbunden.")
    translated = Tr("Verbunden.");
  else if (body == "Verbindung getrennt.")
    translated = Tr("Verbindung getrennt.");
  else if (body == "Verbindung trennen...")
    translated = Tr("Verbindung trennen...");
  else
    translated = Q(body);
  return prefixed ? Tr("FTP Status: %1").arg(translated) : translated;
}

}  // namespace

void RunFtpConnectionTest(QWidget* parent, const TFtpConnectionTestInput& input,
                          const std::function<void(const QString&)>& status) {
  auto report = [&status](const QString& text) {
    if (status) status(text);
  };
  TFtpClient ftp;
  TFtpTestResult result;
  try {
    TWaitCursor wait;
    result = FtpConnectionTest(ftp, input, [&report](const std::string& text) {
      report(TranslatedStatus(text));
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  } catch (const EFtpError& e) {
    // The status ends with the outcome, not with the last step tried.
    report(Tr("FTP Status: Verbindungstest fehlgeschlagen."));
    // The library's text (often English) follows a sentence of our own.
    throw EShellError(Tr("Verbindungstest fehlgeschlagen:\r\nFehlermeldung: %1").arg(QString::fromUtf8(e.what())));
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
  // The core's message is the German prefix and the login reply.
  static const std::string prefix = "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: ";
  const std::string reply = result.Message.rfind(prefix, 0) == 0 ? result.Message.substr(prefix.size()) : result.Message;
  Prompt::Error(parent, Tr("Verbindungstest fehlgeschlagen:\r\nFehlermeldung: %1").arg(Q(reply)));
}
