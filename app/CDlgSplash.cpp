/// @brief The start-up window.
#include "app/CDlgSplash.h"

#include "widgets/CIconRegistry.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

// Builds a frameless window around a single picture and shows it, centred on the primary screen if
// there is one, before the constructor returns.
CDlgSplash::CDlgSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("ctl_1210"));
  picture->setPixmap(CIconRegistry::Bitmap(307));
  layout->addWidget(picture);
  // The final size must be known before the centre is computed below.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  show();
}
