#pragma once
// No mail program took a prepared mail with its attachment: the dialog says
// so and lets the user send it by hand, with the mail's text copied to the
// clipboard and the attachment saved where the user wants it.
#include <QDialog>
#include <QString>

class QLabel;

struct TMailByHand {
  QString To;
  QString Subject;
  QString Body;
  QString Attachment;  // the file to attach
};

class TfrmMailByHand : public QDialog {
  Q_OBJECT
 public:
  TfrmMailByHand(const TMailByHand& mail, QWidget* parent = nullptr);

  // Recipient, subject and body as the clipboard gets them.
  QString MailText() const;
  // "Text kopieren": the mail's text onto the clipboard.
  void CopyText();
  // "Anlage speichern...": asks where and copies the attachment there, the
  // whole file or nothing. False when cancelled or failed (said).
  bool SaveAttachment();
  QLabel* Message() const { return message_; }
  QLabel* Feedback() const { return feedback_; }

 private:
  TMailByHand mail_;
  QLabel* message_;
  QLabel* feedback_;
};
