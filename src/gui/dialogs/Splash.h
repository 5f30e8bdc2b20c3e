#pragma once
// The borderless start picture, on top of other windows, centred.

#include <QWidget>

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
};
