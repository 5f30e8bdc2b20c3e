/*
 * Shows a caption, a wrapped text and a progress bar, without a close or help button. Progress
 * sets the bar and then handles pending events other than user input, so the window repaints
 * during long work while clicks and keys wait.
 */
#include "FormProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFormProgress::TFormProgress(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormProgress"));
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  label_ = new QLabel(text, this);
  label_->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  setMinimumWidth(380);
}

void TFormProgress::Progress(int position, int max) {
  // A maximum of zero or less falls back to 100, so the bar always has a valid range.
  bar_->setMaximum(max > 0 ? max : 100);
  bar_->setValue(position);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
