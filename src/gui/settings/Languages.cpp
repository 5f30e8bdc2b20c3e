/*
 * Lists every known language as a checkable row, ticked from the current program's
 * supported-language list, and mirrors the ticked names in a second list under a count. Ticking
 * and unticking edit the program's list at once in RowChanged; StoreData only normalises it.
 * Unticking is refused while any dialog still uses the language. Clicking a name in the second
 * list selects and scrolls to its row.
 */
#include "Languages.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/LanguageModules.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "edit/DialogRows.h"
#include "model/NorvexUpdScript.h"
#include "system/Languages.h"

namespace {
constexpr int kIdRole = Qt::UserRole;

// Only the low byte of each stored value is compared, e.g. 0x0407 & 0xFF = 7 matches id 7. The
// result is the index of the first match, or -1 when none matches.
int SupportedIndex(const TIntegerList& languages, int id) {
  for (int i = 0; i < languages.Count(); ++i)
    if ((languages[i] & 0xFF) == id) return i;
  return -1;
}
}  // namespace

TFrameLanguages::TFrameLanguages(QWidget* parent) : TFrameBase(parent) {
  groupBoxLanguages_ = new QGroupBox(tr("verfügbare Sprachen:"), BaseClient());
  groupBoxLanguages_->setObjectName(QStringLiteral("GroupBoxLanguages"));
  listViewLangs_ = new QTreeWidget(groupBoxLanguages_);
  listViewLangs_->setObjectName(QStringLiteral("ListViewLangs"));
  listViewLangs_->setColumnCount(4);
  listViewLangs_->setHeaderLabels({tr("Sprache:"), tr("Kürzel:"), tr("ID:"), QString()});
  listViewLangs_->setRootIsDecorated(false);
  listViewLangs_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listViewLangs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewLangs_->setSortingEnabled(false);
  listViewLangs_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  listViewLangs_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  listViewLangs_->header()->setStretchLastSection(false);
  listViewLangs_->setColumnWidth(1, 100);
  listViewLangs_->setColumnWidth(2, 100);
  listViewLangs_->setColumnWidth(3, 100);
  auto* l1 = new QVBoxLayout(groupBoxLanguages_);
  l1->addWidget(listViewLangs_);

  groupBoxSelectedLangs_ = new QGroupBox(tr("Ausgewählte Sprachen:"), BaseClient());
  groupBoxSelectedLangs_->setObjectName(QStringLiteral("GroupBoxSelectedLangs"));
  listBoxSelectedLangs_ = new QListWidget(groupBoxSelectedLangs_);
  listBoxSelectedLangs_->setObjectName(QStringLiteral("ListBoxSelectedLangs"));
  listBoxSelectedLangs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  labelLanguageCount_ = new QLabel(groupBoxSelectedLangs_);
  labelLanguageCount_->setObjectName(QStringLiteral("LabelLanguageCount"));
  auto* l2 = new QVBoxLayout(groupBoxSelectedLangs_);
  l2->addWidget(listBoxSelectedLangs_);
  l2->addWidget(labelLanguageCount_);

  auto* layout = new QVBoxLayout(BaseClient());
  layout->setContentsMargins(8, 0, 8, 8);
  layout->addWidget(groupBoxLanguages_, 3);
  layout->addWidget(groupBoxSelectedLangs_, 1);

  connect(listViewLangs_, &QTreeWidget::itemChanged, this, &TFrameLanguages::RowChanged);
  connect(listBoxSelectedLangs_, &QListWidget::itemClicked, this, &TFrameLanguages::SelectedLangClicked);
}

TFrameType TFrameLanguages::GetFrameType() {
  // The user's default language is read again on each visit; LoadData marks its row "<System>".
  defaultLanguage_ = UserDefaultLanguageId();
  count_ = 0;
  return ftLanguages;
}

QString TFrameLanguages::CountText(int count) {
  if (count == 0) return tr("Keine Sprache ausgewählt");
  if (count == 1) return tr("1 Sprache ausgewählt.");
  return tr("%1 Sprachen ausgewählt.").arg(count);
}

QString TFrameLanguages::LanguageCountText() const { return labelLanguageCount_->text(); }

void TFrameLanguages::AddSelectedName(const QString& name) {
  // A name is added only if no exact match is already listed, so the list holds no duplicates.
  if (listBoxSelectedLangs_->findItems(name, Qt::MatchExactly).isEmpty()) listBoxSelectedLangs_->addItem(name);
}

void TFrameLanguages::LoadData() {
  // Blocking itemChanged while rows are built and ticked keeps RowChanged from editing the
  // program's list during the load.
  const QSignalBlocker block(listViewLangs_);
  count_ = 0;
  listBoxSelectedLangs_->clear();
  listViewLangs_->clear();
  TProgram* program = Proggi();
  if (!program) {
    labelLanguageCount_->setText(CountText(0));
    return;
  }
  TIntegerList& supported = *program->SupportedLanguages();
  NormaliseSupportedLanguages(supported);

  // Repaints stay off while the whole table is inserted; they are turned back on once the rows are
  // in.
  listViewLangs_->setUpdatesEnabled(false);
  QList<QTreeWidgetItem*> rows;
  for (const TLanguageEntry& entry : LanguageTable()) {
    const QString name = LanguageModules::LanguageName(entry.code, entry.name);
    auto* row = new QTreeWidgetItem({name, Q(entry.code), QString::number(entry.id)});
    row->setData(0, kIdRole, entry.id);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    const bool ticked = SupportedIndex(supported, entry.id) >= 0;
    row->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    if (ticked) {
      ++count_;
      AddSelectedName(name);
    }
    if (entry.id == defaultLanguage_) row->setText(3, QStringLiteral("<System>"));
    rows.append(row);
  }
  // Rows are ordered by their shown, translated name using a locale-aware compare. The sort is
  // stable, so equal names keep the table's order.
  std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return QString::localeAwareCompare(a->text(0), b->text(0)) < 0;
  });
  listViewLangs_->addTopLevelItems(rows);
  listViewLangs_->setUpdatesEnabled(true);
  labelLanguageCount_->setText(CountText(count_));
}

void TFrameLanguages::StoreData() {
  if (TProgram* program = Proggi()) NormaliseSupportedLanguages(*program->SupportedLanguages());
}

void TFrameLanguages::RowChanged(QTreeWidgetItem* row, int) {
  TProgram* program = Proggi();
  // Changes are ignored without a row or a program, and while the base frame reports that data is
  // loading.
  if (!row || !program || Loading()) return;
  TIntegerList& supported = *program->SupportedLanguages();
  const int id = row->data(0, kIdRole).toInt();
  const bool ticked = row->checkState(0) == Qt::Checked;
  const int index = SupportedIndex(supported, id);
  // Only a disagreement between the check state and the list acts; otherwise only the count is
  // refreshed.
  if (!ticked && index >= 0) {
    TDialogs* dialogs = program->Dialogs();
    for (int i = 0; i < dialogs->Count(); ++i) {
      const TIntegerList& used = *dialogs->Items(i)->Languages();
      for (int32_t value : used.Values()) {
        // Dialog language values are compared on their low byte too, as in SupportedIndex.
        if ((value & 0xFF) != id) continue;
        {
          // The tick is put back under a blocker, so restoring it does not re-enter RowChanged.
          const QSignalBlocker block(listViewLangs_);
          row->setCheckState(0, Qt::Checked);
        }
        Prompt::Error(this, tr("Bitte erst alle vorhandenen Dialoge löschen."));
        return;
      }
    }
    supported.Delete(index);
    // The mirrored name is removed by an exact match on the row's shown name.
    for (QListWidgetItem* item : listBoxSelectedLangs_->findItems(row->text(0), Qt::MatchExactly))
      delete item;
  } else if (ticked && index < 0) {
    supported.Add(id);
    AddSelectedName(row->text(0));
  }
  // The count is the list's size after the change, not a count of ticked rows.
  count_ = supported.Count();
  labelLanguageCount_->setText(CountText(count_));
}

void TFrameLanguages::SelectedLangClicked(QListWidgetItem* item) {
  if (!item) return;
  for (int i = 0; i < listViewLangs_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = listViewLangs_->topLevelItem(i);
    // The first row, in sorted order, whose name starts with the clicked text is chosen.
    if (row->text(0).startsWith(item->text())) {
      listViewLangs_->setCurrentItem(row);
      listViewLangs_->scrollToItem(row);
      return;
    }
  }
}
