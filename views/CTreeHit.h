/// @brief CTreeHit: where a point of a tree's viewport falls on a node (its
/// expand button, check box, icon or label), as the trees tell their clicks
/// apart, and the rectangles of those parts.
#pragma once

#include <QPoint>
#include <QRect>

class QTreeWidget;
class QTreeWidgetItem;

struct CTreeHit {
  enum Where { Nowhere, Button, CheckBox, Icon, Label, Right };

  /// The node's parts in viewport coordinates (empty when it has none).
  struct Parts {
    QRect item;   ///< the node's rectangle, right of its indentation
    QRect check;  ///< the check box
    QRect icon;
    QRect text;   ///< where the text is drawn, to the item's right end
    QRect label;  ///< the text itself
  };
  static Parts PartsOf(const QTreeWidget& tree, QTreeWidgetItem* node);

  /// The node at the point (of the viewport) and the part hit.
  static CTreeHit At(const QTreeWidget& tree, const QPoint& point);

  QTreeWidgetItem* node = nullptr;
  Where where = Nowhere;
};
