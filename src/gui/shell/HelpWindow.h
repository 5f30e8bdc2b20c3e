#pragma once
// The help window: shows the pages of the "Help" folder next to the
// program (topics such as "/html/index.htm").

#include <QWidget>

class QTextBrowser;

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  // Shows a topic in the one help window (created on first use).
  static void ShowTopic(QWidget* owner, const QString& topic);
  // The file of a topic, empty when it is not installed.
  static QString TopicFile(const QString& topic);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  explicit THelpWindow(QWidget* parent);
  void Show(const QString& topic);
  QTextBrowser* viewer_;
  QString topic_;
};
