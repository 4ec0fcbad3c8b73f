/// @brief The call log that every fake plug-in writes: one line per call,
/// appended to the file named by YVFAKE_LOG and flushed at once.
#pragma once

#include <string>

class CYVItem;
class QWidget;

namespace yvfake {

/// Appends "<library> <line>" and a line break to $YVFAKE_LOG (read at each
/// call, so a test may point it elsewhere between two loads); nothing when
/// it is not set. One write per line, so that lines of several libraries
/// and threads never mix.
void Log(const char* library, const std::string& line);

/// Argument forms of the log lines.
std::string Text(const std::string* text);   ///< the text, or "null"
std::string Secret(const std::string* text); ///< "<n chars>", never the text
std::string Item(const CYVItem* item);       ///< the item's name, or "null"
std::string Widget(const QWidget* widget);   ///< "window" or "null"

/// A parameter page, as every search plug-in makes one in its query-dialog
/// slot: a child of parent named "page_<library>" holding one label.
bool Page(QWidget** slot, QWidget* parent, const char* library);

}  // namespace yvfake
