/*
 * Starts drags from item views with a drawn sheet picture. The draggable part of a selection is
 * the selected indexes whose flags allow dragging, and rows are counted by their column-0 sibling,
 * so several cells of one row count once. StartRowDrag asks the model for the mime data, picks the
 * one- or three-sheet picture from that row count, and proposes a drop action from the view's
 * settings.
 */
#include "DragSource.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QSet>

namespace {

QModelIndexList DraggableSelection(const QAbstractItemView* view) {
  QModelIndexList indexes;
  if (!view->selectionModel()) return indexes;
  for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
    if (i.flags() & Qt::ItemIsDragEnabled) indexes << i;
  return indexes;
}

int RowsOf(const QModelIndexList& indexes) {
  QSet<QPersistentModelIndex> rows;
  // Three selected cells in row 2 and one in row 5 give two distinct entries, so 2.
  for (const QModelIndex& i : indexes) rows.insert(QPersistentModelIndex(i.siblingAtColumn(0)));
  return static_cast<int>(rows.size());
}

void PaintSheet(QPainter& p, const QRectF& r) {
  // A page whose top-right corner is folded by a third of its width, with gray text lines every 3
  // pixels below the fold.
  const qreal fold = r.width() / 3;
  QPolygonF sheet({r.topLeft(), QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold), r.bottomRight(),
                   r.bottomLeft()});
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
  p.setBrush(Qt::white);
  p.drawPolygon(sheet);
  p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                            QPointF(r.right(), r.top() + fold)}));
  p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
  for (qreal y = r.top() + fold + 3; y < r.bottom() - 2; y += 3)
    p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

}  // namespace

// Counts every selected row, draggable or not, unlike DragKindOf.
int SelectedRowCount(const QAbstractItemView* view) {
  if (!view->selectionModel()) return 0;
  return RowsOf(view->selectionModel()->selectedIndexes());
}

// Zero or one row both give the single sheet.
TDragKind DragKindFor(int rows) { return rows >= 2 ? TDragKind::Multiple : TDragKind::Single; }

TDragKind DragKindOf(const QAbstractItemView* view) { return DragKindFor(RowsOf(DraggableSelection(view))); }

QPixmap DragPixmap(TDragKind kind) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == TDragKind::Single) {
    // Half-pixel coordinates put the 1-pixel antialiased lines on pixel centres.
    PaintSheet(p, QRectF(7.5, 3.5, 18, 24));
  } else {
    // Three sheets, the front one lowest on the right.
    PaintSheet(p, QRectF(2.5, 0.5, 17, 22));
    PaintSheet(p, QRectF(7.5, 4.5, 17, 22));
    PaintSheet(p, QRectF(12.5, 8.5, 17, 22));
  }
  return pm;
}

void StartRowDrag(QAbstractItemView* view, Qt::DropActions supported) {
  const QModelIndexList indexes = DraggableSelection(view);
  if (indexes.isEmpty() || !view->model()) return;
  QMimeData* data = view->model()->mimeData(indexes);
  if (!data) return;
  auto* drag = new QDrag(view);
  drag->setMimeData(data);
  drag->setPixmap(DragPixmap(DragKindFor(RowsOf(indexes))));
  // A negative hot spot places the picture 12 pixels right of and below the pointer.
  drag->setHotSpot(QPoint(-12, -12));
  Qt::DropAction action = Qt::IgnoreAction;
  // The view's own default action wins when supported; otherwise copy is proposed unless the view
  // only moves internally, and IgnoreAction is passed otherwise.
  if (view->defaultDropAction() != Qt::IgnoreAction && (supported & view->defaultDropAction()))
    action = view->defaultDropAction();
  else if ((supported & Qt::CopyAction) && view->dragDropMode() != QAbstractItemView::InternalMove)
    action = Qt::CopyAction;
  // The rows stay where they are: a move's target tells the page, which
  // shows the list anew.
  drag->exec(supported, action);
}
