/// @brief CTreeHit: the parts of a node as the style lays them out.
#include "views/CTreeHit.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <algorithm>

// Lays the node out afresh through the style, filling an option by hand, so that At can test a
// point against the resulting rectangles in a fixed order. Parts the node lacks stay null
// rectangles, which contain no point; a null node gives all of them null.
CTreeHit::Parts CTreeHit::PartsOf(const QTreeWidget& tree, QTreeWidgetItem* node) {
  Parts parts;
  if (node == nullptr) return parts;
  parts.item = tree.visualItemRect(node);
  // The option the item delegate paints the node with, as it fills it in.
  QStyleOptionViewItem option;
  option.initFrom(&tree);
  option.widget = &tree;
  option.rect = parts.item;
  option.font = tree.font();
  option.fontMetrics = QFontMetrics(option.font);
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.decorationAlignment = Qt::AlignCenter;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
  option.features = QStyleOptionViewItem::None;
  // A tree whose icon size was never set reports an invalid one, hence the fallback of 16 by 16.
  const QSize iconSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(16, 16);
  const QVariant check = node->data(0, Qt::CheckStateRole);
  // Validity decides, not the value: an unchecked box holds 0 yet still takes up room, while a
  // node without a box holds no value.
  if (check.isValid()) {
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = static_cast<Qt::CheckState>(check.toInt());
  }
  const QIcon icon = node->icon(0);
  if (!icon.isNull()) {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.icon = icon;
    option.decorationSize = icon.actualSize(iconSize);
  }
  option.text = node->text(0);
  if (!option.text.isEmpty()) option.features |= QStyleOptionViewItem::HasDisplay;

  const QStyle* style = tree.style();
  if (check.isValid()) parts.check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
  if (!icon.isNull()) parts.icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &tree);
  parts.text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &tree);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
  const int width = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
  // The text's width plus a margin on both sides, cut to the room there is: with a margin of 3, an
  // advance of 40 gives 46, or 30 where the text rectangle is only 30 wide. It spans the row's
  // full height.
  parts.label = QRect(parts.text.left(), parts.item.top(), std::min(parts.text.width(), width), parts.item.height());
  return parts;
}

CTreeHit CTreeHit::At(const QTreeWidget& tree, const QPoint& point) {
  CTreeHit hit;
  hit.node = tree.itemAt(point);
  if (hit.node == nullptr) return hit;
  const Parts parts = PartsOf(tree, hit.node);
  if (point.y() < parts.item.top() || point.y() > parts.item.bottom()) {
    hit.node = nullptr;
  } else if (point.x() < parts.item.left()) {
    // Everything left of the item's rectangle counts, the whole indentation included, whether or
    // not the node has children.
    hit.where = Button;
  } else if (parts.check.contains(point)) {
    hit.where = CheckBox;
  } else if (parts.icon.contains(point)) {
    hit.where = Icon;
  } else if (parts.label.contains(point)) {
    hit.where = Label;
  } else if (point.x() > parts.label.right()) {
    hit.where = Right;
  } else {
    hit.where = Label;  // between the box or the icon and the text
  }
  return hit;
}
