/*
 * Handles drag and drop for the files page. The target tree takes local file URLs, or the files
 * list's own move format, on any item except the first top-level one. It proposes a copy for files
 * and a move for rows, and reports the item with Dropped. The files list offers its rows as a
 * move-format drag and accepts only local files from other sources, which it reports with its own
 * Dropped.
 */
#include "FilesDropTargets.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "DragSource.h"

bool HasLocalFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  // One local URL is enough; the receiver of Dropped decides what to do with any non-local URLs in
  // the same data.
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) return true;
  return false;
}

const char* TDestListWidget::MoveFormat() { return "application/x-norvex-target-files"; }

bool TDestTreeWidget::Accepts(QTreeWidgetItem* item, const QMimeData* mime) const {
  // Blank space (no item) is refused as well.
  if (!item || item == topLevelItem(0)) return false;  // not onto "Zielcomputer"
  return HasLocalFiles(mime) || (mime && mime->hasFormat(TDestListWidget::MoveFormat()));
}

void TDestTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Entering checks only the data. The item test waits for dragMoveEvent, where the pointer
  // position is known.
  if (HasLocalFiles(event->mimeData()) || event->mimeData()->hasFormat(TDestListWidget::MoveFormat()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TDestTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (Accepts(item, event->mimeData())) {
    // When the data carries both local files and the move format, the move format wins.
    if (event->mimeData()->hasFormat(TDestListWidget::MoveFormat()))
      event->setDropAction(Qt::MoveAction);
    else
      event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TDestTreeWidget::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (!Accepts(item, event->mimeData())) {
    event->ignore();
    return;
  }
  bool move = event->mimeData()->hasFormat(TDestListWidget::MoveFormat());
  event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  emit Dropped(item, event->mimeData());
}

void TDestTreeWidget::mousePressEvent(QMouseEvent* event) {
  // A right click makes the node current before the base handler runs. A left click behaves as
  // usual.
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
    if (event->button() == Qt::RightButton) setCurrentItem(item);
  QTreeWidget::mousePressEvent(event);
}

// Only the move format is offered, so a row drag carries no URLs and no item data.
QStringList TDestListWidget::mimeTypes() const { return {QString::fromLatin1(MoveFormat())}; }

QMimeData* TDestListWidget::mimeData(const QList<QTreeWidgetItem*>& items) const {
  auto* mime = new QMimeData;
  // The rows themselves travel by selection; the data names the list they
  // come from, so a drop can tell a move within this page from anything else.
  Q_UNUSED(items);
  mime->setData(MoveFormat(), QByteArray::number(reinterpret_cast<quintptr>(this)));
  return mime;
}

void TDestListWidget::startDrag(Qt::DropActions supported) { StartRowDrag(this, supported); }

void TDestListWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Drags that start in this list are refused here, so rows can only be moved onto the tree. A
  // move-format drag without local files is refused too.
  if (event->source() != this && HasLocalFiles(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TDestListWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this && HasLocalFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TDestListWidget::dropEvent(QDropEvent* event) {
  if (event->source() == this || !HasLocalFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit Dropped(event->mimeData());
}
