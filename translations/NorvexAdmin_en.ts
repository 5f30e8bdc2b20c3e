<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
<context>
    <name>FtpTest</name>
    <message>
        <source>FTP Status: Verbindungstest war erfolgreich.</source>
        <translation>FTP status: The connection test was successful.</translation>
    </message>
    <message>
        <source>FTP Status: Verbindungstest fehlgeschlagen.</source>
        <translation>FTP status: The connection test failed.</translation>
    </message>
    <message>
        <source>S3 Status: Verbindungstest war erfolgreich.</source>
        <translation>S3 status: The connection test was successful.</translation>
    </message>
    <message>
        <source>S3 Status: Verbindungstest fehlgeschlagen.</source>
        <translation>S3 status: The connection test failed.</translation>
    </message>
    <message>
        <source>Verbindungstest war erfolgreich.</source>
        <translation>The connection test was successful.</translation>
    </message>
    <message>
        <source>Verbindungstest fehlgeschlagen:<byte value="xd" />
Fehlermeldung: %1</source>
        <translation>The connection test failed:<byte value="xd" />
Error message: %1</translation>
    </message>
</context>
<context>
    <name>Prompt</name>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Bestätigen</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Ja</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nein</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Ignorieren</source>
        <translation>&amp;Ignore</translation>
    </message>
</context>
<context>
    <name>TFrameBase</name>
    <message>
        <source>  Abstract Base-Frame</source>
        <translation>  Abstract Base-Frame</translation>
    </message>
</context>
<context>
    <name>TFrameIntroduction</name>
    <message>
        <source>Hier lassen sich umfangreiche Einstellungen und Informationen zum Projekt hinterlegen. <byte value="xd" />
<byte value="xd" />
Wählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen anzugeben.</source>
        <translation>Here you can enter extensive settings and information about the project. <byte value="xd" />
<byte value="xd" />
Choose the corresponding menu item to enter the information you want.</translation>
    </message>
    <message>
        <source>Hier werden Dateien, Registry-Werte, Controls und Module definiert, die aktualisiert werden sollen. <byte value="xd" />
<byte value="xd" />
Wählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen anzugeben.</source>
        <translation>Here you define the files, registry values, controls and modules to be updated. <byte value="xd" />
<byte value="xd" />
Choose the corresponding menu item to enter the information you want.</translation>
    </message>
    <message>
        <source>Hier werden Meldungen und Lizenzvereinbarungen definiert, die dem Anwender im Verlauf des Updates angezeigt werden sollen. <byte value="xd" />
<byte value="xd" />
Wählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen anzugeben.</source>
        <translation>Here you define the messages and licence agreements shown to the user during the update. <byte value="xd" />
<byte value="xd" />
Choose the corresponding menu item to enter the information you want.</translation>
    </message>
    <message>
        <source>Hier werden die Update-Dateien erzeugt und auf den Update-Server geladen. Abschließend kann das Update getestet werden. <byte value="xd" />
<byte value="xd" />
Wählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen anzugeben.</source>
        <translation>Here you create the update files and upload them to the update server. Finally you can test the update. <byte value="xd" />
<byte value="xd" />
Choose the corresponding menu item to enter the information you want.</translation>
    </message>
</context>
<context>
    <name>TFrameLanguages</name>
    <message>
        <source>verfügbare Sprachen:</source>
        <translation>available languages:</translation>
    </message>
    <message>
        <source>Sprache:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Kürzel:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>Ausgewählte Sprachen:</source>
        <translation>Selected languages:</translation>
    </message>
    <message>
        <source>Keine Sprache ausgewählt</source>
        <translation>No language selected</translation>
    </message>
    <message>
        <source>1 Sprache ausgewählt.</source>
        <translation>1 language selected.</translation>
    </message>
    <message>
        <source>%1 Sprachen ausgewählt.</source>
        <translation>%1 languages selected.</translation>
    </message>
    <message>
        <source>Bitte erst alle vorhandenen Dialoge löschen.</source>
        <translation>Please delete all existing dialogs first.</translation>
    </message>
</context>
<context>
    <name>TFrameNavigation</name>
    <message>
        <source>Unterstützte Sprachen;Projektdaten;Server Einstellungen;</source>
        <translation>Supported languages;Project data;Server settings;</translation>
    </message>
    <message>
        <source>Dateien;Registry-Werte;Gruppen;</source>
        <translation>Files;Registry values;Groups;</translation>
    </message>
    <message>
        <source>Dialoge;</source>
        <translation>Dialogs;</translation>
    </message>
    <message>
        <source>Updatedateien erzeugen;Serverdateien hochladen;Update testen;</source>
        <translation>Create update files;Upload server files;Test update;</translation>
    </message>
    <message>
        <source>Allgemeine Einstellungen;Dateien &amp; Komponenten;Dialoge;Release;</source>
        <translation>General settings;Files &amp; components;Dialogs;Release;</translation>
    </message>
</context>
<context>
    <name>TFramePrjCommon</name>
    <message>
        <source>Registry [HKLM\..\AppPath]</source>
        <translation>Registry [HKLM\..\AppPath]</translation>
    </message>
    <message>
        <source>Microsoft Installer</source>
        <translation>Microsoft Installer</translation>
    </message>
    <message>
        <source>Benutzerdefinierter Schlüssel</source>
        <translation>User-defined key</translation>
    </message>
    <message>
        <source>Inidatei Eintrag</source>
        <translation>Ini file entry</translation>
    </message>
    <message>
        <source>Umgebungsvariable</source>
        <translation>Environment variable</translation>
    </message>
    <message>
        <source>&amp;Kopieren</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Einfügen aus Zwischenablage</source>
        <translation>&amp;Paste from clipboard</translation>
    </message>
    <message>
        <source>&amp;MSI-Produktcode importieren</source>
        <translation>&amp;Import MSI product code</translation>
    </message>
    <message>
        <source>&amp;Neu erzeugen</source>
        <translation>&amp;Generate new</translation>
    </message>
    <message>
        <source>Geben Sie eine String-GUID ein, die das Produkt eindeutig identifiziert. Es ist nicht empfehlenswert diese nach der Distribution zu verändern.</source>
        <translation>Enter a string GUID that identifies the product uniquely. Changing it after distribution is not recommended.</translation>
    </message>
    <message>
        <source>Diesen Text in weiteren Sprachen bearbeiten</source>
        <translation>Edit this text in further languages</translation>
    </message>
    <message>
        <source>Programm benötigt immer die aktuellste Version des NorvexUpdate Clients</source>
        <translation>Program always needs the latest version of the NorvexUpdate client</translation>
    </message>
    <message>
        <source>Projektname:</source>
        <translation>Project name:</translation>
    </message>
    <message>
        <source>Produktcode:</source>
        <translation>Product code:</translation>
    </message>
    <message>
        <source>Beschreibung:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Support-URL:</source>
        <translation>Support URL:</translation>
    </message>
    <message>
        <source>Versionsinfo:</source>
        <translation>Version information:</translation>
    </message>
    <message>
        <source>Versionsinfo bei Update anzeigen</source>
        <translation>Show version information during the update</translation>
    </message>
    <message>
        <source>Buildnummer automatisch erhöhen</source>
        <translation>Increase build number automatically</translation>
    </message>
    <message>
        <source>Versionsnummer:</source>
        <translation>Version number:</translation>
    </message>
    <message>
        <source>Basispfad der Anwendung auf dem Zielrechner:</source>
        <translation>Base path of the application on the target computer:</translation>
    </message>
    <message>
        <source>Lokalen Pfad anzeigen</source>
        <translation>Show local path</translation>
    </message>
    <message>
        <source>Quelle für Pfad:</source>
        <translation>Source of the path:</translation>
    </message>
    <message>
        <source>Wert:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Produktcode auf diesem Computer nicht registriert</source>
        <translation>Product code not registered on this computer</translation>
    </message>
    <message>
        <source>Produktcode für </source>
        <translation>Product code for </translation>
    </message>
    <message>
        <source>NorvexMSI.dll nicht gefunden.</source>
        <translation>NorvexMSI.dll not found.</translation>
    </message>
    <message>
        <source>MSI Datei auswählen</source>
        <translation>Select MSI file</translation>
    </message>
    <message>
        <source>Microsoft Installer Datei (*.MSI)|*.msi|Alle Dateien (*.*)|*.*</source>
        <translation>Microsoft Installer file (*.MSI)|*.msi|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Produktcode konnte nicht extrahiert werden.</source>
        <translation>The product code could not be extracted.</translation>
    </message>
    <message>
        <source>Möchten Sie den Produktcode %1 importieren?</source>
        <translation>Do you want to import the product code %1?</translation>
    </message>
    <message>
        <source>Neuen Produktcode erzeugen?</source>
        <translation>Generate a new product code?</translation>
    </message>
    <message>
        <source>Programm nicht zugewiesen</source>
        <translation>No program assigned</translation>
    </message>
    <message>
        <source>Programmpfad auf diesem Computer:<byte value="xd" />
%1</source>
        <translation>Program path on this computer:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Lokaler Pfad auf diesem Computer:</source>
        <translation>Local path on this computer:</translation>
    </message>
</context>
<context>
    <name>TFrameServerSettings</name>
    <message>
        <source>Primäre Update-Adresse für NorvexUpdate-Client:</source>
        <translation>Primary update address for the NorvexUpdate client:</translation>
    </message>
    <message>
        <source>Geben Sie die gewünschte Update-Adresse in folgender Form an:<byte value="xd" />
Für Netzwerkzugriff: \\Server\Pfad<byte value="xd" />
Für FTP: ftp://Hostname/Pfad<byte value="xd" />
Für HTTP: http://www.Servername/Pfad/NorvexSvr.dll/UpdateCheck</source>
        <translation>Enter the update address in the following form:<byte value="xd" />
For network access: \\Server\Path<byte value="xd" />
For FTP: ftp://hostname/path<byte value="xd" />
For HTTP: http://www.servername/path/NorvexSvr.dll/UpdateCheck</translation>
    </message>
    <message>
        <source>Zertifikat, Host-Schlüssel, Schlüsseldatei und Proxy für ftpes://, ftps:// und sftp:// gelten für alle Programme: Optionen &gt; Einstellungen &gt; Upload-Server.</source>
        <translation>Certificate, host key, key file and proxy for ftpes://, ftps:// and sftp:// apply to all programs: Options &gt; Preferences &gt; Upload server.</translation>
    </message>
    <message>
        <source>1. Update-Adresse:</source>
        <translation>1st update address:</translation>
    </message>
    <message>
        <source>FTP Einstellungen:</source>
        <translation>FTP settings:</translation>
    </message>
    <message>
        <source>Anonymes Anmelden</source>
        <translation>Anonymous log-in</translation>
    </message>
    <message>
        <source>Anmelden mit Programm-Benutzername</source>
        <translation>Log in with the program user name</translation>
    </message>
    <message>
        <source>Anmelden mit diesem Benutzer:</source>
        <translation>Log in as this user:</translation>
    </message>
    <message>
        <source>Benutzername:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Passive Übertragung verwenden</source>
        <translation>Use passive transfer</translation>
    </message>
    <message>
        <source>&amp;Testen</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>Weitere Update-Adressen für NorvexUpdate-Client:</source>
        <translation>Further update addresses for the NorvexUpdate client:</translation>
    </message>
    <message>
        <source>2. Update-Adresse:</source>
        <translation>2nd update address:</translation>
    </message>
    <message>
        <source>3. Update-Adresse:</source>
        <translation>3rd update address:</translation>
    </message>
    <message>
        <source>Testverbindung mit "%1" herstellen?</source>
        <translation>Test the connection to "%1"?</translation>
    </message>
    <message>
        <source>Kann Verbindung nicht testen...</source>
        <translation>Cannot test the connection...</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>NorvexAdmin Hilfe</source>
        <translation>NorvexAdmin Help</translation>
    </message>
    <message>
        <source>&lt;p&gt;Die Hilfeseite &lt;b&gt;%1&lt;/b&gt; ist nicht installiert.&lt;/p&gt;</source>
        <translation>&lt;p&gt;The help page &lt;b&gt;%1&lt;/b&gt; is not installed.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>TPrefDefaultsPage</name>
    <message>
        <source>Allgemeine Herstellerdaten:</source>
        <translation>General vendor data:</translation>
    </message>
    <message>
        <source>Firmenname:</source>
        <translation>Company name:</translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation>Home page:</translation>
    </message>
    <message>
        <source>Dateien:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Dateigrösse</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>Checksumme</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>Datei darf nicht existieren</source>
        <translation>File must not exist</translation>
    </message>
    <message>
        <source>Update-Kriterium:</source>
        <translation>Update criterion:</translation>
    </message>
</context>
<context>
    <name>TPrefGeneralPage</name>
    <message>
        <source>Projektgruppen:</source>
        <translation>Project groups:</translation>
    </message>
    <message>
        <source>Projektgruppen anzeigen</source>
        <translation>Show project groups</translation>
    </message>
    <message>
        <source>Ausgabeverzeichnis</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>Vertrauenswürdigkeit:</source>
        <translation>Trusted state:</translation>
    </message>
    <message>
        <source>Status der Vertrauenswürdigkeit automatisch prüfen</source>
        <translation>Check the trusted state automatically</translation>
    </message>
</context>
<context>
    <name>TPrefServerPage</name>
    <message>
        <source>S3-Objektspeicher (Hostname s3://Bucket/Präfix):</source>
        <translation>S3 object storage (host name s3://bucket/prefix):</translation>
    </message>
    <message>
        <source>Virtual-Hosted (https://Bucket.Endpunkt/...)</source>
        <translation>Virtual-hosted (https://bucket.endpoint/...)</translation>
    </message>
    <message>
        <source>Pfad (https://Endpunkt/Bucket/...)</source>
        <translation>Path (https://endpoint/bucket/...)</translation>
    </message>
    <message>
        <source>Endpunkt:</source>
        <translation>Endpoint:</translation>
    </message>
    <message>
        <source>Adressform:</source>
        <translation>Address style:</translation>
    </message>
    <message>
        <source>Region:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Zugriffsschlüssel-ID:</source>
        <translation>Access key ID:</translation>
    </message>
    <message>
        <source>Geheimer Schlüssel:</source>
        <translation>Secret key:</translation>
    </message>
    <message>
        <source>CA-Datei (S3):</source>
        <translation>CA file (S3):</translation>
    </message>
    <message>
        <source>Gleichzeitige Uploads:</source>
        <translation>Simultaneous uploads:</translation>
    </message>
    <message>
        <source>Verschlüsselung und Proxy:</source>
        <translation>Encryption and proxy:</translation>
    </message>
    <message>
        <source>CA-Datei (FTPS):</source>
        <translation>CA file (FTPS):</translation>
    </message>
    <message>
        <source>Zertifikat SHA-256 (FTPS):</source>
        <translation>Certificate SHA-256 (FTPS):</translation>
    </message>
    <message>
        <source>Schlüsseldatei (SFTP):</source>
        <translation>Key file (SFTP):</translation>
    </message>
    <message>
        <source>Passphrase (SFTP):</source>
        <translation>Pass phrase (SFTP):</translation>
    </message>
    <message>
        <source>Known-Hosts-Datei (SFTP):</source>
        <translation>Known-hosts file (SFTP):</translation>
    </message>
    <message>
        <source>Host-Schlüssel SHA256 (SFTP):</source>
        <translation>Host key SHA256 (SFTP):</translation>
    </message>
    <message>
        <source>Proxy-Adresse:</source>
        <translation>Proxy address:</translation>
    </message>
    <message>
        <source>Proxy-Port:</source>
        <translation>Proxy port:</translation>
    </message>
    <message>
        <source>Proxy-Benutzer:</source>
        <translation>Proxy user:</translation>
    </message>
    <message>
        <source>Proxy-Passwort:</source>
        <translation>Proxy password:</translation>
    </message>
    <message>
        <source>Ohne Proxy für:</source>
        <translation>No proxy for:</translation>
    </message>
    <message>
        <source>Zertifikate des Systems</source>
        <translation>the system's certificates</translation>
    </message>
    <message>
        <source>keine: mit Passwort</source>
        <translation>none: the password</translation>
    </message>
    <message>
        <source>aus der Umgebung</source>
        <translation>from the environment</translation>
    </message>
    <message>
        <source>Eine PEM-Datei mit weiteren vertrauenswürdigen Zertifikaten.</source>
        <translation>A PEM file with further trusted certificates.</translation>
    </message>
    <message>
        <source>Der SHA-256-Fingerabdruck des Zertifikats eines Servers mit eigenem (selbst signiertem) Zertifikat; die Fehlermeldung eines abgelehnten Servers nennt ihn.</source>
        <translation>The SHA-256 fingerprint of the certificate of a server with its own (self-signed) certificate; the error message of a refused server names it.</translation>
    </message>
    <message>
        <source>Privater Schlüssel für die Anmeldung statt des Passworts.</source>
        <translation>Private key to log in with instead of the password.</translation>
    </message>
    <message>
        <source>Die Passphrase des privaten Schlüssels.</source>
        <translation>The pass phrase of the private key.</translation>
    </message>
    <message>
        <source>Die Datei der bekannten Host-Schlüssel, in der Form von OpenSSH.</source>
        <translation>The file of known host keys, in OpenSSH's form.</translation>
    </message>
    <message>
        <source>Der SHA-256-Fingerabdruck des Host-Schlüssels, dem ohne Known-Hosts-Datei vertraut wird; die Fehlermeldung eines unbekannten Servers nennt ihn.</source>
        <translation>The SHA-256 fingerprint of the host key trusted without a known-hosts file; the error message of an unknown server names it.</translation>
    </message>
    <message>
        <source>Ohne Adresse gelten http_proxy, ftp_proxy, all_proxy und no_proxy der Umgebung.</source>
        <translation>Without an address, the environment's http_proxy, ftp_proxy, all_proxy and no_proxy apply.</translation>
    </message>
    <message>
        <source>Hosts, die ohne Proxy erreicht werden, durch Kommas getrennt.</source>
        <translation>Hosts reached without the proxy, separated by commas.</translation>
    </message>
    <message>
        <source>HTTP-Einstellungen:</source>
        <translation>HTTP settings:</translation>
    </message>
    <message>
        <source>SSL verwenden</source>
        <translation>Use SSL</translation>
    </message>
    <message>
        <source>Serververzeichnis:</source>
        <translation>Server folder:</translation>
    </message>
    <message>
        <source>Benutzername:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>FTP-Einstellungen:</source>
        <translation>FTP settings:</translation>
    </message>
    <message>
        <source>Anonyme Anmeldung</source>
        <translation>Anonymous log-in</translation>
    </message>
    <message>
        <source>Passive Übertragung verwenden</source>
        <translation>Use passive transfer</translation>
    </message>
    <message>
        <source>&amp;Testen</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>Hostname:</source>
        <translation>Host name:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Ohne SSL wird das Passwort unverschlüsselt übertragen.</source>
        <translation>Without SSL the password travels unencrypted.</translation>
    </message>
</context>
<context>
    <name>TfrmCompanySettings</name>
    <message>
        <source>Herstellerinformationen</source>
        <translation>Vendor information</translation>
    </message>
    <message>
        <source>Allgemeine Herstellerdaten:</source>
        <translation>General vendor data:</translation>
    </message>
    <message>
        <source>Geben Sie eine String-GUID ein, die den Hersteller eindeutig identifiziert. Es ist nicht empfehlenswert diese nach der Distribution zu verändern.</source>
        <translation>Enter a string GUID that identifies the vendor uniquely. Changing it after distribution is not recommended.</translation>
    </message>
    <message>
        <source>Diesen Text in weiteren Sprachen bearbeiten</source>
        <translation>Edit this text in further languages</translation>
    </message>
    <message>
        <source>Firmen-Logo:</source>
        <translation>Company logo:</translation>
    </message>
    <message>
        <source>&amp;Logo auswählen</source>
        <translation>Select &amp;logo</translation>
    </message>
    <message>
        <source>Firmenname:</source>
        <translation>Company name:</translation>
    </message>
    <message>
        <source>Hersteller-ID:</source>
        <translation>Vendor ID:</translation>
    </message>
    <message>
        <source>Beschreibung:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation>Home page:</translation>
    </message>
    <message>
        <source>Supportdaten:</source>
        <translation>Support data:</translation>
    </message>
    <message>
        <source>Support-Url:</source>
        <translation>Support URL:</translation>
    </message>
    <message>
        <source>Support-eMail:</source>
        <translation>Support e-mail:</translation>
    </message>
    <message>
        <source>Ansprechpartner:</source>
        <translation>Contact person:</translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Herstellerdatei erzeugen</source>
        <translation>Create &amp;vendor file</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Ü&amp;bernehmen</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Einfügen aus Zwischenablage</source>
        <translation>Paste from clipboard</translation>
    </message>
    <message>
        <source>Neu erzeugen</source>
        <translation>Generate new</translation>
    </message>
    <message>
        <source>Die eindeutige Hersteller ID wurde bereits erzeugt!<byte value="xd" />
Möchten Sie die ID wirklich überschreiben?</source>
        <translation>The unique vendor ID has already been generated!<byte value="xd" />
Do you really want to overwrite the ID?</translation>
    </message>
    <message>
        <source>Die eindeutige Hersteller ID wurde bereits erzeugt!</source>
        <translation>The unique vendor ID has already been generated!</translation>
    </message>
    <message>
        <source>Logo auswählen</source>
        <translation>Select logo</translation>
    </message>
    <message>
        <source>Bilder (*.bmp;*.gif;*.jpg;*.jpeg;*.png)|*.bmp;*.gif;*.jpg;*.jpeg;*.png|Alle Dateien (*.*)|*.*</source>
        <translation>Pictures (*.bmp;*.gif;*.jpg;*.jpeg;*.png)|*.bmp;*.gif;*.jpg;*.jpeg;*.png|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden.</source>
        <translation>The file %1 cannot be read.</translation>
    </message>
    <message>
        <source>Hersteller-Datei speichern</source>
        <translation>Save vendor file</translation>
    </message>
    <message>
        <source>Hersteller-Datei (*.vnd)|*.vnd|Alle Dateien (*.*)|*.*</source>
        <translation>Vendor file (*.vnd)|*.vnd|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Hersteller-Datei wird erzeugt, bitte warten...</source>
        <translation>Creating the vendor file, please wait...</translation>
    </message>
    <message>
        <source>Bitte warten Sie, bis die Hersteller-Datei erzeugt wurde.</source>
        <translation>Please wait until the vendor file has been created.</translation>
    </message>
</context>
<context>
    <name>TfrmInfo</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TfrmMailByHand</name>
    <message>
        <source>E-Mail selbst senden</source>
        <translation>Send the email yourself</translation>
    </message>
    <message>
        <source>Kein E-Mail-Programm hat die Nachricht mit ihrer Anlage übernommen.
Bitte senden Sie sie selbst: Kopieren Sie den Text in eine neue E-Mail und hängen Sie die gespeicherte Datei %1 an.</source>
        <translation>No mail program took the message with its attachment.
Please send it yourself: copy the text into a new email and attach the saved file %1.</translation>
    </message>
    <message>
        <source>An:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>Betreff:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>Nachricht:</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>Anlage:</source>
        <translation>Attachment:</translation>
    </message>
    <message>
        <source>Text &amp;kopieren</source>
        <translation>&amp;Copy text</translation>
    </message>
    <message>
        <source>Anlage &amp;speichern...</source>
        <translation>&amp;Save attachment...</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>An: %1
Betreff: %2

%3</source>
        <translation>To: %1
Subject: %2

%3</translation>
    </message>
    <message>
        <source>Der Text der Nachricht ist in der Zwischenablage.</source>
        <translation>The text of the message is on the clipboard.</translation>
    </message>
    <message>
        <source>Anlage speichern</source>
        <translation>Save attachment</translation>
    </message>
    <message>
        <source>XML-Dateien (*.xml)|*.xml</source>
        <translation>XML files (*.xml)|*.xml</translation>
    </message>
    <message>
        <source>Die Datei %1 konnte nicht gespeichert werden:
%2</source>
        <translation>The file %1 could not be saved:
%2</translation>
    </message>
    <message>
        <source>Die Anlage wurde als %1 gespeichert.</source>
        <translation>The attachment was saved as %1.</translation>
    </message>
</context>
<context>
    <name>TfrmLangDlg</name>
    <message>
        <source>Lokalisierung</source>
        <translation>Localisation</translation>
    </message>
    <message>
        <source>Sprache:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Die Serverdateien werden gerade erzeugt oder hochgeladen.<byte value="xd" />
Vorgang abbrechen und das Programm beenden?</source>
        <translation>The server files are being created or uploaded.<byte value="xd" />
Cancel the operation and quit the program?</translation>
    </message>
    <message>
        <source>Hersteller-Datei %1 wurde erzeugt.</source>
        <translation>Vendor file %1 was created.</translation>
    </message>
    <message>
        <source>Seite wird geladen (%1 - %2)...</source>
        <translation>Loading page (%1 - %2)...</translation>
    </message>
    <message>
        <source>    Einführung: %1</source>
        <translation>    Introduction: %1</translation>
    </message>
    <message>
        <source>NorvexUpdate Projekt (*.NVS)|*.nvs|NorvexUpdate XML-Projektdatei (*.XML)|*.xml|Alle Dateien (*.*)|*.*</source>
        <translation>NorvexUpdate project (*.NVS)|*.nvs|NorvexUpdate XML project file (*.XML)|*.xml|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Projekt wird geladen (%1)...</source>
        <translation>Loading project (%1)...</translation>
    </message>
    <message>
        <source>Projekt %1 konnte nicht geladen werden.<byte value="xd" />
Meldung: %2</source>
        <translation>Project %1 could not be loaded.<byte value="xd" />
Message: %2</translation>
    </message>
    <message>
        <source>Änderungen an Projekt "%1" speichern?</source>
        <translation>Save changes to project "%1"?</translation>
    </message>
    <message>
        <source>Neues Unterprojekt</source>
        <translation>New sub-project</translation>
    </message>
    <message>
        <source>Geben Sie einen Name an:</source>
        <translation>Enter a name:</translation>
    </message>
    <message>
        <source>Fehler beim Speichern des Projekts.</source>
        <translation>Error while saving the project.</translation>
    </message>
    <message>
        <source>NorvexUpdate Projekt öffnen</source>
        <translation>Open NorvexUpdate project</translation>
    </message>
    <message>
        <source>Ungültige Projektdatei</source>
        <translation>Invalid project file</translation>
    </message>
    <message>
        <source>Projekt %1 konnte nicht gefunden werden.<byte value="xd" />
Möchten Sie jetzt danach suchen?</source>
        <translation>Project %1 could not be found.<byte value="xd" />
Do you want to look for it now?</translation>
    </message>
    <message>
        <source>NorvexUpdate Projekt speichern unter</source>
        <translation>Save NorvexUpdate project as</translation>
    </message>
    <message>
        <source>Unbenannt</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>&amp;Datei</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Neu...</source>
        <translation>&amp;New...</translation>
    </message>
    <message>
        <source>Öffnen...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Neu öffnen</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Speichern unter...</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Export</translation>
    </message>
    <message>
        <source>Hersteller-Datei</source>
        <translation>Vendor file</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>&amp;Ansicht</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>&amp;Sprache</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Einstellungen</source>
        <translation>&amp;Preferences</translation>
    </message>
    <message>
        <source>Herstellerdaten</source>
        <translation>Vendor data</translation>
    </message>
    <message>
        <source>&amp;NorvexUpdate</source>
        <translation>&amp;NorvexUpdate</translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Inhalt</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Homepage</source>
        <translation>Home page</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Neues Projekt</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Ungültige Kommandozeilenparameter.<byte value="xd" />
Der Parameter "-p" darf nicht allein verwendet werden.<byte value="xd" />
Bitte überprüfen Sie Ihre Eingaben.</source>
        <translation>Invalid command-line parameters.<byte value="xd" />
The parameter "-p" must not be used alone.<byte value="xd" />
Please check your input.</translation>
    </message>
    <message>
        <source>Datei %1 kann nicht geöffnet werden.<byte value="xd" />
Das System kann die angegebene Datei nicht finden.</source>
        <translation>File %1 cannot be opened.<byte value="xd" />
The system cannot find the file specified.</translation>
    </message>
    <message>
        <source>Die Datei %1 konnte nicht gelesen werden:<byte value="xd" />
%2</source>
        <translation>The file %1 could not be read:<byte value="xd" />
%2</translation>
    </message>
    <message>
        <source>NorvexAdmin startet mit den Vorgaben; die Datei bleibt unverändert.</source>
        <translation>NorvexAdmin starts with the defaults; the file is left unchanged.</translation>
    </message>
    <message>
        <source>NorvexAdmin startet mit den Vorgaben; die Datei wurde als %1 aufbewahrt.</source>
        <translation>NorvexAdmin starts with the defaults; the file was kept as %1.</translation>
    </message>
</context>
<context>
    <name>TfrmPreferences</name>
    <message>
        <source>Einstellungen</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Allgemein</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Vorgabewerte</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Upload-Server</source>
        <translation>Upload server</translation>
    </message>
    <message>
        <source>&amp;Hilfe</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Ü&amp;bernehmen</source>
        <translation>&amp;Apply</translation>
    </message>
</context>
<context>
    <name>TFrameCreateRelease</name>
    <message>
        <source>Dateien für Server:</source>
        <translation>Files for the server:</translation>
    </message>
    <message>
        <source>Dateien für Zielcomputer:</source>
        <translation>Files for the target computers:</translation>
    </message>
    <message>
        <source>Alle Dateien erzeugen</source>
        <translation>Create all files</translation>
    </message>
    <message>
        <source>&amp;Serverdateien erzeugen</source>
        <translation>Create &amp;server files</translation>
    </message>
    <message>
        <source>&amp;Abbruch</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Datei:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Gesamt:</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>Vertrauenswürdigkeit...</source>
        <translation>Trustworthiness...</translation>
    </message>
    <message>
        <source>Jetzt prüfen</source>
        <translation>Check now</translation>
    </message>
    <message>
        <source>Der Trusted-State versichert dem Anwender vor dem Update, dass die angegebenen Hersteller- und Programminformationen vertrauenswürdig sind.</source>
        <translation>Before the update, the trusted state assures the user that the vendor and program information given is trustworthy.</translation>
    </message>
    <message>
        <source>Trusted-State beantragen</source>
        <translation>Request trusted state</translation>
    </message>
    <message>
        <source>Die Herstellerdatei wird mit Ihrem Setup ausgeliefert und im NorvexUpdate-Client registriert.<byte value="xd" />
Sie enthält die für das Update notwendigen Hersteller- und Programminformationen.</source>
        <translation>The vendor file is shipped with your setup and registered in the NorvexUpdate client.<byte value="xd" />
It holds the vendor and program information the update needs.</translation>
    </message>
    <message>
        <source>Herstellerdatei erzeugen</source>
        <translation>Create vendor file</translation>
    </message>
    <message>
        <source>Herstellerinformationen überprüfen</source>
        <translation>Review vendor information</translation>
    </message>
    <message>
        <source>Möchten Sie den Status der Vertrauenswürdigkeit jetzt überprüfen?</source>
        <translation>Do you want to check the trusted state now?</translation>
    </message>
    <message>
        <source>Vertrauenswürdigkeit der Herstellerinformationen für %1 wurden nicht bestätigt.<byte value="xd" />
Dies führt zu einer Warnmeldung beim Endbenutzer. Möchten Sie die Vertrauenswürdigkeit<byte value="xd" />
Ihrer Herstellerdaten jetzt beantragen?</source>
        <translation>The trustworthiness of the vendor information for %1 has not been confirmed.<byte value="xd" />
The end user will see a warning. Do you want to request the trusted state<byte value="xd" />
of your vendor data now?</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Das angegebene Projekt konnte nicht gefunden werden.</source>
        <comment>ProjectNotFound</comment>
        <translation>The given project could not be found.</translation>
    </message>
    <message>
        <source>Keine Dateien zum Projekt hinzugefügt.</source>
        <comment>NoFilesInProject</comment>
        <translation>No files have been added to the project.</translation>
    </message>
    <message>
        <source>Datei "%1" wird überprüft..</source>
        <comment>CheckingFile</comment>
        <translation>Checking file "%1"..</translation>
    </message>
    <message>
        <source>Folgende Datei(en) nicht gefunden: %1</source>
        <comment>FilesNotFound</comment>
        <translation>The following file(s) were not found: %1</translation>
    </message>
    <message>
        <source>Folgende Datei(en) sind keine regulären Dateien: %1</source>
        <comment>FilesNotRegular</comment>
        <translation>The following file(s) are not regular files: %1</translation>
    </message>
    <message>
        <source>Ausgabeverzeichnis nicht festgelegt</source>
        <comment>OutputFolderNotSet</comment>
        <translation>Output folder not set</translation>
    </message>
    <message>
        <source>Ausgabeverzeichnis %1 existiert nicht.<byte value="xd" />
Verzeichnis anlegen?</source>
        <comment>CreateOutputFolder</comment>
        <translation>Output folder %1 does not exist.<byte value="xd" />
Create the folder?</translation>
    </message>
    <message>
        <source>Verzeichnis %1 konnte nicht angelegt werden.</source>
        <comment>FolderNotCreated</comment>
        <translation>The folder %1 could not be created.</translation>
    </message>
    <message>
        <source>Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen.<byte value="xd" />
Wollen Sie diese jetzt angeben?</source>
        <comment>DialogDefaults</comment>
        <translation>Not all dialogs have default texts.<byte value="xd" />
Do you want to provide them now?</translation>
    </message>
    <message>
        <source>Dateien werden überprüft..</source>
        <comment>CheckingFiles</comment>
        <translation>Checking files..</translation>
    </message>
    <message>
        <source>Die Herstellerdaten des Projekts weichen von den gespeicherten Herstellerinformationen ab; die Daten des Projekts werden beibehalten.</source>
        <comment>VendorDataKept</comment>
        <translation>The project's vendor data differ from the stored vendor information; the project's data are kept.</translation>
    </message>
    <message>
        <source>Benutzerabbruch</source>
        <comment>UserCancelled</comment>
        <translation>Cancelled by the user</translation>
    </message>
    <message>
        <source>Serverdateien erzeugen für Programm: %1</source>
        <comment>CreatingServerFiles</comment>
        <translation>Creating server files for program: %1</translation>
    </message>
    <message>
        <source>Programm: %1<byte value="xd" />
Folgende Dateien sind keiner Gruppe zugeordnet und sind beim Update nicht verfügbar:<byte value="xd" />
%2<byte value="xd" />
<byte value="xd" />
Möchten Sie die fehlenden Dateien jetzt zuordnen?</source>
        <comment>UngroupedFiles</comment>
        <translation>Program: %1<byte value="xd" />
The following files belong to no group and are not available in the update:<byte value="xd" />
%2<byte value="xd" />
<byte value="xd" />
Do you want to assign the missing files now?</translation>
    </message>
    <message>
        <source>Skriptdatei wird gespeichert...</source>
        <comment>SavingScriptFile</comment>
        <translation>Saving script file...</translation>
    </message>
    <message>
        <source>Skriptdatei wird kopiert...</source>
        <comment>CopyingScriptFile</comment>
        <translation>Copying script file...</translation>
    </message>
    <message>
        <source>%1 Dateien geprüft, %2 komprimiert, Skriptdatei kopiert nach %3</source>
        <comment>ReleaseSummary</comment>
        <translation>%1 files checked, %2 compressed, script file copied to %3</translation>
    </message>
    <message>
        <source>Die Dateien %1 und %2 würden in dieselbe Serverdatei %3 geschrieben.</source>
        <comment>SameServerFile</comment>
        <translation>The files %1 and %2 would be written to the same server file %3.</translation>
    </message>
    <message>
        <source>Prüfsummenberechnung %1 </source>
        <comment>ComputingChecksum</comment>
        <translation>Computing checksum %1 </translation>
    </message>
    <message>
        <source>Komprimiere %1</source>
        <comment>Compressing</comment>
        <translation>Compressing %1</translation>
    </message>
    <message>
        <source>%1 Sekunden</source>
        <comment>ElapsedSeconds</comment>
        <translation>%1 seconds</translation>
    </message>
    <message>
        <source>Beim Komprimieren bzw. Kopieren der Datei %1 ist ein Fehler aufgetreten.%2</source>
        <comment>CompressionFailed</comment>
        <translation>An error occurred while compressing or copying the file %1.%2</translation>
    </message>
    <message>
        <source>Dialoge werden erzeugt...</source>
        <comment>CreatingDialogs</comment>
        <translation>Creating dialogs...</translation>
    </message>
    <message>
        <source>Datei "%1" kann nicht gelöscht werden: %2</source>
        <comment>FileNotDeleted</comment>
        <translation>The file "%1" cannot be deleted: %2</translation>
    </message>
    <message>
        <source>Datei "%1" kann nicht angelegt werden: %2</source>
        <comment>FileNotCreated</comment>
        <translation>The file "%1" cannot be created: %2</translation>
    </message>
    <message>
        <source>Möchten Sie das Projekt hochladen?</source>
        <comment>UploadProject</comment>
        <translation>Do you want to upload the project?</translation>
    </message>
    <message>
        <source>Der Programmname "%1" kann nicht als Ordner im Ausgabeverzeichnis verwendet werden.<byte value="xd" />
Bitte geben Sie dem Programm einen Namen ohne "\", "/", ":" und nicht "." oder "..".</source>
        <comment>ProgramNameNotAFolder</comment>
        <translation>The program name "%1" cannot be used as a folder in the output folder.<byte value="xd" />
Please give the program a name without "\", "/", ":" that is not "." or "..".</translation>
    </message>
    <message>
        <source>Mehrere Programme heißen "%1"; ihre Serverdateien lägen im selben Ordner.<byte value="xd" />
Bitte geben Sie jedem Programm einen eigenen Namen.</source>
        <comment>ProgramNameTwice</comment>
        <translation>Several programs are called "%1"; their server files would lie in the same folder.<byte value="xd" />
Please give each program a name of its own.</translation>
    </message>
    <message>
        <source>Die Dialoge "%1" und "%2" des Programms "%3" ergeben dieselbe Serverdatei "%4"; der zweite würde den ersten ersetzen.<byte value="xd" />
Bitte geben Sie den Quelldateien verschiedene Namen.</source>
        <comment>DialogServerNameTwice</comment>
        <translation>The dialogs "%1" and "%2" of the program "%3" result in the same server file "%4"; the second would replace the first.<byte value="xd" />
Please give the source files different names.</translation>
    </message>
    <message>
        <source>Projekt muss vor dem Upload zuerst gespeichert werden.</source>
        <comment>SaveBeforeUpload</comment>
        <translation>The project must be saved before the upload.</translation>
    </message>
    <message>
        <source>Projekt konnte nicht gespeichert werden.</source>
        <comment>ProjectNotSaved</comment>
        <translation>The project could not be saved.</translation>
    </message>
    <message>
        <source>Projekt muss vor dem Upload neu erzeugt werden.<byte value="xd" />
Grund: %1<byte value="xd" />
Möchten Sie das Projekt jetzt erzeugen?</source>
        <comment>RecreateBeforeUpload</comment>
        <translation>The project must be created again before the upload.<byte value="xd" />
Reason: %1<byte value="xd" />
Do you want to create the project now?</translation>
    </message>
    <message>
        <source>Checksumme unterschiedlich: %1</source>
        <comment>ChecksumDiffers</comment>
        <translation>Checksum differs: %1</translation>
    </message>
    <message>
        <source>Dateidatum unterschiedlich: %1</source>
        <comment>FileDateDiffers</comment>
        <translation>File date differs: %1</translation>
    </message>
    <message>
        <source>Dateigröße unterschiedlich: %1</source>
        <comment>FileSizeDiffers</comment>
        <translation>File size differs: %1</translation>
    </message>
    <message>
        <source>Komprimierte Datei unterschiedlich: %1 </source>
        <comment>CompressedFileDiffers</comment>
        <translation>Compressed file differs: %1 </translation>
    </message>
    <message>
        <source>Skriptdatei wird gespeichert..</source>
        <comment>SavingControlFile</comment>
        <translation>Saving script file..</translation>
    </message>
    <message>
        <source>Skriptdatei konnte nicht gespeichert werden: %1<byte value="xd" />
%2</source>
        <comment>ControlFileNotSaved</comment>
        <translation>The script file could not be saved: %1<byte value="xd" />
%2</translation>
    </message>
    <message>
        <source>Keine Update-Adresse im Projekt angegeben.</source>
        <comment>NoUpdateAddress</comment>
        <translation>No update address given in the project.</translation>
    </message>
    <message>
        <source>Upload-Methode: HTTP</source>
        <comment>UploadMethodHttp</comment>
        <translation>Upload method: HTTP</translation>
    </message>
    <message>
        <source>Upload-Methode: FTP</source>
        <comment>UploadMethodFtp</comment>
        <translation>Upload method: FTP</translation>
    </message>
    <message>
        <source>Upload-Methode: Netzwerk</source>
        <comment>UploadMethodNetwork</comment>
        <translation>Upload method: Network</translation>
    </message>
    <message>
        <source>HTTP</source>
        <comment>MethodHttp</comment>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>FTP</source>
        <comment>MethodFtp</comment>
        <translation>FTP</translation>
    </message>
    <message>
        <source>Netzwerk</source>
        <comment>MethodNetwork</comment>
        <translation>Network</translation>
    </message>
    <message>
        <source>Unbekannt</source>
        <comment>MethodUnknown</comment>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>%1 Datei(en) gesamt, davon </source>
        <comment>FilesTotal</comment>
        <translation>%1 file(s) in all, of which </translation>
    </message>
    <message>
        <source>%1 Datei(en) auf Server hochgeladen,</source>
        <comment>FilesUploaded</comment>
        <translation>%1 file(s) uploaded to the server,</translation>
    </message>
    <message>
        <source>%1 Datei(en) auf Server aktuell</source>
        <comment>FilesCurrent</comment>
        <translation>%1 file(s) current on the server</translation>
    </message>
    <message>
        <source>Skriptdatei(en): %1 hochgeladen, %2 aktuell</source>
        <comment>ControlFilesCounted</comment>
        <translation>Script file(s): %1 uploaded, %2 current</translation>
    </message>
    <message>
        <source>Skriptdatei erfolgreich hochgeladen</source>
        <comment>ControlFileUploaded</comment>
        <translation>Script file uploaded</translation>
    </message>
    <message>
        <source>Dialoge werden hochgeladen...</source>
        <comment>UploadingDialogs</comment>
        <translation>Uploading dialogs...</translation>
    </message>
    <message>
        <source>Checksumme wird überprüft für "%1"..</source>
        <comment>CheckingChecksum</comment>
        <translation>Checking the checksum of "%1"..</translation>
    </message>
    <message>
        <source>Unbekannte Upload-Methode: %1</source>
        <comment>UnknownUploadMethod</comment>
        <translation>Unknown upload method: %1</translation>
    </message>
    <message>
        <source>Projektdateien für "%1" wirklich vom Server "%2" entfernen?</source>
        <comment>DeleteProject</comment>
        <translation>Really remove the project files of "%1" from the server "%2"?</translation>
    </message>
    <message>
        <source>Die Funktion "Projekt löschen" ist nur für HTTP verfügbar.</source>
        <comment>DeleteOnlyHttp</comment>
        <translation>The function "Delete project" is only available for HTTP.</translation>
    </message>
    <message>
        <source>Folgende Dateien hätten auf dem Server denselben Namen; die spätere würde die frühere ersetzen:<byte value="xd" />
%1<byte value="xd" />
<byte value="xd" />
Bitte erzeugen Sie die Serverdateien neu. Dialogtexte brauchen dafür Quelldateien mit verschiedenen Namen.</source>
        <comment>SharedServerNames</comment>
        <translation>The following files would have the same name on the server; the later would replace the earlier:<byte value="xd" />
%1<byte value="xd" />
<byte value="xd" />
Please create the server files again. Dialog texts need source files with different names for that.</translation>
    </message>
    <message>
        <source>Upload Geschwindigkeit: %1 KB/s; %2</source>
        <comment>UploadSpeed</comment>
        <translation>Upload speed: %1 KB/s; %2</translation>
    </message>
    <message>
        <source>Download Geschwindigkeit: %1 KB/s; %2</source>
        <comment>DownloadSpeed</comment>
        <translation>Download speed: %1 KB/s; %2</translation>
    </message>
    <message>
        <source>Keine Zieladresse angegeben.</source>
        <comment>NoTargetAddress</comment>
        <translation>No destination address given.</translation>
    </message>
    <message>
        <source>Verbindung trennen...</source>
        <comment>Disconnecting</comment>
        <translation>Disconnecting...</translation>
    </message>
    <message>
        <source>Zielhost: %1</source>
        <comment>TargetHost</comment>
        <translation>Target host: %1</translation>
    </message>
    <message>
        <source>Login...</source>
        <comment>LoggingOn</comment>
        <translation>Login...</translation>
    </message>
    <message>
        <source>Login fehlgeschlagen:<byte value="xd" />
%1</source>
        <comment>LoginFailed</comment>
        <translation>Login failed:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Verzeichnis erzeugt: %1</source>
        <comment>FolderCreatedFtp</comment>
        <translation>Folder created: %1</translation>
    </message>
    <message>
        <source>Verzeichniswechsel nach: %1</source>
        <comment>ChangingFolder</comment>
        <translation>Changing folder to: %1</translation>
    </message>
    <message>
        <source>Alle Dateien werden hochgeladen in Verzeichnis %1</source>
        <comment>UploadingAllInto</comment>
        <translation>All files are uploaded into the folder %1</translation>
    </message>
    <message>
        <source>Prüfung auf vorhandenes Updateskript im Ordner %1</source>
        <comment>LookingForControlFile</comment>
        <translation>Looking for an update script in the folder %1</translation>
    </message>
    <message>
        <source>Projektdatei auf Server nicht gefunden. Alle Dateien werden hochgeladen.</source>
        <comment>ControlFileMissing</comment>
        <translation>No project file on the server. All files are uploaded.</translation>
    </message>
    <message>
        <source>Projektdatei auf Server gefunden</source>
        <comment>ControlFileFound</comment>
        <translation>Project file found on the server</translation>
    </message>
    <message>
        <source>Download der Projektdatei.</source>
        <comment>DownloadingControlFile</comment>
        <translation>Downloading the project file.</translation>
    </message>
    <message>
        <source>FTP-Projektdatei wird mit lokaler Projektdatei verglichen.</source>
        <comment>ComparingControlFile</comment>
        <translation>Comparing the FTP project file with the local project file.</translation>
    </message>
    <message>
        <source>Projektdatei beschädigt.</source>
        <comment>ControlFileDamaged</comment>
        <translation>Project file damaged.</translation>
    </message>
    <message>
        <source>Projektdatei erfolgreich gelesen.</source>
        <comment>ControlFileRead</comment>
        <translation>Project file read.</translation>
    </message>
    <message>
        <source>Alte Projektdatei auf Server gelöscht.</source>
        <comment>OldControlFileDeleted</comment>
        <translation>Old project file deleted on the server.</translation>
    </message>
    <message>
        <source>Die alte Projektdatei %1 auf dem Server kann nicht gelöscht werden:<byte value="xd" />
%2</source>
        <comment>OldControlFileStaysFtp</comment>
        <translation>The old project file %1 on the server cannot be deleted:<byte value="xd" />
%2</translation>
    </message>
    <message>
        <source>Datei '%1' ist auf Server aktuell. Kein Upload</source>
        <comment>FileCurrentNoUpload</comment>
        <translation>File '%1' is current on the server. No upload</translation>
    </message>
    <message>
        <source>Upload-Sperre konnte nicht angelegt werden; gleichzeitige Uploads werden nicht verhindert.</source>
        <comment>LockNotCreated</comment>
        <translation>The upload lock could not be created; simultaneous uploads are not prevented.</translation>
    </message>
    <message>
        <source>Abgelaufene Upload-Sperre (%1, seit %2) wird übernommen.</source>
        <comment>LockTakenOver</comment>
        <translation>Taking over the expired upload lock (%1, since %2).</translation>
    </message>
    <message>
        <source>Ein anderer Upload in das Verzeichnis %1 läuft (%2, seit %3).<byte value="xd" />
Wenn dieser Upload nicht mehr läuft, kann seine Sperre aufgehoben werden.<byte value="xd" />
Sperre aufheben und hochladen?</source>
        <comment>UploadLocked</comment>
        <translation>Another upload into the folder %1 is running (%2, since %3).<byte value="xd" />
If that upload is no longer running, its lock can be lifted.<byte value="xd" />
Lift the lock and upload?</translation>
    </message>
    <message>
        <source>Ein anderer Upload in das Verzeichnis %1 läuft (%2, seit %3); der Upload wurde nicht begonnen.</source>
        <comment>UploadLockedRefused</comment>
        <translation>Another upload into the folder %1 is running (%2, since %3); the upload was not started.</translation>
    </message>
    <message>
        <source>Upload-Sperre konnte nicht entfernt werden: %1</source>
        <comment>LockNotRemoved</comment>
        <translation>The upload lock could not be removed: %1</translation>
    </message>
    <message>
        <source>Upload '%1' ...</source>
        <comment>UploadingFtp</comment>
        <translation>Upload '%1' ...</translation>
    </message>
    <message>
        <source>Abmeldung OK</source>
        <comment>LoggedOff</comment>
        <translation>Logged off</translation>
    </message>
    <message>
        <source>Abmeldung..</source>
        <comment>LoggingOff</comment>
        <translation>Logging off..</translation>
    </message>
    <message>
        <source>Verbinde mit %1...</source>
        <comment>ConnectingTo</comment>
        <translation>Connecting to %1...</translation>
    </message>
    <message>
        <source>Verbunden.</source>
        <comment>ConnectedFtp</comment>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>Verbindung getrennt.</source>
        <comment>DisconnectedFtp</comment>
        <translation>Disconnected.</translation>
    </message>
    <message>
        <source>Nicht verbunden.</source>
        <comment>NotConnected</comment>
        <translation>Not connected.</translation>
    </message>
    <message>
        <source>Kann Verbindung nicht testen...</source>
        <comment>CannotTestConnection</comment>
        <translation>Cannot test the connection...</translation>
    </message>
    <message>
        <source>FTP Status: %1</source>
        <comment>FtpStatus</comment>
        <translation>FTP status: %1</translation>
    </message>
    <message>
        <source>Verbindungstest war erfolgreich.</source>
        <comment>ConnectionTestOk</comment>
        <translation>The connection test was successful.</translation>
    </message>
    <message>
        <source>Verbindungstest fehlgeschlagen:<byte value="xd" />
Fehlermeldung: %1</source>
        <comment>ConnectionTestFailed</comment>
        <translation>The connection test failed:<byte value="xd" />
Error message: %1</translation>
    </message>
    <message>
        <source>Timeout</source>
        <comment>TimeoutStatus</comment>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Timeout!</source>
        <comment>TimeoutError</comment>
        <translation>Timeout!</translation>
    </message>
    <message>
        <source>Logon (User: %1)</source>
        <comment>LogonUser</comment>
        <translation>Logon (User: %1)</translation>
    </message>
    <message>
        <source>Serveranmeldung fehlgeschlagen:<byte value="xd" />
%1</source>
        <comment>ServerLoginFailed</comment>
        <translation>Logging on to the server failed:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Hochladen der Datei fehlgeschlagen:<byte value="xd" />
%1</source>
        <comment>UploadFailed</comment>
        <translation>Uploading the file failed:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Löschen fehlgeschlagen:<byte value="xd" />
%1</source>
        <comment>DeleteFailed</comment>
        <translation>Deleting failed:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Upload %1 </source>
        <comment>UploadingHttp</comment>
        <translation>Upload %1 </translation>
    </message>
    <message>
        <source>Upload Datei %1</source>
        <comment>UploadFileLog</comment>
        <translation>Upload file %1</translation>
    </message>
    <message>
        <source>Datei %1 aktuell auf Server</source>
        <comment>FileCurrentOnServer</comment>
        <translation>File %1 is current on the server</translation>
    </message>
    <message>
        <source>Update-Kontrolldatei neu initialisieren...</source>
        <comment>ReinitialisingControlFile</comment>
        <translation>Reinitialising the update control file...</translation>
    </message>
    <message>
        <source>Skriptdatei auf Server aktualisieren</source>
        <comment>UpdatingControlFileOnServer</comment>
        <translation>Updating the script file on the server</translation>
    </message>
    <message>
        <source>Fehler beim der Skript-Initialisierung...</source>
        <comment>ScriptInitialisationFailed</comment>
        <translation>Error while initialising the script...</translation>
    </message>
    <message>
        <source>Projekt "%1" erfolgreich vom Server gelöscht</source>
        <comment>ProjectDeleted</comment>
        <translation>Project "%1" deleted from the server</translation>
    </message>
    <message>
        <source>Verbindung wird hergestellt...</source>
        <comment>Connecting</comment>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>verbunden</source>
        <comment>ConnectedHttp</comment>
        <translation>connected</translation>
    </message>
    <message>
        <source>Host wird gesucht</source>
        <comment>LookingUpHost</comment>
        <translation>Looking up the host</translation>
    </message>
    <message>
        <source>Host gefunden</source>
        <comment>HostFound</comment>
        <translation>Host found</translation>
    </message>
    <message>
        <source>Location changed</source>
        <comment>LocationChanged</comment>
        <translation>Location changed</translation>
    </message>
    <message>
        <source>Fehler: %1</source>
        <comment>ErrorPrefixed</comment>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Verzeichnis "%1" wird angelegt.</source>
        <comment>CreatingFolder</comment>
        <translation>Creating the folder "%1".</translation>
    </message>
    <message>
        <source>Die alte Projektdatei %1 kann nicht gelöscht werden.</source>
        <comment>OldControlFileStays</comment>
        <translation>The old project file %1 cannot be deleted.</translation>
    </message>
    <message>
        <source>Kopieren von %1 </source>
        <comment>CopyingFrom</comment>
        <translation>Copying %1 </translation>
    </message>
    <message>
        <source>Kopieren der Datei fehlgeschlagen:<byte value="xd" />
%1</source>
        <comment>CopyFailed</comment>
        <translation>Copying the file failed:<byte value="xd" />
%1</translation>
    </message>
    <message>
        <source>Datei "%1" wird gelöscht.</source>
        <comment>DeletingFile</comment>
        <translation>Deleting the file "%1".</translation>
    </message>
    <message>
        <source>Es wurden %1 Dateien vom Server gelöscht.</source>
        <comment>FilesDeleted</comment>
        <translation>%1 files were deleted from the server.</translation>
    </message>
    <message>
        <source>Die Vertrauenswürdigkeit der Update-Informationen wurde noch nicht geprüft.</source>
        <comment>TrustUntested</comment>
        <translation>The trustworthiness of the update information has not been checked yet.</translation>
    </message>
    <message>
        <source>Die Vertrauenswürdigkeit der Update-Informationen wird geprüft, bitte warten.</source>
        <comment>TrustTesting</comment>
        <translation>The trustworthiness of the update information is being checked, please wait.</translation>
    </message>
    <message>
        <source>Die Vertrauenswürdigkeit der Update-Informationen wurde nicht bestätigt.</source>
        <comment>TrustNotConfirmed</comment>
        <translation>The trustworthiness of the update information has not been confirmed.</translation>
    </message>
    <message>
        <source>Die Vertrauenswürdigkeit der Update-Informationen wurde bestätigt.</source>
        <comment>TrustConfirmed</comment>
        <translation>The trustworthiness of the update information has been confirmed.</translation>
    </message>
    <message>
        <source>Die Vertrauenswürdigkeit der Update-Informationen konnte nicht überprüft werden.<byte value="xd" />
Fehlercode: %1</source>
        <comment>TrustCheckFailed</comment>
        <translation>The trustworthiness of the update information could not be checked.<byte value="xd" />
Error code: %1</translation>
    </message>
    <message>
        <source>Proxy-Einstellungen des IE verwenden (Host: %1 - Port: %2)</source>
        <comment>TrustProxy</comment>
        <translation>Using the system proxy settings (host: %1 - port: %2)</translation>
    </message>
    <message>
        <source>Upload-Methode: FTPS</source>
        <comment>UploadMethodFtps</comment>
        <translation>Upload method: FTPS</translation>
    </message>
    <message>
        <source>Upload-Methode: SFTP</source>
        <comment>UploadMethodSftp</comment>
        <translation>Upload method: SFTP</translation>
    </message>
    <message>
        <source>Upload-Methode: S3</source>
        <comment>UploadMethodS3</comment>
        <translation>Upload method: S3</translation>
    </message>
    <message>
        <source>S3</source>
        <comment>MethodS3</comment>
        <translation>S3</translation>
    </message>
    <message>
        <source>S3-Ziel: Bucket %1, Präfix "%2", Endpunkt %3</source>
        <comment>S3Target</comment>
        <translation>S3 target: bucket %1, prefix "%2", endpoint %3</translation>
    </message>
    <message>
        <source>Die S3-Adresse "%1" ist ungültig; erwartet wird s3://Bucket/Präfix.</source>
        <comment>S3AddressInvalid</comment>
        <translation>The S3 address "%1" is not valid; expected is s3://bucket/prefix.</translation>
    </message>
    <message>
        <source>Für S3 ist kein Endpunkt angegeben (Server-Einstellungen: S3-Endpunkt).</source>
        <comment>S3EndpointMissing</comment>
        <translation>No endpoint is given for S3 (server settings: S3 endpoint).</translation>
    </message>
    <message>
        <source>Der S3-Endpunkt "%1" ist ungültig; erwartet wird https://Host[:Port].</source>
        <comment>S3EndpointInvalid</comment>
        <translation>The S3 endpoint "%1" is not valid; expected is https://host[:port].</translation>
    </message>
    <message>
        <source>Für S3 sind Zugriffsschlüssel-ID und geheimer Schlüssel anzugeben.</source>
        <comment>S3CredentialsMissing</comment>
        <translation>S3 needs an access key ID and a secret key.</translation>
    </message>
    <message>
        <source>Achtung: der S3-Endpunkt %1 wird ohne TLS angesprochen.</source>
        <comment>S3ClearTextEndpoint</comment>
        <translation>Warning: the S3 endpoint %1 is used without TLS.</translation>
    </message>
    <message>
        <source>Verbindung zum S3-Server %1 fehlgeschlagen: %2</source>
        <comment>S3ConnectionFailed</comment>
        <translation>Connection to the S3 server %1 failed: %2</translation>
    </message>
    <message>
        <source>Der S3-Server hat die Anmeldung abgelehnt (SignatureDoesNotMatch): der geheime Schlüssel ist falsch.</source>
        <comment>S3SignatureRefused</comment>
        <translation>The S3 server refused the login (SignatureDoesNotMatch): the secret key is wrong.</translation>
    </message>
    <message>
        <source>Der S3-Server kennt die Zugriffsschlüssel-ID "%1" nicht (InvalidAccessKeyId).</source>
        <comment>S3AccessKeyUnknown</comment>
        <translation>The S3 server does not know the access key ID "%1" (InvalidAccessKeyId).</translation>
    </message>
    <message>
        <source>Der S3-Server verweigert den Zugriff auf den Bucket %1 (AccessDenied).</source>
        <comment>S3AccessDenied</comment>
        <translation>The S3 server denies access to the bucket %1 (AccessDenied).</translation>
    </message>
    <message>
        <source>Den Bucket "%1" gibt es auf dem S3-Server nicht.</source>
        <comment>S3NoSuchBucket</comment>
        <translation>The bucket "%1" does not exist on the S3 server.</translation>
    </message>
    <message>
        <source>S3-Anfrage %1 %2 fehlgeschlagen: HTTP %3 %4 %5</source>
        <comment>S3RequestFailed</comment>
        <translation>S3 request %1 %2 failed: HTTP %3 %4 %5</translation>
    </message>
    <message>
        <source>Unerwartete Antwort des S3-Servers auf %1: %2</source>
        <comment>S3ReplyInvalid</comment>
        <translation>Unexpected reply of the S3 server to %1: %2</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden (oder wurde während des Uploads verändert).</source>
        <comment>S3FileUnreadable</comment>
        <translation>The file %1 cannot be read (or was changed during the upload).</translation>
    </message>
    <message>
        <source>Die Datei %1 ist für einen S3-Upload zu groß.</source>
        <comment>S3FileTooLarge</comment>
        <translation>The file %1 is too large for an S3 upload.</translation>
    </message>
    <message>
        <source>Dateien unter %1 werden gelesen...</source>
        <comment>S3Listing</comment>
        <translation>Reading the files under %1...</translation>
    </message>
    <message>
        <source>'%1' hochgeladen</source>
        <comment>S3FileStored</comment>
        <translation>'%1' uploaded</translation>
    </message>
    <message>
        <source>%1 abgebrochene Teil-Uploads unter %2 entfernt.</source>
        <comment>S3AbortedUploads</comment>
        <translation>%1 interrupted multipart uploads under %2 removed.</translation>
    </message>
    <message>
        <source>Abgebrochener Teil-Upload von '%1' konnte nicht entfernt werden: %2</source>
        <comment>S3AbortFailed</comment>
        <translation>Interrupted multipart upload of '%1' could not be removed: %2</translation>
    </message>
    <message>
        <source>Die alte Kontrolldatei %1 kann nicht gelöscht werden: %2</source>
        <comment>S3ControlFileStays</comment>
        <translation>The old control file %1 cannot be deleted: %2</translation>
    </message>
    <message>
        <source>Proxy-Anmeldung fehlgeschlagen (%2): der Proxy %1 hat Benutzername oder Passwort abgelehnt.</source>
        <comment>S3ProxyLoginFailed</comment>
        <translation>Proxy login failed (%2): the proxy %1 refused the user name or password.</translation>
    </message>
    <message>
        <source>Das Zertifikat des S3-Servers %1 ist nicht vertrauenswürdig: %2<byte value="xd" />
Geben Sie in den Einstellungen die CA-Datei an, die es beglaubigt (CA-Datei (S3)).</source>
        <comment>S3CertificateUntrusted</comment>
        <translation>The certificate of the S3 server %1 is not trusted: %2<byte value="xd" />
Name the CA file that vouches for it in the settings (CA file (S3)).</translation>
    </message>
    <message>
        <source>Proxy: %1</source>
        <comment>ProxyUsed</comment>
        <translation>Proxy: %1</translation>
    </message>
    <message>
        <source>Der Host-Schlüssel des Servers %1 ist unbekannt.<byte value="xd"/>
SHA-256-Fingerabdruck: %2<byte value="xd"/>
Diesem Schlüssel vertrauen und ihn in %3 eintragen?</source>
        <comment>UnknownHostKey</comment>
        <translation>The host key of the server %1 is unknown.<byte value="xd"/>
SHA-256 fingerprint: %2<byte value="xd"/>
Trust this key and add it to %3?</translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>
Vertrauen Sie dem Schlüssel in den Server-Einstellungen (SFTP-Host-Schlüssel, in NorvexAdmin.xml: SftpHostKey = %2) oder tragen Sie ihn in %3 ein.</source>
        <comment>HostKeyRefused</comment>
        <translation>%1<byte value="xd"/>
Trust the key in the server settings (SFTP host key, in NorvexAdmin.xml: SftpHostKey = %2) or add it to %3.</translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>
Vertrauen Sie dem Zertifikat in den Server-Einstellungen (Zertifikat SHA-256, in NorvexAdmin.xml: FtpCertFingerprint = %2) oder geben Sie die CA-Datei an, die es ausgestellt hat (FtpCaFile).</source>
        <comment>CertificateRefused</comment>
        <translation>%1<byte value="xd"/>
Trust the certificate in the server settings (certificate SHA-256, in NorvexAdmin.xml: FtpCertFingerprint = %2) or give the CA file that issued it (FtpCaFile).</translation>
    </message>
</context>
<context>
    <name>TFrameUpload</name>
    <message>
        <source>Dateien für Server:</source>
        <translation>Files for the server:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Datei:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Gesamt:</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>&amp;Abbruch</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Alle Dateien hochladen</source>
        <translation>Upload all files</translation>
    </message>
    <message>
        <source>Projekt löschen</source>
        <translation>Delete project</translation>
    </message>
    <message>
        <source>Upload-Methode:</source>
        <translation>Upload method:</translation>
    </message>
    <message>
        <source>Ziel:</source>
        <translation>Destination:</translation>
    </message>
    <message>
        <source>Hochladen</source>
        <translation>Upload</translation>
    </message>
</context>
<context>
    <name>TFrameTestRelease</name>
    <message>
        <source>NorvexUpdate Verzeichnis:</source>
        <translation>NorvexUpdate folder:</translation>
    </message>
    <message>
        <source>Testen</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>&lt;Nicht verfügbar&gt;</source>
        <translation>&lt;Not available&gt;</translation>
    </message>
</context>
<context>
    <name>EditorTexts</name>
    <message>
        <source>Systemsteuerung</source>
        <translation>Control Panel</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>Drives</source>
        <translation>Drives</translation>
    </message>
    <message>
        <source>Schriftordner</source>
        <translation>Fonts</translation>
    </message>
    <message>
        <source>Netzwerkumgebung</source>
        <translation>Network Neighborhood</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Eigene Dateien</source>
        <translation>My Documents</translation>
    </message>
    <message>
        <source>Drucker</source>
        <translation>Printers</translation>
    </message>
    <message>
        <source>Programme</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>Zuletzt verwendete Dokumente</source>
        <translation>Recent Documents</translation>
    </message>
    <message>
        <source>Senden an</source>
        <translation>Send To</translation>
    </message>
    <message>
        <source>Startmenu</source>
        <translation>Start Menu</translation>
    </message>
    <message>
        <source>Autostart</source>
        <translation>Startup</translation>
    </message>
    <message>
        <source>Vorlagen</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>Favoriten</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Startmenu - Alle Benutzer</source>
        <translation>Start Menu - All Users</translation>
    </message>
    <message>
        <source>Programme - Alle Benutzer</source>
        <translation>Programs - All Users</translation>
    </message>
    <message>
        <source>Autostart - Alle Benutzer</source>
        <translation>Startup - All Users</translation>
    </message>
    <message>
        <source>Desktop - Alle Benutzer</source>
        <translation>Desktop - All Users</translation>
    </message>
    <message>
        <source>Anwendungsdaten</source>
        <translation>Application Data</translation>
    </message>
    <message>
        <source>Favoriten - Alle Benutzer</source>
        <translation>Favorites - All Users</translation>
    </message>
    <message>
        <source>Verlauf</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Temp-Verzeichnis</source>
        <translation>Temp folder</translation>
    </message>
    <message>
        <source>Installationsverzeichnis</source>
        <translation>Installation folder</translation>
    </message>
    <message>
        <source>Windows-Verzeichnis</source>
        <translation>Windows folder</translation>
    </message>
    <message>
        <source>System-Verzeichnis</source>
        <translation>System folder</translation>
    </message>
    <message>
        <source>Anwendungsdaten - Alle Benutzer</source>
        <translation>Application Data - All Users</translation>
    </message>
    <message>
        <source>Eigene Bilder</source>
        <translation>My Pictures</translation>
    </message>
    <message>
        <source>Eigene Musik</source>
        <translation>My Music</translation>
    </message>
    <message>
        <source>&lt;Nicht definiert&gt;</source>
        <translation>&lt;Not defined&gt;</translation>
    </message>
    <message>
        <source>&lt;Anwendungsdateien&gt;</source>
        <translation>&lt;Application files&gt;</translation>
    </message>
    <message>
        <source>&lt;Systemdateien&gt;</source>
        <translation>&lt;System files&gt;</translation>
    </message>
    <message>
        <source>&lt;Hilfedateien&gt;</source>
        <translation>&lt;Help files&gt;</translation>
    </message>
    <message>
        <source>&lt;Bilddateien&gt;</source>
        <translation>&lt;Image files&gt;</translation>
    </message>
    <message>
        <source>&lt;Daten&gt;</source>
        <translation>&lt;Data&gt;</translation>
    </message>
</context>
<context>
    <name>TFrameFiles</name>
    <message>
        <source>Quelldateien:</source>
        <translation>Source files:</translation>
    </message>
    <message>
        <source>Zieldateien:</source>
        <translation>Target files:</translation>
    </message>
    <message>
        <source>Lokale Datei</source>
        <translation>Local file</translation>
    </message>
    <message>
        <source>Verzeichnis hinzufügen</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>Unterverzeichnis hinzufügen</source>
        <translation>Add subfolder</translation>
    </message>
    <message>
        <source>Verzeichnis entfernen</source>
        <translation>Remove folder</translation>
    </message>
    <message>
        <source>&amp;Umbenennen</source>
        <translation>&amp;Rename</translation>
    </message>
    <message>
        <source>&amp;Einfügen</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Ei&amp;genschaften</source>
        <translation>P&amp;roperties</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Eigenschaften</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Zielcomputer</source>
        <translation>Target computer</translation>
    </message>
    <message>
        <source>Dateien löschen</source>
        <translation>Delete files</translation>
    </message>
    <message>
        <source>Pfad: %1 (%2 Dateien im Ordner von %3 Dateien)</source>
        <translation>Path: %1 (%2 files in the folder of %3 files)</translation>
    </message>
    <message>
        <source>Die lokale Datei existiert nicht.</source>
        <translation>The local file does not exist.</translation>
    </message>
    <message>
        <source>Diese Dateien wurden nicht aufgenommen, weil ihr Name Zeichen enthält, die die Projektdatei nicht speichern kann:
%1</source>
        <translation>These files were not added because their names contain characters the project file cannot store:
%1</translation>
    </message>
    <message>
        <source>Ordner '%1' wirklich entfernen?</source>
        <translation>Really remove the folder '%1'?</translation>
    </message>
</context>
<context>
    <name>TFormFileProperties</name>
    <message>
        <source>Eigenschaften</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Updatekriterium</source>
        <translation>Update criterion</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Dateigrösse</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>Checksumme</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>Datei darf nicht existieren</source>
        <translation>File must not exist</translation>
    </message>
    <message>
        <source>Dateiname:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Datei auswählen</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>Lokale Datei auswählen</source>
        <translation>Choose the local file</translation>
    </message>
    <message>
        <source>Alle Dateien (*.*)|*.*</source>
        <translation>All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Update-Aktion:</source>
        <translation>Update action:</translation>
    </message>
    <message>
        <source>Programm neu starten</source>
        <translation>Restart program</translation>
    </message>
    <message>
        <source>Computer neu starten</source>
        <translation>Restart computer</translation>
    </message>
    <message>
        <source>Datei nach Download auf Zielsystem starten</source>
        <translation>Start the file on the target system after download</translation>
    </message>
    <message>
        <source>OLE Selbstregistrierung</source>
        <translation>OLE self-registration</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Datei konnte nicht gefunden werden!</source>
        <translation>The file could not be found!</translation>
    </message>
</context>
<context>
    <name>TFormFolderProperties</name>
    <message>
        <source>Verzeichnis auf diesem Computer:</source>
        <translation>Folder on this computer:</translation>
    </message>
    <message>
        <source>Verzeichnis</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Verzeichnis Eigenschaften - %1</source>
        <translation>Folder properties - %1</translation>
    </message>
</context>
<context>
    <name>TFrameHierarchy</name>
    <message>
        <source>Verfügbare Dateien:</source>
        <translation>Available files:</translation>
    </message>
    <message>
        <source>Dateien anzeigen:</source>
        <translation>Show files:</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Registry</source>
        <translation>Registry</translation>
    </message>
    <message>
        <source>Gruppen</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>&amp;Hinzufügen</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>Gruppe hinzufügen</source>
        <translation>Add group</translation>
    </message>
    <message>
        <source>&amp;Löschen</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Gruppe löschen</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>Klicken Sie hier um lokalisierte Gruppennamen zu erstellen</source>
        <translation>Click here to create localised group names</translation>
    </message>
    <message>
        <source>Gruppenname:</source>
        <translation>Group name:</translation>
    </message>
    <message>
        <source>Klicken Sie hier um lokalisierte Beschreibungen zu erstellen</source>
        <translation>Click here to create localised descriptions</translation>
    </message>
    <message>
        <source>Beschreibung:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Gruppen-Typ:</source>
        <translation>Group type:</translation>
    </message>
    <message>
        <source>&lt;Nicht zugeordnete&gt;</source>
        <translation>&lt;Unassigned&gt;</translation>
    </message>
    <message>
        <source>&lt;Alle Dateien&gt;</source>
        <translation>&lt;All files&gt;</translation>
    </message>
    <message>
        <source>Zielcomputer</source>
        <translation>Target computer</translation>
    </message>
    <message>
        <source>Dateien löschen</source>
        <translation>Delete files</translation>
    </message>
    <message>
        <source>Einträge löschen</source>
        <translation>Delete entries</translation>
    </message>
    <message>
        <source>Ausgwählte Gruppe: </source>
        <translation>Selected group: </translation>
    </message>
    <message>
        <source>Auswahl wirklich löschen?</source>
        <translation>Really delete the selection?</translation>
    </message>
</context>
<context>
    <name>TCustomTreeView</name>
    <message>
        <source>&amp;Spalten wiederherstellen</source>
        <translation>&amp;Restore columns</translation>
    </message>
    <message>
        <source>Spalteneinstellungen wiederherstellen?</source>
        <translation>Restore the column settings?</translation>
    </message>
</context>
<context>
    <name>TDialogsTreeView</name>
    <message>
        <source>Vorgabewert</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Titel</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Textdateien (*.txt)|*.txt|Richtext-Dateien (*.rtf)|*.rtf|HTML-Dateien (*.html, *.htm)|*.html;*.htm|Alle Dateien (*.*)|*.*</source>
        <translation>Text files (*.txt)|*.txt|Rich text files (*.rtf)|*.rtf|HTML files (*.html, *.htm)|*.html;*.htm|All files (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>TFormRegistryProperties</name>
    <message>
        <source>Eigenschaften</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Pfad</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Schlüssel</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Wert</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>String</source>
        <translation>String</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TFrameDialogDetails</name>
    <message>
        <source>EULA</source>
        <translation>EULA</translation>
    </message>
    <message>
        <source>Final notes</source>
        <translation>Final notes</translation>
    </message>
    <message>
        <source>What's new</source>
        <translation>What's new</translation>
    </message>
    <message>
        <source>Hier geben Sie die Datei mit den Lizenzbedingungen an.</source>
        <translation>Enter the file with the licence terms here.</translation>
    </message>
    <message>
        <source>Hier geben Sie die Datei mit den abschließenden Hinweisen an.</source>
        <translation>Enter the file with the final notes here.</translation>
    </message>
    <message>
        <source>Hier geben Sie die Datei mit den Neuerungen Ihrer Software an.</source>
        <translation>Enter the file with what is new in your software here.</translation>
    </message>
    <message>
        <source>&amp;Bearbeiten</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Löschen</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Die Textdatei wurde nicht gefunden; der gespeicherte Dialog bleibt, wie er war:<byte value="xd" />
%1</source>
        <translation>The text file was not found; the saved dialog stays as it was:<byte value="xd" />
%1</translation>
    </message>
</context>
<context>
    <name>TFrameDialogs2</name>
    <message>
        <source>Bevor Sie Dialoge anlegen können, müssen Sie die unterstützten Sprachen auswählen.<byte value="xd" />
Soll zu den unterstützten Sprachen gewechselt werden?</source>
        <translation>Before you can create dialogs you have to choose the supported languages.<byte value="xd" />
Do you want to go to the supported languages?</translation>
    </message>
</context>
<context>
    <name>TFrameRegistry</name>
    <message>
        <source>Integer</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>String</source>
        <translation>String</translation>
    </message>
    <message>
        <source>Quellschlüssel und Werte:</source>
        <translation>Source keys and values:</translation>
    </message>
    <message>
        <source>Zielschlüssel und Werte:</source>
        <translation>Target keys and values:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Wert</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Root key hinzufügen</source>
        <translation>Add root key</translation>
    </message>
    <message>
        <source>Key hinzufügen</source>
        <translation>Add key</translation>
    </message>
    <message>
        <source>&amp;Löschen</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Eintrag hinzufügen</source>
        <translation>Add entry</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Eigenschaften</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Zielcomputer</source>
        <translation>Target computer</translation>
    </message>
    <message>
        <source>Einträge löschen</source>
        <translation>Delete entries</translation>
    </message>
</context>
<context>
    <name>TRegistryListView</name>
    <message>
        <source>(Standard)</source>
        <translation>(Default)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Wert</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>(Wert nicht gesetzt)</source>
        <translation>(value not set)</translation>
    </message>
</context>
<context>
    <name>TRegistryTreeView</name>
    <message>
        <source>Arbeitsplatz</source>
        <translation>My Computer</translation>
    </message>
</context>
<context>
    <name>TfrmImportBasePath</name>
    <message>
        <source>Daten von Software-Installation importieren</source>
        <translation>Import data from a software installation</translation>
    </message>
    <message>
        <source>verfügbare Registry-Schlüssel:</source>
        <translation>available registry keys:</translation>
    </message>
    <message>
        <source>Name der Anwendung:</source>
        <translation>Name of the application:</translation>
    </message>
    <message>
        <source>verfügbare Komponenten:</source>
        <translation>available components:</translation>
    </message>
    <message>
        <source>lokaler Pfad:</source>
        <translation>local path:</translation>
    </message>
    <message>
        <source>Komponenten-GUID:</source>
        <translation>Component GUID:</translation>
    </message>
    <message>
        <source>Installiertes Programm:</source>
        <translation>Installed program:</translation>
    </message>
    <message>
        <source>Registry-Schlüssel:</source>
        <translation>Registry key:</translation>
    </message>
    <message>
        <source>Ini-Section:</source>
        <translation>Ini section:</translation>
    </message>
    <message>
        <source>Ini-Wert:</source>
        <translation>Ini value:</translation>
    </message>
    <message>
        <source>Inidatei:</source>
        <translation>Ini file:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>MSI.dll konnte nicht geladen werden.</source>
        <translation>MSI.dll could not be loaded.</translation>
    </message>
    <message>
        <source>Inidateien (*.INI)|*.ini|Alle Dateien (*.*)|*.*</source>
        <translation>Ini files (*.INI)|*.ini|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Keine Iniwerte ausgewählt.</source>
        <translation>No ini values selected.</translation>
    </message>
</context>
<context>
    <name>TCp1252Guard</name>
    <message>
        <source>Die Zeichen "%1" können nicht gespeichert werden: die Projektdatei kennt nur den Zeichensatz Windows-1252. Sie wurden entfernt.</source>
        <translation>The characters "%1" cannot be saved: the project file holds only the Windows-1252 character set. They were removed.</translation>
    </message>
</context>
</TS>
