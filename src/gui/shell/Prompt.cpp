/*
 * Routes every message box, file dialog, input box and modal dialog either to an installed test
 * hook or to a real Qt dialog. The two hooks live in function-local statics. When the Hook is set,
 * Ask, the file dialogs, DirectoryName and InputText build a Request and use its Reply instead of
 * showing anything, while DialogHook does the same for Exec. Without hooks, message boxes get
 * translated titles and button captions and an arrow cursor, and file dialogs take a pipe filter
 * converted by QtFilter. Guarded and MessageOf turn exceptions into the text shown in the error
 * box.
 */
#include "Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

#include "GuiInteraction.h"
#include "ShellUtil.h"

namespace Prompt {
namespace {

// Function-local statics are constructed on first call, so the hooks exist before any use
// regardless of static initialisation order.
Hook& TheHook() {
  static Hook hook;
  return hook;
}
DialogHook& TheDialogHook() {
  static DialogHook hook;
  return hook;
}

// Information and every non-message kind fall to the default title.
QString TitleOf(Kind kind) {
  switch (kind) {
    case Kind::Warning:
      return QCoreApplication::translate("Prompt", "Warnung");
    case Kind::Error:
      return QCoreApplication::translate("Prompt", "Fehler");
    case Kind::Confirmation:
      return QCoreApplication::translate("Prompt", "Bestätigen");
    default:
      return QCoreApplication::translate("Prompt", "Information");
  }
}

QMessageBox::Icon IconOf(Kind kind) {
  switch (kind) {
    case Kind::Warning:
      return QMessageBox::Warning;
    case Kind::Error:
      return QMessageBox::Critical;
    case Kind::Confirmation:
      return QMessageBox::Question;
    default:
      return QMessageBox::Information;
  }
}

// The German captions of the standard buttons, so that they follow the
// language module like every other text.
void TranslateButtons(QMessageBox& box) {
  // QT_TRANSLATE_NOOP only marks the strings for extraction; the actual lookup happens in the
  // translate call below.
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } captions[] = {
      {QMessageBox::Yes, QT_TRANSLATE_NOOP("Prompt", "&Ja")},
      {QMessageBox::No, QT_TRANSLATE_NOOP("Prompt", "&Nein")},
      {QMessageBox::Ok, QT_TRANSLATE_NOOP("Prompt", "OK")},
      {QMessageBox::Cancel, QT_TRANSLATE_NOOP("Prompt", "Abbrechen")},
      {QMessageBox::Ignore, QT_TRANSLATE_NOOP("Prompt", "&Ignorieren")},
  };
  for (const auto& c : captions)
    if (QAbstractButton* b = box.button(c.button)) b->setText(QCoreApplication::translate("Prompt", c.text));
}

}  // namespace

void SetHook(Hook hook) { TheHook() = std::move(hook); }
void SetDialogHook(DialogHook hook) { TheDialogHook() = std::move(hook); }

QMessageBox::StandardButton Ask(QWidget* parent, const QString& text, Kind kind,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
  // The hook sees kind, title, text and buttons but not parent or defaultButton; its Reply button
  // is returned as is, and a default Reply means Cancel.
  if (TheHook()) {
    Request r;
    r.kind = kind;
    r.title = TitleOf(kind);
    r.text = text;
    r.buttons = buttons;
    return TheHook()(r).button;
  }
  // Windows line breaks are reduced to "\n" before display.
  QMessageBox box(IconOf(kind), TitleOf(kind), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  buttons, parent);
  box.setDefaultButton(defaultButton);
  TranslateButtons(box);
  // An arrow cursor is forced over any busy cursor a caller set, and is restored right after the
  // box closes.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const auto result = static_cast<QMessageBox::StandardButton>(box.exec());
  QApplication::restoreOverrideCursor();
  return result;
}

void Error(QWidget* parent, const QString& text) {
  Ask(parent, text, Kind::Error, QMessageBox::Ok, QMessageBox::Ok);
}
void Warning(QWidget* parent, const QString& text) {
  Ask(parent, text, Kind::Warning, QMessageBox::Ok, QMessageBox::Ok);
}
void Information(QWidget* parent, const QString& text) {
  Ask(parent, text, Kind::Information, QMessageBox::Ok, QMessageBox::Ok);
}

QString QtFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split('|');
  QStringList out;
  // Pieces are taken in caption/pattern pairs, and a trailing unpaired piece is ignored. "Text
  // (*.a)|*.a;*.b|Alle (*.*)|*.*" gives "Text (*.a *.b);;Alle (*.*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    // The caption already names the patterns; Qt wants them in brackets.
    caption.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
    out << QStringLiteral("%1 (%2)").arg(caption, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

namespace {
QString RunFileDialog(QWidget* parent, Kind kind, const QString& title, const QString& proposal,
                      const QString& filter, const QString& defaultSuffix, int filterIndex = -1) {
  // The proposal travels in text and the filter in extra; only an Ok reply yields a name, and
  // anything else gives the empty cancel result.
  if (TheHook()) {
    Request r;
    r.kind = kind;
    r.title = title;
    r.text = proposal;
    r.extra = filter;
    r.filterIndex = filterIndex;
    Reply reply = TheHook()(r);
    return reply.button == QMessageBox::Ok ? reply.text : QString();
  }
  QFileDialog dialog(parent, title);
  // Split back into a list so filterIndex can pick the filter shown first; an index out of range
  // keeps Qt's default.
  const QStringList filters = QtFilter(filter).split(QStringLiteral(";;"));
  dialog.setNameFilters(filters);
  if (filterIndex >= 0 && filterIndex < filters.size()) dialog.selectNameFilter(filters[filterIndex]);
  dialog.setDefaultSuffix(defaultSuffix);
  if (kind == Kind::SaveFile) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // asks before overwriting
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  const QFileInfo info(proposal);
  if (!proposal.isEmpty()) {
    // A bare name such as "x.txt" has path "." and keeps the dialog's default folder; a folder is
    // only set when the proposal names one that exists, while the file name is preselected either
    // way.
    if (info.dir().exists() && info.path() != QStringLiteral("."))
      dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  // Cancel, or an accept without a file, both give an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}
}  // namespace

QString OpenFileName(QWidget* parent, const QString& title, const QString& proposal,
                     const QString& filter, const QString& defaultSuffix, int filterIndex) {
  return RunFileDialog(parent, Kind::OpenFile, title, proposal, filter, defaultSuffix, filterIndex);
}

QString SaveFileName(QWidget* parent, const QString& title, const QString& proposal,
                     const QString& filter, const QString& defaultSuffix) {
  return RunFileDialog(parent, Kind::SaveFile, title, proposal, filter, defaultSuffix);
}

QString DirectoryName(QWidget* parent, const QString& title, const QString& start) {
  if (TheHook()) {
    Request r;
    r.kind = Kind::Directory;
    r.title = title;
    r.text = start;
    Reply reply = TheHook()(r);
    return reply.button == QMessageBox::Ok ? reply.text : QString();
  }
  return QFileDialog::getExistingDirectory(parent, title, start);
}

bool InputText(QWidget* parent, const QString& title, const QString& prompt, QString& value) {
  if (TheHook()) {
    Request r;
    r.kind = Kind::Input;
    r.title = title;
    r.text = prompt;
    // The current value goes in as extra, and value is only overwritten on an Ok reply.
    r.extra = value;
    Reply reply = TheHook()(r);
    if (reply.button != QMessageBox::Ok) return false;
    value = reply.text;
    return true;
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(value);
  dialog.setOkButtonText(QCoreApplication::translate("Prompt", "OK"));
  dialog.setCancelButtonText(QCoreApplication::translate("Prompt", "Abbrechen"));
  // Wide enough for its title and a name of some length (the box sizes
  // itself by its contents, so the field decides).
  if (auto* field = dialog.findChild<QLineEdit*>())
    field->setMinimumWidth(std::max(340, dialog.fontMetrics().horizontalAdvance(title) + 140));
  // On cancel, value keeps what the caller passed in.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue();
  return true;
}

int Exec(QDialog* dialog) {
  // Fitting happens on both paths, so a hooked dialog has the same geometry as a real one.
  FitIntoScreen(dialog, dialog->parentWidget());
  if (TheDialogHook()) {
    // Preset to Rejected so that a hook that never finishes the dialog yields Rejected; the dialog
    // is shown non-modally for the hook to drive and hidden afterwards.
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    TheDialogHook()(dialog);
    const int result = dialog->result();
    dialog->hide();
    return result;
  }
  return dialog->exec();
}

// The more specific types are checked first; other exceptions fall back to what() read as UTF-8.
QString MessageOf(const std::exception& e) {
  if (auto* shell = dynamic_cast<const EShellError*>(&e)) return shell->Message();
  // The core's errors in the interface language.
  if (auto* core = dynamic_cast<const EMessageError*>(&e)) return MessageText(core->Message());
  return QString::fromUtf8(e.what());
}

void Guarded(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    Error(parent, MessageOf(e));
  }
}

}  // namespace Prompt

// message_ is declared before utf8_, so it is initialised first and the UTF-8 copy is made from
// the moved-in text; what() points into utf8_ for the life of the exception.
EShellError::EShellError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
