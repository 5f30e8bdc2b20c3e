#include "GuiInteraction.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

#include "Prompt.h"

// --- Dispatcher -----------------------------------------------------------------

void TGuiDispatcher::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
  if (QThread::currentThread() == context->thread()) {
    fn();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      context,
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

// --- Texts ------------------------------------------------------------------------

namespace {

// The pipeline's texts with inserted values; fixed texts need no entry.
const char* const kPatterns[] = {
    QT_TRANSLATE_NOOP("Pipeline", "Download Geschwindigkeit: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Upload Geschwindigkeit: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Upload Datei %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Upload '%s' ..."),
    QT_TRANSLATE_NOOP("Pipeline", "Upload %s "),
    QT_TRANSLATE_NOOP("Pipeline", "Datei %s aktuell auf Server"),
    QT_TRANSLATE_NOOP("Pipeline", "Datei '%s' ist auf Server aktuell. Kein Upload"),
    QT_TRANSLATE_NOOP("Pipeline", "Logon (User: %s)"),
    QT_TRANSLATE_NOOP("Pipeline", "Zielhost: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Verzeichnis erzeugt: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Verzeichniswechsel nach: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Prüfung auf vorhandenes Updateskript im Ordner %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Alle Dateien werden hochgeladen in Verzeichnis %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Kopieren von %s "),
    QT_TRANSLATE_NOOP("Pipeline", "Verbinde mit %s..."),
    QT_TRANSLATE_NOOP("Pipeline", "Fehler: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Verzeichnis \"%s\" wird angelegt."),
    QT_TRANSLATE_NOOP("Pipeline", "Abgelaufene Upload-Sperre (%s, seit %s) wird übernommen."),
    QT_TRANSLATE_NOOP("Pipeline", "Ein anderer Upload in das Verzeichnis %s läuft (%s, seit %s).\r\nWenn dieser Upload "
                                  "nicht mehr läuft, kann seine Sperre aufgehoben werden.\r\nSperre aufheben und hochladen?"),
    QT_TRANSLATE_NOOP("Pipeline",
                      "Ein anderer Upload in das Verzeichnis %s läuft (%s, seit %s); der Upload wurde nicht begonnen."),
    QT_TRANSLATE_NOOP("Pipeline", "Upload-Sperre konnte nicht entfernt werden: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Die alte Projektdatei %s kann nicht gelöscht werden."),
    QT_TRANSLATE_NOOP("Pipeline", "Datei \"%s\" wird gelöscht."),
    QT_TRANSLATE_NOOP("Pipeline", "Es wurden %s Dateien vom Server gelöscht."),
    QT_TRANSLATE_NOOP("Pipeline", "Projekt \"%s\" erfolgreich vom Server gelöscht"),
    QT_TRANSLATE_NOOP("Pipeline", "Projektdateien für \"%s\" wirklich vom Server \"%s\" entfernen?"),
    QT_TRANSLATE_NOOP("Pipeline", "Checksumme wird überprüft für \"%s\".."),
    QT_TRANSLATE_NOOP("Pipeline", "Checksumme unterschiedlich: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Dateidatum unterschiedlich: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Dateigröße unterschiedlich: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Komprimierte Datei unterschiedlich: %s "),
    QT_TRANSLATE_NOOP("Pipeline", "Projekt muss vor dem Upload neu erzeugt werden.\r\nGrund: %s\r\nMöchten Sie das Projekt jetzt erzeugen?"),
    QT_TRANSLATE_NOOP("Pipeline", "Hochladen der Datei fehlgeschlagen:\r\n%s"),
    QT_TRANSLATE_NOOP("Pipeline", "Serveranmeldung fehlgeschlagen:\r\n%s"),
    QT_TRANSLATE_NOOP("Pipeline", "Login fehlgeschlagen:\r\n%s"),
    QT_TRANSLATE_NOOP("Pipeline", "Kopieren der Datei fehlgeschlagen:\r\n%s"),
    QT_TRANSLATE_NOOP("Pipeline", "Löschen fehlgeschlagen:\r\n%s"),
    QT_TRANSLATE_NOOP("Pipeline", "%s Datei(en) gesamt, davon "),
    QT_TRANSLATE_NOOP("Pipeline", "%s Datei(en) auf Server hochgeladen,"),
    QT_TRANSLATE_NOOP("Pipeline", "%s Datei(en) auf Server aktuell"),
    QT_TRANSLATE_NOOP("Pipeline", "Komprimiere %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Prüfsummenberechnung %s "),
    QT_TRANSLATE_NOOP("Pipeline", "Datei \"%s\" wird überprüft.."),
    QT_TRANSLATE_NOOP("Pipeline", "Serverdateien erzeugen für Programm: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "%s Sekunden"),
    QT_TRANSLATE_NOOP("Pipeline", "Beim Komprimieren bzw. Kopieren der Datei %s ist ein Fehler aufgetreten.%s"),
    QT_TRANSLATE_NOOP("Pipeline", "Ausgabeverzeichnis %s existiert nicht.\r\nVerzeichnis anlegen?"),
    QT_TRANSLATE_NOOP("Pipeline", "Verzeichnis %s konnte nicht angelegt werden."),
    QT_TRANSLATE_NOOP("Pipeline", "Folgende Datei(en) nicht gefunden: %s"),
    QT_TRANSLATE_NOOP("Pipeline",
                      "Programm: %s\r\nFolgende Dateien sind keiner Gruppe zugeordnet und sind beim Update nicht "
                      "verfügbar:\r\n%s\r\n\r\nMöchten Sie die fehlenden Dateien jetzt zuordnen?"),
    QT_TRANSLATE_NOOP("Pipeline", "Datei %s wird hochgeladen..."),
    QT_TRANSLATE_NOOP("Pipeline", "Datei %s wird kopiert..."),
    QT_TRANSLATE_NOOP("Pipeline", "Datei %s ist aktuell."),
    QT_TRANSLATE_NOOP("Pipeline", "Unbekannte Upload-Methode: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Die Vertrauenswürdigkeit der Update-Informationen konnte nicht überprüft "
                                  "werden.\r\nFehlercode: %s"),
    QT_TRANSLATE_NOOP("Pipeline", "Proxy-Einstellungen des IE verwenden (Host: %s - Port: %s)"),
};

// The fixed texts of the run, listed so that the language module has them.
[[maybe_unused]] const char* const kFixedTexts[] = {
    QT_TRANSLATE_NOOP("Pipeline", "Upload-Methode: HTTP"),
    QT_TRANSLATE_NOOP("Pipeline", "Upload-Methode: FTP"),
    QT_TRANSLATE_NOOP("Pipeline", "Upload-Methode: Netzwerk"),
    QT_TRANSLATE_NOOP("Pipeline", "Netzwerk"),
    QT_TRANSLATE_NOOP("Pipeline", "Unbekannt"),
    QT_TRANSLATE_NOOP("Pipeline", "Abmeldung OK"),
    QT_TRANSLATE_NOOP("Pipeline", "Abmeldung.."),
    QT_TRANSLATE_NOOP("Pipeline", "Login..."),
    QT_TRANSLATE_NOOP("Pipeline", "Verbindung trennen..."),
    QT_TRANSLATE_NOOP("Pipeline", "Verbunden."),
    QT_TRANSLATE_NOOP("Pipeline", "Verbindung getrennt."),
    QT_TRANSLATE_NOOP("Pipeline", "Nicht verbunden."),
    QT_TRANSLATE_NOOP("Pipeline", "Host wird gesucht"),
    QT_TRANSLATE_NOOP("Pipeline", "Host gefunden"),
    QT_TRANSLATE_NOOP("Pipeline", "Verbindung wird hergestellt..."),
    QT_TRANSLATE_NOOP("Pipeline", "verbunden"),
    QT_TRANSLATE_NOOP("Pipeline", "Alte Projektdatei auf Server gelöscht."),
    QT_TRANSLATE_NOOP("Pipeline", "Projektdatei auf Server gefunden"),
    QT_TRANSLATE_NOOP("Pipeline", "Projektdatei auf Server nicht gefunden. Alle Dateien werden hochgeladen."),
    QT_TRANSLATE_NOOP("Pipeline", "Download der Projektdatei."),
    QT_TRANSLATE_NOOP("Pipeline", "FTP-Projektdatei wird mit lokaler Projektdatei verglichen."),
    QT_TRANSLATE_NOOP("Pipeline", "Projektdatei erfolgreich gelesen."),
    QT_TRANSLATE_NOOP("Pipeline", "Projektdatei beschädigt."),
    QT_TRANSLATE_NOOP("Pipeline", "Dialoge werden hochgeladen..."),
    QT_TRANSLATE_NOOP("Pipeline", "Update-Kontrolldatei neu initialisieren..."),
    QT_TRANSLATE_NOOP("Pipeline", "Skriptdatei auf Server aktualisieren"),
    QT_TRANSLATE_NOOP("Pipeline", "Skriptdatei erfolgreich hochgeladen"),
    QT_TRANSLATE_NOOP("Pipeline", "Fehler beim der Skript-Initialisierung..."),
    QT_TRANSLATE_NOOP("Pipeline", "Skriptdatei wird gespeichert.."),
    QT_TRANSLATE_NOOP("Pipeline", "Projekt muss vor dem Upload zuerst gespeichert werden."),
    QT_TRANSLATE_NOOP("Pipeline", "Projekt konnte nicht gespeichert werden."),
    QT_TRANSLATE_NOOP("Pipeline", "Timeout!"),
    QT_TRANSLATE_NOOP("Pipeline", "Dateien werden überprüft.."),
    QT_TRANSLATE_NOOP("Pipeline", "Dialoge werden erzeugt..."),
    QT_TRANSLATE_NOOP("Pipeline", "Skriptdatei wird gespeichert..."),
    QT_TRANSLATE_NOOP("Pipeline", "Skriptdatei wird kopiert..."),
    QT_TRANSLATE_NOOP("Pipeline", "Benutzerabbruch"),
    QT_TRANSLATE_NOOP("Pipeline", "Möchten Sie das Projekt hochladen?"),
    QT_TRANSLATE_NOOP("Pipeline", "Keine Dateien zum Projekt hinzugefügt."),
    QT_TRANSLATE_NOOP("Pipeline", "Ausgabeverzeichnis nicht festgelegt"),
    QT_TRANSLATE_NOOP("Pipeline", "Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen.\r\n"
                                  "Wollen Sie diese jetzt angeben?"),
    QT_TRANSLATE_NOOP("Pipeline", "Die Herstellerdaten des Projekts weichen von den gespeicherten "
                                  "Herstellerinformationen ab; die Daten des Projekts werden beibehalten."),
    QT_TRANSLATE_NOOP("Pipeline", "Keine Zieladresse angegeben."),
    QT_TRANSLATE_NOOP("Pipeline", "Keine Update-Adresse im Projekt angegeben."),
    QT_TRANSLATE_NOOP("Pipeline", "Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar."),
    QT_TRANSLATE_NOOP("Pipeline", "Das angegebene Projekt konnte nicht gefunden werden."),
    QT_TRANSLATE_NOOP("Pipeline", "Die Vertrauenswürdigkeit der Update-Informationen wurde noch nicht geprüft."),
    QT_TRANSLATE_NOOP("Pipeline", "Die Vertrauenswürdigkeit der Update-Informationen wird geprüft, bitte warten."),
    QT_TRANSLATE_NOOP("Pipeline", "Die Vertrauenswürdigkeit der Update-Informationen wurde nicht bestätigt."),
    QT_TRANSLATE_NOOP("Pipeline", "Die Vertrauenswürdigkeit der Update-Informationen wurde bestätigt."),
};

struct TPattern {
  const char* source;
  QRegularExpression re;
};

const std::vector<TPattern>& Patterns() {
  static const std::vector<TPattern> patterns = [] {
    std::vector<TPattern> out;
    for (const char* p : kPatterns) {
      const QStringList parts = QString::fromUtf8(p).split(QStringLiteral("%s"));
      QStringList escaped;
      for (const QString& part : parts) escaped << QRegularExpression::escape(part);
      out.push_back({p, QRegularExpression(QStringLiteral("^") + escaped.join(QStringLiteral("(.*?)")) +
                                               QStringLiteral("$"),
                                           QRegularExpression::DotMatchesEverythingOption)});
    }
    return out;
  }();
  return patterns;
}

}  // namespace

QString PipelineText(const std::string& germanText) {
  const QString text = QString::fromStdString(germanText);
  if (text.isEmpty()) return text;
  const QByteArray key = text.toUtf8();
  const QString fixed = QCoreApplication::translate("Pipeline", key.constData());
  if (fixed != text) return fixed;
  for (const TPattern& p : Patterns()) {
    const QRegularExpressionMatch m = p.re.match(text);
    if (!m.hasMatch()) continue;
    QString translated = QCoreApplication::translate("Pipeline", p.source);
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
      const qsizetype at = translated.indexOf(QStringLiteral("%s"));
      if (at < 0) break;
      translated.replace(at, 2, m.captured(i));
    }
    return translated;
  }
  return text;
}

// --- Interaction -------------------------------------------------------------------

namespace {

QMessageBox::StandardButton ToQt(TButton b) {
  switch (b) {
    case TButton::Yes: return QMessageBox::Yes;
    case TButton::No: return QMessageBox::No;
    case TButton::Cancel: return QMessageBox::Cancel;
    case TButton::Ignore: return QMessageBox::Ignore;
    case TButton::Ok: return QMessageBox::Ok;
    case TButton::Retry: return QMessageBox::Retry;
    case TButton::Abort: return QMessageBox::Abort;
  }
  return QMessageBox::NoButton;
}

Prompt::Kind ToKind(TMessageKind k) {
  switch (k) {
    case TMessageKind::Information: return Prompt::Kind::Information;
    case TMessageKind::Warning: return Prompt::Kind::Warning;
    case TMessageKind::Error: return Prompt::Kind::Error;
    case TMessageKind::Confirmation: return Prompt::Kind::Confirmation;
  }
  return Prompt::Kind::Information;
}

}  // namespace

TGuiInteraction::TGuiInteraction(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TGuiInteraction::OnOwnThread() const { return QThread::currentThread() == thread(); }

void TGuiInteraction::Reset() {
  cancel_ = false;
  quiet_ = false;
}

TButton TGuiInteraction::Ask(const std::string&, const std::string& text, TMessageKind kind,
                             const std::vector<TButton>& buttons, TButton defaultButton) {
  auto offered = [&](TButton b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  if (quiet_) {
    for (TButton b : {TButton::Cancel, TButton::No, TButton::Abort, TButton::Ok})
      if (offered(b)) return b;
    return defaultButton;
  }
  TButton answer = defaultButton;
  RunOnThreadOf(this, [&] {
    // The newest status first, so the box does not hide a stale line.
    Flush();
    QMessageBox::StandardButtons qtButtons;
    for (TButton b : buttons) qtButtons |= ToQt(b);
    const QMessageBox::StandardButton chosen =
        Prompt::Ask(owner_, PipelineText(text), ToKind(kind), qtButtons, ToQt(defaultButton));
    bool known = false;
    for (TButton b : buttons)
      if (ToQt(b) == chosen) {
        answer = b;
        known = true;
      }
    // A box closed without a button counts as its escape answer.
    if (!known)
      for (TButton b : {TButton::Cancel, TButton::No, TButton::Abort})
        if (offered(b)) {
          answer = b;
          break;
        }
  });
  return answer;
}

void TGuiInteraction::Message(TMessageKind kind, const std::string& text) {
  if (quiet_) return;
  RunOnThreadOf(this, [&] {
    Flush();
    Prompt::Ask(owner_, PipelineText(text), ToKind(kind), QMessageBox::Ok, QMessageBox::Ok);
  });
}

void TGuiInteraction::ShowError(const std::string& text) { Message(TMessageKind::Error, text); }
void TGuiInteraction::ShowWarning(const std::string& text) { Message(TMessageKind::Warning, text); }
void TGuiInteraction::ShowInformation(const std::string& text) { Message(TMessageKind::Information, text); }

void TGuiInteraction::Schedule() {
  // Called with the mutex held: one queued flush at a time, however often
  // the worker reports.
  if (flushPending_) return;
  flushPending_ = true;
  QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

void TGuiInteraction::Flush() {
  QString status;
  int position = 0, max = 0, percent = 0;
  bool statusDirty, progressDirty, fileDirty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flushPending_ = false;
    statusDirty = statusDirty_;
    progressDirty = progressDirty_;
    fileDirty = fileDirty_;
    statusDirty_ = progressDirty_ = fileDirty_ = false;
    status = status_;
    position = position_;
    max = max_;
    percent = percent_;
  }
  if (statusDirty) emit StatusChanged(status);
  if (progressDirty) emit ProgressChanged(position, max);
  if (fileDirty) emit FileProgressChanged(percent);
}

void TGuiInteraction::Status(const std::string& text) {
  const QString translated = PipelineText(text);
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = translated;
  statusDirty_ = true;
  Schedule();
}

void TGuiInteraction::Progress(int position, int max) {
  std::lock_guard<std::mutex> lock(mutex_);
  position_ = position;
  max_ = max;
  progressDirty_ = true;
  Schedule();
}

void TGuiInteraction::FileProgress(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  percent_ = percent;
  fileDirty_ = true;
  Schedule();
}

void TGuiInteraction::Log(const std::string& line) {
  const QString translated = PipelineText(line);
  // Every line counts, in order: queued one by one.
  QMetaObject::invokeMethod(
      this,
      [this, translated] {
        Flush();
        emit LogLine(translated);
      },
      Qt::QueuedConnection);
}

void TGuiInteraction::ClearLog() {
  QMetaObject::invokeMethod(this, [this] { emit LogCleared(); }, Qt::QueuedConnection);
}

void TGuiInteraction::SetBusy(bool busy) {
  QMetaObject::invokeMethod(this, [this, busy] { emit BusyChanged(busy); }, Qt::QueuedConnection);
}

void TGuiInteraction::ProcessEvents() {
  // On a worker thread the user interface runs by itself; a pipeline run
  // on the user interface thread (tests, small steps) lets it breathe.
  if (OnOwnThread()) {
    Flush();
    QCoreApplication::processEvents();
  }
}

// --- Worker ---------------------------------------------------------------------------

TWorkerRun::~TWorkerRun() {
  if (thread_.joinable()) thread_.join();
}

bool TWorkerRun::Start(std::function<void()> work) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this, work = std::move(work)] {
    work();
    // Finished after everything the work queued before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (thread_.joinable()) thread_.join();
          running_ = false;
          emit Finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}
