/*
 * A dialog that shows a prepared mail read-only so the user can send it by hand. Copy puts the
 * mail's text on the clipboard and Save copies the attachment file to a place the user picks; both
 * report their result in the feedback label under the form. The mail is copied into the dialog, so
 * later changes to the caller's struct have no effect.
 */
#include "MailByHand.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/FileUtil.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"

TfrmMailByHand::TfrmMailByHand(const TMailByHand& mail, QWidget* parent) : QDialog(parent), mail_(mail) {
  setObjectName(QStringLiteral("frmMailByHand"));
  setWindowTitle(tr("E-Mail selbst senden"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Only the file name of the attachment is shown, in the message and the form; the full path is
  // used only when saving.
  const QString attachment = QFileInfo(mail_.Attachment).fileName();

  message_ = new QLabel(tr("Kein E-Mail-Programm hat die Nachricht mit ihrer Anlage übernommen.\n"
                           "Bitte senden Sie sie selbst: Kopieren Sie den Text in eine neue E-Mail und hängen "
                           "Sie die gespeicherte Datei %1 an.")
                            .arg(attachment),
                        this);
  message_->setObjectName(QStringLiteral("LabelMessage"));
  message_->setWordWrap(true);
  // Plain text, so a file name or mail text is never read as rich text.
  message_->setTextFormat(Qt::PlainText);

  auto* to = new QLineEdit(mail_.To, this);
  auto* subject = new QLineEdit(mail_.Subject, this);
  for (QLineEdit* e : {to, subject}) e->setReadOnly(true);
  // Carriage returns are removed so that a CRLF body shows single line breaks.
  auto* body = new QPlainTextEdit(QString(mail_.Body).remove(QLatin1Char('\r')), this);
  body->setReadOnly(true);
  auto* form = new QFormLayout;
  form->addRow(tr("An:"), to);
  form->addRow(tr("Betreff:"), subject);
  form->addRow(tr("Nachricht:"), body);
  form->addRow(tr("Anlage:"), new QLabel(attachment, this));

  feedback_ = new QLabel(this);
  feedback_->setObjectName(QStringLiteral("LabelFeedback"));
  feedback_->setTextFormat(Qt::PlainText);
  feedback_->setWordWrap(true);

  auto* copy = new QPushButton(tr("Text &kopieren"), this);
  copy->setObjectName(QStringLiteral("ButtonCopy"));
  auto* save = new QPushButton(tr("Anlage &speichern..."), this);
  save->setObjectName(QStringLiteral("ButtonSave"));
  auto* close = new QPushButton(tr("&Schließen"), this);
  close->setObjectName(QStringLiteral("ButtonClose"));
  close->setDefault(true);
  connect(copy, &QPushButton::clicked, this, &TfrmMailByHand::CopyText);
  connect(save, &QPushButton::clicked, this, [this] { SaveAttachment(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addStretch(1);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addLayout(form, 1);
  layout->addWidget(feedback_);
  layout->addLayout(buttons);
  resize(560, 380);
}

// Produces "An:" and "Betreff:" lines, an empty line and the body without carriage returns.
QString TfrmMailByHand::MailText() const {
  return tr("An: %1\nBetreff: %2\n\n%3").arg(mail_.To, mail_.Subject, QString(mail_.Body).remove(QLatin1Char('\r')));
}

void TfrmMailByHand::CopyText() {
  QApplication::clipboard()->setText(MailText());
  feedback_->setText(tr("Der Text der Nachricht ist in der Zwischenablage."));
}

bool TfrmMailByHand::SaveAttachment() {
  const QString name = QFileInfo(mail_.Attachment).fileName();
  // The file name of the attachment is offered as the default name for the save.
  const QString target =
      Prompt::SaveFileName(this, tr("Anlage speichern"), name, tr("XML-Dateien (*.xml)|*.xml"), QStringLiteral("xml"));
  if (target.isEmpty()) return false;
  QFile source(mail_.Attachment);
  QString reason;
  if (!source.open(QIODevice::ReadOnly)) {
    reason = source.errorString();
  } else {
    // The whole file is read into memory first; an open or read error is kept in reason and
    // nothing is written.
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError) {
      reason = source.errorString();
    } else {
      try {
        // Written under a temporary name and moved into place: a full disk
        // leaves no half file behind.
        WriteFileAtomic(S(target), std::string_view(content.constData(), static_cast<size_t>(content.size())));
      } catch (const std::exception& e) {
        reason = Prompt::MessageOf(e);
      }
    }
  }
  // Every failure, from open, read or write, ends in this one error message naming the target.
  if (!reason.isEmpty()) {
    Prompt::Error(this, tr("Die Datei %1 konnte nicht gespeichert werden:\n%2").arg(target, reason));
    return false;
  }
  // Success is shown in the feedback label, not in a message box.
  feedback_->setText(tr("Die Anlage wurde als %1 gespeichert.").arg(target));
  return true;
}
