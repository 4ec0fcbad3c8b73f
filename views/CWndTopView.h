/// @brief CWndTopView: the search bar above the panes. For now a stand-in;
/// the views complete it under this name.
#pragma once

#include <QWidget>

class CWndTopView : public QWidget {
 public:
  explicit CWndTopView(QWidget* parent = nullptr);

  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() {}
};
