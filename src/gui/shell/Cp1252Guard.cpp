#include "Cp1252Guard.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>
#include <QTimer>
#include <QValidator>

#include "Prompt.h"
#include "ShellUtil.h"
#include "base/Cp1252.h"

namespace {

const char* const kGuarded = "norvexCp1252Guard";

// The warning comes after the edit has taken the cleaned text, so that the
// message box never interrupts the editor's own update.
void TellRemoved(QWidget* edit, const QString& removed) {
  QPointer<QWidget> target(edit);
  QTimer::singleShot(0, edit, [target, removed] {
    if (!target) return;
    Prompt::Warning(target->window(),
                    TCp1252Guard::tr("Die Zeichen \"%1\" können nicht gespeichert werden: die Projektdatei "
                                     "kennt nur den Zeichensatz Windows-1252. Sie wurden entfernt.")
                        .arg(removed));
  });
}

// Cleans the text before a line edit takes it.
class TCp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    std::string removed;
    const QString kept = Q(WithoutUnrepresentable(S(input), removed));
    if (removed.empty()) return Acceptable;
    pos = std::max(0, std::min(static_cast<int>(kept.size()), pos - static_cast<int>(input.size() - kept.size())));
    input = kept;
    if (auto* edit = qobject_cast<QWidget*>(parent())) TellRemoved(edit, Q(removed));
    return Acceptable;
  }
};

bool MarkGuarded(QObject* edit) {
  if (edit->property(kGuarded).toBool()) return false;
  edit->setProperty(kGuarded, true);
  return true;
}

// Multi-line editors have no validator: the characters are taken out of
// the document right after the change, keeping its formatting (their pages
// store on every change, so the clean text is the one that stays).
template <class Edit>
void GuardDocument(Edit* edit) {
  if (!MarkGuarded(edit)) return;
  auto busy = std::make_shared<bool>(false);
  QObject::connect(edit, &Edit::textChanged, edit, [edit, busy] {
    if (*busy || edit->isReadOnly()) return;
    std::string removed;
    WithoutUnrepresentable(S(edit->toPlainText()), removed);
    if (removed.empty()) return;
    *busy = true;
    QTextDocument* doc = edit->document();
    const QString characters = Q(removed);
    for (int i = 0; i < characters.size();) {
      const int len = characters[i].isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
      const QString c = characters.mid(i, len);
      i += len;
      for (QTextCursor found = doc->find(c); !found.isNull(); found = doc->find(c, found))
        found.removeSelectedText();
    }
    *busy = false;
    emit edit->textChanged();  // the page stores the clean text
    TellRemoved(edit, characters);
  });
}

}  // namespace

void TCp1252Guard::Install() {
  static TCp1252Guard* guard = nullptr;
  if (guard || !qApp) return;
  guard = new TCp1252Guard(qApp);
  qApp->installEventFilter(guard);
}

void TCp1252Guard::Guard(QLineEdit* edit) {
  // An edit with a validator of its own (numbers, codes) accepts no such
  // character anyway.
  if (edit->validator() || !MarkGuarded(edit)) return;
  edit->setValidator(new TCp1252Validator(edit));
}

void TCp1252Guard::Guard(QPlainTextEdit* edit) { GuardDocument(edit); }
void TCp1252Guard::Guard(QTextEdit* edit) { GuardDocument(edit); }

bool TCp1252Guard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // The file dialogs name files of the vendor's computer, not project text.
    if (!qobject_cast<QFileDialog*>(widget->window())) {
      if (auto* line = qobject_cast<QLineEdit*>(widget))
        Guard(line);
      else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        Guard(plain);
      else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        Guard(rich);
    }
  }
  return QObject::eventFilter(watched, event);
}
