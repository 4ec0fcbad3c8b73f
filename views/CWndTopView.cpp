/// @brief CWndTopView: the stand-in's look.
#include "views/CWndTopView.h"

#include "views/CPanePalette.h"

CWndTopView::CWndTopView(QWidget* parent) : QWidget(parent) { CPanePalette::Apply(this); }
