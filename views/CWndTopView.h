/// @brief CWndTopView: the search bar: the current item's colour, name and
/// progress, the search text, "Local" (marks what matches below the current
/// item), "Global" (the query dialog) and the button up to the parent.
#pragma once

#include "widgets/CThemedButton.h"

#include <QLineEdit>
#include <QWidget>

class IViewHost;

class CWndTopView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ID_LOCAL = 101;
  static constexpr int ID_UP = 102;
  static constexpr int ID_SEARCH = 142;
  static constexpr int ID_GLOBAL = 158;

  /// Makes the controls (OnCreate); no "Global" in reader mode. The bar
  /// shows and searches the host's base (nothing without a host).
  explicit CWndTopView(IViewHost* host, QWidget* parent = nullptr);

  /// Marks the documents and contacts below the current item that match the
  /// search text, zooms the map onto them and refreshes the lists.
  void OnLocalSearch();
  /// The query dialog for a new query, its keywords the search text.
  void OnGlobalSearch();
  /// The current item's first parent becomes the current item.
  void OnParentUp();

  /// Lets go of every item of the base it holds (none).
  virtual void ReleaseItems() {}

  CThemedButton m_btnLocal;
  CThemedButton m_btnGlobal;
  CThemedButton m_btnUp;
  QLineEdit m_editSearch;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  IViewHost* m_pHost;

 private:
  /// The bar's layout (OnSize).
  void OnSize();
  bool m_bGlobal = false;
};
