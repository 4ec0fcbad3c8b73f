/// @brief CWndListItems: the stand-in's look.
#include "views/CWndListItems.h"

#include "views/CPanePalette.h"

CWndListItems::CWndListItems(QWidget* parent) : QWidget(parent) { CPanePalette::Apply(this); }
