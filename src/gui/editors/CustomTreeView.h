#pragma once
// The program's table control: a QTreeView over a QStandardItemModel with a
// modified flag, sorting by header double click, alternating white and
// light gray rows, a column chooser in the header's context menu, column
// widths spread over the width, and an optional footer row. Also the two
// in-place editors (a line edit, and a text panel with a "..." button).

#include <QLineEdit>
#include <QTreeView>
#include <QVector>
#include <QWidget>

class QMenu;
class QPushButton;
class QStandardItemModel;

class TCustomTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit TCustomTreeView(QWidget* parent = nullptr);

  bool Modified() const { return modified_; }
  void MarkModified();
  void ClearModified() { modified_ = false; }
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortDirection() const { return sortDirection_; }
  bool ColoredBackground() const { return coloredBackground_; }
  void SetColoredBackground(bool on);
  bool AllowChangeAppearance() const { return allowChangeAppearance_; }
  void SetAllowChangeAppearance(bool on);
  bool AllowColumnSort() const { return allowColumnSort_; }
  void SetAllowColumnSort(bool on);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool on) { gridLines_ = on; viewport()->update(); }
  bool ExistsSelected() const { return currentIndex().isValid(); }
  int ItemCount() const;
  QStandardItemModel* Model() const { return model_; }

  // Appends a column; tag stays with the column when the user moves it.
  int AddColumn(const QString& caption, Qt::Alignment alignment, bool autoSize, bool main, int tag, int width);
  int ColumnTag(int column) const;
  // The columns as first created: all visible, in their order and widths.
  void ResetColumns();
  virtual void SpreadColumnWidths();
  // Sorts as a header double click would.
  void SortBy(int column, Qt::SortOrder order);

  bool ShowFooter() const { return showFooter_; }
  void SetShowFooter(bool on);
  void SetFooterText(int column, const QString& text);
  QString FooterText(int column) const;

  // The header's column chooser, rebuilt each time it opens.
  QMenu* BuildColumnMenu();

 signals:
  void OnModified();

 protected:
  virtual void BeforeSort() {}
  virtual void CreateColumns() {}
  // Runs CreateColumns; subclasses call it at the end of their constructor.
  void InitColumns();
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct ColumnDef {
    QString caption;
    int width;
    int tag;
  };
  void HeaderDoubleClicked(int column);
  void ShowColumnMenu(const QPoint& pos);
  void PlaceFooter();

  QStandardItemModel* model_;
  QVector<ColumnDef> columns_;
  QWidget* footer_ = nullptr;
  QStringList footerTexts_;
  bool modified_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortDirection_ = Qt::AscendingOrder;
  bool coloredBackground_ = true;
  bool allowChangeAppearance_ = true;
  bool allowColumnSort_ = true;
  bool showFooter_ = false;
  int autoSizeColumn_ = -1;
  bool gridLines_ = false;
  bool spread_ = false;
  bool spreading_ = false;  // SpreadColumnWidths at work
  bool userSized_ = false;  // a column was sized by hand
  int spreadWidth_ = 0;     // the width the columns were spread for
  friend class TFooterRow;
};

// The text editor of a cell: Enter ends, Escape cancels, Up and Down end
// the edit and move to the previous or next row.
class TVTStringEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit TVTStringEditor(QWidget* parent = nullptr);
};

enum TPanelButtonTextMode { pbtmNone, pbtmText, pbtmFile };

// A text panel with a push button at its right end.
class TPanelButton : public QWidget {
  Q_OBJECT
 public:
  explicit TPanelButton(QWidget* parent = nullptr);
  QPushButton* Button() const { return button_; }
  QString Text() const { return text_; }
  void SetText(const QString& text);
  int Indent() const { return indent_; }
  void SetIndent(int indent);
  TPanelButtonTextMode Mode() const { return mode_; }
  void SetMode(TPanelButtonTextMode mode);
  void SetColors(const QColor& text, const QColor& background);
  // The text as drawn in the given width (shortened to fit).
  QString DisplayText(int width) const;

 signals:
  void OnPaint();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* button_;
  QString text_;
  int indent_ = 0;
  TPanelButtonTextMode mode_ = pbtmText;
  QColor color_, bkColor_;
};

// The button editor of a cell ("..." button).
class TVTButtonEditor : public TPanelButton {
  Q_OBJECT
 public:
  explicit TVTButtonEditor(QWidget* parent = nullptr);

 signals:
  void OnButtonClick();
  void DeletePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
