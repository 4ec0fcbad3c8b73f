/// @brief CColorChooser: QColorDialog behind a replaceable function.
#include "app/CColorChooser.h"

#include "widgets/CModalRunner.h"

#include <QColorDialog>

namespace {
CColorChooser::Chooser& chooser() {
  static CColorChooser::Chooser c;
  return c;
}
}  // namespace

bool CColorChooser::Choose(QColor& color, QWidget* parent) {
  if (chooser()) return chooser()(color, parent);
  // Through the modal runner, as every dialog: its caller holds the items
  // it colours until it closes.
  QColorDialog dialog(color, parent);
  if (CModalRunner::Run(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid()) return false;
  color = dialog.selectedColor();
  return true;
}

void CColorChooser::SetChooser(Chooser c) { chooser() = std::move(c); }
