/// @brief The exception guard of the event handlers.
#include "app/CYolvaneQtApp.h"

#include <exception>

bool CYolvaneQtApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception&) {
    return false;
  }
}
