/// @brief A logging fake of the outside local-base search plug-in YVLocalSeek.
#include "tests/app/fakes/FakeSearchParams.h"

extern "C" bool fNewDialog(QWidget** page, QWidget* parent) {
  yvfake::Log("YVLocalSeek", "fNewDialog(" + std::string(page != nullptr ? "slot" : "null") + ", " +
                                 yvfake::Widget(parent) + ")");
  return yvfake::Page(page, parent, "YVLocalSeek");
}

YVFAKE_PARAM_ENTRIES("YVLocalSeek")
YVFAKE_LOAD_LINES("YVLocalSeek")
