#pragma once
// An edit with a button at its right end (ellipsis or "edit in further
// languages"), the button can be enabled on its own.

#include <QLineEdit>

class QAction;

class TButtonEdit : public QLineEdit {
  Q_OBJECT
 public:
  enum class Glyph { Ellipsis, Languages };
  explicit TButtonEdit(Glyph glyph = Glyph::Ellipsis, QWidget* parent = nullptr);
  QAction* Button() const { return button_; }
  void SetButtonEnabled(bool enabled);
  bool ButtonEnabled() const;
  void SetButtonHint(const QString& hint);

 signals:
  void ButtonClick();

 private:
  QAction* button_;
};
