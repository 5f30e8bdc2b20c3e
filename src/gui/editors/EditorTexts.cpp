/*
 * Turns model values, namely abstract folder ids and group types, into display text through the
 * language module's "EditorTexts" context. It also commits a label edit that is still open in a
 * view. The model's own names are passed as the source text to QCoreApplication::translate, so a
 * name with no translation shows as the model wrote it.
 */
#include "EditorTexts.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>

#include "model/AbstractDirs.h"

namespace {

// Listed here so that the language module carries them; the model keeps
// the German originals.
[[maybe_unused]] const char* const kNames[] = {
    QT_TRANSLATE_NOOP("EditorTexts", "Systemsteuerung"),
    QT_TRANSLATE_NOOP("EditorTexts", "Desktop"),
    QT_TRANSLATE_NOOP("EditorTexts", "Drives"),
    QT_TRANSLATE_NOOP("EditorTexts", "Schriftordner"),
    QT_TRANSLATE_NOOP("EditorTexts", "Netzwerkumgebung"),
    QT_TRANSLATE_NOOP("EditorTexts", "Network"),
    QT_TRANSLATE_NOOP("EditorTexts", "Eigene Dateien"),
    QT_TRANSLATE_NOOP("EditorTexts", "Drucker"),
    QT_TRANSLATE_NOOP("EditorTexts", "Programme"),
    QT_TRANSLATE_NOOP("EditorTexts", "Zuletzt verwendete Dokumente"),
    QT_TRANSLATE_NOOP("EditorTexts", "Senden an"),
    QT_TRANSLATE_NOOP("EditorTexts", "Startmenu"),
    QT_TRANSLATE_NOOP("EditorTexts", "Autostart"),
    QT_TRANSLATE_NOOP("EditorTexts", "Vorlagen"),
    QT_TRANSLATE_NOOP("EditorTexts", "Favoriten"),
    QT_TRANSLATE_NOOP("EditorTexts", "Startmenu - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Programme - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Autostart - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Desktop - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Anwendungsdaten"),
    QT_TRANSLATE_NOOP("EditorTexts", "Favoriten - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Verlauf"),
    QT_TRANSLATE_NOOP("EditorTexts", "Temp-Verzeichnis"),
    QT_TRANSLATE_NOOP("EditorTexts", "Installationsverzeichnis"),
    QT_TRANSLATE_NOOP("EditorTexts", "Windows-Verzeichnis"),
    QT_TRANSLATE_NOOP("EditorTexts", "System-Verzeichnis"),
    QT_TRANSLATE_NOOP("EditorTexts", "Anwendungsdaten - Alle Benutzer"),
    QT_TRANSLATE_NOOP("EditorTexts", "Eigene Bilder"),
    QT_TRANSLATE_NOOP("EditorTexts", "Eigene Musik"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Nicht definiert>"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Anwendungsdateien>"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Systemdateien>"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Hilfedateien>"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Bilddateien>"),
    QT_TRANSLATE_NOOP("EditorTexts", "<Daten>"),
};

// Looks the text up under the same context that the kNames table is marked with. With no
// translation loaded, the text comes back unchanged.
QString Translate(const std::string& text) {
  return QCoreApplication::translate("EditorTexts", text.c_str());
}

}  // namespace

QString AbstractDirName(TAbstractDir dir) { return Translate(DisplayNameOf(dir)); }

// A folder named "Temp-Verzeichnis" gives "< Temp-Verzeichnis >", with a blank inside each
// bracket; group type captions get no brackets added here.
QString AbstractDirCaption(TAbstractDir dir) { return QStringLiteral("< %1 >").arg(AbstractDirName(dir)); }

QString GroupTypeCaption(TGroupType type) { return Translate(GroupTypeName(type)); }

void CommitOpenEdit(QAbstractItemView* view) {
  static bool committing = false;  // the commit itself reports a change
  // A call made while a commit is running returns at once, so the same edit is not committed a
  // second time from inside itself.
  if (committing || !view) return;
  // An open label editor is a child of the viewport that has the focus.
  QWidget* editor = QApplication::focusWidget();
  // The focus widget counts as the view's editor only when its parent is this view's viewport.
  // Focus in another view or dialog leaves this view untouched.
  if (!editor || editor->parentWidget() != view->viewport()) return;
  // The view's own slots, as pressing Enter in the editor would call them.
  committing = true;
  // The slots are reached by name because they are protected. Data is committed before the editor
  // is closed, so the typed text reaches the model before the editor goes away.
  QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
  QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
                            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  // Both invocations above run synchronously in this thread, so the flag covers the whole commit.
  committing = false;
}
