/// @brief CModalRunner.
#include "widgets/CModalRunner.h"

#include <QDialog>
#include <QMenu>

namespace {
CModalRunner::Runner& runner() {
  static CModalRunner::Runner r;
  return r;
}
CModalRunner::MenuRunner& menuRunner() {
  static CModalRunner::MenuRunner r;
  return r;
}
int& depth() {
  static int d = 0;
  return d;
}
CModalRunner::Hook& lastClosedHook() {
  static CModalRunner::Hook h;
  return h;
}

/// Counts one open modal window for its lifetime (a test's runner counts
/// as the loop it stands for).
class CModalScope {
 public:
  CModalScope() { ++depth(); }
  ~CModalScope() {
    // What waited for the window (the automation calls that came meanwhile)
    // runs once the event loop is free again.
    if (--depth() == 0 && lastClosedHook()) lastClosedHook()();
  }
  CModalScope(const CModalScope&) = delete;
  CModalScope& operator=(const CModalScope&) = delete;
};
}  // namespace

int CModalRunner::Run(QDialog& dialog) {
  // A copy: the runner may install another one while it runs.
  Runner current = runner();
  CModalScope open;
  return current ? current(dialog) : dialog.exec();
}

QAction* CModalRunner::RunMenu(QMenu& menu, const QPoint& point) {
  MenuRunner current = menuRunner();
  CModalScope open;
  return current ? current(menu, point) : menu.exec(point);
}

bool CModalRunner::IsRunning() { return depth() > 0; }

void CModalRunner::SetRunner(Runner r) { runner() = std::move(r); }

void CModalRunner::SetMenuRunner(MenuRunner r) { menuRunner() = std::move(r); }

void CModalRunner::SetLastClosedHook(Hook h) { lastClosedHook() = std::move(h); }
