#pragma once
// The drop targets of the files page: local files from the desktop or the
// page's own browser, and rows of the files list moved to another folder.
#include <QTreeWidget>

class QMimeData;

// True when data carries at least one local file.
bool HasLocalFiles(const QMimeData* data);

// The target tree: accepts local files (text/uri-list) and rows of the
// files list, and reports which item they were dropped on.
class TDestTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
 signals:
  void Dropped(QTreeWidgetItem* item, const QMimeData* mime);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool Accepts(QTreeWidgetItem* item, const QMimeData* mime) const;
  // Selects the node under the pointer first, so that the popup menu works
  // on it.
  void mousePressEvent(QMouseEvent* event) override;
};

// The files list: a drag source for moves and a drop target for local
// files.
class TDestListWidget : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
  static const char* MoveFormat();
 signals:
  void Dropped(const QMimeData* mime);

 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
