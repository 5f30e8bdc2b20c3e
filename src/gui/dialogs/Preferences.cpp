/*
 * Builds the preferences dialog as three tabs over one TAdminConfiguration, with the server page
 * inside a scroll area. Each time the dialog is shown it reloads every page from the settings and
 * disables Apply; any page's Modified signal enables Apply again. Apply stores all pages. OK
 * stores them only while Apply is enabled and then closes. Cancel closes without storing, though
 * anything applied before stays in the settings.
 */
#include "Preferences.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/HelpWindow.h"
#include "PreferencePages.h"

TfrmPreferences::TfrmPreferences(TAdminConfiguration& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("frmPreferences"));
  setProperty(kHelpTopicProperty, QStringLiteral("Dialog-Preferences.html"));  // F1
  setWindowTitle(tr("Einstellungen"));
  // Removes the title-bar question-mark button; help is reached through the Hilfe button and F1.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  pages_ = new QTabWidget(this);
  general_ = new TPrefGeneralPage(pages_);
  defaults_ = new TPrefDefaultsPage(pages_);
  server_ = new TPrefServerPage(pages_);
  pages_->addTab(general_, tr("Allgemein"));
  pages_->addTab(defaults_, tr("Vorgabewerte"));
  // The server page is the longest (encryption and proxy fields): it
  // scrolls, so that the dialog fits a small screen.
  auto* serverScroll = new QScrollArea(pages_);
  serverScroll->setWidget(server_);
  // The page follows the tab's size and scrolls only when it needs more room than the tab offers.
  serverScroll->setWidgetResizable(true);
  serverScroll->setFrameShape(QFrame::NoFrame);
  pages_->addTab(serverScroll, tr("Upload-Server"));

  btnHelp_ = new QPushButton(tr("&Hilfe"), this);
  btnHelp_->setObjectName(QStringLiteral("btnHelp"));
  btnOk_ = new QPushButton(tr("&OK"), this);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setDefault(true);
  btnCancel_ = new QPushButton(tr("&Abbrechen"), this);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  btnApply_ = new QPushButton(tr("Ü&bernehmen"), this);
  btnApply_->setObjectName(QStringLiteral("btnApply"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp_);
  buttons->addStretch(1);
  buttons->addWidget(btnOk_);
  buttons->addWidget(btnCancel_);
  buttons->addWidget(btnApply_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  for (TSettingsPage* page : std::initializer_list<TSettingsPage*>{general_, defaults_, server_})
    connect(page, &TSettingsPage::Modified, this, [this] { btnApply_->setEnabled(true); });
  // A signal-to-signal connection forwards the checkbox state at once, before OK or Apply is
  // pressed.
  connect(general_, &TPrefGeneralPage::ProgramGroupsChanged, this, &TfrmPreferences::OnProgramGroupsChanged);
  connect(btnHelp_, &QPushButton::clicked, this,
          [this] { THelpWindow::ShowTopic(this, QStringLiteral("Dialog-Preferences.html")); });
  connect(btnOk_, &QPushButton::clicked, this, &TfrmPreferences::Ok);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApply_, &QPushButton::clicked, this, &TfrmPreferences::Apply);
  resize(520, 440);
}

// Reloading on every show discards unapplied edits from an earlier, cancelled opening of the same
// dialog.
void TfrmPreferences::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmPreferences::FormShow() {
  general_->Load(settings_);
  defaults_->Load(settings_);
  server_->Load(settings_);
  // Hidden on every show, together with its checkbox.
  general_->GroupProgramGroups()->setVisible(false);
  pages_->setCurrentIndex(0);
  // Needed because Load sets the anonymous checkbox without emitting clicked, which is the only
  // other trigger of this rule.
  server_->ApplyAnonymousRule();
  // Must come after the Load calls, whose setText calls emit textChanged and therefore Modified,
  // which would leave Apply enabled.
  btnApply_->setEnabled(false);
}

void TfrmPreferences::Apply() {
  general_->Store(settings_);
  defaults_->Store(settings_);
  server_->Store(settings_);
  btnApply_->setEnabled(false);
}

void TfrmPreferences::Ok() {
  // A disabled Apply means nothing has changed since the last load or apply, so storing is
  // skipped.
  if (btnApply_->isEnabled()) Apply();
  accept();
}
