/*
 * Holds the message catalog, with one row per TMessageId giving the enum name and the German
 * template, and checks at compile time that the rows follow the enum. Lookups go through Entry,
 * which sends any id outside the enum to the empty None row. FillMessage replaces %1..%9 in a
 * template with a message's arguments. GermanText joins lookup and filling, and MessageOf turns
 * any exception into a message so callers handle a single type.
 */
#include "Messages.h"

namespace {

// One catalog row. The fields are an enum value and two pointers to string literals, so kCatalog
// is a constant table and needs no construction at start-up.
struct TCatalogEntry {
  // Compared with the row's position by CatalogInOrder; the row for an id must sit at index
  // static_cast<int>(id).
  TMessageId id;
  // The enumerator spelled as text by the macro's #id, e.g. the row for ProjectNotFound holds
  // "ProjectNotFound".
  const char* name;
  // Template whose %1..%9 are replaced by FillMessage; empty for None.
  const char* german;
};

// clang-format off
#define NVX_MSG(id, german) {TMessageId::id, #id, german}
// clang-format on

// In the order of TMessageId (checked below). The texts are the program's
// own and exact, odd spellings and trailing spaces included: the console
// output and the language modules depend on them.
constexpr TCatalogEntry kCatalog[] = {
    NVX_MSG(None, ""),
    NVX_MSG(Text, "%1"),

    // Release creation
    NVX_MSG(ProjectNotFound, "Das angegebene Projekt konnte nicht gefunden werden."),
    NVX_MSG(NoFilesInProject, "Keine Dateien zum Projekt hinzugefügt."),
    NVX_MSG(CheckingFile, "Datei \"%1\" wird überprüft.."),
    NVX_MSG(FilesNotFound, "Folgende Datei(en) nicht gefunden: %1"),
    NVX_MSG(FilesNotRegular, "Folgende Datei(en) sind keine regulären Dateien: %1"),
    NVX_MSG(OutputFolderNotSet, "Ausgabeverzeichnis nicht festgelegt"),
    NVX_MSG(CreateOutputFolder, "Ausgabeverzeichnis %1 existiert nicht.\r\nVerzeichnis anlegen?"),
    NVX_MSG(FolderNotCreated, "Verzeichnis %1 konnte nicht angelegt werden."),
    NVX_MSG(DialogDefaults,
            "Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen.\r\nWollen Sie diese jetzt angeben?"),
    NVX_MSG(CheckingFiles, "Dateien werden überprüft.."),
    NVX_MSG(VendorDataKept,
            "Die Herstellerdaten des Projekts weichen von den gespeicherten Herstellerinformationen ab; "
            "die Daten des Projekts werden beibehalten."),
    NVX_MSG(UserCancelled, "Benutzerabbruch"),
    NVX_MSG(CreatingServerFiles, "Serverdateien erzeugen für Programm: %1"),
    NVX_MSG(UngroupedFiles,
            "Programm: %1\r\nFolgende Dateien sind keiner Gruppe zugeordnet und sind beim Update nicht "
            "verfügbar:\r\n%2\r\n\r\nMöchten Sie die fehlenden Dateien jetzt zuordnen?"),
    NVX_MSG(SavingScriptFile, "Skriptdatei wird gespeichert..."),
    NVX_MSG(CopyingScriptFile, "Skriptdatei wird kopiert..."),
    NVX_MSG(ReleaseSummary, "%1 Dateien geprüft, %2 komprimiert, Skriptdatei kopiert nach %3"),
    NVX_MSG(SameServerFile, "Die Dateien %1 und %2 würden in dieselbe Serverdatei %3 geschrieben."),
    NVX_MSG(ComputingChecksum, "Prüfsummenberechnung %1 "),
    NVX_MSG(Compressing, "Komprimiere %1"),
    NVX_MSG(ElapsedSeconds, "%1 Sekunden"),
    NVX_MSG(CompressionFailed, "Beim Komprimieren bzw. Kopieren der Datei %1 ist ein Fehler aufgetreten.%2"),
    NVX_MSG(CreatingDialogs, "Dialoge werden erzeugt..."),
    NVX_MSG(FileNotDeleted, "Datei \"%1\" kann nicht gelöscht werden: %2"),
    NVX_MSG(FileNotCreated, "Datei \"%1\" kann nicht angelegt werden: %2"),
    NVX_MSG(UploadProject, "Möchten Sie das Projekt hochladen?"),
    NVX_MSG(ProgramNameNotAFolder,
            "Der Programmname \"%1\" kann nicht als Ordner im Ausgabeverzeichnis verwendet werden.\r\n"
            "Bitte geben Sie dem Programm einen Namen ohne \"\\\", \"/\", \":\" und nicht \".\" oder \"..\"."),
    NVX_MSG(ProgramNameTwice,
            "Mehrere Programme heißen \"%1\"; ihre Serverdateien lägen im selben Ordner.\r\n"
            "Bitte geben Sie jedem Programm einen eigenen Namen."),
    NVX_MSG(DialogServerNameTwice,
            "Die Dialoge \"%1\" und \"%2\" des Programms \"%3\" ergeben dieselbe Serverdatei \"%4\"; "
            "der zweite würde den ersten ersetzen.\r\n"
            "Bitte geben Sie den Quelldateien verschiedene Namen."),

    // Upload engine
    NVX_MSG(SaveBeforeUpload, "Projekt muss vor dem Upload zuerst gespeichert werden."),
    NVX_MSG(ProjectNotSaved, "Projekt konnte nicht gespeichert werden."),
    NVX_MSG(RecreateBeforeUpload,
            "Projekt muss vor dem Upload neu erzeugt werden.\r\nGrund: %1\r\nMöchten Sie das Projekt jetzt erzeugen?"),
    NVX_MSG(ChecksumDiffers, "Checksumme unterschiedlich: %1"),
    NVX_MSG(FileDateDiffers, "Dateidatum unterschiedlich: %1"),
    NVX_MSG(FileSizeDiffers, "Dateigröße unterschiedlich: %1"),
    NVX_MSG(CompressedFileDiffers, "Komprimierte Datei unterschiedlich: %1 "),
    NVX_MSG(SavingControlFile, "Skriptdatei wird gespeichert.."),
    NVX_MSG(ControlFileNotSaved, "Skriptdatei konnte nicht gespeichert werden: %1\r\n%2"),
    NVX_MSG(NoUpdateAddress, "Keine Update-Adresse im Projekt angegeben."),
    NVX_MSG(UploadMethodHttp, "Upload-Methode: HTTP"),
    NVX_MSG(UploadMethodFtp, "Upload-Methode: FTP"),
    NVX_MSG(UploadMethodFtps, "Upload-Methode: FTPS"),
    NVX_MSG(UploadMethodSftp, "Upload-Methode: SFTP"),
    NVX_MSG(UploadMethodNetwork, "Upload-Methode: Netzwerk"),
    NVX_MSG(MethodHttp, "HTTP"),
    NVX_MSG(MethodFtp, "FTP"),
    NVX_MSG(MethodNetwork, "Netzwerk"),
    NVX_MSG(MethodUnknown, "Unbekannt"),
    NVX_MSG(FilesTotal, "%1 Datei(en) gesamt, davon "),
    NVX_MSG(FilesUploaded, "%1 Datei(en) auf Server hochgeladen,"),
    NVX_MSG(FilesCurrent, "%1 Datei(en) auf Server aktuell"),
    NVX_MSG(ControlFilesCounted, "Skriptdatei(en): %1 hochgeladen, %2 aktuell"),
    NVX_MSG(ControlFileUploaded, "Skriptdatei erfolgreich hochgeladen"),
    NVX_MSG(UploadingDialogs, "Dialoge werden hochgeladen..."),
    NVX_MSG(CheckingChecksum, "Checksumme wird überprüft für \"%1\".."),
    NVX_MSG(UnknownUploadMethod, "Unbekannte Upload-Methode: %1"),
    NVX_MSG(DeleteProject, "Projektdateien für \"%1\" wirklich vom Server \"%2\" entfernen?"),
    NVX_MSG(DeleteOnlyHttp, "Die Funktion \"Projekt löschen\" ist nur für HTTP verfügbar."),
    NVX_MSG(SharedServerNames,
            "Folgende Dateien hätten auf dem Server denselben Namen; die spätere würde die frühere ersetzen:\r\n%1\r\n"
            "\r\nBitte erzeugen Sie die Serverdateien neu. Dialogtexte brauchen dafür Quelldateien mit verschiedenen "
            "Namen."),
    // %1 the speed ("12.35"), %2 the time remaining or nothing
    NVX_MSG(UploadSpeed, "Upload Geschwindigkeit: %1 KB/s; %2"),
    NVX_MSG(DownloadSpeed, "Download Geschwindigkeit: %1 KB/s; %2"),

    // FTP
    NVX_MSG(NoTargetAddress, "Keine Zieladresse angegeben."),
    NVX_MSG(Disconnecting, "Verbindung trennen..."),
    NVX_MSG(TargetHost, "Zielhost: %1"),
    NVX_MSG(LoggingOn, "Login..."),
    NVX_MSG(LoginFailed, "Login fehlgeschlagen:\r\n%1"),
    NVX_MSG(FolderCreatedFtp, "Verzeichnis erzeugt: %1"),
    NVX_MSG(ChangingFolder, "Verzeichniswechsel nach: %1"),
    NVX_MSG(UploadingAllInto, "Alle Dateien werden hochgeladen in Verzeichnis %1"),
    NVX_MSG(LookingForControlFile, "Prüfung auf vorhandenes Updateskript im Ordner %1"),
    NVX_MSG(ControlFileMissing, "Projektdatei auf Server nicht gefunden. Alle Dateien werden hochgeladen."),
    NVX_MSG(ControlFileFound, "Projektdatei auf Server gefunden"),
    NVX_MSG(DownloadingControlFile, "Download der Projektdatei."),
    NVX_MSG(ComparingControlFile, "FTP-Projektdatei wird mit lokaler Projektdatei verglichen."),
    NVX_MSG(ControlFileDamaged, "Projektdatei beschädigt."),
    NVX_MSG(ControlFileRead, "Projektdatei erfolgreich gelesen."),
    NVX_MSG(OldControlFileDeleted, "Alte Projektdatei auf Server gelöscht."),
    NVX_MSG(OldControlFileStaysFtp, "Die alte Projektdatei %1 auf dem Server kann nicht gelöscht werden:\r\n%2"),
    NVX_MSG(FileCurrentNoUpload, "Datei '%1' ist auf Server aktuell. Kein Upload"),
    NVX_MSG(LockNotCreated,
            "Upload-Sperre konnte nicht angelegt werden; gleichzeitige Uploads werden nicht verhindert."),
    NVX_MSG(LockTakenOver, "Abgelaufene Upload-Sperre (%1, seit %2) wird übernommen."),
    NVX_MSG(UploadLocked,
            "Ein anderer Upload in das Verzeichnis %1 läuft (%2, seit %3).\r\n"
            "Wenn dieser Upload nicht mehr läuft, kann seine Sperre aufgehoben werden.\r\n"
            "Sperre aufheben und hochladen?"),
    NVX_MSG(UploadLockedRefused,
            "Ein anderer Upload in das Verzeichnis %1 läuft (%2, seit %3); der Upload wurde nicht begonnen."),
    NVX_MSG(LockNotRemoved, "Upload-Sperre konnte nicht entfernt werden: %1"),
    NVX_MSG(UploadingFtp, "Upload '%1' ..."),
    NVX_MSG(LoggedOff, "Abmeldung OK"),
    NVX_MSG(LoggingOff, "Abmeldung.."),
    NVX_MSG(ConnectingTo, "Verbinde mit %1..."),
    NVX_MSG(ConnectedFtp, "Verbunden."),
    NVX_MSG(DisconnectedFtp, "Verbindung getrennt."),
    NVX_MSG(NotConnected, "Nicht verbunden."),
    NVX_MSG(CannotTestConnection, "Kann Verbindung nicht testen..."),
    NVX_MSG(FtpStatus, "FTP Status: %1"),
    NVX_MSG(ConnectionTestOk, "Verbindungstest war erfolgreich."),
    NVX_MSG(ConnectionTestFailed, "Verbindungstest fehlgeschlagen:\r\nFehlermeldung: %1"),
    NVX_MSG(ProxyUsed, "Proxy: %1"),
    NVX_MSG(UnknownHostKey,
            "Der Host-Schlüssel des Servers %1 ist unbekannt.\r\nSHA-256-Fingerabdruck: %2\r\n"
            "Diesem Schlüssel vertrauen und ihn in %3 eintragen?"),
    NVX_MSG(HostKeyRefused,
            "%1\r\nVertrauen Sie dem Schlüssel in den Server-Einstellungen (SFTP-Host-Schlüssel, "
            "in NorvexAdmin.xml: SftpHostKey = %2) oder tragen Sie ihn in %3 ein."),
    NVX_MSG(CertificateRefused,
            "%1\r\nVertrauen Sie dem Zertifikat in den Server-Einstellungen (Zertifikat SHA-256, in NorvexAdmin.xml: "
            "FtpCertFingerprint = %2) oder geben Sie die CA-Datei an, die es ausgestellt hat (FtpCaFile)."),

    // HTTP
    NVX_MSG(TimeoutStatus, "Timeout"),
    NVX_MSG(TimeoutError, "Timeout!"),
    NVX_MSG(LogonUser, "Logon (User: %1)"),
    NVX_MSG(ServerLoginFailed, "Serveranmeldung fehlgeschlagen:\r\n%1"),
    NVX_MSG(UploadFailed, "Hochladen der Datei fehlgeschlagen:\r\n%1"),
    NVX_MSG(DeleteFailed, "Löschen fehlgeschlagen:\r\n%1"),
    NVX_MSG(UploadingHttp, "Upload %1 "),
    NVX_MSG(UploadFileLog, "Upload Datei %1"),
    NVX_MSG(FileCurrentOnServer, "Datei %1 aktuell auf Server"),
    NVX_MSG(ReinitialisingControlFile, "Update-Kontrolldatei neu initialisieren..."),
    NVX_MSG(UpdatingControlFileOnServer, "Skriptdatei auf Server aktualisieren"),
    NVX_MSG(ScriptInitialisationFailed, "Fehler beim der Skript-Initialisierung..."),
    NVX_MSG(ProjectDeleted, "Projekt \"%1\" erfolgreich vom Server gelöscht"),
    NVX_MSG(Connecting, "Verbindung wird hergestellt..."),
    NVX_MSG(ConnectedHttp, "verbunden"),
    NVX_MSG(LookingUpHost, "Host wird gesucht"),
    NVX_MSG(HostFound, "Host gefunden"),
    NVX_MSG(LocationChanged, "Location changed"),
    NVX_MSG(ErrorPrefixed, "Fehler: %1"),

    // Folder
    NVX_MSG(CreatingFolder, "Verzeichnis \"%1\" wird angelegt."),
    NVX_MSG(OldControlFileStays, "Die alte Projektdatei %1 kann nicht gelöscht werden."),
    NVX_MSG(CopyingFrom, "Kopieren von %1 "),
    NVX_MSG(CopyFailed, "Kopieren der Datei fehlgeschlagen:\r\n%1"),
    NVX_MSG(DeletingFile, "Datei \"%1\" wird gelöscht."),
    NVX_MSG(FilesDeleted, "Es wurden %1 Dateien vom Server gelöscht."),

    // Object storage (S3)
    NVX_MSG(UploadMethodS3, "Upload-Methode: S3"),
    NVX_MSG(MethodS3, "S3"),
    NVX_MSG(S3Target, "S3-Ziel: Bucket %1, Präfix \"%2\", Endpunkt %3"),
    NVX_MSG(S3AddressInvalid, "Die S3-Adresse \"%1\" ist ungültig; erwartet wird s3://Bucket/Präfix."),
    NVX_MSG(S3EndpointMissing, "Für S3 ist kein Endpunkt angegeben (Server-Einstellungen: S3-Endpunkt)."),
    NVX_MSG(S3EndpointInvalid, "Der S3-Endpunkt \"%1\" ist ungültig; erwartet wird https://Host[:Port]."),
    NVX_MSG(S3CredentialsMissing, "Für S3 sind Zugriffsschlüssel-ID und geheimer Schlüssel anzugeben."),
    NVX_MSG(S3ClearTextEndpoint, "Achtung: der S3-Endpunkt %1 wird ohne TLS angesprochen."),
    NVX_MSG(S3ConnectionFailed, "Verbindung zum S3-Server %1 fehlgeschlagen: %2"),
    NVX_MSG(S3SignatureRefused,
            "Der S3-Server hat die Anmeldung abgelehnt (SignatureDoesNotMatch): der geheime Schlüssel ist falsch."),
    NVX_MSG(S3AccessKeyUnknown, "Der S3-Server kennt die Zugriffsschlüssel-ID \"%1\" nicht (InvalidAccessKeyId)."),
    NVX_MSG(S3AccessDenied, "Der S3-Server verweigert den Zugriff auf den Bucket %1 (AccessDenied)."),
    NVX_MSG(S3NoSuchBucket, "Den Bucket \"%1\" gibt es auf dem S3-Server nicht."),
    NVX_MSG(S3RequestFailed, "S3-Anfrage %1 %2 fehlgeschlagen: HTTP %3 %4 %5"),
    NVX_MSG(S3ReplyInvalid, "Unerwartete Antwort des S3-Servers auf %1: %2"),
    NVX_MSG(S3FileUnreadable, "Die Datei %1 kann nicht gelesen werden (oder wurde während des Uploads verändert)."),
    NVX_MSG(S3FileTooLarge, "Die Datei %1 ist für einen S3-Upload zu groß."),
    NVX_MSG(S3Listing, "Dateien unter %1 werden gelesen..."),
    NVX_MSG(S3FileStored, "'%1' hochgeladen"),
    NVX_MSG(S3AbortedUploads, "%1 abgebrochene Teil-Uploads unter %2 entfernt."),
    NVX_MSG(S3AbortFailed, "Abgebrochener Teil-Upload von '%1' konnte nicht entfernt werden: %2"),
    NVX_MSG(S3ControlFileStays, "Die alte Kontrolldatei %1 kann nicht gelöscht werden: %2"),
    NVX_MSG(S3ProxyLoginFailed,
            "Proxy-Anmeldung fehlgeschlagen (%2): der Proxy %1 hat Benutzername oder Passwort abgelehnt."),
    NVX_MSG(S3CertificateUntrusted,
            "Das Zertifikat des S3-Servers %1 ist nicht vertrauenswürdig: %2\r\nGeben Sie in den Einstellungen die "
            "CA-Datei an, die es beglaubigt (CA-Datei (S3))."),

    // Trusted state
    NVX_MSG(TrustUntested, "Die Vertrauenswürdigkeit der Update-Informationen wurde noch nicht geprüft."),
    NVX_MSG(TrustTesting, "Die Vertrauenswürdigkeit der Update-Informationen wird geprüft, bitte warten."),
    NVX_MSG(TrustNotConfirmed, "Die Vertrauenswürdigkeit der Update-Informationen wurde nicht bestätigt."),
    NVX_MSG(TrustConfirmed, "Die Vertrauenswürdigkeit der Update-Informationen wurde bestätigt."),
    NVX_MSG(TrustCheckFailed,
            "Die Vertrauenswürdigkeit der Update-Informationen konnte nicht überprüft werden.\r\nFehlercode: %1"),
    NVX_MSG(TrustProxy, "Proxy-Einstellungen des IE verwenden (Host: %1 - Port: %2)"),
};

#undef NVX_MSG

// Walks the table at compile time: row i must carry the id whose value is i. A missing, repeated
// or moved row shifts the later positions and fails the check; for example, swapping two rows
// leaves row 2 carrying id 3.
constexpr bool CatalogInOrder() {
  int i = 0;
  for (const TCatalogEntry& e : kCatalog)
    if (static_cast<int>(e.id) != i++) return false;
  // The row check alone cannot notice rows missing at the end of the enum, so the total must also
  // equal kMessageCount.
  return i == kMessageCount;
}
// As a static_assert, adding an enumerator without its row stops the build instead of showing
// another id's text at run time.
static_assert(CatalogInOrder(), "kCatalog must list every TMessageId once, in the order of the enum");

// Indexing by the id's value is only correct because the table order was checked above; each
// lookup takes constant time.
const TCatalogEntry& Entry(TMessageId id) {
  const int i = static_cast<int>(id);
  // A value outside the enum, for example one cast from a stored integer, falls back to row 0.
  // That row has the name "None" and an empty text, so callers always get a non-null string.
  return kCatalog[i >= 0 && i < kMessageCount ? i : 0];
}

}  // namespace

// Points into the constant table, stays valid for the whole run and is never freed by callers.
const char* GermanFormat(TMessageId id) { return Entry(id).german; }

// Same lookup as GermanFormat; an unknown id gives "None".
const char* MessageName(TMessageId id) { return Entry(id).name; }

// Replaces %1 to %9 with args[0] to args[8] in one pass. Inserted text is not scanned again, so a
// % inside an argument stays as it is. A placeholder without an argument, and any other %, is
// copied unchanged: "%1 Sekunden" with {"12"} gives "12 Sekunden", and with no arguments stays "%1
// Sekunden". Only one digit is read, so "%10" becomes args[0] followed by "0".
std::string FillMessage(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  // Arguments usually make the text longer than the template, so a little extra room is reserved;
  // the string still grows as needed.
  out.reserve(format.size() + 16);
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // i + 1 < size keeps a % at the very end from reading past the template; such a % is copied as
    // it is.
    if (c == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(format[i + 1] - '1');
      if (n < args.size()) {
        out += args[n];
        // Skips the digit as well; with the loop's own ++i, scanning resumes right after the
        // placeholder.
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// An unknown id reaches the empty None template, so the result is "" whatever the arguments are.
std::string GermanText(const TMessage& message) { return FillMessage(GermanFormat(message.Id), message.Args); }

// An error that carries a message keeps its id and arguments, so its text can still be built from
// the catalog. Any other exception, standard library ones included, becomes a text message built
// from what().
TMessage MessageOf(const std::exception& e) {
  // dynamic_cast on a pointer gives null for any other exception type instead of throwing, which
  // leads to the fallback below.
  if (const auto* m = dynamic_cast<const EMessageError*>(&e)) return m->Message();
  return TextMessage(e.what());
}
