/*
 * Keeps a single help window for the application, held through a QPointer that turns null again
 * once the window closes and deletes itself. ShowTopic creates the window on first use, then loads
 * the topic and raises it. TopicOf finds a widget's topic by walking up its parents.
 */
#include "HelpWindow.h"

#include <QEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "FrameBase.h"
#include "Icons.h"
#include "ShellUtil.h"

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), viewer_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(Icons::ProgramIcon());
  viewer_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewer_);
  resize(760, 560);
}

QString THelpWindow::TopicFile(const QString& topic) {
  return FindHelpFile(topic);
}

namespace {
QPointer<THelpWindow>& TheWindow() {
  static QPointer<THelpWindow> window;
  return window;
}
}  // namespace

QString THelpWindow::ShownTopic() { return TheWindow() ? TheWindow()->topic_ : QString(); }

// The nearest widget with a non-empty help topic property wins. Failing that, the first enclosing
// page gives its frame's help file; with neither, the result is empty.
QString THelpWindow::TopicOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant own = w->property(kHelpTopicProperty);
    if (own.isValid() && !own.toString().isEmpty()) return own.toString();
    if (auto* page = qobject_cast<const TFrameBase*>(w)) return const_cast<TFrameBase*>(page)->GetHelpFileName();
  }
  return {};
}

void THelpWindow::ShowTopic(QWidget* owner, const QString& topic) {
  QPointer<THelpWindow>& window = TheWindow();
  if (!window) {
    window = new THelpWindow(owner);
    FitIntoScreen(window, owner);  // a window the user moved stays where it is
  }
  window->Show(topic);
  window->show();
  window->raise();
  window->activateWindow();
}

void THelpWindow::Show(const QString& topic) {
  topic_ = topic;
  setWindowTitle(tr("NorvexAdmin Hilfe"));
  const QString file = TopicFile(topic);
  // A topic without an installed file shows a note naming it, HTML-escaped, instead of an empty
  // viewer.
  if (file.isEmpty())
    viewer_->setHtml(tr("<p>Die Hilfeseite <b>%1</b> ist nicht installiert.</p>").arg(topic.toHtmlEscaped()));
  else
    viewer_->setSource(QUrl::fromLocalFile(file));
}

void THelpWindow::changeEvent(QEvent* event) {
  // Reloading rebuilds the title and any missing-page note in the new language.
  if (event->type() == QEvent::LanguageChange && !topic_.isEmpty()) Show(topic_);
  QWidget::changeEvent(event);
}
