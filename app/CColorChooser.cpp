/// @brief CColorChooser: QColorDialog behind a replaceable function.
#include "app/CColorChooser.h"

#include <QColorDialog>

namespace {
CColorChooser::Chooser& chooser() {
  static CColorChooser::Chooser c;
  return c;
}
}  // namespace

bool CColorChooser::Choose(QColor& color, QWidget* parent) {
  if (chooser()) return chooser()(color, parent);
  const QColor chosen = QColorDialog::getColor(color, parent);
  if (!chosen.isValid()) return false;
  color = chosen;
  return true;
}

void CColorChooser::SetChooser(Chooser c) { chooser() = std::move(c); }
