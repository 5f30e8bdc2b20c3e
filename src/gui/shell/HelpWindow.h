#pragma once
// The help window: shows the pages of the "Help" folder next to the
// program (topics such as "/html/index.htm").

#include <QWidget>

class QTextBrowser;

// A widget's own help topic (a QString property; dialogs set it), for F1.
inline constexpr const char* kHelpTopicProperty = "helpTopic";

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  // Shows a topic in the one help window (created on first use).
  static void ShowTopic(QWidget* owner, const QString& topic);
  // The file of a topic, empty when it is not installed.
  static QString TopicFile(const QString& topic);
  // The topic the help window shows; empty before the first one.
  static QString ShownTopic();
  // The help topic of a widget for F1: its own or the nearest parent's
  // kHelpTopicProperty, or the help page of the page it sits on; empty
  // when none of them has one.
  static QString TopicOf(const QWidget* widget);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  explicit THelpWindow(QWidget* parent);
  void Show(const QString& topic);
  QTextBrowser* viewer_;
  QString topic_;
};
