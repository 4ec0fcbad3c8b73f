/// @brief CCtrlCategoryDropTree: the drop-down of the category chooser, a
/// popup tree of the base's categories and queries.
#pragma once

#include "views/CCtrlWorkspaceTree.h"

class CCtrlCategoryCombo;

/// A top-level popup: the node under the mouse is selected as it moves, a
/// press chooses (but on an expand button), Enter chooses, Escape hides, and
/// it hides when it loses the focus unless the mouse is over its combo.
class CCtrlCategoryDropTree : public CCtrlWorkspaceTree {
  Q_OBJECT

 public:
  explicit CCtrlCategoryDropTree(CYVWorkSpace* base);

  /// Empties the tree and fills it with the root's categories and queries.
  void Fill(CCtrlCategoryCombo* combo);

  /// The combo it drops down from; set by each filling.
  CCtrlCategoryCombo* m_pCombo = nullptr;

 protected:
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Choose(QTreeWidgetItem* node);
  bool MouseOverCombo() const;
};
