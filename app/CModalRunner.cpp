/// @brief CModalRunner.
#include "app/CModalRunner.h"

#include <QDialog>

namespace {
CModalRunner::Runner& runner() {
  static CModalRunner::Runner r;
  return r;
}
}  // namespace

int CModalRunner::Run(QDialog& dialog) {
  // A copy: the runner may install another one while it runs.
  Runner current = runner();
  return current ? current(dialog) : dialog.exec();
}

void CModalRunner::SetRunner(Runner r) { runner() = std::move(r); }
