/// @brief A logging fake of the outside database search plug-in YVDbSeek.
#include "tests/app/fakes/FakeSearchParams.h"

extern "C" bool fInitPlugins(std::string* installFolder) {
  yvfake::Log("YVDbSeek", "fInitPlugins(" + yvfake::Text(installFolder) + ")");
  return true;
}

extern "C" bool fNewDialog(QWidget** page, QWidget* parent) {
  yvfake::Log("YVDbSeek", "fNewDialog(" + std::string(page != nullptr ? "slot" : "null") + ", " +
                              yvfake::Widget(parent) + ")");
  return yvfake::Page(page, parent, "YVDbSeek");
}

YVFAKE_PARAM_ENTRIES("YVDbSeek")
YVFAKE_LOAD_LINES("YVDbSeek")
