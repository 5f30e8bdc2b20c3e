/*
 * Shows the start picture in a frameless, always-on-top window sized exactly to the picture and
 * centred on the primary screen's free area; closing does not delete it.
 */
#include "Splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "shell/Icons.h"

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* picture = new QLabel(this);
  picture->setPixmap(Icons::SplashPicture());
  picture->move(0, 0);
  picture->adjustSize();
  setFixedSize(picture->size());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}
