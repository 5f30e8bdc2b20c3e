/*
 * Builds the dialogs page: three panels, one each for what's new, EULA and final notes. Each panel
 * is a group box with a check box in its caption over a table with one row per language, holding a
 * file, a title and a description. TFrameDialogs2 hands the current program to every panel in
 * LoadData and calls DoApply in StoreData. A panel builds its table with FillDialogRows, keeps it
 * bound to the program object it was built for, and writes back with ApplyDialogRows. Edits live
 * in the tree's TDialogRow vector, which the delegate changes directly; the model cells only
 * mirror those rows through UpdateCells.
 */
#include "FrameDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "shell/LanguageModules.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"

namespace {

// Stored in every cell of a row; RowAt reads it from column 0 to find the row's index into rows_.
constexpr int kRowIndexRole = Qt::UserRole + 1;

QString TypeCaption(TDialogType type) {
  switch (type) {
    case dtEULA: return TFrameDialogDetails::tr("EULA");
    case dtFinalNotes: return TFrameDialogDetails::tr("Final notes");
    // Any type other than EULA and final notes counts as what's new.
    default: return TFrameDialogDetails::tr("What's new");
  }
}

QString TypeDescription(TDialogType type) {
  switch (type) {
    case dtEULA: return TFrameDialogDetails::tr("Hier geben Sie die Datei mit den Lizenzbedingungen an.");
    case dtFinalNotes:
      return TFrameDialogDetails::tr("Hier geben Sie die Datei mit den abschließenden Hinweisen an.");
    default: return TFrameDialogDetails::tr("Hier geben Sie die Datei mit den Neuerungen Ihrer Software an.");
  }
}

QString LanguageText(const TDialogRow& row) {
  // The default row's caption is the program's own text.
  return row.languageId == 0 ? QStringLiteral("<%1>").arg(TDialogsTreeView::tr("Vorgabewert"))
                             : LanguageModules::LanguageName(row.languageId);
}

}  // namespace

// --- TDialogsTreeView ------------------------------------------------------------

TDialogsTreeView::TDialogsTreeView(QWidget* parent) : TCustomTreeView(parent) {
  setObjectName(QStringLiteral("DialogsTreeView"));
  setItemDelegate(new TDialogsDelegate(this));
  // Editing starts with a click on a cell that is already selected, or with the edit key; a double
  // click does not start it. Single cells, not whole rows, become current.
  setEditTriggers(SelectedClicked | EditKeyPressed);
  setSelectionBehavior(SelectItems);
  setAllColumnsShowFocus(false);
  header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: palette(button); }"));
  SetGridLines(true);
  InitColumns();
}

void TDialogsTreeView::CreateColumns() {
  AddColumn(tr("Sprache"), Qt::AlignLeft, true, true, dcLanguage, 250);
  AddColumn(tr("Datei"), Qt::AlignLeft, false, false, dcFile, 250);
  AddColumn(tr("Titel"), Qt::AlignLeft, false, false, dcTitle, 250);
  AddColumn(tr("Beschreibung"), Qt::AlignLeft, false, false, dcDescription, 250);
}

void TDialogsTreeView::Fill() {
  setUpdatesEnabled(false);
  // The table is rebuilt from scratch, so pending row edits are dropped, and ClearModified at the
  // end marks the fresh table as unmodified.
  Model()->removeRows(0, Model()->rowCount());
  rows_.clear();
  // Without a program the table stays empty. The tree mode carries the panel's dialog type, as set
  // in DoInitialize.
  if (program_) rows_ = FillDialogRows(*program_, static_cast<TDialogType>(treeMode_));
  for (size_t i = 0; i < rows_.size(); ++i) {
    QList<QStandardItem*> cells;
    for (int c = 0; c < 4; ++c) {
      auto* cell = new QStandardItem;
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // The language column is never editable; the other three columns are.
      if (c != dcLanguage) flags |= Qt::ItemIsEditable;
      cell->setFlags(flags);
      cell->setData(static_cast<int>(i), kRowIndexRole);
      cells.append(cell);
    }
    Model()->appendRow(cells);
    // Each model row finds its TDialogRow through the index stored under kRowIndexRole, not
    // through its own row number.
    UpdateCells(Model()->rowCount() - 1);
  }
  setUpdatesEnabled(true);
  ClearModified();
}

TDialogRow* TDialogsTreeView::RowAt(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  // Null is returned for an invalid index, or when the stored number lies outside rows_.
  const int i = Model()->index(index.row(), 0).data(kRowIndexRole).toInt();
  return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(i)] : nullptr;
}

void TDialogsTreeView::UpdateCells(int modelRow) {
  TDialogRow* row = RowAt(Model()->index(modelRow, 0));
  if (!row) return;
  for (int c = 0; c < Model()->columnCount(); ++c) {
    QString text;
    // ColumnTag maps the shown column to the dc tag given in CreateColumns.
    switch (ColumnTag(c)) {
      case dcLanguage: text = LanguageText(*row); break;
      case dcFile: text = Q(row->sourceFile); break;
      case dcTitle: text = Q(row->title); break;
      case dcDescription: text = Q(row->description); break;
    }
    Model()->item(modelRow, c)->setText(text);
  }
}

void TDialogsTreeView::EndEdit() {
  if (!Editing()) return;
  // The editor's text is written to the row before the editor is closed below.
  if (QWidget* editor = indexWidget(currentIndex())) {
    itemDelegate()->setModelData(editor, model(), currentIndex());
  }
  // Moving the focus commits and closes the editor.
  QModelIndex current = currentIndex();
  setCurrentIndex(QModelIndex());
  setCurrentIndex(current);
  setFocus();
}

void TDialogsTreeView::ClearFocusedFile() {
  const QModelIndex index = currentIndex();
  TDialogRow* row = RowAt(index);
  // The row is looked up before EndEdit. The commit EndEdit makes only changes row fields, so the
  // pointer stays valid.
  EndEdit();
  if (!row) return;
  row->sourceFile.clear();
  row->changed = true;
  UpdateCells(index.row());
  MarkModified();
  viewport()->update();
}

void TDialogsTreeView::EditFocused() {
  const QModelIndex index = currentIndex();
  // The language column never opens an editor.
  if (!index.isValid() || ColumnTag(index.column()) == dcLanguage) return;
  edit(index);
}

bool TDialogsTreeView::ChooseFile(const QModelIndex& index) {
  TDialogRow* row = RowAt(index);
  if (!row) return false;
  // The filter that matches the current file is preselected, through DialogFileFilterIndex.
  const QString chosen = Prompt::OpenFileName(this, QString(), Q(row->sourceFile), tr("Textdateien (*.txt)|*.txt|Richtext-Dateien (*.rtf)|*.rtf|"
                                                 "HTML-Dateien (*.html, *.htm)|*.html;*.htm|Alle Dateien (*.*)|*.*"), QString(),
                                              DialogFileFilterIndex(row->sourceFile));
  // Cancelling returns false. Choosing the same file returns true without marking the table
  // modified.
  if (chosen.isEmpty()) return false;
  if (S(chosen) != row->sourceFile) {
    row->sourceFile = S(chosen);
    row->changed = true;
    UpdateCells(index.row());
    MarkModified();
  }
  return true;
}

void TDialogsTreeView::keyPressEvent(QKeyEvent* event) {
  // Enter opens the editor only while none is open. With an editor open, the key goes to the base
  // class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Editing()) {
    EditFocused();
    event->accept();
    return;
  }
  TCustomTreeView::keyPressEvent(event);
}

void TDialogsTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A right click on the language column, or on blank space, goes to the base handler and shows
    // no menu.
    if (index.isValid() && ColumnTag(index.column()) != dcLanguage) {
      setCurrentIndex(index);
      emit ContextMenuRequested(event->globalPosition().toPoint());
      event->accept();
      return;
    }
  }
  TCustomTreeView::mouseReleaseEvent(event);
}

// --- TDialogsDelegate -------------------------------------------------------------

TDialogsDelegate::TDialogsDelegate(TDialogsTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

QWidget* TDialogsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int kind = tree_->ColumnTag(index.column());
  if (kind == dcLanguage) return nullptr;
  if (kind == dcFile) {
    auto* editor = new TVTButtonEditor(parent);
    editor->SetIndent(8);
    editor->SetMode(pbtmFile);
    editor->setFont(tree_->font());
    editor->SetColors(tree_->palette().color(QPalette::Text), tree_->palette().color(QPalette::Base));
    // The persistent index and the QPointer let the handlers below cope when rows or the editor
    // change before they run. The editor is checked before its text is set.
    QPersistentModelIndex persistent(index);
    QPointer<TVTButtonEditor> guard(editor);
    connect(editor, &TVTButtonEditor::OnButtonClick, tree_, [this, guard, persistent] {
      Prompt::Guarded(tree_, [&] {
        if (tree_->ChooseFile(persistent) && guard)
          if (TDialogRow* row = tree_->RowAt(persistent)) guard->SetText(Q(row->sourceFile));
      });
    });
    // Delete clears the file just as the menu's delete does, but leaves the editor open and blanks
    // its text.
    connect(editor, &TVTButtonEditor::DeletePressed, tree_, [this, guard, persistent] {
      TDialogRow* row = tree_->RowAt(persistent);
      if (!row) return;
      row->sourceFile.clear();
      row->changed = true;
      tree_->UpdateCells(persistent.row());
      tree_->MarkModified();
      if (guard) guard->SetText(QString());
    });
    // The popup-edit flag works once only. The context menu sets it for a file cell, it is cleared
    // here, and the button click is queued so the file chooser opens after the editor is shown.
    if (tree_->PopupEdit()) {
      tree_->SetPopupEdit(false);
      QTimer::singleShot(0, editor, [editor] { emit editor->OnButtonClick(); });
    }
    return editor;
  }
  auto* editor = new TVTStringEditor(parent);
  // This filter makes Up and Down in a text editor move to the neighbouring row; see eventFilter
  // below.
  editor->installEventFilter(const_cast<TDialogsDelegate*>(this));
  return editor;
}

void TDialogsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  TDialogRow* row = tree_->RowAt(index);
  if (!row) return;
  if (auto* button = qobject_cast<TVTButtonEditor*>(editor)) {
    button->SetText(Q(row->sourceFile));
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // In the line editor, the title column edits the title and every other column edits the
    // description.
    line->setText(Q(tree_->ColumnTag(index.column()) == dcTitle ? row->title : row->description));
    line->selectAll();
  }
}

void TDialogsDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  TDialogRow* row = tree_->RowAt(index);
  if (!line || !row) return;
  std::string& field = tree_->ColumnTag(index.column()) == dcTitle ? row->title : row->description;
  const std::string text = S(line->text());
  // A change of case is a change too.
  if (text == field) return;
  field = text;
  row->changed = true;
  tree_->UpdateCells(index.row());
  tree_->MarkModified();
}

void TDialogsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
  // The editor covers exactly the cell's rectangle.
  editor->setGeometry(option.rect);
}

bool TDialogsDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  if (editor && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Up or Down commits and closes the editor, then moves to the same column in the row above or
    // below. On the first or last row the sibling is invalid, so the editor still closes but the
    // current cell stays. The key is always consumed.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      const QModelIndex current = tree_->currentIndex();
      emit commitData(editor);
      emit closeEditor(editor, NoHint);
      const QModelIndex next = current.sibling(current.row() + (key == Qt::Key_Up ? -1 : 1), current.column());
      if (next.isValid()) tree_->setCurrentIndex(next);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// --- TFrameDialogDetails ------------------------------------------------------------

TFrameDialogDetails::TFrameDialogDetails(QWidget* parent) : QWidget(parent) {
  groupBox_ = new QGroupBox(this);
  groupBox_->setObjectName(QStringLiteral("GroupBoxTreeView"));
  checkBoxAktiv_ = new QCheckBox(groupBox_);
  checkBoxAktiv_->setObjectName(QStringLiteral("CheckBoxAktiv"));
  labelDescription_ = new QLabel(groupBox_);
  labelDescription_->setObjectName(QStringLiteral("LabelDescription"));
  // A grey band with white, wrapped text.
  labelDescription_->setAutoFillBackground(true);
  QPalette pal = labelDescription_->palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  pal.setColor(QPalette::WindowText, Qt::white);
  labelDescription_->setPalette(pal);
  labelDescription_->setContentsMargins(6, 3, 6, 3);
  labelDescription_->setWordWrap(true);
  auto* inner = new QVBoxLayout(groupBox_);
  inner->setContentsMargins(6, 6, 6, 6);
  inner->addWidget(labelDescription_);
  treeLayout_ = new QVBoxLayout;
  treeLayout_->setContentsMargins(0, 0, 0, 0);
  inner->addLayout(treeLayout_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(groupBox_);
  // Lets eventFilter catch clicks on the group box.
  groupBox_->installEventFilter(this);

  popupMenuContext_ = new QMenu(this);
  popupMenuContext_->setObjectName(QStringLiteral("PopupMenuContext"));
  QAction* modify = popupMenuContext_->addAction(tr("&Bearbeiten"), this, [this] {
    if (!tree_) return;
    // A popup edit is asked for only when the current cell is in the file column, so the file
    // chooser opens at once.
    tree_->SetPopupEdit(tree_->ColumnTag(tree_->currentIndex().column()) == dcFile);
    tree_->EditFocused();
  });
  modify->setObjectName(QStringLiteral("MenuItemModify"));
  QAction* remove = popupMenuContext_->addAction(tr("&Löschen"), this, [this] {
    if (tree_) tree_->ClearFocusedFile();
  });
  remove->setObjectName(QStringLiteral("MenuItemDelete"));
  connect(checkBoxAktiv_, &QCheckBox::clicked, this, &TFrameDialogDetails::CheckBoxAktivClick);
}

bool TFrameDialogDetails::eventFilter(QObject* object, QEvent* event) {
  // A click on the group box itself toggles the box.
  if (object == groupBox_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    checkBoxAktiv_->toggle();
    // toggle() does not emit clicked, so the click handler is called directly.
    CheckBoxAktivClick();
    return true;
  }
  return QWidget::eventFilter(object, event);
}

void TFrameDialogDetails::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Over the blanks the caption starts with.
  checkBoxAktiv_->adjustSize();
  checkBoxAktiv_->move(9, 0);
  checkBoxAktiv_->raise();
}

bool TFrameDialogDetails::DoInitialize() {
  if (!program_) return false;
  // The languages are normalised before they are compared below.
  NormaliseSupportedLanguages(*program_->SupportedLanguages());
  // The table belongs to one program object: another program, even one
  // with the same (or no) id, gets a table of its own.
  bool keep = tree_ && boundProgram_ == program_ && program_->UniqueId() == uniqueId_;
  if (keep) {
    // Pending edits survive as long as the languages are the same.
    std::set<int32_t> wanted{0}, shown;
    // Only the low byte of each id counts, and id 0 for the default row is always wanted. For
    // example 0x0407 and 0x0807 both map to 0x07, which needs one row.
    for (int32_t id : program_->SupportedLanguages()->Values()) wanted.insert(id & 0xFF);
    for (const TDialogRow& row : tree_->Rows()) shown.insert(row.languageId);
    // Any difference between the two language sets rebuilds the table.
    keep = wanted == shown;
  }
  if (!keep) {
    // Edits still pending belong to the program they were made for.
    if (boundProgram_ && boundProgram_ != program_ && ((tree_ && tree_->Modified()) || checkPending_)) DoApply();
    boundProgram_ = program_;
    uniqueId_ = program_->UniqueId();
    // The old table is destroyed. Its edits were applied above only when the bound program
    // changed; when the same program gets a new language set, those edits are dropped.
    delete tree_;
    tree_ = new TDialogsTreeView(groupBox_);
    // The panels share the height; the table does not ask for more than
    // its rows.
    tree_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    treeLayout_->addWidget(tree_);
    connect(tree_, &TCustomTreeView::OnModified, this, &TFrameDialogDetails::TreeModified);
    connect(tree_, &TDialogsTreeView::ContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenuContext_->popup(pos); });
    // The table needs its mode and program before Fill, because Fill reads both.
    tree_->SetTreeMode(static_cast<TTreeMode>(dialogType_));
    tree_->SetProggi(program_);
    tree_->Fill();
    FitTableRows();
  }
  // Seven leading blanks leave room for the check box, which resizeEvent places at (9,0) over the
  // caption.
  groupBox_->setTitle(QStringLiteral("       ") + TypeCaption(dialogType_));
  labelDescription_->setText(TypeDescription(dialogType_));
  // A box the user changed stays as pending as the table's edits.
  if (!keep || !checkPending_) {
    checkPending_ = false;
    // The box takes the program's active dialog types only when the table is new or the user has
    // left the box alone.
    checkBoxAktiv_->setChecked(program_->ActiveDialogTypes().Has(dialogType_));
  }
  // The table can be used only while the box is checked.
  ApplyCheckBox();
  return true;
}

void TFrameDialogDetails::FitTableRows() {
  // The header and the rows (up to four; more scroll) stay in sight however
  // small the window: the page makes room at the help panel or scrolls.
  const int rows = std::min(tree_->Model()->rowCount(), 4);
  const int rowHeight = rows > 0 ? tree_->sizeHintForRow(0) : tree_->fontMetrics().height();
  tree_->setMinimumHeight(tree_->header()->sizeHint().height() + std::max(rows, 1) * rowHeight +
                          2 * tree_->frameWidth());
}

bool TFrameDialogDetails::DoApply() {
  // Into the program the table was built for, whichever is current now.
  TProgram* program = boundProgram_ ? boundProgram_ : program_;
  if (!program) return false;
  const bool modified = tree_ && tree_->Modified();
  std::vector<TDialogRow> rows;
  if (tree_) {
    // Any open editor is committed first, so the rows copied below include its text.
    tree_->EndEdit();
    // In the order the table shows them.
    for (int r = 0; r < tree_->Model()->rowCount(); ++r)
      if (TDialogRow* row = tree_->RowAt(tree_->Model()->index(r, 0))) rows.push_back(*row);
  }
  std::vector<std::string> missing;
  const bool changed = ApplyDialogRows(*program, dialogType_, checkBoxAktiv_->isChecked(), rows, modified,
                                       projectFileName_ ? S(projectFileName_()) : std::string(), &missing);
  // The box's state has now been applied, so it is no longer pending.
  checkPending_ = false;
  if (tree_ && modified) {
    // Rows are marked unchanged, and the table unmodified, only when the table had edits.
    for (TDialogRow& row : tree_->Rows()) row.changed = false;
    tree_->ClearModified();
    tree_->viewport()->update();
  }
  if (!missing.empty()) {
    QStringList names;
    for (const std::string& m : missing) names << Q(m);
    // A single warning lists every missing file, one per line.
    Prompt::Warning(this, tr("Die Textdatei wurde nicht gefunden; der gespeicherte Dialog bleibt, wie er war:\r\n%1")
                              .arg(names.join(QStringLiteral("\r\n"))));
  }
  return changed;
}

void TFrameDialogDetails::ForgetProgram() {
  // Pending edits are discarded without being applied. The next DoInitialize builds a new table
  // and reads the box from the program.
  delete tree_;
  tree_ = nullptr;
  boundProgram_ = nullptr;
  program_ = nullptr;
  uniqueId_.clear();
  checkPending_ = false;
}

void TFrameDialogDetails::ApplyCheckBox() {
  if (tree_) tree_->setEnabled(checkBoxAktiv_->isChecked());
}

void TFrameDialogDetails::FireProgramModified() {
  // Nothing is reported while the panel is loading or has no program. The program's OnModified
  // callback may be unset.
  if (!loading_ && program_ && program_->OnModified) program_->OnModified();
}

void TFrameDialogDetails::CheckBoxAktivClick() {
  // A change made by the user makes the box pending, so re-initialising for the same program keeps
  // it.
  if (!loading_) checkPending_ = true;
  ApplyCheckBox();
  FireProgramModified();
}

void TFrameDialogDetails::TreeModified() {
  // Reported only while the table counts as modified.
  if (tree_ && tree_->Modified()) FireProgramModified();
}

// --- TFrameDialogs2 -------------------------------------------------------------------

TFrameDialogs2::TFrameDialogs2(QWidget* parent) : TFrameBase(parent) {
  auto* layout = new QVBoxLayout(BaseClient());
  layout->setContentsMargins(8, 0, 8, 8);
  // Panel i gets dialog type i, and the object names follow that order.
  const char* names[] = {"FrameWhatsNew", "FrameEula", "FrameFinalNotes"};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new TFrameDialogDetails(BaseClient());
    panels_[i]->setObjectName(QString::fromLatin1(names[i]));
    panels_[i]->SetDialogType(static_cast<TDialogType>(i));
    layout->addWidget(panels_[i], 1);  // a third of the height each
  }
  // The main window answers "go to the supported languages" by showing that page.
  connect(this, &TFrameDialogs2::OnSelectLanguages, this, [this] { emit OnOpenPage(0, 0); });
}

void TFrameDialogs2::LoadData() {
  for (TFrameDialogDetails* panel : panels_) {
    panel->SetProggi(Proggi());
    panel->SetProjectFileSource([this] { return ProjectFileName(); });
    // The loading flag keeps DoInitialize from reporting the program as modified. If a panel
    // throws, the flag is reset before rethrowing, and the later panels are not initialised.
    panel->SetLoading(true);
    try {
      panel->DoInitialize();
    } catch (...) {
      panel->SetLoading(false);
      throw;
    }
    panel->SetLoading(false);
  }
  // No prompt is shown when there is no program or when languages are already set.
  if (!Proggi() || Proggi()->SupportedLanguages()->Count() > 0) return;
  // Asked once the page is on screen: the main window also binds this page
  // (unseen) before every save, which must not ask.
  QTimer::singleShot(0, this, [this] {
    // Checked again when the timer fires, since the page may have been hidden, or languages
    // chosen, in the meantime.
    if (!isVisible() || !Proggi() || Proggi()->SupportedLanguages()->Count() > 0) return;
    if (Prompt::Ask(this,
                    tr("Bevor Sie Dialoge anlegen können, müssen Sie die unterstützten Sprachen auswählen.\r\n"
                       "Soll zu den unterstützten Sprachen gewechselt werden?")
                        .remove(QLatin1Char('\r')),
                    Prompt::Kind::Confirmation, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) == QMessageBox::Yes)
      emit OnSelectLanguages();
  });
}

void TFrameDialogs2::StoreData() {
  // Each panel applies into the program its table is bound to; the results are ignored.
  for (TFrameDialogDetails* panel : panels_) panel->DoApply();
}

void TFrameDialogs2::ProjectReplaced() {
  // The programs the tables were built for are gone.
  for (TFrameDialogDetails* panel : panels_) panel->ForgetProgram();
}
