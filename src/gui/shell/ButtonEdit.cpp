/*
 * Makes a QLineEdit with one trailing action as its button: the action's icon is drawn at run time
 * by GlyphIcon, its triggered signal is forwarded as ButtonClick, and enabling and tool tip go to
 * that action alone, not to the text field.
 */
#include "ButtonEdit.h"

#include <QAction>
#include <QPainter>

namespace {
QIcon GlyphIcon(TButtonEdit::Glyph glyph) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (glyph == TButtonEdit::Glyph::Ellipsis) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    // Three dots of 2.6 pixels at x = 2, 6.5 and 11, near the bottom of the 16-pixel pixmap.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(2 + i * 4.5, 10, 2.6, 2.6));
  } else {
    p.setPen(QPen(QColor(0x2F, 0x6D, 0xB5), 1.3));
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawEllipse(QRectF(5, 2, 6, 12));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
  }
  return QIcon(pm);
}
}  // namespace

TButtonEdit::TButtonEdit(Glyph glyph, QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(GlyphIcon(glyph), QLineEdit::TrailingPosition);
  connect(button_, &QAction::triggered, this, &TButtonEdit::ButtonClick);
}

void TButtonEdit::SetButtonEnabled(bool enabled) { button_->setEnabled(enabled); }
bool TButtonEdit::ButtonEnabled() const { return button_->isEnabled(); }
void TButtonEdit::SetButtonHint(const QString& hint) { button_->setToolTip(hint); }
