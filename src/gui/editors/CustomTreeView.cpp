/*
 * Implements the table control and its two cell editors. TCustomTreeView owns a
 * QStandardItemModel; AddColumn grows it one column at a time and records each column's first
 * caption, width and tag, which ResetColumns later restores. Header signals drive sorting by
 * double click, the column chooser from the context menu, and footer repaints. resizeEvent and
 * SpreadColumnWidths scale the visible columns to the viewport width until the user sizes one by
 * hand. The footer is a child strip placed in a bottom viewport margin. TPanelButton draws
 * shortened text beside a right-hand button, which TVTButtonEditor labels "..." and forwards as a
 * signal.
 */
#include "CustomTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <cmath>

#include "shell/Prompt.h"

namespace {
const QColor kRowWhite(0xFF, 0xFF, 0xFF);
const QColor kRowGray(0xF5, 0xF5, 0xF5);
}  // namespace

// The footer strip below the rows: one header-style cell per visible column.
class TFooterRow : public QWidget {
 public:
  explicit TFooterRow(TCustomTreeView* tree) : QWidget(tree), tree_(tree) {}

 protected:
  // Cells are drawn in visual order at each section's viewport position plus the viewport's x
  // offset in the tree, so they stay under their columns after moves and horizontal scrolls; each
  // cell takes its column header's alignment.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QHeaderView* header = tree_->header();
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      if (header->isSectionHidden(logical)) continue;
      QStyleOptionHeader opt;
      opt.initFrom(this);
      opt.rect = QRect(header->sectionViewportPosition(logical) + tree_->viewport()->x(), 0,
                       header->sectionSize(logical), height());
      opt.section = logical;
      opt.text = tree_->FooterText(logical);
      opt.textAlignment = Qt::AlignVCenter | tree_->Model()->headerData(logical, Qt::Horizontal,
                                                                       Qt::TextAlignmentRole).value<Qt::Alignment>();
      style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    }
  }

 private:
  TCustomTreeView* tree_;
};

// These header settings match allowChangeAppearance_ starting true; SetAllowChangeAppearance
// switches them later.
TCustomTreeView::TCustomTreeView(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(false);
  setSelectionBehavior(SelectItems);
  setSelectionMode(SingleSelection);
  setAnimated(true);
  setAutoExpandDelay(50);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(true);
  header()->setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionDoubleClicked, this, &TCustomTreeView::HeaderDoubleClicked);
  connect(header(), &QWidget::customContextMenuRequested, this, &TCustomTreeView::ShowColumnMenu);
  connect(header(), &QHeaderView::sectionResized, this, [this] {
    // A column the user drags keeps its width from then on.
    if (spread_ && !spreading_) userSized_ = true;
    // Footer cells follow section sizes and order, so both resizes and moves repaint it.
    if (footer_) footer_->update();
  });
  connect(header(), &QHeaderView::sectionMoved, this, [this] {
    if (footer_) footer_->update();
  });
}

// CreateColumns is virtual, so it cannot reach a subclass override from the base constructor;
// updates stay off so the view is not repainted once per added column.
void TCustomTreeView::InitColumns() {
  setUpdatesEnabled(false);
  CreateColumns();
  setUpdatesEnabled(true);
}

// Emits on every call, even when the flag was already set.
void TCustomTreeView::MarkModified() {
  modified_ = true;
  emit OnModified();
}

void TCustomTreeView::SetColoredBackground(bool on) {
  coloredBackground_ = on;
  viewport()->update();
}

void TCustomTreeView::SetAllowChangeAppearance(bool on) {
  allowChangeAppearance_ = on;
  // Columns added later get the matching resize mode in AddColumn.
  header()->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
  header()->setSectionsClickable(on);
  header()->setSectionsMovable(on);
  for (int i = 0; i < header()->count(); ++i)
    header()->setSectionResizeMode(i, on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TCustomTreeView::SetAllowColumnSort(bool on) {
  allowColumnSort_ = on;
  // Only switching sorting off clears the sort state; the rows keep their current order.
  if (!on) {
    sortColumn_ = -1;
    header()->setSortIndicatorShown(false);
  }
}

int TCustomTreeView::ItemCount() const { return model_->rowCount(); }

int TCustomTreeView::AddColumn(const QString& caption, Qt::Alignment alignment, bool autoSize, bool main, int tag,
                               int width) {
  // The tag is kept in the header's UserRole, so ColumnTag finds it by logical index, which a
  // user's column move does not change.
  const int column = model_->columnCount();
  model_->setColumnCount(column + 1);
  model_->setHeaderData(column, Qt::Horizontal, caption);
  model_->setHeaderData(column, Qt::Horizontal, QVariant::fromValue(alignment), Qt::TextAlignmentRole);
  model_->setHeaderData(column, Qt::Horizontal, tag, Qt::UserRole);
  // columns_ only grows, so an index that already has a definition keeps its first one for
  // ResetColumns.
  if (column >= columns_.size()) columns_.append({caption, width, tag});
  header()->setSectionResizeMode(column, allowChangeAppearance_ ? QHeaderView::Interactive : QHeaderView::Fixed);
  setColumnWidth(column, width);
  if (main) setTreePosition(column);
  // If several columns ask for auto size the last wins; any value of at least 0 only enables
  // spreading in resizeEvent.
  if (autoSize) autoSizeColumn_ = column;
  // footerTexts_ keeps one entry per column; SetFooterText may grow it further.
  footerTexts_.append(QString());
  return column;
}

int TCustomTreeView::ColumnTag(int column) const {
  // A column without a tag, or out of range, gives an invalid QVariant and so 0.
  return model_->headerData(column, Qt::Horizontal, Qt::UserRole).toInt();
}

void TCustomTreeView::ResetColumns() {
  setUpdatesEnabled(false);
  QHeaderView* h = header();
  // Working upwards from logical 0, each move only shifts sections at later visual positions, so
  // the columns already placed stay put.
  for (int logical = 0; logical < columns_.size() && logical < h->count(); ++logical) {
    h->showSection(logical);
    h->moveSection(h->visualIndex(logical), logical);
    setColumnWidth(logical, columns_[logical].width);
  }
  setUpdatesEnabled(true);
  // Clearing this lets resizeEvent spread the columns again whenever the width changes.
  userSized_ = false;
  SpreadColumnWidths();
}

// Each visible column is scaled by its share of the current sum; e.g. widths 100 and 200 with a
// 620-pixel viewport give total 600, sum 300, first round(100*600/300)=200, and the last
// 600-200=400.
void TCustomTreeView::SpreadColumnWidths() {
  QHeaderView* h = header();
  int sum = 0;
  QVector<int> visible;
  for (int i = 0; i < h->count(); ++i)
    if (!h->isSectionHidden(i)) {
      sum += h->sectionSize(i);
      visible.append(i);
    }
  if (sum <= 0 || visible.isEmpty()) return;
  const int total = viewport()->width() - 20;
  if (total <= 0) return;
  // Marks these resizes as ours, so the sectionResized handler does not take them for sizing by
  // hand.
  spreading_ = true;
  int used = 0;
  for (int k = 0; k < visible.size(); ++k) {
    const int i = visible[k];
    // The last column takes the remainder, so rounding leaves no gap or overflow.
    int w = k + 1 == visible.size() ? total - used
                                    : static_cast<int>(std::lround(double(h->sectionSize(i)) * total / sum));
    setColumnWidth(i, std::max(w, 10));
    used += w;
  }
  spreading_ = false;
  // resizeEvent compares against this width to spread again only when the width has changed.
  spreadWidth_ = viewport()->width();
  viewport()->update();
}

void TCustomTreeView::SortBy(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortDirection_ = order;
  // Subclasses get the new sort column and order before the model reorders its rows.
  BeforeSort();
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, order);
  model_->sort(column, order);
}

// Double clicking the sorted column flips its order; any other column starts ascending.
void TCustomTreeView::HeaderDoubleClicked(int column) {
  if (!allowColumnSort_ || column < 0) return;
  if (column == sortColumn_)
    SortBy(column, sortDirection_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  else
    SortBy(column, Qt::AscendingOrder);
}

QMenu* TCustomTreeView::BuildColumnMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ColumnChooser"));
  for (int i = 0; i < model_->columnCount(); ++i) {
    // One checkable entry per logical column, checked while visible; the captured index stays the
    // logical one.
    QAction* a = menu->addAction(model_->headerData(i, Qt::Horizontal).toString());
    a->setCheckable(true);
    a->setChecked(!header()->isSectionHidden(i));
    connect(a, &QAction::triggered, this, [this, i](bool checked) {
      if (state() == EditingState) setFocus();  // ends a running edit
      header()->setSectionHidden(i, !checked);
      if (footer_) footer_->update();
    });
  }
  menu->addSeparator();
  QAction* restore = menu->addAction(tr("&Spalten wiederherstellen"));
  restore->setObjectName(QStringLiteral("RestoreColumns"));
  connect(restore, &QAction::triggered, this, [this] {
    // Restoring asks first, since it undoes hiding, moves and widths at once.
    if (Prompt::Ask(this, tr("Spalteneinstellungen wiederherstellen?"), Prompt::Kind::Confirmation,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
      ResetColumns();
  });
  return menu;
}

void TCustomTreeView::ShowColumnMenu(const QPoint& pos) {
  if (!allowChangeAppearance_) return;
  QMenu* menu = BuildColumnMenu();
  // Deleted once closed, so each opening builds a fresh menu with current visibility.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(header()->mapToGlobal(pos));
}

void TCustomTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (coloredBackground_) {
    // Child rows take the colour of their top-level row.
    QModelIndex top = index;
    while (top.parent().isValid()) top = top.parent();
    // The stripe counts only visible top-level rows before the row's top-level ancestor: with row
    // 1 hidden, row 2 has one before it and is gray, row 3 has two and is white.
    int visibleBefore = 0;
    for (int r = 0; r < top.row(); ++r)
      if (!isRowHidden(r, QModelIndex())) ++visibleBefore;
    painter->fillRect(option.rect, visibleBefore % 2 ? kRowGray : kRowWhite);
  }
  QTreeView::drawRow(painter, option, index);
  // Grid lines are drawn after the default painting so they lie over it; each vertical line sits
  // on the last pixel of a visible section.
  if (gridLines_) {
    painter->save();
    painter->setPen(QColor(0xD8, 0xD8, 0xD8));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int i = 0; i < header()->count(); ++i) {
      if (header()->isSectionHidden(i)) continue;
      const int x = header()->sectionViewportPosition(i) + header()->sectionSize(i) - 1;
      painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
  }
}

void TCustomTreeView::SetShowFooter(bool on) {
  showFooter_ = on;
  // The footer widget is created on first show and kept; switching it off only hides it.
  if (on && !footer_) footer_ = new TFooterRow(this);
  if (footer_) footer_->setVisible(on);
  PlaceFooter();
}

void TCustomTreeView::SetFooterText(int column, const QString& text) {
  while (footerTexts_.size() <= column) footerTexts_.append(QString());
  footerTexts_[column] = text;
  if (footer_) footer_->update();
}

// An unknown column yields an empty string.
QString TCustomTreeView::FooterText(int column) const { return footerTexts_.value(column); }

void TCustomTreeView::PlaceFooter() {
  // The bottom margin is the header's height, or 0 when the footer is off or the header hidden,
  // which gives the space back to the rows.
  const int h = showFooter_ && !header()->isHidden() ? header()->sizeHint().height() : 0;
  setViewportMargins(0, 0, 0, h);
  if (footer_ && showFooter_) {
    const QRect vp = viewport()->geometry();
    // The strip spans from the tree's left edge to the viewport's right edge just below the
    // viewport; TFooterRow adds the viewport's x back when placing cells.
    footer_->setGeometry(vp.left() - viewport()->x(), vp.bottom() + 1, vp.width() + viewport()->x(), h);
    // Kept above sibling widgets that may overlap the margin area.
    footer_->raise();
    footer_->update();
  }
}

void TCustomTreeView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // With an auto-size column the columns fill the width once it is known,
  // and follow it (in their proportions) until the user sizes one.
  if (autoSizeColumn_ >= 0 && viewport()->width() > 20 &&
      (!spread_ || (!userSized_ && viewport()->width() != spreadWidth_))) {
    spread_ = true;
    SpreadColumnWidths();
  }
  // The viewport's geometry changes with the tree, so the footer is moved after every resize.
  if (showFooter_) PlaceFooter();
}

void TCustomTreeView::scrollContentsBy(int dx, int dy) {
  QTreeView::scrollContentsBy(dx, dy);
  // Only horizontal scrolling moves the section positions the footer draws from.
  if (footer_ && dx) footer_->update();
}

// --- editors ------------------------------------------------------------------

TVTStringEditor::TVTStringEditor(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("VTStringEditor"));
  setFrame(false);
}

TPanelButton::TPanelButton(QWidget* parent) : QWidget(parent), button_(new QPushButton(this)) {
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  // Starts in the palette's highlight colours until SetColors is called.
  color_ = palette().color(QPalette::HighlightedText);
  bkColor_ = palette().color(QPalette::Highlight);
}

void TPanelButton::SetText(const QString& text) {
  text_ = text;
  update();
  // Emitted at once on each SetText, not from paintEvent.
  emit OnPaint();
}

void TPanelButton::SetIndent(int indent) {
  indent_ = indent;
  update();
}

void TPanelButton::SetMode(TPanelButtonTextMode mode) {
  mode_ = mode;
  update();
}

void TPanelButton::SetColors(const QColor& text, const QColor& background) {
  color_ = text;
  bkColor_ = background;
  update();
}

QString TPanelButton::DisplayText(int width) const {
  const QFontMetrics fm(font());
  switch (mode_) {
    // Unshortened; drawText then clips whatever does not fit.
    case pbtmNone: return text_;
    // Middle folders give way first, as a shortened path shows them.
    case pbtmFile: return fm.elidedText(text_, Qt::ElideMiddle, width);
    default: return fm.elidedText(text_, Qt::ElideRight, width);
  }
}

void TPanelButton::resizeEvent(QResizeEvent*) {
  const int h = height();
  // The button is half again as wide as the panel is tall: a height of 20 gives a 30-pixel button
  // at x = width - 30.
  const int w = h * 3 / 2;
  button_->setGeometry(width() - w, 0, w, h);
}

void TPanelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The text area stops 2 pixels before the button; the indent shrinks both the drawn rect and the
  // width given to the shortening.
  const QRect area(0, 0, width() - button_->width() - 2, height());
  p.fillRect(area, bkColor_);
  p.setPen(color_);
  p.drawText(area.adjusted(indent_, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
             DisplayText(area.width() - indent_));
}

TVTButtonEditor::TVTButtonEditor(QWidget* parent) : TPanelButton(parent) {
  setObjectName(QStringLiteral("VTButtonEditor"));
  Button()->setText(QStringLiteral("..."));
  // The button takes no focus, so key presses keep reaching the panel's keyPressEvent.
  Button()->setFocusPolicy(Qt::NoFocus);
  connect(Button(), &QPushButton::clicked, this, &TVTButtonEditor::OnButtonClick);
}

void TVTButtonEditor::keyPressEvent(QKeyEvent* event) {
  // Delete is consumed and reported as DeletePressed; all other keys go to the base handler.
  if (event->key() == Qt::Key_Delete) {
    emit DeletePressed();
    event->accept();
    return;
  }
  TPanelButton::keyPressEvent(event);
}
