/// @brief The start-up window.
#include "app/CDlgSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

CDlgSplash::CDlgSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("ctl_291"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Yolvane Community V2.3"), this);
  label->setObjectName(QStringLiteral("ctl_1210"));
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(24);
  label->setFont(font);
  layout->addWidget(label);
  resize(400, 200);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}
