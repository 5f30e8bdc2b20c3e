/*
 * Draws every picture at run time with QPainter, so no image files are needed. Most pictures start
 * from a tile: a rounded square filled with a gradient from a lighter to a darker shade of one
 * colour. DrawGlyph then draws a white line figure on the tile, with every measure a fraction of
 * the tile's width, so one figure scales from 16 to 64 pixels. GroupIcon and ItemIcon pick the
 * colour and figure from the group tables. The remaining functions combine tiles with text or
 * state marks. The only shared state is the constant colour table.
 */
#include "Icons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace Icons {
namespace {

// The figures DrawGlyph can draw. gNone draws nothing; LookOf returns it for indexes it does not
// know, and those get a bare tile.
enum Glyph { gGear, gPage, gBubble, gArrowUp, gGlobe, gInfo, gServer, gGrid, gFolders, gBox, gCheck, gNone };

// Indexed by group 0 to 3. GroupIcon checks this range itself, while ItemIcon relies on LookOf
// returning only groups 0 to 3. The logo, splash and program icon all use entry 3.
const QColor kGroupColours[] = {QColor(0x2F, 0x6D, 0xB5), QColor(0x3C, 0x9A, 0x4A), QColor(0x8A, 0x4F, 0xB3),
                                QColor(0xD0, 0x64, 0x1C)};

// Heights are also taken from r's width, so the figure is only in proportion when r is square. The
// pen is w/12 wide but never thinner than 1.2: a 16-pixel tile gets 16/12 ≈ 1.33, and the 12-pixel
// state mark gets 1.2 instead of 1.0.
void DrawGlyph(QPainter& p, Glyph g, const QRectF& r) {
  const qreal w = r.width();
  QPen pen(Qt::white, qMax<qreal>(1.2, w / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  switch (g) {
    case gGear: {
      // Eight spokes at 45° steps run from 0.22w to 0.40w out from the centre. The ring of radius
      // 0.24w covers their inner ends, and the 0.08w circle forms the hub.
      for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * w * 0.22, c + QPointF(qCos(a), qSin(a)) * w * 0.40);
      }
      p.drawEllipse(c, w * 0.24, w * 0.24);
      p.drawEllipse(c, w * 0.08, w * 0.08);
      break;
    }
    case gPage: {
      QPainterPath path;
      // The page is inset 0.22w at the sides and 0.12w at the top and bottom. Its top-right corner
      // is cut off along a 0.18w diagonal.
      const QRectF pr = r.adjusted(w * 0.22, w * 0.12, -w * 0.22, -w * 0.12);
      path.moveTo(pr.topLeft());
      path.lineTo(pr.right() - w * 0.18, pr.top());
      path.lineTo(pr.right(), pr.top() + w * 0.18);
      path.lineTo(pr.bottomRight());
      path.lineTo(pr.bottomLeft());
      path.closeSubpath();
      p.drawPath(path);
      for (int i = 1; i <= 3; ++i) {
        // For i = 1..3 the text lines sit at 0.45, 0.65 and 0.85 of the page height.
        const qreal y = pr.top() + pr.height() * (0.25 + 0.2 * i);
        p.drawLine(QPointF(pr.left() + w * 0.1, y), QPointF(pr.right() - w * 0.1, y));
      }
      break;
    }
    case gBubble: {
      // 0.32w is left free below the body to make room for the tail.
      const QRectF br = r.adjusted(w * 0.12, w * 0.16, -w * 0.12, -w * 0.32);
      QPainterPath path;
      path.addRoundedRect(br, w * 0.12, w * 0.12);
      QPainterPath tail;
      // The tail starts 1 pixel inside the body's bottom edge, so the two shapes overlap and
      // united() gives one closed outline. This way the body's bottom edge is not drawn across the
      // tail.
      tail.moveTo(br.left() + w * 0.2, br.bottom() - 1);
      tail.lineTo(br.left() + w * 0.15, br.bottom() + w * 0.2);
      tail.lineTo(br.left() + w * 0.38, br.bottom() - 1);
      p.drawPath(path.united(tail));
      break;
    }
    case gArrowUp: {
      // The shaft runs from 0.18w below the top to 0.28w above the bottom. The two head strokes
      // meet at its top, and a base line sits 0.16w above the bottom.
      p.drawLine(QPointF(c.x(), r.top() + w * 0.18), QPointF(c.x(), r.bottom() - w * 0.28));
      p.drawLine(QPointF(c.x(), r.top() + w * 0.18), QPointF(c.x() - w * 0.2, r.top() + w * 0.38));
      p.drawLine(QPointF(c.x(), r.top() + w * 0.18), QPointF(c.x() + w * 0.2, r.top() + w * 0.38));
      p.drawLine(QPointF(r.left() + w * 0.2, r.bottom() - w * 0.16), QPointF(r.right() - w * 0.2, r.bottom() - w * 0.16));
      break;
    }
    case gGlobe: {
      p.drawEllipse(c, w * 0.34, w * 0.34);
      // The narrower ellipse, 0.14w by 0.34w, draws the meridian.
      p.drawEllipse(c, w * 0.14, w * 0.34);
      p.drawLine(QPointF(c.x() - w * 0.34, c.y()), QPointF(c.x() + w * 0.34, c.y()));
      break;
    }
    case gInfo: {
      p.drawEllipse(c, w * 0.34, w * 0.34);
      p.drawLine(QPointF(c.x(), c.y() - w * 0.04), QPointF(c.x(), c.y() + w * 0.2));
      // This dot is visible only because the pen is wide and has a round cap.
      p.drawPoint(QPointF(c.x(), c.y() - w * 0.17));
      break;
    }
    case gServer: {
      for (int i = 0; i < 2; ++i) {
        // Two boxes 0.26w high stack at 0.18w and 0.52w from the top, leaving a 0.08w gap. Each
        // box has a dot 0.1w in from its right edge.
        const QRectF sr(r.left() + w * 0.2, r.top() + w * (0.18 + 0.34 * i), w * 0.6, w * 0.26);
        p.drawRoundedRect(sr, w * 0.05, w * 0.05);
        p.drawPoint(QPointF(sr.right() - w * 0.1, sr.center().y()));
      }
      break;
    }
    case gGrid: {
      // A 2×2 grid of squares with side 0.26w and gap 0.08w spans from 0.2w to 0.8w
      // (0.2+0.26+0.08+0.26).
      const qreal s = w * 0.26;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          p.drawRect(QRectF(r.left() + w * 0.2 + i * (s + w * 0.08), r.top() + w * 0.2 + j * (s + w * 0.08), s, s));
      break;
    }
    case gFolders: {
      QPainterPath path;
      const QRectF fr = r.adjusted(w * 0.14, w * 0.26, -w * 0.14, -w * 0.18);
      path.moveTo(fr.bottomLeft());
      path.lineTo(fr.topLeft());
      // The tab rises along the top-left: it runs flat for 0.25w, then steps down 0.08w to the
      // level of the folder's top edge.
      path.lineTo(fr.left() + w * 0.25, fr.top());
      path.lineTo(fr.left() + w * 0.32, fr.top() + w * 0.08);
      path.lineTo(fr.right(), fr.top() + w * 0.08);
      path.lineTo(fr.bottomRight());
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case gBox: {
      const QRectF br = r.adjusted(w * 0.2, w * 0.3, -w * 0.2, -w * 0.16);
      p.drawRect(br);
      // The two lid edges slope inward by 0.12w and rise 0.14w above the box, and the third line
      // joins their upper ends.
      p.drawLine(QPointF(br.left(), br.top()), QPointF(br.left() + w * 0.12, br.top() - w * 0.14));
      p.drawLine(QPointF(br.right(), br.top()), QPointF(br.right() - w * 0.12, br.top() - w * 0.14));
      p.drawLine(QPointF(br.left() + w * 0.12, br.top() - w * 0.14), QPointF(br.right() - w * 0.12, br.top() - w * 0.14));
      break;
    }
    case gCheck: {
      p.drawLine(QPointF(r.left() + w * 0.22, c.y()), QPointF(c.x() - w * 0.06, r.bottom() - w * 0.26));
      p.drawLine(QPointF(c.x() - w * 0.06, r.bottom() - w * 0.26), QPointF(r.right() - w * 0.2, r.top() + w * 0.24));
      break;
    }
    case gNone:
      break;
  }
}

// A new pixmap's content is undefined, so it is filled transparent first; this keeps the rounded
// corners see-through. The 0.5 offset with size−1 puts the antialiased edge on pixel centres. The
// corner radius is 0.2 of the size, and the gradient runs top to bottom from lighter(130) to
// darker(110).
QPixmap Tile(int size, const QColor& colour, Glyph glyph) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient grad(0, 0, 0, size);
  grad.setColorAt(0, colour.lighter(130));
  grad.setColorAt(1, colour.darker(110));
  p.setPen(Qt::NoPen);
  p.setBrush(grad);
  const QRectF r(0.5, 0.5, size - 1, size - 1);
  p.drawRoundedRect(r, size * 0.2, size * 0.2);
  DrawGlyph(p, glyph, r);
  return pm;
}

struct ItemLook {
  int group;
  Glyph glyph;
};

// Maps a navigation item index to a group colour and a figure. Index 5 and any index not listed
// fall back to a bare tile in group 0.
ItemLook LookOf(int index) {
  switch (index) {
    case 10: return {0, gGlobe};
    case 0: return {0, gInfo};
    case 1: return {0, gServer};
    case 2: return {1, gPage};
    case 3: return {1, gGrid};
    case 4: return {1, gFolders};
    case 6: return {2, gBubble};
    case 7: return {3, gBox};
    case 8: return {3, gArrowUp};
    case 9: return {3, gCheck};
    default: return {0, gNone};
  }
}

}  // namespace

QPixmap GroupIcon(int group) {
  static const Glyph glyphs[] = {gGear, gPage, gBubble, gArrowUp};
  // An out-of-range group gives a null pixmap rather than reading past the table.
  if (group < 0 || group > 3) return QPixmap();
  return Tile(32, kGroupColours[group], glyphs[group]);
}

QPixmap ItemIcon(int index) {
  const ItemLook look = LookOf(index);
  return Tile(16, kGroupColours[look.group], look.glyph);
}

// State 1 draws an outlined disc, state 3 a filled disc with a check mark, and any other state
// leaves only the item icon. The 16-pixel icon takes x 0..16 and the mark x 20..32, which leaves a
// 4-pixel gap.
QIcon ItemIconWithState(int index, int state) {
  // Item icon on the left, state mark on the right of a 34 by 16 picture.
  QPixmap pm(34, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(0, 0, ItemIcon(index));
  const QRectF mark(20, 2, 12, 12);
  if (state == 1) {
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawEllipse(mark);
  } else if (state == 3) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x9E, 0x3C));
    p.drawEllipse(mark);
    DrawGlyph(p, gCheck, mark);
  }
  return QIcon(pm);
}

// A 15-pixel disc, offset by 0.5 for sharp antialiasing, with a bold 12-pixel "?" centred on it.
QPixmap HelpImage() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1F, 0x4E, 0x9A));
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont f;
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  return pm;
}

// The width is the text's advance plus 26: a 20-pixel tile, a 4-pixel gap before the text at x=24,
// and 2 pixels to spare. The tile is drawn at y=1 so it is centred in the 22-pixel height.
QPixmap Logo() {
  QFont f;
  f.setPixelSize(16);
  f.setBold(true);
  f.setItalic(true);
  const QString text = QStringLiteral("NorvexAdmin");
  const int width = QFontMetrics(f).horizontalAdvance(text) + 26;
  QPixmap pm(width, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(0, 1, Tile(20, kGroupColours[3], gArrowUp));
  p.setFont(f);
  p.setPen(QColor(0x2F, 0x4F, 0x7F));
  p.drawText(QRect(24, 0, width - 24, 22), Qt::AlignVCenter | Qt::AlignLeft, text);
  return pm;
}

QPixmap SplashPicture() {
  // No transparent fill is needed because the gradient covers the whole rectangle. The version
  // line is right-aligned near the bottom.
  QPixmap pm(400, 316);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient grad(0, 0, 0, 316);
  grad.setColorAt(0, QColor(0x2F, 0x6D, 0xB5));
  grad.setColorAt(1, QColor(0x14, 0x2E, 0x55));
  p.fillRect(pm.rect(), grad);
  p.drawPixmap(40, 96, Tile(64, kGroupColours[3], gArrowUp));
  QFont title;
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(120, 96, 270, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("NorvexAdmin"));
  QFont sub;
  sub.setPixelSize(14);
  p.setFont(sub);
  p.setPen(QColor(0xDD, 0xE6, 0xF2));
  p.drawText(QRect(122, 136, 270, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("NorvexUpdate"));
  p.setPen(QColor(0xA0, 0xB4, 0xD0));
  p.drawText(QRect(20, 280, 360, 20), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Version %1").arg(QStringLiteral(NORVEX_VERSION)));
  return pm;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Four sizes are supplied so that QIcon can pick the closest one for each place it is shown.
  for (int size : {16, 32, 48, 64}) icon.addPixmap(Tile(size, kGroupColours[3], gArrowUp));
  return icon;
}

// Tool bar icons: 20-pixel tiles in their own colours rather than the group colours.
QIcon NewIcon() { return QIcon(Tile(20, QColor(0x5A, 0x8F, 0xCF), gPage)); }
QIcon OpenIcon() { return QIcon(Tile(20, QColor(0xD9, 0xA4, 0x2B), gFolders)); }
QIcon SaveIcon() { return QIcon(Tile(20, QColor(0x4A, 0x6A, 0x9A), gBox)); }

}  // namespace Icons
