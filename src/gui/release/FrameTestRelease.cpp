/*
 * Finds the update client's executable anew on every LoadData and shows its folder as a clickable
 * link; the test button starts the client. LoadData sets clientPath_, the label text and whether
 * the button is enabled. The button opens clientPath_, while a left click on the label opens the
 * label's text, but only while the button is enabled. The label has no click signal of its own, so
 * the constructor installs the frame as its event filter and eventFilter turns a left-button
 * release into LabelAppClick.
 */
#include "release/FrameTestRelease.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {
const char* const kClientExe = "NorvexUpdate.exe";
}

TFrameTestRelease::TFrameTestRelease(QWidget* parent) : TFrameBase(parent) {
  QWidget* client = BaseClient();
  label1_ = new QLabel(tr("NorvexUpdate Verzeichnis:"), client);
  label1_->setObjectName(QStringLiteral("Label1"));
  labelApp_ = new QLabel(client);
  labelApp_->setObjectName(QStringLiteral("LabelApp"));
  labelApp_->setTextFormat(Qt::PlainText);
  QFont link = labelApp_->font();
  link.setUnderline(true);
  labelApp_->setFont(link);
  QPalette blue = labelApp_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 0xCC));
  labelApp_->setPalette(blue);
  labelApp_->setCursor(Qt::PointingHandCursor);
  // Without this filter the label would ignore clicks; eventFilter sees each of its events first.
  labelApp_->installEventFilter(this);
  btnTest_ = new QPushButton(tr("Testen"), client);
  btnTest_->setObjectName(QStringLiteral("btnTest"));
  btnTest_->setMinimumWidth(120);
  connect(btnTest_, &QPushButton::clicked, this, &TFrameTestRelease::btnTestClick);

  auto* grid = new QGridLayout;
  grid->addWidget(label1_, 0, 0);
  grid->addWidget(labelApp_, 0, 1);
  grid->addWidget(btnTest_, 1, 0, Qt::AlignLeft);
  // Column 1 takes all spare width, so a long folder path gets the room and the caption column
  // stays narrow.
  grid->setColumnStretch(1, 1);
  grid->setVerticalSpacing(12);
  auto* layout = new QVBoxLayout(client);
  layout->addLayout(grid);
  layout->addStretch(1);
}

void TFrameTestRelease::LoadData() {
  // Looked up on every visit: the client may have been installed meanwhile.
  const QString folder = Q(AppPathsFolder(kClientExe));
  // With no folder found, the path becomes a lone backslash plus the file name, which names no
  // existing file, so clientPath_ is never empty.
  clientPath_ = (folder.isEmpty() ? QStringLiteral("\\") : folder) + QString::fromLatin1(kClientExe);
  // A Windows path of a Wine installation names a file of this machine.
  const QString local = Q(LocalPathFromWindowsPath(S(clientPath_)));
  // The converted path replaces the found one only if it names an existing file; otherwise the
  // path stays as found.
  if (!folder.isEmpty() && QFileInfo(local).isFile()) clientPath_ = local;
  // Both a found folder and an existing file are needed, so a registration whose file is gone
  // leaves the button disabled.
  const bool available = !folder.isEmpty() && QFileInfo(clientPath_).isFile();
  btnTest_->setEnabled(available);
  // The label shows the folder, not the file, so a click on it opens the folder.
  labelApp_->setText(available ? QFileInfo(clientPath_).absolutePath() : tr("<Nicht verfügbar>"));
}

void TFrameTestRelease::btnTestClick() {
  // A ".exe" goes through the platform's starter (wine where needed); a
  // failed start is not reported.
  ShellOpen(S(clientPath_));
  update();
}

void TFrameTestRelease::LabelAppClick() {
  // The button's enabled state serves as the availability flag: while it is off, the label holds
  // the placeholder text, which must not be opened.
  if (!btnTest_->isEnabled()) return;
  ShellOpen(S(labelApp_->text()));
}

bool TFrameTestRelease::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelApp_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    LabelAppClick();
    // Returning true consumes the release, so the label gets no further handling of it.
    return true;
  }
  return TFrameBase::eventFilter(watched, event);
}
