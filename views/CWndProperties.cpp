/// @brief CWndProperties: the stand-in's look.
#include "views/CWndProperties.h"

#include "views/CPanePalette.h"

CWndProperties::CWndProperties(QWidget* parent) : QWidget(parent) { CPanePalette::Apply(this); }
