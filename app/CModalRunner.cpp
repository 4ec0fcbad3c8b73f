/// @brief CModalRunner.
#include "app/CModalRunner.h"

#include <QDialog>
#include <QMenu>

namespace {
// Keeps two replaceable hooks, one for dialogs and one for menus, in function-local statics
// created on first use. Run and RunMenu each call a copy of their hook, or Qt's own exec when it
// is empty.
CModalRunner::Runner& runner() {
  static CModalRunner::Runner r;
  return r;
}
CModalRunner::MenuRunner& menuRunner() {
  static CModalRunner::MenuRunner r;
  return r;
}
}  // namespace

int CModalRunner::Run(QDialog& dialog) {
  // A copy: the runner may install another one while it runs.
  Runner current = runner();
  return current ? current(dialog) : dialog.exec();
}

QAction* CModalRunner::RunMenu(QMenu& menu, const QPoint& point) {
  MenuRunner current = menuRunner();
  return current ? current(menu, point) : menu.exec(point);
}

void CModalRunner::SetRunner(Runner r) { runner() = std::move(r); }

void CModalRunner::SetMenuRunner(MenuRunner r) { menuRunner() = std::move(r); }
