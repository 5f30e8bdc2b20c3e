/*
 * Builds the three pages of the preferences dialog (general settings, vendor defaults and upload
 * server) on one shared base that loads from and stores to a TAdminConfiguration. Each constructor
 * creates its widgets and connects every editing signal to Modified. Load copies configuration
 * values into the widgets, and Store writes the widget state back. Between those two calls the
 * widgets alone hold the edited values. The server page can also copy its encryption, proxy and S3
 * fields into a separate TServerSettings. TestFtp uses this to try a connection with what is
 * typed, without touching the configuration.
 */
#include "PreferencePages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/ButtonEdit.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "persistence/AdminConfig.h"
#include "release/UploadHttp.h"
#include "dialogs/FtpTest.h"
#include "system/SysUtils.h"

namespace {
// Used by every form on these pages. Field widgets then widen with the page instead of staying at
// their size hint.
QFormLayout* NewForm(QWidget* parent) {
  auto* form = new QFormLayout(parent);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}
}  // namespace

// ---------------------------------------------------------------------------

TPrefGeneralPage::TPrefGeneralPage(QWidget* parent) : TSettingsPage(parent) {
  // Kept in a member, unlike the other groups, so that GroupProgramGroups can reach it. The
  // preferences dialog hides it each time it is shown.
  groupProgramGroups_ = new QGroupBox(tr("Projektgruppen:"), this);
  cbShowProgramGroups_ = new QCheckBox(tr("Projektgruppen anzeigen"), groupProgramGroups_);
  cbShowProgramGroups_->setObjectName(QStringLiteral("cbShowProgramGroups"));
  (new QVBoxLayout(groupProgramGroups_))->addWidget(cbShowProgramGroups_);

  auto* groupOutput = new QGroupBox(tr("Ausgabeverzeichnis"), this);
  directoryEditOutput_ = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, groupOutput);
  directoryEditOutput_->setObjectName(QStringLiteral("DirectoryEditOutput"));
  (new QVBoxLayout(groupOutput))->addWidget(directoryEditOutput_);

  auto* groupTrust = new QGroupBox(tr("Vertrauenswürdigkeit:"), this);
  cbCheckTrustState_ = new QCheckBox(tr("Status der Vertrauenswürdigkeit automatisch prüfen"), groupTrust);
  cbCheckTrustState_->setObjectName(QStringLiteral("cbCheckTrustState"));
  (new QVBoxLayout(groupTrust))->addWidget(cbCheckTrustState_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupProgramGroups_);
  layout->addWidget(groupOutput);
  layout->addWidget(groupTrust);
  layout->addStretch(1);

  // clicked fires only on user interaction, not on setChecked. Load therefore neither signals a
  // program group change nor marks the page modified through this checkbox.
  connect(cbShowProgramGroups_, &QCheckBox::clicked, this, [this](bool checked) {
    emit ProgramGroupsChanged(checked);  // the program tabs change before OK
    emit Modified();
  });
  // textChanged also fires on setText, so Load emits Modified through this edit. The dialog
  // disables its Apply button after loading for that reason.
  connect(directoryEditOutput_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  connect(directoryEditOutput_, &TButtonEdit::ButtonClick, this, [this] {
    // The folder dialog may create folders.
    const QString dir = Prompt::DirectoryName(this, tr("Ausgabeverzeichnis"), directoryEditOutput_->text());
    // An empty result means the folder dialog was cancelled, so the field keeps its text. A new
    // folder arrives through setText and so marks the page modified.
    if (!dir.isEmpty()) directoryEditOutput_->setText(dir);
  });
  // clicked, not toggled, for the same reason as the program groups checkbox: loading a value is
  // not a modification.
  connect(cbCheckTrustState_, &QCheckBox::clicked, this, &TSettingsPage::Modified);
}

// Copies three ProjectInfo values into the widgets. Only the directory edit reports this as a
// modification, through textChanged.
void TPrefGeneralPage::Load(const TAdminConfiguration& settings) {
  cbShowProgramGroups_->setChecked(settings.ProjectInfo()->ShowSubProjects());
  directoryEditOutput_->setText(Q(settings.ProjectInfo()->DestinationDirectory()));
  cbCheckTrustState_->setChecked(settings.ProjectInfo()->CheckTrustState());
}

// The directory is stored exactly as typed, without trimming.
void TPrefGeneralPage::Store(TAdminConfiguration& settings) const {
  settings.ProjectInfo()->SetShowSubProjects(cbShowProgramGroups_->isChecked());
  settings.ProjectInfo()->SetDestinationDirectory(S(directoryEditOutput_->text()));
  settings.ProjectInfo()->SetCheckTrustState(cbCheckTrustState_->isChecked());
}

// ---------------------------------------------------------------------------

TPrefDefaultsPage::TPrefDefaultsPage(QWidget* parent) : TSettingsPage(parent) {
  auto* groupVendor = new QGroupBox(tr("Allgemeine Herstellerdaten:"), this);
  editCompanyName_ = new QLineEdit(groupVendor);
  editCompanyName_->setObjectName(QStringLiteral("EditCompanyName"));
  editHomepage_ = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, groupVendor);
  editHomepage_->setObjectName(QStringLiteral("EditHomepage"));
  QFormLayout* vendorForm = NewForm(groupVendor);
  vendorForm->addRow(tr("Firmenname:"), editCompanyName_);
  vendorForm->addRow(tr("Homepage:"), editHomepage_);

  auto* groupFiles = new QGroupBox(tr("Dateien:"), this);
  comboBoxUpdateCriterion_ = new QComboBox(groupFiles);
  comboBoxUpdateCriterion_->setObjectName(QStringLiteral("ComboBoxUpdateCriterion"));
  // The item order is the enum order. Load and Store cast between the combo index and
  // TUpdateCriteria directly, so reordering or inserting items changes which criterion is stored.
  // For example, choosing "Datum" at index 1 stores the criterion whose value is 1.
  comboBoxUpdateCriterion_->addItems({tr("Version"), tr("Datum"), tr("Dateigrösse"), tr("Checksumme"),
                                      tr("Datei darf nicht existieren")});
  QFormLayout* filesForm = NewForm(groupFiles);
  filesForm->addRow(tr("Update-Kriterium:"), comboBoxUpdateCriterion_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupVendor);
  layout->addWidget(groupFiles);
  layout->addStretch(1);

  connect(editCompanyName_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  connect(editHomepage_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  connect(editHomepage_, &TButtonEdit::ButtonClick, this, &TSettingsPage::Modified);
  // currentIndexChanged also fires when Load sets the index, not only on user choice.
  connect(comboBoxUpdateCriterion_, &QComboBox::currentIndexChanged, this, &TSettingsPage::Modified);
}

void TPrefDefaultsPage::Load(const TAdminConfiguration& settings) {
  editCompanyName_->setText(Q(settings.ProjectInfo()->DefaultCompanyName()));
  editHomepage_->setText(Q(settings.ProjectInfo()->DefaultCompanyHomepage()));
  // The enum value is used unchanged as the row index, so it matches the item order above.
  comboBoxUpdateCriterion_->setCurrentIndex(static_cast<int>(settings.ProjectInfo()->DefaultUpdateCriterium()));
}

void TPrefDefaultsPage::Store(TAdminConfiguration& settings) const {
  settings.ProjectInfo()->SetDefaultCompanyName(S(editCompanyName_->text()));
  settings.ProjectInfo()->SetDefaultCompanyHomepage(S(editHomepage_->text()));
  // currentIndex is -1 when no item is selected. The stored criterion then stays as it was instead
  // of becoming a cast of -1.
  if (comboBoxUpdateCriterion_->currentIndex() >= 0)
    settings.ProjectInfo()->SetDefaultUpdateCriterium(static_cast<TUpdateCriteria>(comboBoxUpdateCriterion_->currentIndex()));
}

// ---------------------------------------------------------------------------

TPrefServerPage::TPrefServerPage(QWidget* parent) : TSettingsPage(parent) {
  auto* groupHttp = new QGroupBox(tr("HTTP-Einstellungen:"), this);
  editServerPath_ = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, groupHttp);
  editServerPath_->setObjectName(QStringLiteral("EditServerPath"));
  editAdminUsername_ = new QLineEdit(groupHttp);
  editAdminUsername_->setObjectName(QStringLiteral("EditAdminUsername"));
  editAdminPassword_ = new QLineEdit(groupHttp);
  editAdminPassword_->setObjectName(QStringLiteral("EditAdminPassword"));
  // Password echo mode only masks the display; text() still returns the plain password for Store.
  editAdminPassword_->setEchoMode(QLineEdit::Password);
  checkBoxUseSSL_ = new QCheckBox(tr("SSL verwenden"), groupHttp);
  checkBoxUseSSL_->setObjectName(QStringLiteral("CheckBoxUseSSL"));
  QFormLayout* httpForm = NewForm(groupHttp);
  httpForm->addRow(tr("Serververzeichnis:"), editServerPath_);
  httpForm->addRow(tr("Benutzername:"), editAdminUsername_);
  httpForm->addRow(tr("Passwort:"), editAdminPassword_);
  // An empty label puts the checkbox in the field column, aligned with the edits above it.
  httpForm->addRow(QString(), checkBoxUseSSL_);
  // Its visibility is not fixed here. UpdateClearPasswordHint shows or hides it from the server
  // path and the SSL checkbox whenever either changes and on each Load.
  labelClearPassword_ = new QLabel(tr("Ohne SSL wird das Passwort unverschlüsselt übertragen."), groupHttp);
  labelClearPassword_->setObjectName(QStringLiteral("LabelClearPassword"));
  labelClearPassword_->setWordWrap(true);
  httpForm->addRow(QString(), labelClearPassword_);

  auto* groupFtp = new QGroupBox(tr("FTP-Einstellungen:"), this);
  editFtpHost_ = new QLineEdit(groupFtp);
  editFtpHost_->setObjectName(QStringLiteral("EditFtpHost"));
  editFtpPort_ = new QLineEdit(groupFtp);
  editFtpPort_->setObjectName(QStringLiteral("EditFtpPort"));
  editFtpPort_->setMaximumWidth(80);
  editFtpUsername_ = new QLineEdit(groupFtp);
  editFtpUsername_->setObjectName(QStringLiteral("EditFtpUsername"));
  editFtpPassword_ = new QLineEdit(groupFtp);
  editFtpPassword_->setObjectName(QStringLiteral("EditFtpPassword"));
  editFtpPassword_->setEchoMode(QLineEdit::Password);
  cbAnonymousFtp_ = new QCheckBox(tr("Anonyme Anmeldung"), groupFtp);
  cbAnonymousFtp_->setObjectName(QStringLiteral("cbAnonymousFtp"));
  cbPassiveMode_ = new QCheckBox(tr("Passive Übertragung verwenden"), groupFtp);
  cbPassiveMode_->setObjectName(QStringLiteral("cbPassiveMode"));
  btnTestFtp_ = new QPushButton(tr("&Testen"), groupFtp);
  btnTestFtp_->setObjectName(QStringLiteral("btnTestFtp"));
  // FTP, FTPS, SFTP and S3 alike send payload files over this many
  // connections at once.
  spinUploadConnections_ = new QSpinBox(groupFtp);
  spinUploadConnections_->setObjectName(QStringLiteral("SpinUploadConnections"));
  // Limits the value to 1 through 16. QSpinBox clamps anything outside, and Load replaces unset
  // values before they reach it.
  spinUploadConnections_->setRange(1, 16);
  spinUploadConnections_->setMaximumWidth(80);
  QFormLayout* ftpForm = NewForm(groupFtp);
  ftpForm->addRow(tr("Hostname:"), editFtpHost_);
  ftpForm->addRow(tr("Port:"), editFtpPort_);
  ftpForm->addRow(tr("Benutzername:"), editFtpUsername_);
  ftpForm->addRow(tr("Passwort:"), editFtpPassword_);
  ftpForm->addRow(tr("Gleichzeitige Uploads:"), spinUploadConnections_);
  // The two checkboxes are stacked on the left. The stretch pushes the test button to the right
  // edge, aligned with the bottom of the stack.
  auto* checks = new QHBoxLayout;
  auto* checkColumn = new QVBoxLayout;
  checkColumn->addWidget(cbAnonymousFtp_);
  checkColumn->addWidget(cbPassiveMode_);
  checks->addLayout(checkColumn);
  checks->addStretch(1);
  checks->addWidget(btnTestFtp_, 0, Qt::AlignBottom);
  ftpForm->addRow(QString(), checks);

  // S3 object storage: chosen by "s3://bucket/prefix" in the host field.
  auto* groupS3 = new QGroupBox(tr("S3-Objektspeicher (Hostname s3://Bucket/Präfix):"), this);
  groupS3->setObjectName(QStringLiteral("GroupS3"));
  QFormLayout* s3Form = NewForm(groupS3);
  editS3Endpoint_ = new QLineEdit(groupS3);
  editS3Endpoint_->setObjectName(QStringLiteral("EditS3Endpoint"));
  editS3Endpoint_->setPlaceholderText(QStringLiteral("https://s3.example.com"));
  comboS3Style_ = new QComboBox(groupS3);
  comboS3Style_->setObjectName(QStringLiteral("ComboS3Style"));
  comboS3Style_->addItem(tr("Virtual-Hosted (https://Bucket.Endpunkt/...)"));
  comboS3Style_->addItem(tr("Pfad (https://Endpunkt/Bucket/...)"));
  editS3Region_ = new QLineEdit(groupS3);
  editS3Region_->setObjectName(QStringLiteral("EditS3Region"));
  editS3Region_->setPlaceholderText(QStringLiteral("us-east-1"));
  editS3AccessKeyId_ = new QLineEdit(groupS3);
  editS3AccessKeyId_->setObjectName(QStringLiteral("EditS3AccessKeyId"));
  editS3SecretKey_ = new QLineEdit(groupS3);
  editS3SecretKey_->setObjectName(QStringLiteral("EditS3SecretKey"));
  editS3SecretKey_->setEchoMode(QLineEdit::Password);
  editS3CaFile_ = new QLineEdit(groupS3);
  editS3CaFile_->setObjectName(QStringLiteral("EditS3CaFile"));
  s3Form->addRow(tr("Endpunkt:"), editS3Endpoint_);
  s3Form->addRow(tr("Adressform:"), comboS3Style_);
  s3Form->addRow(tr("Region:"), editS3Region_);
  s3Form->addRow(tr("Zugriffsschlüssel-ID:"), editS3AccessKeyId_);
  s3Form->addRow(tr("Geheimer Schlüssel:"), editS3SecretKey_);
  s3Form->addRow(tr("CA-Datei (S3):"), editS3CaFile_);
  // One connection per S3 edit, so typing in any of them, or loading text into it, marks the page
  // modified.
  for (QLineEdit* e : {editS3Endpoint_, editS3Region_, editS3AccessKeyId_, editS3SecretKey_, editS3CaFile_})
    connect(e, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  connect(comboS3Style_, &QComboBox::currentIndexChanged, this, &TSettingsPage::Modified);
  // valueChanged also fires when Load sets the stored count.
  connect(spinUploadConnections_, &QSpinBox::valueChanged, this, &TSettingsPage::Modified);

  // The encryption and proxy fields are described by four parallel arrays: labels, object names,
  // placeholders and tooltips. Entry i of each array belongs to the same field. Load's value list
  // and StoreSecure's indexes follow the same order, so a field can only be added or moved in all
  // of these places together.
  auto* groupSecure = new QGroupBox(tr("Verschlüsselung und Proxy:"), this);
  QFormLayout* secureForm = NewForm(groupSecure);
  const QString secureLabels[] = {tr("CA-Datei (FTPS):"),
                                  tr("Zertifikat SHA-256 (FTPS):"),
                                  tr("Schlüsseldatei (SFTP):"),
                                  tr("Passphrase (SFTP):"),
                                  tr("Known-Hosts-Datei (SFTP):"),
                                  tr("Host-Schlüssel SHA256 (SFTP):"),
                                  tr("Proxy-Adresse:"),
                                  tr("Proxy-Port:"),
                                  tr("Proxy-Benutzer:"),
                                  tr("Proxy-Passwort:"),
                                  tr("Ohne Proxy für:")};
  // Object names let other code find each field by name, since these edits have no member of their
  // own.
  const char* secureNames[] = {"EditFtpCaFile",      "EditFtpCertFingerprint", "EditSftpKeyFile", "EditSftpPassphrase",
                               "EditSftpKnownHosts", "EditSftpHostKey",        "EditProxyHost",   "EditProxyPort",
                               "EditProxyUsername",  "EditProxyPassword",      "EditProxyBypass"};
  // What an empty field means, and what the field is for.
  const QString securePlaceholders[] = {tr("Zertifikate des Systems"),
                                        QStringLiteral("AB:CD:…"),
                                        tr("keine: mit Passwort"),
                                        QString(),
                                        QStringLiteral("~/.ssh/known_hosts"),
                                        QStringLiteral("SHA256:…"),
                                        tr("aus der Umgebung"),
                                        QStringLiteral("8080"),
                                        QString(),
                                        QString(),
                                        QStringLiteral("localhost,.example.com")};
  // An empty string leaves a field without a tooltip.
  const QString secureTips[] = {
      tr("Eine PEM-Datei mit weiteren vertrauenswürdigen Zertifikaten."),
      tr("Der SHA-256-Fingerabdruck des Zertifikats eines Servers mit eigenem (selbst signiertem) Zertifikat; "
         "die Fehlermeldung eines abgelehnten Servers nennt ihn."),
      tr("Privater Schlüssel für die Anmeldung statt des Passworts."),
      tr("Die Passphrase des privaten Schlüssels."),
      tr("Die Datei der bekannten Host-Schlüssel, in der Form von OpenSSH."),
      tr("Der SHA-256-Fingerabdruck des Host-Schlüssels, dem ohne Known-Hosts-Datei vertraut wird; "
         "die Fehlermeldung eines unbekannten Servers nennt ihn."),
      tr("Ohne Adresse gelten http_proxy, ftp_proxy, all_proxy und no_proxy der Umgebung."),
      QString(),
      QString(),
      QString(),
      tr("Hosts, die ohne Proxy erreicht werden, durch Kommas getrennt."),
  };
  // Runs over the 11 entries of secureNames. The label, placeholder and tooltip arrays each also
  // have 11 entries, so index i is valid in all of them.
  for (size_t i = 0; i < std::size(secureNames); ++i) {
    auto* edit = new QLineEdit(groupSecure);
    edit->setObjectName(QString::fromLatin1(secureNames[i]));
    edit->setPlaceholderText(securePlaceholders[i]);
    edit->setToolTip(secureTips[i]);
    // Index 3 is the SFTP passphrase and index 9 the proxy password. Both are masked like the
    // other password fields.
    if (i == 3 || i == 9) edit->setEchoMode(QLineEdit::Password);
    secureForm->addRow(secureLabels[i], edit);
    connect(edit, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
    // secureEdits_ receives the edits in array order, so secureEdits_[i] is field i everywhere
    // else in this page.
    secureEdits_.push_back(edit);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupHttp);
  layout->addWidget(groupFtp);
  layout->addWidget(groupS3);
  layout->addWidget(groupSecure);
  layout->addStretch(1);

  connect(editServerPath_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  // The button hands the current server path to ShellOpen instead of opening a picker.
  connect(editServerPath_, &TButtonEdit::ButtonClick, this, [this] { ShellOpen(S(editServerPath_->text())); });
  connect(editAdminUsername_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  connect(editAdminPassword_, &QLineEdit::textChanged, this, &TSettingsPage::Modified);
  // SSL splits across two signals. clicked marks a user change, while toggled also follows
  // setChecked in Load, so the clear-password hint tracks loaded values too.
  connect(checkBoxUseSSL_, &QCheckBox::clicked, this, &TSettingsPage::Modified);
  connect(checkBoxUseSSL_, &QCheckBox::toggled, this, &TPrefServerPage::UpdateClearPasswordHint);
  connect(editServerPath_, &QLineEdit::textChanged, this, &TPrefServerPage::UpdateClearPasswordHint);
  // Every change to host, user, password or port re-evaluates whether the test button is usable,
  // then marks the page modified.
  for (QLineEdit* e : {editFtpHost_, editFtpUsername_, editFtpPassword_, editFtpPort_})
    connect(e, &QLineEdit::textChanged, this, &TPrefServerPage::FtpFieldChanged);
  // Only user clicks apply the anonymous rule here. Because setChecked in Load does not emit
  // clicked, the dialog calls ApplyAnonymousRule itself after loading.
  connect(cbAnonymousFtp_, &QCheckBox::clicked, this, [this] {
    ApplyAnonymousRule();
    emit Modified();
  });
  connect(cbPassiveMode_, &QCheckBox::clicked, this, &TSettingsPage::Modified);
  connect(btnTestFtp_, &QPushButton::clicked, this, [this] { Prompt::Guarded(this, [this] { TestFtp(); }); });
}

QLineEdit* TPrefServerPage::EditServerPath() const { return editServerPath_; }

// Shows the label only when AdminPasswordInClear reports that this server path with this SSL
// setting would send the password unencrypted.
void TPrefServerPage::UpdateClearPasswordHint() {
  labelClearPassword_->setVisible(AdminPasswordInClear(S(editServerPath_->text()), checkBoxUseSSL_->isChecked()));
}

// Fills the HTTP, FTP, encryption, proxy and S3 fields from the server settings. The default
// server path comes from ProjectInfo instead.
void TPrefServerPage::Load(const TAdminConfiguration& settings) {
  const TServerSettings& s = *settings.ServerSettings();
  editServerPath_->setText(Q(settings.ProjectInfo()->DefaultServerPath()));
  editAdminUsername_->setText(Q(s.AdminUserName()));
  editAdminPassword_->setText(Q(s.AdminUserPassword()));
  checkBoxUseSSL_->setChecked(s.UseSSL());
  // Called explicitly because toggled does not fire when the loaded SSL state equals the current
  // one, and the hint must still match the loaded path.
  UpdateClearPasswordHint();
  editFtpHost_->setText(Q(s.FtpHostname()));
  // A stored port that is empty or only whitespace shows as "21"; any other stored text is shown
  // untrimmed. For example, " " becomes "21" and " 2121" stays " 2121".
  editFtpPort_->setText(Trim(s.FtpPort()).empty() ? QStringLiteral("21") : Q(s.FtpPort()));
  editFtpUsername_->setText(Q(s.FtpUsername()));
  editFtpPassword_->setText(Q(s.FtpPassword()));
  cbAnonymousFtp_->setChecked(s.FtpAnonymousLogin());
  cbPassiveMode_->setChecked(s.FtpPassiveMode());
  // In the same order as secureEdits_, which was built from the name array in the constructor.
  const std::string values[] = {s.FtpCaFile(),      s.FtpCertFingerprint(), s.SftpKeyFile(), s.SftpKeyPassphrase(),
                                s.SftpKnownHosts(), s.SftpHostKey(),        s.ProxyHost(),   s.ProxyPort(),
                                s.ProxyUsername(),  s.ProxyPassword(),      s.ProxyBypass()};
  for (size_t i = 0; i < secureEdits_.size(); ++i) {
    secureEdits_[i]->setText(Q(values[i]));
    // Otherwise setText leaves the cursor at the end, and a field narrower than its text would
    // show only the tail.
    secureEdits_[i]->setCursorPosition(0);  // a long fingerprint shows its start
  }
  editS3Endpoint_->setText(Q(s.S3Endpoint()));
  // Index 1 is the path style and index 0 the virtual-hosted style. StoreSecure maps back with the
  // same rule.
  comboS3Style_->setCurrentIndex(s.S3PathStyle() ? 1 : 0);
  editS3Region_->setText(Q(s.S3Region()));
  editS3AccessKeyId_->setText(Q(s.S3AccessKeyId()));
  editS3SecretKey_->setText(Q(s.S3SecretKey()));
  editS3CaFile_->setText(Q(s.S3CaFile()));
  // A file without the setting reads 0: the default then.
  spinUploadConnections_->setValue(s.UploadConnections() <= 0 ? 4 : s.UploadConnections());
}

// Shared by Store and TestFtp, so a connection test uses exactly what Store would save. All text
// fields are trimmed except the SFTP passphrase, the proxy password and the S3 secret key, which
// keep leading and trailing spaces as typed. For example, a CA file typed as " ca.pem " is stored
// as "ca.pem".
void TPrefServerPage::StoreSecure(TServerSettings& s) const {
  auto v = [this](size_t i) { return S(secureEdits_[i]->text().trimmed()); };
  s.SetFtpCaFile(v(0));
  s.SetFtpCertFingerprint(v(1));
  s.SetSftpKeyFile(v(2));
  s.SetSftpKeyPassphrase(S(secureEdits_[3]->text()));
  s.SetSftpKnownHosts(v(4));
  s.SetSftpHostKey(v(5));
  s.SetProxyHost(v(6));
  s.SetProxyPort(v(7));
  s.SetProxyUsername(v(8));
  s.SetProxyPassword(S(secureEdits_[9]->text()));
  s.SetProxyBypass(v(10));
  s.SetS3Endpoint(S(editS3Endpoint_->text().trimmed()));
  s.SetS3PathStyle(comboS3Style_->currentIndex() == 1);
  s.SetS3Region(S(editS3Region_->text().trimmed()));
  s.SetS3AccessKeyId(S(editS3AccessKeyId_->text().trimmed()));
  s.SetS3SecretKey(S(editS3SecretKey_->text()));
  s.SetS3CaFile(S(editS3CaFile_->text().trimmed()));
  // The spin box range guarantees a value from 1 to 16 here.
  s.SetUploadConnections(spinUploadConnections_->value());
}

// Unlike the fields in StoreSecure, the HTTP and FTP fields here are stored exactly as typed,
// without trimming. The server path goes to ProjectInfo, not to the server settings.
void TPrefServerPage::Store(TAdminConfiguration& settings) const {
  TServerSettings& s = *settings.ServerSettings();
  settings.ProjectInfo()->SetDefaultServerPath(S(editServerPath_->text()));
  s.SetAdminUserName(S(editAdminUsername_->text()));
  s.SetAdminUserPassword(S(editAdminPassword_->text()));
  s.SetUseSSL(checkBoxUseSSL_->isChecked());
  s.SetFtpHostname(S(editFtpHost_->text()));
  s.SetFtpPort(S(editFtpPort_->text()));
  s.SetFtpUsername(S(editFtpUsername_->text()));
  s.SetFtpPassword(S(editFtpPassword_->text()));
  s.SetFtpAnonymousLogin(cbAnonymousFtp_->isChecked());
  s.SetFtpPassiveMode(cbPassiveMode_->isChecked());
  StoreSecure(s);
}

// Enables the test button when the host is not empty and the trimmed port parses as an integer
// other than -1. For example, host "ftp" with port " 21 " enables it, while port "abc" or an empty
// host disables it.
void TPrefServerPage::FtpFieldChanged() {
  bool isNumber = false;
  const int port = editFtpPort_->text().trimmed().toInt(&isNumber);
  btnTestFtp_->setEnabled(!editFtpHost_->text().isEmpty() && isNumber && port != -1);
  emit Modified();
}

// Only the enabled state changes. The username and password keep their text, and Store and TestFtp
// still read them.
void TPrefServerPage::ApplyAnonymousRule() {
  const bool anonymous = cbAnonymousFtp_->isChecked();
  editFtpUsername_->setEnabled(!anonymous);
  editFtpPassword_->setEnabled(!anonymous);
}

// Builds the test input from the fields as they stand, not from the saved configuration, so a
// connection can be tried before Apply or OK.
void TPrefServerPage::TestFtp() {
  TFtpConnectionTestInput input;
  // Scheme, host and port of the field choose the transport.
  input.Address = S(editFtpHost_->text().trimmed());
  // A local settings object filled by StoreSecure carries the encryption, proxy and S3 fields into
  // the test. input.Settings points to it, so it is valid only until TestFtp returns.
  TServerSettings secure;
  StoreSecure(secure);
  input.Settings = &secure;
  bool isNumber = false;
  const int port = editFtpPort_->text().trimmed().toInt(&isNumber);
  // A port that is not a number is sent as "21". For example, "abc" becomes "21" and " 990 "
  // becomes "990".
  input.Port = std::to_string(isNumber ? port : 21);
  // The anonymous checkbox chooses the mode. Username and password are passed either way.
  input.Mode = cbAnonymousFtp_->isChecked() ? amAnonymous : amFixedAccount;
  input.Username = S(editFtpUsername_->text());
  input.Password = S(editFtpPassword_->text());
  input.Passive = cbPassiveMode_->isChecked();
  RunFtpConnectionTest(this, input, nullptr);
}
