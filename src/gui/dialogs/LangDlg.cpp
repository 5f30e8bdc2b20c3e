/*
 * A dialog for editing one text per language. The caller fills the supported ids and the "id=text"
 * lines; on the first showing FillRows builds one row per known language and puts each line's text
 * into its row. Selecting a row loads its text into the edit, and typing writes it back into that
 * row. accept rebuilds the lines from the rows.
 */
#include "LangDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/ShellUtil.h"
#include "model/NorvexUpdClasses.h"
#include "system/Languages.h"

namespace {
// Each row keeps its language id in column 0 under this role.
constexpr int kIdRole = Qt::UserRole;
}

// The dialog owns both lists, so the pointers the accessors return stay valid only as long as the
// dialog exists.
TfrmLangDlg::TfrmLangDlg(QWidget* parent)
    : QDialog(parent), supported_(std::make_unique<TIntegerList>()), langStrings_(std::make_unique<TStrings>()) {
  setObjectName(QStringLiteral("frmLangDlg"));
  setWindowTitle(tr("Lokalisierung"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  listViewLang_ = new QTreeWidget(this);
  listViewLang_->setObjectName(QStringLiteral("ListViewLang"));
  listViewLang_->setHeaderLabels({tr("Sprache:"), tr("Text:")});
  listViewLang_->setRootIsDecorated(false);
  listViewLang_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listViewLang_->setSelectionMode(QAbstractItemView::SingleSelection);
  listViewLang_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewLang_->setColumnWidth(0, 200);
  listViewLang_->header()->setStretchLastSection(true);

  labelText_ = new QLabel(tr("Text:"), this);
  editText_ = new QLineEdit(this);
  editText_->setObjectName(QStringLiteral("EditText"));
  labelText_->setBuddy(editText_);

  btnOK_ = new QPushButton(tr("&OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton(tr("&Abbrechen"), this);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOK_, &QPushButton::clicked, this, &TfrmLangDlg::accept);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmLangDlg::reject);
  connect(listViewLang_, &QTreeWidget::itemSelectionChanged, this, &TfrmLangDlg::SelectionChanged);
  connect(editText_, &QLineEdit::textEdited, this, &TfrmLangDlg::TextEdited);

  auto* edit = new QHBoxLayout;
  edit->addWidget(labelText_);
  edit->addWidget(editText_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(listViewLang_, 1);
  layout->addLayout(edit);
  layout->addLayout(buttons);
  resize(520, 360);
}

TfrmLangDlg::~TfrmLangDlg() = default;

void TfrmLangDlg::showEvent(QShowEvent* event) {
  // Rows are built only on the first showing, so a later showing keeps the user's edits.
  if (!filled_) FillRows();
  filled_ = true;
  QDialog::showEvent(event);
}

void TfrmLangDlg::FillRows() {
  listViewLang_->clear();
  struct Row {
    QString name;
    int id;
  };
  std::vector<Row> rows;
  for (int32_t value : supported_->Values()) {
    // Only the low byte is kept as the language id, so 0x0407 and 0x0C07 both become 0x07. Ids
    // that are not in the language table are dropped.
    const int id = value & 0xFF;
    if (LanguageTableIndexOfId(id) < 0) continue;
    // One row per language: several locales (or a doubly stored value)
    // of one language would only repeat it.
    if (std::any_of(rows.begin(), rows.end(), [id](const Row& r) { return r.id == id; })) continue;
    rows.push_back({Q(LanguageNameOfId(id)), id});
  }
  // Sorted by localized name; stable_sort keeps the input order of names that compare equal.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return QString::localeAwareCompare(a.name, b.name) < 0; });
  for (const Row& r : rows) {
    auto* item = new QTreeWidgetItem(listViewLang_, {r.name, QString()});
    item->setData(0, kIdRole, r.id);
  }
  const int fallback = UserDefaultLanguageId();
  for (const std::string& line : langStrings_->Lines()) {
    const size_t eq = line.find('=');
    const QString name = Q(line.substr(0, eq));
    const QString value = eq == std::string::npos ? QString() : Q(line.substr(eq + 1));
    bool isNumber = false;
    int id = name.trimmed().toInt(&isNumber);
    // A line whose name is not a number belongs to the user's default language. After masking,
    // "1031=Hallo" goes to the row with id 7.
    if (!isNumber) id = fallback;
    id &= 0xFF;
    for (int i = 0; i < listViewLang_->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = listViewLang_->topLevelItem(i);
      if (item->data(0, kIdRole).toInt() == id) {
        // A line without '=' sets an empty text. A later line for the same id overwrites an
        // earlier one, and lines with no matching row are dropped.
        item->setText(1, value);
        break;
      }
    }
  }
  listViewLang_->clearSelection();
  listViewLang_->setCurrentItem(nullptr);
  // With nothing selected, this empties and disables the edit.
  SelectionChanged();
}

void TfrmLangDlg::SelectionChanged() {
  const auto selected = listViewLang_->selectedItems();
  if (selected.isEmpty()) {
    editText_->clear();
    editText_->setEnabled(false);
    return;
  }
  editText_->setEnabled(true);
  // setText does not emit textEdited, so loading the text here does not write it back into the
  // row.
  editText_->setText(selected.first()->text(1));
}

// Writes each typed change into column 1 of the first selected row. With no selection the text is
// discarded, although the edit is disabled in that case.
void TfrmLangDlg::TextEdited(const QString& text) {
  const auto selected = listViewLang_->selectedItems();
  if (!selected.isEmpty()) selected.first()->setText(1, text);
}

void TfrmLangDlg::accept() {
  langStrings_->Clear();
  for (int i = 0; i < listViewLang_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = listViewLang_->topLevelItem(i);
    const int id = item->data(0, kIdRole).toInt();
    const QString text = item->text(1);
    // Rows with id 0 or a blank text are left out. The masked id is written, so a locale id given
    // on input comes back as a language id.
    if (id != 0 && !text.trimmed().isEmpty()) langStrings_->Add(std::to_string(id) + "=" + S(text));
  }
  QDialog::accept();
}
