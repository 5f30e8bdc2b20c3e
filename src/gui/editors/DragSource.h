#pragma once
// The drag sources of the content pages (the files page's browser and
// files list, the groups page's file and registry trees): a drag shows one
// sheet for one row and a stack of sheets for several, whatever the view
// would paint of its rows.
#include <QPixmap>
#include <QTreeView>

class QAbstractItemView;

enum class TDragKind { Single, Multiple };

// Selected rows of the view (a row with several columns counts once).
int SelectedRowCount(const QAbstractItemView* view);
TDragKind DragKindFor(int rows);
TDragKind DragKindOf(const QAbstractItemView* view);
// The picture beside the pointer while dragging.
QPixmap DragPixmap(TDragKind kind);
// The drag of the view's selected rows with the picture of their count;
// the view's drop actions as QAbstractItemView::startDrag takes them.
void StartRowDrag(QAbstractItemView* view, Qt::DropActions supported);

// A QTreeView whose drags carry that picture.
class TDragTreeView : public QTreeView {
  Q_OBJECT
 public:
  using QTreeView::QTreeView;

 protected:
  void startDrag(Qt::DropActions supported) override { StartRowDrag(this, supported); }
};
