/// @brief A logging fake of the outside search plug-ins whose nine entry
/// points are YVMultiSeek's (built as YVMultiSeek and as YVHubSeek).
#include "tests/app/fakes/FakeSearchParams.h"

#ifndef YVFAKE_NAME
#error "YVFAKE_NAME names the library"
#endif

extern "C" bool fNewDialog(QWidget** page, QWidget* parent, CYVQuery* query) {
  yvfake::Log(YVFAKE_NAME, "fNewDialog(" + std::string(page != nullptr ? "slot" : "null") + ", " +
                               yvfake::Widget(parent) + ", " + yvfake::Item(query) + ")");
  return yvfake::Page(page, parent, YVFAKE_NAME);
}

extern "C" bool fSetHMainWnd(QWidget* window) {
  yvfake::Log(YVFAKE_NAME, "fSetHMainWnd(" + yvfake::Widget(window) + ")");
  return true;
}

extern "C" bool fInitPlugins(std::string* installFolder) {
  yvfake::Log(YVFAKE_NAME, "fInitPlugins(" + yvfake::Text(installFolder) + ")");
  return true;
}

YVFAKE_PARAM_ENTRIES(YVFAKE_NAME)
YVFAKE_LOAD_LINES(YVFAKE_NAME)
