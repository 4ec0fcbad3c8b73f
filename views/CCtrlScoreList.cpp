/// @brief CCtrlScoreList: the bar of each row and the sort.
#include "views/CCtrlScoreList.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

/// A row ordered by its relevance.
class CScoreRow : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override {
    return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
  }
};

/// The row filled grey, then blue up to its share of the relevance, the
/// text over it.
class CScoreDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // 1. The share, at most the whole.
    const double share = std::min(index.data(Qt::UserRole).toDouble() / 100.0, 1.0);
    // 2. The row's rectangle grey, shrunk by 1, blue from its left edge to
    //    the share of its right coordinate.
    QRect row = option.rect;
    dc->fillRect(row, QColor(150, 150, 150));
    row.adjust(1, 1, -1, -1);
    const int right = static_cast<int>(share * (row.right() + 1));
    if (right > row.left())
      dc->fillRect(QRect(row.left(), row.top(), right - row.left(), row.height()), QColor(192, 192, 255));
    // 3. The text in black, one line, vertically centred.
    dc->setPen(Qt::black);
    dc->setFont(option.font);
    dc->drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace

CCtrlScoreList::CCtrlScoreList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new CScoreDelegate(this));
  setUniformItemSizes(true);
  setSortingEnabled(false);
}

QListWidgetItem* CCtrlScoreList::AddRow(const QString& text, int relevance) {
  auto* row = new CScoreRow(text, this);
  row->setData(Qt::UserRole, relevance);
  return row;
}

void CCtrlScoreList::SortByScore() {
  sortItems(Qt::DescendingOrder);
}
