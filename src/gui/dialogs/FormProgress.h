#pragma once
// A small window with a text and a progress bar for long commands.

#include <QDialog>

class QLabel;
class QProgressBar;

class TFormProgress : public QDialog {
  Q_OBJECT
 public:
  TFormProgress(const QString& caption, const QString& text, QWidget* parent = nullptr);
  // Position and maximum as the work reports them; lets the window repaint.
  void Progress(int position, int max);
  QProgressBar* Bar() const { return bar_; }

 private:
  QLabel* label_;
  QProgressBar* bar_;
};
