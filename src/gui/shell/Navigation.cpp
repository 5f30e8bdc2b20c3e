/*
 * Builds the left navigation bar as a column of checkable header buttons, one per group caption,
 * with the item list (TFrameSubGroup) placed directly under the open header. The items of a group
 * come from the page table rows (PagesOfGroup) paired by position with a translated caption list
 * split on ';', so the Nth caption labels the Nth row. Clicking a header goes through
 * SetGroupIndex, which updates the checks, rebuilds the layout, refills the list with every item
 * at state 0 and emits OnNewGroup. A row change in the list is forwarded as OnSubGroupClick. On a
 * language change, captions are read again and headers and items are relabelled without touching
 * selection or states.
 */
#include "Navigation.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Icons.h"
#include "PageTable.h"

namespace {

// Semicolon-terminated caption lists, matched by position with the group's page rows. Any other
// group gives an empty string, which SplitCaptions turns into no entries: "" splits to {""} and
// removing the last piece leaves {}.
QString ItemCaptionsOf(int group) {
  switch (group) {
    case 0: return TFrameNavigation::tr("Unterstützte Sprachen;Projektdaten;Server Einstellungen;");
    case 1: return TFrameNavigation::tr("Dateien;Registry-Werte;Gruppen;");
    case 2: return TFrameNavigation::tr("Dialoge;");
    case 3: return TFrameNavigation::tr("Updatedateien erzeugen;Serverdateien hochladen;Update testen;");
    default: return QString();
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TFrameSubGroup::TFrameSubGroup(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("FrameSubGroup"));
  setIconSize(QSize(34, 16));
  setFrameShape(QFrame::NoFrame);
  setSpacing(2);
  setStyleSheet(QStringLiteral("QListWidget { background: white; }"
                               "QListWidget::item { padding: 4px; }"));
  // The list's own row change is the only source of OnSubGroupClick; RowChanged filters out the -1
  // rows that clearing produces.
  connect(this, &QListWidget::currentRowChanged, this, &TFrameSubGroup::RowChanged);
}

void TFrameSubGroup::SetGroupIndex(int group) {
  group_ = group;
  // The blocker lasts to the end of the method, so clearing, refilling and deselecting fire no
  // currentRowChanged and no OnSubGroupClick.
  const QSignalBlocker block(this);
  clear();
  states_.clear();
  for (const auto& item : TFrameNavigation::ItemsOf(group)) {
    addItem(new QListWidgetItem(Icons::ItemIconWithState(item.icon, 0), item.caption));
    // states_ stays parallel to the rows, one entry per item, so that StateIndex and SetStateIndex
    // can index it by currentRow().
    states_.push_back(0);
  }
  setCurrentRow(-1);
}

void TFrameSubGroup::SetSelectedIndex(int index) { setCurrentRow(index); }

int TFrameSubGroup::StateIndex() const {
  const int row = currentRow();
  return row >= 0 ? states_[static_cast<size_t>(row)] : -1;
}

void TFrameSubGroup::SetStateIndex(int state) {
  const int row = currentRow();
  if (row < 0) return;
  states_[static_cast<size_t>(row)] = state;
  // The icon is rebuilt from the row's icon id and the new state, so it keeps in step with
  // states_.
  const auto items = TFrameNavigation::ItemsOf(group_);
  item(row)->setIcon(Icons::ItemIconWithState(items[static_cast<size_t>(row)].icon, state));
}

int TFrameSubGroup::ItemState(int index) const {
  // Indices outside the rows, including every index after a refill of a smaller group, give -1.
  return index >= 0 && index < static_cast<int>(states_.size()) ? states_[static_cast<size_t>(index)] : -1;
}

void TFrameSubGroup::RetranslateItems() {
  const auto items = TFrameNavigation::ItemsOf(group_);
  // Stops at the shorter of the list and the item table, so a list filled for another group size
  // is not indexed past its end.
  for (int row = 0; row < count() && row < static_cast<int>(items.size()); ++row)
    item(row)->setText(items[static_cast<size_t>(row)].caption);
}

void TFrameSubGroup::RowChanged(int row) {
  // -1 means no selection (clear or deselect) and is not reported.
  if (row < 0) return;
  scrollToItem(item(row));
  viewport()->update();
  emit OnSubGroupClick(row);
}

// ---------------------------------------------------------------------------

TFrameNavigation::TFrameNavigation(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameNavigation"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  // Must be set before the header loop, because GroupCount() is the size of groupCaptions_; with
  // it still empty, no header would be created.
  groupCaptions_ = GroupCaptions();
  list_ = new TFrameSubGroup(this);
  connect(list_, &TFrameSubGroup::OnSubGroupClick, this, &TFrameNavigation::OnSubGroupClick);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  for (int i = 0; i < GroupCount(); ++i) {
    auto* header = new QToolButton(this);
    header->setObjectName(QStringLiteral("GroupHeader%1").arg(i));
    header->setIcon(Icons::GroupIcon(i));
    header->setIconSize(QSize(32, 32));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setCheckable(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setMinimumHeight(30);
    header->setStyleSheet(QStringLiteral(
        "QToolButton { text-align: left; padding: 3px 5px; border: none; border-bottom: 1px solid #a9b6c8;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fb, stop:1 #d9e2ee); font-weight: bold; }"
        "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff1d6, stop:1 #ffd58a); }"
        "QToolButton:hover { background: #e8eef7; }"));
    // Clicking the already open header calls SetGroupIndex with the same index again, so its items
    // are refilled and OnNewGroup fires once more.
    connect(header, &QToolButton::clicked, this, [this, i] { SetGroupIndex(i); });
    headers_.push_back(header);
  }
  // Retranslate sets the header texts; Relayout then places the headers with a trailing stretch,
  // since no group is open yet.
  Retranslate();
  Relayout();
}

QStringList TFrameNavigation::GroupCaptions() {
  return SplitCaptions(tr("Allgemeine Einstellungen;Dateien & Komponenten;Dialoge;Release;"));
}

// Groups, items and the page titles built from them follow the interface
// language, so that a window never shows two languages at once.
void TFrameNavigation::Retranslate() {
  groupCaptions_ = GroupCaptions();
  for (int i = 0; i < GroupCount() && i < static_cast<int>(headers_.size()); ++i) {
    QToolButton* header = headers_[static_cast<size_t>(i)];
    // A single '&' would make the next letter a mnemonic and vanish from the text; doubling it
    // shows it literally, for example "A & B" becomes "A && B" and displays as "A & B". The
    // tooltip keeps the plain caption.
    header->setText(QString(groupCaptions_[i]).replace('&', QStringLiteral("&&")));  // no mnemonic
    header->setToolTip(groupCaptions_[i]);
  }
  list_->RetranslateItems();
}

void TFrameNavigation::changeEvent(QEvent* event) {
  // The base handler still runs for every event type, including this one.
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

QStringList TFrameNavigation::SplitCaptions(const QString& text) {
  QStringList parts = text.split(';');
  // Each entry must end with ';': "a;b;" splits into a, b and "", and only the empty tail is
  // dropped; a list without a final ';' would lose its last real entry instead.
  parts.removeLast();  // the piece after the last ";" is no entry
  return parts;
}

std::vector<TFrameNavigation::Item> TFrameNavigation::ItemsOf(int group) {
  std::vector<Item> items;
  const QStringList captions = SplitCaptions(ItemCaptionsOf(group));
  // The number of items follows the page rows, not the captions; rows beyond the caption list get
  // an empty caption.
  const auto rows = PagesOfGroup(group);
  for (size_t i = 0; i < rows.size(); ++i)
    items.push_back({i < static_cast<size_t>(captions.size()) ? captions[static_cast<int>(i)] : QString(),
                     rows[i]->type, rows[i]->icon});
  return items;
}

TFrameType TFrameNavigation::FrameTypeOf(int group, int item) {
  const auto rows = PagesOfGroup(group);
  // A closed group (-1) yields no rows, so every item index gives ftBase.
  if (item < 0 || item >= static_cast<int>(rows.size())) return ftBase;
  return rows[static_cast<size_t>(item)]->type;
}

void TFrameNavigation::SetGroupIndex(int index) {
  // Any index outside the groups is normalised to -1, which closes all groups.
  groupIndex_ = index >= 0 && index < GroupCount() ? index : -1;
  // Every header is set, so only the open one stays checked; this also undoes the toggle a click
  // makes on a checkable button.
  for (int i = 0; i < GroupCount(); ++i) headers_[static_cast<size_t>(i)]->setChecked(i == groupIndex_);
  Relayout();
  // When closed, the list keeps its old items but is hidden by Relayout, and no signal is sent.
  if (groupIndex_ < 0) return;
  list_->SetGroupIndex(groupIndex_);
  emit OnNewGroup(groupIndex_);
}

int TFrameNavigation::SubGroupIndex() const { return groupIndex_ >= 0 ? list_->SelectedIndex() : -1; }

void TFrameNavigation::SetSubGroupIndex(int index) {
  // Ignored while no group is open.
  if (groupIndex_ >= 0) list_->SetSelectedIndex(index);
}

QString TFrameNavigation::GroupCaption(int group) const {
  // Read afresh, so that it is right also while a language change is
  // still on its way to this widget.
  const QStringList captions = GroupCaptions();
  return group >= 0 && group < captions.size() ? captions[group] : QString();
}

QString TFrameNavigation::SubGroupCaption(int index) const {
  // With no group open, ItemsOf(-1) is empty, so every index gives an empty caption.
  const auto items = ItemsOf(groupIndex_);
  if (index < 0 || index >= static_cast<int>(items.size())) return QString();
  return items[static_cast<size_t>(index)].caption;
}

void TFrameNavigation::Relayout() {
  while (layout_->count() > 0) delete layout_->takeAt(0);  // items only, widgets stay
  for (int i = 0; i < GroupCount(); ++i) {
    layout_->addWidget(headers_[static_cast<size_t>(i)]);
    // The list goes right under the open header with stretch 1, so it takes all the height the
    // headers leave.
    if (i == groupIndex_) layout_->addWidget(list_, 1);
  }
  list_->setVisible(groupIndex_ >= 0);
  // With no list shown, the stretch keeps the headers packed at the top.
  if (groupIndex_ < 0) layout_->addStretch(1);
}

int TFrameNavigation::PreferredWidth() const {
  int width = 0;
  for (QToolButton* header : headers_) width = std::max(width, header->sizeHint().width());
  const QFontMetrics fm(list_->font());
  for (int g = 0; g < GroupCount(); ++g)
    for (const Item& item : ItemsOf(g))
      width = std::max(width, fm.horizontalAdvance(item.caption) + list_->iconSize().width() + 32);
  return width;
}
