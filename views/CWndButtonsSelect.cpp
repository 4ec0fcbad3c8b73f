/// @brief CWndButtonsSelect: the stand-in's look.
#include "views/CWndButtonsSelect.h"

#include "views/CPanePalette.h"

CWndButtonsSelect::CWndButtonsSelect(QWidget* parent) : QWidget(parent) { CPanePalette::Apply(this); }
