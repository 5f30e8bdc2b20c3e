/*
 * Two Qt tree widgets for browsing a registry view: a lazily filled key tree and a list of one
 * key's values. Both let their items be dragged as UTF-8 text in their own MIME types. The tree
 * has a computer node over five root keys and fills each node the first time it expands. Selecting
 * a key emits OnChangeKey with the root index and path, which suits the list's ShowKeyValues. Item
 * data roles carry the root index, the filled flag, value leaves and real value names. Shared
 * icons are built once and cached in function statics.
 */
#include "RegistryBrowser.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "edit/RegistryEntries.h"
#include "shell/ShellUtil.h"
#include "system/Registry.h"

namespace {

constexpr int kRootRole = Qt::UserRole;    // root key index on root key nodes, -1 on the computer node
// Set once a node's children exist. The computer node and value leaves get it from the start, so
// Fill skips them.
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole + 2;  // leaf nodes of values (ShowValues)
constexpr int kValueNameRole = Qt::UserRole + 3;  // list rows: the value's real name

// The five root keys the browser shows, in this order.
const TRegRoot kBrowserRoots[] = {TRegRoot::ClassesRoot, TRegRoot::CurrentUser, TRegRoot::LocalMachine,
                                  TRegRoot::Users, TRegRoot::CurrentConfig};

// Draws a 16 by 16 pixmap: a grey-framed white rounded box with the text centred in bold 9-pixel
// type in the given colour.
QIcon Badge(const QString& text, const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(120, 120, 120));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 2, 2);
  QFont f = QApplication::font();
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRect(0, 1, 16, 14), Qt::AlignCenter, text);
  return QIcon(pm);
}

// Only Text and Number map to badges; any other kind gets an empty icon.
QIcon IconOf(TRegValueIcon icon) {
  switch (icon) {
    case TRegValueIcon::Text: return RegistryIcons::Text();
    case TRegValueIcon::Number: return RegistryIcons::Number();
    default: return QIcon();
  }
}

// Reads the default value of one fixed CurrentUser key. A missing key, a failed read or an empty
// string falls back to the translated "Arbeitsplatz".
QString ComputerCaption(const TRegistryView& view) {
  std::string name;
  TRegistryKey key = view.OpenKey(
      TRegRoot::CurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  if (key && key.ReadString("", name) && !name.empty()) return Q(name);
  return QCoreApplication::translate("TRegistryTreeView", "Arbeitsplatz");
}

}  // namespace

// Prefers the system view. A null result or a thrown std::exception falls back to a
// default-constructed view, so callers always get a view.
std::shared_ptr<const TRegistryView> BrowserRegistryView() {
  try {
    if (auto view = TRegistryView::System()) return view;
  } catch (const std::exception&) {
  }
  return std::make_shared<TRegistryView>();
}

// Made once: a style's icon lookup is too slow for hundreds of nodes.
namespace RegistryIcons {
QIcon Folder() {
  static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  return icon;
}
QIcon Computer() {
  static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}
QIcon Text() {
  static const QIcon icon = Badge(QStringLiteral("ab"), QColor(170, 30, 30));
  return icon;
}
QIcon Number() {
  static const QIcon icon = Badge(QStringLiteral("01"), QColor(20, 60, 170));
  return icon;
}
QIcon Boolean() {
  static const QIcon icon = Badge(QStringLiteral("B"), QColor(20, 120, 40));
  return icon;
}
}  // namespace RegistryIcons

// --- TRegistryTreeView ----------------------------------------------------

TRegistryTreeView::TRegistryTreeView(QWidget* parent, std::shared_ptr<const TRegistryView> view)
    : QTreeWidget(parent), view_(view ? std::move(view) : std::make_shared<TRegistryView>()) {
  setObjectName(QStringLiteral("RegistryTreeView"));
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  // The computer node gets root index -1 and is marked filled, so expanding it never queries the
  // registry. Its five children are created right here.
  auto* computer = new QTreeWidgetItem(this, {ComputerCaption(*view_)});
  computer->setIcon(0, RegistryIcons::Computer());
  computer->setData(0, kRootRole, -1);
  computer->setData(0, kFilledRole, true);
  for (TRegRoot root : kBrowserRoots) {
    auto* item = new QTreeWidgetItem(computer, {QString::fromLatin1(RegRootName(root))});
    item->setIcon(0, RegistryIcons::Folder());
    item->setData(0, kRootRole, static_cast<int>(root));
    TRegistryKey key = view_->OpenKey(root, "");
    // Whether a root shows an arrow depends on showValues_ as it is during construction.
    // SetShowValues affects only nodes filled later.
    item->setChildIndicatorPolicy(key && (key.HasSubKeys() || (showValues_ && key.HasValues()))
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicator);
  }
  computer->setExpanded(true);
  // Children are created only on expansion, which keeps large registry branches from being read up
  // front.
  connect(this, &QTreeWidget::itemExpanded, this, &TRegistryTreeView::Fill);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { KeyChanged(current); });
}

// Applies to every existing node, including the computer node. Clearing the check state role
// removes the box instead of leaving it unchecked. Later key nodes from Fill follow checkboxes_;
// value leaves never get a box.
void TRegistryTreeView::SetCheckboxes(bool on) {
  checkboxes_ = on;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    if (on) (*it)->setCheckState(0, Qt::Unchecked);
    else (*it)->setData(0, Qt::CheckStateRole, QVariant());
  }
}

void TRegistryTreeView::SetShowValues(bool on) { showValues_ = on; }

// Climbs until the node's parent is the computer node, then reads that root node's index. The
// computer node yields -1 from its role, and null yields -1. For example, a key two levels below
// the CurrentUser node returns CurrentUser's index.
int TRegistryTreeView::RootOf(const QTreeWidgetItem* item) {
  while (item && item->parent() && item->parent()->parent()) item = item->parent();
  return item ? item->data(0, kRootRole).toInt() : -1;
}

// Joins node captions from just below the root node downwards with backslashes. For example, a
// node "Run" under "Software" under a root node gives "Software\Run". The root and computer nodes
// give an empty path.
QString TRegistryTreeView::PathOf(const QTreeWidgetItem* item) {
  QStringList parts;
  while (item && item->parent() && item->parent()->parent()) {
    parts.prepend(item->text(0));
    item = item->parent();
  }
  return parts.join(QLatin1Char('\\'));
}

void TRegistryTreeView::Fill(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool() || item->data(0, kValueRole).toBool()) return;
  // Marked before reading, so a key with no children is not read again on the next expansion.
  item->setData(0, kFilledRole, true);
  const int root = RootOf(item);
  if (root < 0) return;
  TWaitCursor wait;
  TRegistryKey key = view_->OpenKey(static_cast<TRegRoot>(root), S(PathOf(item)));
  QList<QTreeWidgetItem*> children;
  // Children are collected first and added in one call, which is cheaper than adding them one by
  // one.
  for (const TRegBrowseChild& child : RegistryBrowseKeys(key, showValues_)) {
    auto* c = new QTreeWidgetItem({Q(child.name)});
    c->setIcon(0, RegistryIcons::Folder());
    c->setChildIndicatorPolicy(child.expandable ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicator);
    if (checkboxes_) c->setCheckState(0, Qt::Unchecked);
    children.append(c);
  }
  if (showValues_) {
    for (const TRegValueRow& row : RegistryBrowseValues(key)) {
      // The unnamed default value shows "(Standard)", translated in the list view's context so
      // both views share one translation.
      auto* c = new QTreeWidgetItem({row.valueName.empty() ? TRegistryListView::tr("(Standard)") : Q(row.name)});
      c->setIcon(0, IconOf(row.icon));
      c->setData(0, kValueRole, true);
      c->setData(0, kFilledRole, true);
      c->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
      children.append(c);
    }
  }
  item->addChildren(children);
  // A node found empty loses its expand arrow.
  if (children.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Selecting a value leaf changes nothing: the previous key path stays and no signal is sent.
void TRegistryTreeView::KeyChanged(QTreeWidgetItem* current) {
  if (!current || current->data(0, kValueRole).toBool()) return;
  const int root = RootOf(current);
  const QString path = PathOf(current);
  if (root < 0) {
    currentKeyPath_.clear();
  } else {
    // The stored path always ends with a backslash. For example, root name R with path
    // "Software\X" gives "R\Software\X\". Only the root gives "R\". The computer node clears it
    // but still emits -1 and an empty path.
    currentKeyPath_ = QString::fromLatin1(RegRootName(static_cast<TRegRoot>(root))) + QLatin1Char('\\');
    if (!path.isEmpty()) currentKeyPath_ += path + QLatin1Char('\\');
  }
  emit OnChangeKey(root, path);
}

// The path starts with a root key name and is matched part by part, ignoring case. It stops at the
// first missing part and selects the deepest match. For example, "R\Software\Missing" selects
// Software, and an empty path selects nothing.
void TRegistryTreeView::SelectKeyPath(const QString& path) {
  QTreeWidgetItem* node = topLevelItem(0);
  QTreeWidgetItem* found = nullptr;
  for (const QString& name : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (!node) break;
    node->setExpanded(true);  // fills it
    Fill(node);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
        next = node->child(i);
        break;
      }
    if (!next) break;
    found = next;
    node = next;
  }
  if (found) {
    setCurrentItem(found);
    scrollToItem(found);
  }
}

void TRegistryTreeView::mousePressEvent(QMouseEvent* event) {
  // With rightClickSelect_ set, a right click makes the item under the cursor current before the
  // base class handles the press.
  if (event->button() == Qt::RightButton && rightClickSelect_) {
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
  }
  QTreeWidget::mousePressEvent(event);
}

QStringList TRegistryTreeView::mimeTypes() const { return {QString::fromLatin1(kRegistryKeyMime)}; }

QMimeData* TRegistryTreeView::mimeData(const QList<QTreeWidgetItem*>& items) const {
  // The payload is the current key path, not the dragged items. For the computer node the path is
  // empty, so null is returned and no drag starts.
  if (items.isEmpty() || currentKeyPath_.trimmed().isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kRegistryKeyMime), currentKeyPath_.toUtf8());
  return mime;
}

// --- TRegistryListView ----------------------------------------------------

TRegistryListView::TRegistryListView(QWidget* parent, std::shared_ptr<const TRegistryView> view)
    : QTreeWidget(parent), view_(view ? std::move(view) : std::make_shared<TRegistryView>()) {
  setObjectName(QStringLiteral("RegistryListView"));
  setColumnCount(3);
  setHeaderLabels({tr("Name"), tr("Typ"), tr("Wert")});
  setRootIsDecorated(false);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectRows);
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  // Names and types as wide as they are, the values the rest.
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(true);
}

// Clears first, so an out-of-range root leaves an empty list and an empty keyPath_, and mimeData
// then refuses drags.
void TRegistryListView::ShowKeyValues(int root, const QString& path) {
  clear();
  keyPath_.clear();
  if (root < 0 || root >= kRegRootCount) return;
  keyPath_ = QString::fromLatin1(RegRootName(static_cast<TRegRoot>(root))) + QLatin1Char('\\');
  if (!path.isEmpty()) keyPath_ += path + QLatin1Char('\\');
  TRegistryKey key = view_->OpenKey(static_cast<TRegRoot>(root), S(path));
  QList<QTreeWidgetItem*> rows;
  for (const TRegValueRow& row : RegistryValueRows(key)) {
    // Name, type and value columns. The marker kRegValueNotSet shows as translated text instead of
    // its raw value.
    auto* item = new QTreeWidgetItem({row.valueName.empty() ? tr("(Standard)") : Q(row.name), Q(row.typeName),
                                      row.text == kRegValueNotSet ? tr("(Wert nicht gesetzt)") : Q(row.text)});
    item->setIcon(0, IconOf(row.icon));
    // Qt::UserRole holds the icon kind for IsTextRow. It equals kRootRole, but the two roles live
    // in different widgets. The real name is kept apart because the caption of the unnamed value
    // is "(Standard)".
    item->setData(0, Qt::UserRole, static_cast<int>(row.icon));
    item->setData(0, kValueNameRole, Q(row.valueName));
    rows.append(item);
  }
  addTopLevelItems(rows);
}

// Returns an empty string both for null and for the unnamed default value.
QString TRegistryListView::ValueNameOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kValueNameRole).toString() : QString();
}

bool TRegistryListView::IsTextRow(const QTreeWidgetItem* item) {
  return item && item->data(0, Qt::UserRole).toInt() == static_cast<int>(TRegValueIcon::Text);
}

QStringList TRegistryListView::mimeTypes() const { return {QString::fromLatin1(kRegistryValuesMime)}; }

QMimeData* TRegistryListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
  if (items.isEmpty() || keyPath_.isEmpty()) return nullptr;
  QStringList lines;
  // Each selected row becomes one line of key path plus value name. For example, with keyPath_
  // "R\X\" and rows "A" and the default value, the payload is "R\X\A" and "R\X\" on two lines.
  for (const QTreeWidgetItem* item : items) lines << keyPath_ + ValueNameOf(item);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kRegistryValuesMime), lines.join(QLatin1Char('\n')).toUtf8());
  return mime;
}
