/// @brief A logging fake of the outside message-log plug-in YVLogbook.
#include "tests/app/fakes/FakeLog.h"

#include <string>

// Answers the message-log calls by writing each one, with its argument, to the shared call log and
// returning true whatever the argument. It keeps no state, so the calls may come in any order
// between the load and unload lines.
extern "C" bool fSetHMainWnd(QWidget* window) {
  yvfake::Log("YVLogbook", "fSetHMainWnd(" + yvfake::Widget(window) + ")");
  return true;
}

extern "C" bool fOpenFile() {
  yvfake::Log("YVLogbook", "fOpenFile()");
  return true;
}

extern "C" bool fCloseFile() {
  yvfake::Log("YVLogbook", "fCloseFile()");
  return true;
}

extern "C" bool fWriteMessage(std::string* line) {
  yvfake::Log("YVLogbook", "fWriteMessage(" + yvfake::Text(line) + ")");
  return true;
}

__attribute__((constructor)) static void YvFakeLoaded() { yvfake::Log("YVLogbook", "load"); }
__attribute__((destructor)) static void YvFakeUnloaded() { yvfake::Log("YVLogbook", "unload"); }
