/// @brief CWndPropQuery: the query card of the properties pane, with the
/// query's text and its heaviest words.
#pragma once

#include <QIcon>
#include <QWidget>

class CCtrlScoreList;
class CYVQuery;
class IViewHost;

class CWndPropQuery : public QWidget {
 public:
  static constexpr int kIconTitle = 276;
  static constexpr int kWords = 200;

  explicit CWndPropQuery(IViewHost* host, QWidget* parent = nullptr);

  /// The query's words (null: the query shown before; nothing without one).
  void ShowQuery(CYVQuery* query);
  void ReleaseItems() { m_pQuery = nullptr; }

  CYVQuery* m_pQuery = nullptr;
  CCtrlScoreList* m_pList;
  QIcon m_icoTitle;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  IViewHost* m_pHost;
};
