/// @brief CTreeListFrame: the frame a dialog places at one of its controls,
/// holding a tree list of a chosen kind, its header and its horizontal
/// scroll bar.
#pragma once

#include <QWidget>

class CCtrlTreeList;
class IViewHost;
class QScrollBar;

class CTreeListFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kScrollBarId = 377;
  /// The tree list it makes works on the host's base (none without a host).
  explicit CTreeListFrame(IViewHost* host, QWidget* parent = nullptr);
  ~CTreeListFrame() override;

  /// Builds the frame inside the dialog's placeholder widget "ctl_<id>";
  /// false, nothing built, when the dialog has none.
  bool SubclassDlgItem(int id, QWidget* dialog, int kind);
  /// Makes the tree list of the kind (1 peer, 3 typed addresses, 4
  /// favourites, 5 history; another kind makes nothing), with the dialog's font.
  bool Initialize(int kind);
  /// The header, the tree and the scroll bar laid out again.
  void RecalcLayout();

  CCtrlTreeList* m_pTreeList = nullptr;
  QScrollBar* m_hScrollBar = nullptr;

 signals:
  /// The tree's notices, passed on to the dialog.
  void RowClicked();
  void RowChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  IViewHost* m_pHost;

  void OnScrollAction(int action);
  void SetPosition(int position);
};
