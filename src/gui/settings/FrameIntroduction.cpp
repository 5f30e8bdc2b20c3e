/*
 * Shows a fixed-size icon beside a word-wrapped text. The caller picks the text through
 * SetIntroductionType and sets the icon with SetIntroImage after construction. GetFrameType hides
 * the help area for this page.
 */
#include "FrameIntroduction.h"

#include <QHBoxLayout>
#include <QLabel>

TFrameIntroduction::TFrameIntroduction(QWidget* parent) : TFrameBase(parent) {
  introImage_ = new QLabel(BaseClient());
  introImage_->setObjectName(QStringLiteral("IntroImage"));
  // At a fixed 32×32 the icon never grows, and the text column, with stretch 1, takes the rest of
  // the width.
  introImage_->setFixedSize(32, 32);
  labelText_ = new QLabel(BaseClient());
  labelText_->setObjectName(QStringLiteral("LabelText"));
  labelText_->setWordWrap(true);
  labelText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QHBoxLayout(BaseClient());
  layout->setContentsMargins(16, 8, 16, 4);
  layout->setSpacing(16);
  layout->addWidget(introImage_, 0, Qt::AlignTop);
  layout->addWidget(labelText_, 1);
}

TFrameType TFrameIntroduction::GetFrameType() {
  SetHelpVisible(false);
  return ftIntroduction;
}

// Each of the four enum values has its own text; the final empty return is reached only by a value
// outside the enum.
QString TFrameIntroduction::TextOf(TIntroductionType type) {
  switch (type) {
    case itCommon:
      return tr("Hier lassen sich umfangreiche Einstellungen und Informationen zum Projekt hinterlegen. \r\n\r\n"
                "Wählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen anzugeben.");
    case itFiles:
      return tr("Hier werden Dateien, Registry-Werte, Controls und Module definiert, die aktualisiert werden "
                "sollen. \r\n\r\nWählen Sie den entsprechenden Menüpunkt, um die gewünschten Informationen "
                "anzugeben.");
    case itDialogs:
      return tr("Hier werden Meldungen und Lizenzvereinbarungen definiert, die dem Anwender im Verlauf des "
                "Updates angezeigt werden sollen. \r\n\r\nWählen Sie den entsprechenden Menüpunkt, um die "
                "gewünschten Informationen anzugeben.");
    case itRelease:
      return tr("Hier werden die Update-Dateien erzeugt und auf den Update-Server geladen. Abschließend kann "
                "das Update getestet werden. \r\n\r\nWählen Sie den entsprechenden Menüpunkt, um die "
                "gewünschten Informationen anzugeben.");
  }
  return QString();
}

void TFrameIntroduction::SetIntroductionType(TIntroductionType type) {
  type_ = type;
  // The texts carry "\r\n" pairs. Removing each '\r' leaves plain line breaks for the label, so
  // Text() returns the string without them.
  labelText_->setText(QString(TextOf(type)).remove('\r'));
}

void TFrameIntroduction::SetIntroImage(const QPixmap& picture) { introImage_->setPixmap(picture); }

QString TFrameIntroduction::Text() const { return labelText_->text(); }
