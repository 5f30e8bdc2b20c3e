/*
 * Implements the server settings page. The constructor builds three address edits and the FTP
 * log-in group and wires every control; LoadData copies the current program's update addresses and
 * FTP settings into the controls, and StoreData writes them back. Which controls are usable
 * follows from the upload method that UploadMethodOf derives from the first address:
 * EditServerUrlChange applies those rules, and the radio-button handlers refine them for the
 * chosen log-in. The Test button and the FTP or S3 address buttons end in TestConnection, which
 * reports progress through DoStatus. LoadData and StoreData do nothing when there is no current
 * program.
 */
#include "ServerSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "dialogs/FtpTest.h"
#include "release/ReleaseUpload.h"
#include "shell/ButtonEdit.h"
#include "shell/CurrentSettings.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

TFrameServerSettings::TFrameServerSettings(QWidget* parent) : TFrameBase(parent) {
  QWidget* client = BaseClient();
  // Object names follow the index: i=0 gives EditServerUrl, i=1 gives EditServerUrl2 and i=2 gives
  // EditServerUrl3.
  for (int i = 0; i < 3; ++i) {
    editServerUrl_[i] = new TButtonEdit(TButtonEdit::Glyph::Ellipsis, client);
    editServerUrl_[i]->setObjectName(i == 0 ? QStringLiteral("EditServerUrl") : QStringLiteral("EditServerUrl%1").arg(i + 1));
    connect(editServerUrl_[i], &QLineEdit::textChanged, this, &TFrameServerSettings::EditServerUrlChange);
    // i is captured by value so each edit's button reports its own index; the handler runs inside
    // Prompt::Guarded, and its path through TestConnection can throw EShellError.
    connect(editServerUrl_[i], &TButtonEdit::ButtonClick, this,
            [this, i] { Prompt::Guarded(this, [this, i] { EditServerUrlButtonClick(i); }); });
  }

  auto* primary = new QGroupBox(tr("Primäre Update-Adresse für NorvexUpdate-Client:"), client);
  primary->setObjectName(QStringLiteral("GroupBoxPrimaryServer"));
  // The text is written with CRLF breaks; remove('\r') leaves only the \n line breaks.
  auto* explanation = new QLabel(
      tr("Geben Sie die gewünschte Update-Adresse in folgender Form an:\r\nFür Netzwerkzugriff: \\\\Server\\Pfad\r\n"
         "Für FTP: ftp://Hostname/Pfad\r\nFür HTTP: http://www.Servername/Pfad/NorvexSvr.dll/UpdateCheck")
          .remove('\r'),
      primary);
  explanation->setObjectName(QStringLiteral("LabelExplanation"));
  explanation->setWordWrap(true);
  auto* primaryForm = new QFormLayout(primary);
  primaryForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  primaryForm->addRow(tr("1. Update-Adresse:"), editServerUrl_[0]);
  primaryForm->addRow(QString(), explanation);

  groupBoxFtp_ = new QGroupBox(tr("FTP Einstellungen:"), client);
  groupBoxFtp_->setObjectName(QStringLiteral("GroupBoxFtp"));
  rbLogonAnonymus_ = new QRadioButton(tr("Anonymes Anmelden"), groupBoxFtp_);
  rbLogonAnonymus_->setObjectName(QStringLiteral("rbLogonAnonymus"));
  rbPrgUsername_ = new QRadioButton(tr("Anmelden mit Programm-Benutzername"), groupBoxFtp_);
  rbPrgUsername_->setObjectName(QStringLiteral("rbPrgUsername"));
  rbFixedAccount_ = new QRadioButton(tr("Anmelden mit diesem Benutzer:"), groupBoxFtp_);
  rbFixedAccount_->setObjectName(QStringLiteral("rbFixedAccount"));
  labelFtpUser_ = new QLabel(tr("Benutzername:"), groupBoxFtp_);
  labelFtpUser_->setObjectName(QStringLiteral("LabelFtpUser"));
  editUsername_ = new QLineEdit(groupBoxFtp_);
  editUsername_->setObjectName(QStringLiteral("EditUsername"));
  labelFtpPass_ = new QLabel(tr("Passwort:"), groupBoxFtp_);
  labelFtpPass_->setObjectName(QStringLiteral("LabelFtpPass"));
  editPassword_ = new QLineEdit(groupBoxFtp_);
  editPassword_->setObjectName(QStringLiteral("EditPassword"));
  editPassword_->setEchoMode(QLineEdit::Password);
  cbPassiveMode_ = new QCheckBox(tr("Passive Übertragung verwenden"), groupBoxFtp_);
  cbPassiveMode_->setObjectName(QStringLiteral("cbPassiveMode"));
  btnTest_ = new QPushButton(tr("&Testen"), groupBoxFtp_);
  btnTest_->setObjectName(QStringLiteral("btnTest"));
  // Only the group caption and the two user labels turn grey with the user
  // fields: the controls set their own text colour, so that the group's
  // grey does not reach them (they look disabled only when they are).
  QPalette ownText;  // no role set: everything else comes from the parent
  // Each of the three colour groups copies its own WindowText from the application palette, so a
  // control that is really disabled still takes the application's disabled colour rather than the
  // grey that SetUserFields puts on the group.
  const QPalette app = QApplication::palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    ownText.setColor(group, QPalette::WindowText, app.color(group, QPalette::WindowText));
  for (QWidget* w : std::initializer_list<QWidget*>{rbLogonAnonymus_, rbPrgUsername_, rbFixedAccount_, editUsername_,
                                                     editPassword_, cbPassiveMode_, btnTest_})
    w->setPalette(ownText);
  labelFtpUser_->setBuddy(editUsername_);
  labelFtpPass_->setBuddy(editPassword_);

  auto* account = new QGridLayout;
  // The 24-pixel left margin indents the account fields under the radio buttons they belong to.
  account->setContentsMargins(24, 0, 0, 0);
  account->addWidget(labelFtpUser_, 0, 0);
  account->addWidget(editUsername_, 0, 1);
  account->addWidget(labelFtpPass_, 1, 0);
  account->addWidget(editPassword_, 1, 1);
  account->setColumnStretch(1, 1);
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(cbPassiveMode_);
  testRow->addStretch(1);
  testRow->addWidget(btnTest_);
  // The project holds no secrets of this computer and publishes its FTP
  // settings to the clients: what protects the connection is set once for
  // all programs.
  labelSecureSettings_ = new QLabel(
      tr("Zertifikat, Host-Schlüssel, Schlüsseldatei und Proxy für ftpes://, ftps:// und sftp:// gelten für alle "
         "Programme: Optionen > Einstellungen > Upload-Server."),
      groupBoxFtp_);
  labelSecureSettings_->setObjectName(QStringLiteral("LabelSecureSettings"));
  labelSecureSettings_->setWordWrap(true);
  auto* ftpLayout = new QVBoxLayout(groupBoxFtp_);
  ftpLayout->addWidget(rbLogonAnonymus_);
  ftpLayout->addWidget(rbPrgUsername_);
  ftpLayout->addWidget(rbFixedAccount_);
  ftpLayout->addLayout(account);
  ftpLayout->addLayout(testRow);
  ftpLayout->addWidget(labelSecureSettings_);

  auto* more = new QGroupBox(tr("Weitere Update-Adressen für NorvexUpdate-Client:"), client);
  more->setObjectName(QStringLiteral("GroupBoxMoreServers"));
  auto* moreForm = new QFormLayout(more);
  moreForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  moreForm->addRow(tr("2. Update-Adresse:"), editServerUrl_[1]);
  moreForm->addRow(tr("3. Update-Adresse:"), editServerUrl_[2]);

  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(8, 0, 8, 8);
  layout->addWidget(primary);
  layout->addWidget(groupBoxFtp_);
  layout->addWidget(more);
  layout->addStretch(1);

  connect(rbLogonAnonymus_, &QRadioButton::clicked, this, &TFrameServerSettings::rbLogonAnonymusClick);
  connect(rbPrgUsername_, &QRadioButton::clicked, this, &TFrameServerSettings::rbPrgUsernameClick);
  connect(rbFixedAccount_, &QRadioButton::clicked, this, &TFrameServerSettings::rbFixedAccountClick);
  connect(editUsername_, &QLineEdit::textChanged, this, &TFrameBase::Changed);
  connect(editPassword_, &QLineEdit::textChanged, this, &TFrameBase::Changed);
  connect(cbPassiveMode_, &QCheckBox::clicked, this, &TFrameBase::Changed);
  // The Test button always tests the first address, trimmed of surrounding spaces; the address
  // buttons instead test their own address.
  connect(btnTest_, &QPushButton::clicked, this, [this] {
    Prompt::Guarded(this, [this] { TestConnection(editServerUrl_[0]->text().trimmed()); });
  });
}

void TFrameServerSettings::LoadData() {
  TProgram* p = Proggi();
  if (!p) return;
  editServerUrl_[0]->setText(Q(p->UpdateUrl()));
  editServerUrl_[1]->setText(Q(p->UpdateUrl2()));
  editServerUrl_[2]->setText(Q(p->UpdateUrl3()));
  // Any mode other than anonymous or program user name is shown as a fixed account.
  switch (p->FtpSettings()->AuthentificationMode()) {
    case amAnonymous: rbLogonAnonymus_->setChecked(true); break;
    case amProgramUsername: rbPrgUsername_->setChecked(true); break;
    default: rbFixedAccount_->setChecked(true); break;
  }
  editUsername_->setText(Q(p->FtpSettings()->Username()));
  editPassword_->setText(Q(p->FtpSettings()->Password()));
  cbPassiveMode_->setChecked(p->FtpSettings()->PassiveMode());
  // Runs last, after the radio buttons hold the loaded mode: the textChanged calls from setting
  // the addresses above may have applied the rules with the previous mode.
  EditServerUrlChange();
}

void TFrameServerSettings::StoreData() {
  TProgram* p = Proggi();
  if (!p) return;
  p->SetUpdateUrl(S(editServerUrl_[0]->text()));
  p->SetUpdateUrl2(S(editServerUrl_[1]->text()));
  p->SetUpdateUrl3(S(editServerUrl_[2]->text()));
  TFTPSettings* ftp = p->FtpSettings();
  // The checked radio button decides the mode; if neither of the first two is checked, including
  // when none is, amFixedAccount is stored.
  ftp->SetAuthentificationMode(rbLogonAnonymus_->isChecked() ? amAnonymous
                               : rbPrgUsername_->isChecked() ? amProgramUsername
                                                             : amFixedAccount);
  ftp->SetUsername(S(editUsername_->text()));
  ftp->SetPassword(S(editPassword_->text()));
  ftp->SetPassiveMode(cbPassiveMode_->isChecked());
}

// The group's WindowText becomes black or grey, but the controls carry their own palette from the
// constructor, so the grey shows only on the caption and on the two labels, which are disabled
// here as well.
void TFrameServerSettings::SetUserFields(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{editUsername_, editPassword_, cbPassiveMode_, btnTest_, labelFtpUser_,
                                                     labelFtpPass_})
    w->setEnabled(on);
  QPalette pal = groupBoxFtp_->palette();
  pal.setColor(QPalette::WindowText, on ? QColor(Qt::black) : QColor(Qt::gray));
  groupBoxFtp_->setPalette(pal);
}

// Disables all three radio buttons and, through SetUserFields, the account fields, passive mode
// and the Test button; callers that need the Test button re-enable it afterwards.
void TFrameServerSettings::SetFtpAreaOff() {
  rbLogonAnonymus_->setEnabled(false);
  rbPrgUsername_->setEnabled(false);
  rbFixedAccount_->setEnabled(false);
  SetUserFields(false);
}

void TFrameServerSettings::EditServerUrlChange() {
  // Both extra addresses are re-enabled first so that only the unknown-method case below leaves
  // them disabled.
  editServerUrl_[1]->setEnabled(true);
  editServerUrl_[2]->setEnabled(true);
  // The upload decides by the same rule, so that the page never calls an
  // address unknown that the upload takes as a folder.
  const TUploadMethod method = UploadMethodOf(S(editServerUrl_[0]->text()));
  labelSecureSettings_->setVisible(method == TUploadMethod::umFtp);
  switch (method) {
    case TUploadMethod::umHttp:
    case TUploadMethod::umNetwork:
      editServerUrl_[0]->SetButtonEnabled(true);
      SetFtpAreaOff();
      break;
    case TUploadMethod::umS3:
      // The object storage's login is the program settings'; the test
      // signs with them.
      editServerUrl_[0]->SetButtonEnabled(true);
      SetFtpAreaOff();
      // Must come after SetFtpAreaOff, which has just disabled the Test button.
      btnTest_->setEnabled(true);
      break;
    case TUploadMethod::umFtp:
      editServerUrl_[0]->SetButtonEnabled(true);
      rbLogonAnonymus_->setEnabled(true);
      rbPrgUsername_->setEnabled(true);
      rbFixedAccount_->setEnabled(true);
      SetUserFields(rbFixedAccount_->isChecked());
      if (rbLogonAnonymus_->isChecked()) btnTest_->setEnabled(true);
      break;
    case TUploadMethod::umUnknown:
      // An address of unknown method disables its own button and both further addresses, while its
      // text itself stays editable.
      editServerUrl_[0]->SetButtonEnabled(false);
      SetFtpAreaOff();
      editServerUrl_[1]->setEnabled(false);
      editServerUrl_[2]->setEnabled(false);
      break;
  }
  Changed();
}

void TFrameServerSettings::rbLogonAnonymusClick() {
  SetUserFields(false);
  Changed();
  // The radio buttons are enabled only when the first address is FTP, so this enables Test just in
  // that case.
  if (rbLogonAnonymus_->isEnabled()) btnTest_->setEnabled(true);
}

void TFrameServerSettings::rbPrgUsernameClick() {
  SetUserFields(false);
  // Program user name cannot be tested: TestConnection refuses it for non-S3 addresses.
  btnTest_->setEnabled(false);
  Changed();
}

void TFrameServerSettings::rbFixedAccountClick() {
  SetUserFields(true);
  if (rbLogonAnonymus_->isEnabled()) btnTest_->setEnabled(true);
  Changed();
}

// n selects one of the three addresses; FTP and S3 addresses ask first, with Yes as the default,
// and test that address, while all others, such as HTTP or network paths, are handed to ShellOpen.
void TFrameServerSettings::EditServerUrlButtonClick(int n) {
  const QString text = editServerUrl_[n]->text().trimmed();
  const TUploadMethod method = UploadMethodOf(S(text));
  if (method == TUploadMethod::umFtp || method == TUploadMethod::umS3) {
    if (Prompt::Ask(this, tr("Testverbindung mit \"%1\" herstellen?").arg(text), Prompt::Kind::Confirmation,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
      TestConnection(text);
    return;
  }
  ShellOpen(S(text));
}

void TFrameServerSettings::TestConnection(const QString& address) {
  const bool s3 = UploadMethodOf(S(address)) == TUploadMethod::umS3;
  // Only the log-in by program user name is refused, and only for non-S3 addresses; the exception
  // goes to the caller, such as Prompt::Guarded.
  if (!s3 && rbPrgUsername_->isChecked()) throw EShellError(tr("Kann Verbindung nicht testen..."));
  TFtpConnectionTestInput input;
  input.Address = S(address);
  // The port comes from the global current settings, not from the project.
  input.Port = CurrentSettings().ServerSettings()->FtpPort();
  // Certificate, host key, key file and proxy are the program settings'.
  input.Settings = CurrentSettings().ServerSettings();
  // Only two modes reach the test: anonymous, or otherwise the fixed account with the user name
  // and password typed on the page; for S3 with program user name checked this also yields
  // amFixedAccount.
  input.Mode = rbLogonAnonymus_->isChecked() ? amAnonymous : amFixedAccount;
  input.Username = S(editUsername_->text());
  input.Password = S(editPassword_->text());
  input.Passive = cbPassiveMode_->isChecked();
  RunFtpConnectionTest(this, input, [this](const QString& text) { DoStatus(text); });
}
