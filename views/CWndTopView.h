/// @brief CWndTopView: the search bar above the panes. For now a stand-in
/// whose operations do nothing; the views complete it under this name.
#pragma once

#include <QWidget>

class CWndTopView : public QWidget {
 public:
  explicit CWndTopView(QWidget* parent = nullptr) : QWidget(parent) {}
};
