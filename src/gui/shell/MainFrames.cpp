// Main window: the editor pages. Each page is created on its first visit,
// kept until exit (or a language switch) and bound again to the current
// vendor and program on every visit, with the modification events off so
// that filling controls never marks the project modified.
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include "PageTable.h"
#include "settings/FrameIntroduction.h"
#include "Icons.h"
#include "MainWindow.h"
#include "Navigation.h"
#include "settings/PrjCommon.h"
#include "ReleaseActions.h"
#include "Prompt.h"
#include "ShellUtil.h"
#include "model/NorvexUpdScript.h"

// An existing frame of this type is reused and bound again to the current vendor and program.
// Otherwise a new frame is created, added to the panel, connected, given its help and bound.
// Either way the frame is returned without being shown. Returns nullptr when CreateFrame yields
// nothing.
TFrameBase* TfrmMain::GetFrame(TFrameType type) {
  for (TFrameBase* frame : frames_) {
    if (frame->FrameType() != type) continue;
    {
      TProjectDocument::TQuiet quiet(*document_);
      TWaitCursor wait;
      frame->AssignData(CurrentVendor(), CurrentProgram());
    }
    currentFrameType_ = frame->FrameType();
    UpdatePageState();
    return frame;
  }

  TFrameBase* frame = CreateFrame(type, panelClient_);
  if (!frame) return nullptr;
  // The frame stays hidden until ShowFrame shows it.
  frame->hide();
  panelClient_->layout()->addWidget(frame);
  // Runs before binding, so the frame already has the document and its signals are connected while
  // LoadHelp and AssignData run.
  ConnectFrame(frame);
  try {
    TProjectDocument::TQuiet quiet(*document_);
    frame->LoadHelp();
    frame->AssignData(CurrentVendor(), CurrentProgram());
  } catch (...) {
    frames_.push_back(frame);  // kept, so that it is freed with the others
    throw;
  }
  frames_.push_back(frame);
  currentFrameType_ = frame->FrameType();
  UpdatePageState();
  return frame;
}

void TfrmMain::FollowCurrentProgram() {
  TFrameBase* shown = ShownFrame();
  // Nothing is done when no page is shown or the shown page is already bound to the current vendor
  // and program.
  if (!shown || (shown->Proggi() == CurrentProgram() && shown->Vendor() == CurrentVendor())) return;
  // Only the dialogs page holds edits back (the others store each one at
  // once); they belong to the program it was bound to.
  if (shown->FrameType() == ftDialogs) shown->Changed();
  {
    TProjectDocument::TQuiet quiet(*document_);
    TWaitCursor wait;
    shown->AssignData(CurrentVendor(), CurrentProgram());
  }
  UpdatePageState();
}

void TfrmMain::ConnectFrame(TFrameBase* frame) {
  frame->SetDocument(document_.get());
  connect(frame, &TFrameBase::OnStatus, this, [this](TFrameBase*, const QString& text) { SetStatus(text); });
  connect(frame, &TFrameBase::OnOpenPage, this, &TfrmMain::OpenPage);
  if (auto* common = qobject_cast<TFramePrjCommon*>(frame))
    connect(common, &TFramePrjCommon::OnProgramNameChanged, this, &TfrmMain::UpdateProgramTab);
  // Release pages get callbacks that let them save, switch pages and report when a run starts or
  // ends.
  if (auto* release = dynamic_cast<IReleasePage*>(frame)) {
    TReleaseContext context;
    context.Save = [this] { Save(); };
    context.ShowPage = [this](TFrameType type) { OpenPageOfType(type); };
    context.OnRunning = [this](bool running) { ReleaseRunning(running); };
    release->SetReleaseContext(context);
  }
}

void TfrmMain::OpenPageOfType(TFrameType type) {
  // Walks each group's items until the first ftBase entry. If no item has this type, nothing
  // happens.
  for (int group = 0; group < navigation_->GroupCount(); ++group)
    for (int item = 0; TFrameNavigation::FrameTypeOf(group, item) != ftBase; ++item)
      if (TFrameNavigation::FrameTypeOf(group, item) == type) {
        OpenPage(group, item);
        return;
      }
}

void TfrmMain::ReleaseRunning(bool running) {
  // A run works on the model from its own thread: until it ends nothing
  // else may change the project, switch it or leave the running page.
  runsInProgress_ += running ? 1 : -1;
  // A counter rather than a flag, so overlapping runs stay locked until the last one ends.
  const bool idle = runsInProgress_ <= 0;
  navigation_->setEnabled(idle);
  if (tabs_) tabs_->setEnabled(idle);
  menuBar()->setEnabled(idle);
  for (QToolBar* bar : findChildren<QToolBar*>()) bar->setEnabled(idle);
  if (idle && closeAfterRun_) {
    closeAfterRun_ = false;
    // The close is deferred through a zero timer, so it happens from the event loop after this
    // call returns.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// Asks every release page directly instead of relying on runsInProgress_.
bool TfrmMain::ReleaseRunInProgress() const {
  for (TFrameBase* frame : frames_)
    if (auto* release = dynamic_cast<IReleasePage*>(frame); release && release->RunInProgress()) return true;
  return false;
}

void TfrmMain::ShowFrame(TFrameBase* frame) {
  // A frame not yet in frames_ is adopted, so HideFrames, ShownFrame and FreeFrames also cover it.
  if (frame && std::find(frames_.begin(), frames_.end(), frame) == frames_.end()) frames_.push_back(frame);
  TProjectDocument::TQuiet quiet(*document_);
  TWaitCursor wait;
  {
    HideFrames();
    if (frame) {
      currentFrameType_ = frame->FrameType();
      // The frame is moved into the panel's layout only when it sits somewhere else.
      if (frame->parentWidget() != panelClient_) {
        frame->setParent(panelClient_);
        panelClient_->layout()->addWidget(frame);
      }
      frame->show();
      frame->update();
    }
  }
}

void TfrmMain::HideFrames() {
  for (TFrameBase* frame : frames_) frame->hide();
}

TFrameBase* TfrmMain::ShownFrame() const {
  for (TFrameBase* frame : frames_)
    if (!frame->isHidden()) return frame;
  return nullptr;
}

void TfrmMain::FreeFrames() {
  HideFrames();
  std::vector<TFrameBase*> frames;
  // The swap empties frames_ before any frame is destroyed, so no code reached during destruction
  // sees frames that are half gone.
  frames.swap(frames_);
  for (TFrameBase* frame : frames) TFrameBase::Destroy(frame);
  currentFrameType_ = ftBase;
}

void TfrmMain::ShowPage(int itemIndex) {
  HideFrames();
  const int group = navigation_->GroupIndex();
  // No group is selected, so every page stays hidden.
  if (group < 0) return;
  TFrameBase* frame = GetFrame(TFrameNavigation::FrameTypeOf(group, itemIndex));
  if (!frame) return;
  const QString groupCaption = navigation_->GroupCaption(group);
  const QString itemCaption = navigation_->SubGroupCaption(itemIndex);
  SetStatus(tr("Seite wird geladen (%1 - %2)...").arg(groupCaption, itemCaption));
  // Repaints so the loading status appears before a slow load.
  repaint();
  try {
    ShowFrame(frame);
  } catch (...) {
    // Clears the status message if showing fails, then passes the exception on.
    SetStatus(QString());
    throw;
  }
  SetStatus(QString());
  frame->SetTitle(QStringLiteral("  %1 - %2").arg(groupCaption, itemCaption));
  SetStatus(frame->Title());
}

void TfrmMain::ShowIntroduction(int groupIndex) {
  navigation_->repaint();
  // Lets pending repaints run but holds back user input, so clicks are not handled in the middle
  // of the switch.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  auto* intro = static_cast<TFrameIntroduction*>(GetFrame(ftIntroduction));
  intro->SetIntroImage(Icons::GroupIcon(groupIndex));
  intro->SetTitle(tr("    Einführung: %1").arg(navigation_->GroupCaption(navigation_->GroupIndex())));
  SetStatus(intro->Title());
  // The group index is used directly as the introduction type.
  intro->SetIntroductionType(static_cast<TIntroductionType>(groupIndex));
  ShowFrame(intro);
}

void TfrmMain::UpdatePageState() {
  if (!navigation_ || navigation_->GroupIndex() < 0) return;
  const TProgram* program = CurrentProgram();
  // A page is marked complete (3) only on the project settings page, and only when the program's
  // trimmed name and default description are both non-empty; otherwise it is marked visited (1).
  const bool complete = currentFrameType_ == ftProjectSettings && program && !Trim(program->Name()).empty() &&
                        !Trim(program->DefaultDescription()).empty();
  navigation_->SetSubGroupStateIndex(complete ? 3 : 1);
}

void TfrmMain::OpenPage(int group, int item) {
  navigation_->SetGroupIndex(group);
  navigation_->SetSubGroupIndex(item);
}
