// Main window: the project lifecycle (new, open, reopen, save, save as,
// the question about unsaved changes) and the deferred start.
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "LanguageModules.h"
#include "MainWindow.h"
#include "Navigation.h"
#include "Prompt.h"
#include "ShellUtil.h"
#include "dialogs/Splash.h"
#include "model/NorvexUpdScript.h"
#include "model/BasePath.h"
#include "persistence/AdminConfig.h"
#include "base/FileUtil.h"
#include "persistence/ProjectOpen.h"
#include "release/VendorReview.h"
#include "system/SysUtils.h"

namespace {
const char* const kProjectFilter = QT_TRANSLATE_NOOP(
    "TfrmMain",
    "NorvexUpdate Projekt (*.NVS)|*.nvs|NorvexUpdate XML-Projektdatei (*.XML)|*.xml|Alle Dateien (*.*)|*.*");

QString WithoutExtension(const QString& path) {
  const QFileInfo info(path);
  if (info.suffix().isEmpty()) return path;
  return path.left(path.size() - info.suffix().size() - 1);
}

// Compares two paths the way the recent list does: case-insensitive, both
// with a trailing separator.
bool SamePath(const QString& a, const QString& b) {
  return (a + QLatin1Char('/')).compare(b + QLatin1Char('/'), Qt::CaseInsensitive) == 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// The document's changes

void TfrmMain::DocumentChanged(TDocumentChange change) {
  switch (change) {
    case TDocumentChange::Content:
      if (btnSave_) btnSave_->setEnabled(true);
      UpdatePageState();
      break;
    case TDocumentChange::Saved:
    case TDocumentChange::Replaced:
      if (btnSave_) btnSave_->setEnabled(document_->Modified());
      UpdateCaption();
      break;
    case TDocumentChange::CurrentProgram:
      break;
  }
}

void TfrmMain::ResetProject() { NewProjectDocument(*document_, LanguageModules::LanguageId()); }

// ---------------------------------------------------------------------------
// Program tabs

void TfrmMain::UpdateProgramTabs(bool show) {
  const QSignalBlocker block(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(0);
  if (show && CurrentVendor()) {
    TPrograms* programs = CurrentVendor()->Programs();
    for (int i = 0; i < programs->Count(); ++i) tabs_->addTab(Q(programs->Items(i)->Name()));
    btnNewProject_->setMenu(popupMenuSubGroups_);
    btnNewProject_->setPopupMode(QToolButton::MenuButtonPopup);
  } else {
    btnNewProject_->setMenu(nullptr);
    btnNewProject_->setPopupMode(QToolButton::DelayedPopup);
  }
  tabs_->setVisible(tabs_->count() > 0);
  // The pages edit the program of the selected tab; without tabs, the
  // single program or none.
  document_->SetCurrentProgram(tabs_->currentIndex());
}

void TfrmMain::UpdateProgramTab() {
  TProgram* program = CurrentProgram();
  if (!program || program->Index() < 0) {
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    tabs_->setVisible(false);
    return;
  }
  if (program->Index() < tabs_->count()) tabs_->setTabText(program->Index(), Q(program->Name()));
}

// ---------------------------------------------------------------------------
// Deferred start

void TfrmMain::SplashTimer() {
  splashTimer_->stop();
  if (!splash_) return;
  splash_->close();
  delete splash_;

  // The project named on the command line replaces the last one.
  QString chosen;
  if (commandLine_.hasProject)
    chosen = Q(commandLine_.project);
  else
    chosen = Q(commandLine_.firstParameter);
  if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) config_.ProjectInfo()->SetLastProject(S(chosen));

  const QString last = Q(config_.ProjectInfo()->LastProject());
  if (!last.isEmpty() && QFileInfo(last).isFile()) {
    SetStatus(tr("Projekt wird geladen (%1)...").arg(last));
    TWaitCursor wait;
    QCoreApplication::processEvents();
    try {
      std::string reason;
      // An ".xml" project is opened as Open does: it is saved as the
      // compressed ".nvs" beside it, never rewritten as plain XML.
      TOpenOptions options;
      options.LanguageId = LanguageModules::LanguageId();
      if (OpenProjectDocument(*document_, S(last), reason, options)) {
        if (!commandLine_.hasProject) {
          TProjectDocument::TQuiet quiet(*document_);
          navigation_->SetGroupIndex(config_.ProjectInfo()->LastGroupIndex());
          QCoreApplication::processEvents();
        }
        WarnOfUnreadablePasswords();
      } else {
        ResetProject();
      }
    } catch (const std::exception& e) {
      Prompt::Error(this, tr("Projekt %1 konnte nicht geladen werden.\r\nMeldung: %2")
                              .arg(QFileInfo(last).fileName(), Prompt::MessageOf(e)));
      ResetProject();
    }
    btnSave_->setEnabled(document_->Modified());
    SetStatus(QString());
  } else {
    UpdateCaption();
  }
  UpdateProgramTabs(config_.ProjectInfo()->ShowSubProjects());
  CheckVendorProfile();
  if (!commandLineRelease_.isEmpty()) {
    const QString project = commandLineRelease_;
    commandLineRelease_.clear();
    Prompt::Guarded(this, [this, project] { RunCommandLineRelease(project); });
  }
}

void TfrmMain::CheckVendorProfile() {
  if (!QFileInfo::exists(Q(VendorProfileFileName()))) ShowVendorSettings();
}

// ---------------------------------------------------------------------------
// New

void TfrmMain::NewProject() {
  if (document_->Modified()) {
    const auto answer = Prompt::Ask(this, tr("Änderungen an Projekt \"%1\" speichern?").arg(DisplayName()),
                                    Prompt::Kind::Confirmation,
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes && !SaveForQuestion()) return;
  }
  {
    // Nothing the pages do while the new project comes in counts as a change.
    TProjectDocument::TQuiet quiet(*document_);
    navigation_->SetGroupIndex(0);
    ResetProject();
    UpdateProgramTabs(config_.ProjectInfo()->ShowSubProjects());
    navigation_->SetGroupIndex(0);
  }
  btnSave_->setEnabled(document_->Modified());
  CheckVendorProfile();
}

void TfrmMain::NewSubProject() {
  QString name;
  if (!Prompt::InputText(this, tr("Neues Unterprojekt"), tr("Geben Sie einen Name an:"), name)) return;
  if (!CurrentVendor()) return;
  TProgram* program = CurrentVendor()->Programs()->Add();
  program->SetName(S(name));
  // Its own id at once: pages tell programs apart by it.
  program->SetUniqueId(NewGuidString());
  UpdateProgramTabs(config_.ProjectInfo()->ShowSubProjects());
  // The new program is the one the user goes on with.
  if (program->Index() < tabs_->count()) tabs_->setCurrentIndex(program->Index());
  FollowCurrentProgram();
}

// "Fehler beim Speichern des Projekts." in the interface language, then the
// reason the core gave.
QString TfrmMain::SaveErrorText(const std::exception& e) {
  QString reason = Prompt::MessageOf(e);
  const QString head = QString::fromUtf8(kProjectSaveFailed);
  if (reason.startsWith(head)) reason = reason.mid(head.size()).trimmed();
  return reason.isEmpty() ? tr("Fehler beim Speichern des Projekts.")
                          : tr("Fehler beim Speichern des Projekts.") + QStringLiteral("\r\n") + reason;
}

// Saves for the question about unsaved changes: Save as for an untitled
// project, else the project's own file. False when nothing was saved; the
// caller then stops, so that no change is lost.
bool TfrmMain::SaveForQuestion() {
  if (document_->Untitled()) return SaveAsInternal();
  try {
    SaveProjectDocument(*document_);
  } catch (const std::exception& e) {
    Prompt::Error(this, SaveErrorText(e));
    return false;
  }
  config_.AddMRU(document_->FileName());
  return true;
}

// ---------------------------------------------------------------------------
// Open and reopen

void TfrmMain::OpenProject() {
  const QString path =
      Prompt::OpenFileName(this, tr("NorvexUpdate Projekt öffnen"), WithoutExtension(ProjectFileName()),
                           tr(kProjectFilter), QStringLiteral("nvs"));
  if (path.isEmpty()) return;
  repaint();
  TWaitCursor wait;
  ApplyLoadedProject(path, false);
}

void TfrmMain::ApplyLoadedProject(const QString& path, bool fromRecentList) {
  std::string reason;
  {
    TWaitCursor wait;
    // An ".xml" file opened is saved as the ".nvs" beside it; one from the
    // recent list keeps its name.
    TOpenOptions options;
    options.LanguageId = LanguageModules::LanguageId();
    options.KeepXmlName = fromRecentList;
    if (!OpenProjectDocument(*document_, S(path), reason, options)) {
      Prompt::Error(this, reason.empty() ? tr("Ungültige Projektdatei")
                                         : tr("Ungültige Projektdatei") + QStringLiteral("\r\n") + Q(reason));
      return;
    }
    TProjectDocument::TQuiet quiet(*document_);
    UpdateProgramTabs(config_.ProjectInfo()->ShowSubProjects());
    if (TFrameBase* shown = ShownFrame()) shown->AssignData(CurrentVendor(), CurrentProgram());
  }
  btnSave_->setEnabled(false);
  WarnOfUnreadablePasswords();
  CheckVendorProfile();
}

void TfrmMain::WarnOfUnreadablePasswords() {
  // The project is open all the same; the password keeps its stored form.
  if (const std::string w = document_->Project().UnreadablePasswordsWarning(); !w.empty()) Prompt::Warning(this, Q(w));
}

void TfrmMain::RebuildFileMenu() {
  menNewSubproject_->setEnabled(config_.ProjectInfo()->ShowSubProjects());
  popNewSubproject_->setEnabled(config_.ProjectInfo()->ShowSubProjects());
  menExport_->setEnabled(document_->Project().Vendors()->Count() == 1);
  menReOpen_->clear();
  TWaitCursor wait;
  const TStrings* mru = config_.MRUList();
  for (int i = 0; i < mru->Count(); ++i) {
    const QString entry = Q((*mru)[i]);
    if (SamePath(entry, ProjectFileName())) continue;  // keeps its number
    QAction* item = menReOpen_->addAction(QStringLiteral("%1: %2").arg(i + 1).arg(entry));
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] { Prompt::Guarded(this, [this, i] { Reopen(i); }); });
  }
  menReOpen_->setEnabled(!menReOpen_->isEmpty());
}

void TfrmMain::Reopen(int index) {
  const TStrings* mru = config_.MRUList();
  if (index < 0 || index >= mru->Count()) return;
  QString path = Q((*mru)[index]);
  if (!QFileInfo(path).isFile()) {
    const auto answer = Prompt::Ask(
        this, tr("Projekt %1 konnte nicht gefunden werden.\r\nMöchten Sie jetzt danach suchen?").arg(path),
        Prompt::Kind::Confirmation, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    path = Prompt::OpenFileName(this, tr("NorvexUpdate Projekt öffnen"), WithoutExtension(path), tr(kProjectFilter),
                                QStringLiteral("nvs"));
    if (path.isEmpty()) return;
  }
  ApplyLoadedProject(path, true);
}

// ---------------------------------------------------------------------------
// Save

void TfrmMain::Save() {
  // Edits the dialogs page still holds reach the model first.
  if (TFrameBase* dialogs = GetFrame(ftDialogs)) dialogs->Changed();
  const QString file = ProjectFileName();
  if (QFileInfo(file).isFile() && QFileInfo(file).fileName() != Untitled()) {
    TWaitCursor wait;
    try {
      SaveProjectDocument(*document_);
    } catch (const std::exception& e) {
      throw EShellError(SaveErrorText(e));
    }
    config_.AddMRU(document_->FileName());
    return;
  }
  SaveAs();
}

void TfrmMain::SaveAs() { SaveAsInternal(); }

bool TfrmMain::SaveAsInternal() {
  const QString current = ProjectFileName();
  QString proposal = WithoutExtension(current);
  if (!QFileInfo(current).absoluteDir().exists() || document_->Untitled()) proposal = QFileInfo(proposal).fileName();
  const QString path = Prompt::SaveFileName(this, tr("NorvexUpdate Projekt speichern unter"), proposal,
                                            tr(kProjectFilter), QStringLiteral("nvs"));
  if (path.isEmpty()) return false;
  TWaitCursor wait;
  try {
    SaveProjectDocument(*document_, S(path));
  } catch (const std::exception& e) {
    throw EShellError(SaveErrorText(e));
  }
  // An ".xml" target is an export: the project keeps its own file.
  if (!IsXmlFile(path)) config_.AddMRU(S(path));
  return true;
}

// ---------------------------------------------------------------------------
// Close query

bool TfrmMain::CloseQuery() {
  if (!document_->Modified()) return true;
  const auto answer = Prompt::Ask(this, tr("Änderungen an Projekt \"%1\" speichern?").arg(DisplayName()),
                                  Prompt::Kind::Confirmation,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  try {
    return SaveForQuestion();
  } catch (const std::exception& e) {
    Prompt::Error(this, Prompt::MessageOf(e));
    return false;
  }
}
