/// @brief A build tool: writes the frame's window icon (drawn by the icon
/// registry) as the PNG file that the install puts among the desktop's icons.
#include "widgets/CIconRegistry.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
    return 2;
  }
  QGuiApplication application(argc, argv);
  const QPixmap icon = CIconRegistry::IconImage(CIconRegistry::kWindowIcon, 48);
  return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
