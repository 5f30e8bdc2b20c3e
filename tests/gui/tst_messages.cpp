// The core's messages in the English module: every message of the catalog
// has its English text there, with the same placeholders.
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QtTest>

#include "base/Messages.h"
#include "shell/GuiInteraction.h"

namespace {

// Collects the distinct placeholders of a text as a set, so their order and how often they repeat
// do not count. For example, "%2 von %1 (%1)" gives {%1, %2}. The pattern reads a single digit, so
// "%10" is taken as "%1".
QSet<QString> Placeholders(const QString& text) {
  QSet<QString> found;
  static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
  for (auto it = placeholder.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
  return found;
}

}  // namespace

class TestMessages : public QObject {
  Q_OBJECT
 private slots:
  void everyMessageHasItsEnglishText();
  void outsideTextsStayAsTheyAre();
  void nestedMessagesAreTranslatedToo();
};

void TestMessages::everyMessageHasItsEnglishText() {
  QTranslator english;
  // The English module comes from the build's binary folder. If it fails to load, the test stops
  // before any lookup.
  QVERIFY(english.load(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU")));
  QStringList missing, mismatched;
  // Walks every id from 0 to kMessageCount - 1, so each message added to the catalog is checked
  // without listing it here.
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<TMessageId>(i);
    // No text, and texts from outside the catalog: nothing to translate.
    if (id == TMessageId::None || id == TMessageId::Text) continue;
    // The German format is the source text in the "Messages" context, with the message name as the
    // disambiguation. An empty result means the module has no entry for that pair.
    const QString text = english.translate("Messages", GermanFormat(id), MessageName(id));
    // A present text must use exactly the placeholders of its German format. Otherwise an argument
    // would be lost or made up in English.
    if (text.isEmpty())
      missing << QString::fromUtf8(MessageName(id));
    else if (Placeholders(text) != Placeholders(QString::fromUtf8(GermanFormat(id))))
      mismatched << QString::fromUtf8(MessageName(id));
  }
  // Names are gathered before asserting, so one run reports every missing or mismatched message at
  // once.
  QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no English text: ") + missing.join(QStringLiteral(", "))));
  QVERIFY2(mismatched.isEmpty(),
           qPrintable(QStringLiteral("placeholders differ: ") + mismatched.join(QStringLiteral(", "))));
}

void TestMessages::outsideTextsStayAsTheyAre() {
  // A server's reply or an error text is shown as it came, even where it
  // reads like one of the program's own sentences.
  QTranslator english;
  QVERIFY(english.load(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU")));
  QCoreApplication::installTranslator(&english);
  QCOMPARE(MessageText(TextMessage("Benutzerabbruch")), QStringLiteral("Benutzerabbruch"));
  QCOMPARE(MessageText(TextMessage("550 %1 denied")), QStringLiteral("550 %1 denied"));
  // Only the frame sentence is translated. The argument keeps its "%1" verbatim and is not filled
  // in a second time.
  QCOMPARE(MessageText(Msg(TMessageId::LockNotRemoved, "550 %1 denied")),
           QStringLiteral("The upload lock could not be removed: 550 %1 denied"));
  QCoreApplication::removeTranslator(&english);
}

void TestMessages::nestedMessagesAreTranslatedToo() {
  QTranslator english;
  QVERIFY(english.load(QStringLiteral(NORVEX_BIN_DIR "/NorvexAdmin.ENU")));
  QCoreApplication::installTranslator(&english);
  // A message passed as the argument of another is translated on its own and then put into its
  // outer sentence.
  const TMessage question = Msg(TMessageId::RecreateBeforeUpload, Msg(TMessageId::ChecksumDiffers, "a.txt"));
  QCOMPARE(MessageText(question), QStringLiteral("The project must be created again before the upload.\r\n"
                                                 "Reason: Checksum differs: a.txt\r\n"
                                                 "Do you want to create the project now?"));
  // The outer FTP status frame turns English, while the server's reply inside stays German.
  QCOMPARE(MessageText(Msg(TMessageId::FtpStatus, TextMessage("230 Verbunden."))),
           QStringLiteral("FTP status: 230 Verbunden."));
  QCoreApplication::removeTranslator(&english);
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
