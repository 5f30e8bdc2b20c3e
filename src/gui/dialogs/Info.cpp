/*
 * A fixed-size information dialog showing the program icon and name, the module version and a
 * home-page link. The version is read again on each showing, the dialog is centred over its
 * parent, and only Escape and Enter reach the default dialog key handling.
 */
#include "Info.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Icons.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

TfrmInfo::TfrmInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInfo"));
  setWindowTitle(tr("Information"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* image = new QLabel(this);
  image->setPixmap(Icons::ProgramIcon().pixmap(64, 64));
  auto* title = new QLabel(QStringLiteral("NorvexAdmin"), this);
  title->setObjectName(QStringLiteral("lblTitle"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  title->setFont(big);
  lblVersion_ = new QLabel(this);
  lblVersion_->setObjectName(QStringLiteral("lblVersion"));
  auto* link = new QLabel(this);
  link->setObjectName(QStringLiteral("lblHomepage"));
  // The escaped home-page address is both the link target and the shown text. Clicking it passes
  // the address to ShellOpen.
  link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(ProductHomepage().toHtmlEscaped()));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this, [](const QString& url) { ShellOpen(S(url)); });

  auto* buttonOk = new QPushButton(tr("&OK"), this);
  buttonOk->setObjectName(QStringLiteral("ButtonOk"));
  buttonOk->setDefault(true);
  connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(lblVersion_);
  text->addSpacing(8);
  text->addWidget(link);
  text->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(image, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(buttonOk);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  // SetFixedSize locks the dialog to the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed dialog border
}

QString TfrmInfo::VersionText(int major, int minor, int release, int build) {
  if (major == 0 && minor == 0 && release == 0) return QStringLiteral("--");
  return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString TfrmInfo::ShownVersion() const { return lblVersion_->text(); }

void TfrmInfo::showEvent(QShowEvent* event) {
  // The version is read from the module on every showing rather than once in the constructor.
  const FileVersionNumbers v = GetModuleVersion();
  lblVersion_->setText(VersionText(v.major, v.minor, v.release, v.build));
  // Centres the dialog's rectangle on the parent's geometry before the base class shows it; with
  // no parent, the position is left alone.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TfrmInfo::keyPressEvent(QKeyEvent* event) {
  // Escape closes, Enter presses OK, every other key is swallowed.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // QDialog handles these keys: Escape rejects and Enter presses the default OK button.
    QDialog::keyPressEvent(event);
    return;
  }
  event->accept();
}
