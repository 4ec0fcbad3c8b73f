/// @brief CCtrlChatList: its model, its row drawing and its appends.
#include "app/CCtrlChatList.h"

#include "widgets/CDialogTools.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

// Shows a conversation as rows whose height follows their wrapped text. AddLine passes a line to
// the model, which stores it and announces the row; the delegate then reads the stored line
// directly to measure and paint it. Measuring and painting both use ShownText, the same text flags
// and the same box width, and must keep doing so, or messages would be cut or leave gaps.
class CChatLineModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent) const override {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return CCtrlChatList::ShownText(m_lines[static_cast<std::size_t>(index.row())].m_strText);
  }
  void Append(CChatLine line) {
    const int row = static_cast<int>(m_lines.size());
    // The view must hear of the insertion before and after the vector grows. First and last are
    // the same for a single row: with 3 lines stored, the new one is row 3.
    beginInsertRows(QModelIndex(), row, row);
    m_lines.push_back(std::move(line));
    endInsertRows();
  }
  std::vector<CChatLine> m_lines;
};

namespace {

constexpr int kMessageFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

class CChatLineDelegate : public QStyledItemDelegate {
 public:
  CChatLineDelegate(CCtrlChatList* list, const CChatLineModel* model)
      : QStyledItemDelegate(list), m_list(list), m_model(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const CChatLine& line = m_model->m_lines[static_cast<std::size_t>(index.row())];
    return {m_list->viewport()->width(), m_list->RowHeight(CCtrlChatList::ShownText(line.m_strText))};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CChatLine& line = m_model->m_lines[static_cast<std::size_t>(index.row())];
    const QRect row = option.rect;
    painter->save();
    painter->fillRect(row, QColor(150, 150, 150));
    // Filling one pixel inside the darker rectangle leaves a one-pixel border round the row.
    painter->fillRect(row.adjusted(1, 1, -1, -1), QColor(192, 192, 192));
    painter->setFont(option.font);
    // The header box up to x = 120, the message box from x = 122.
    const int inset = CCtrlChatList::kInset;
    // A QRect built from two points includes both: in a row that starts at 0 the header covers x 2
    // to 119, which leaves two grey pixels before the message at 122.
    QRect header(QPoint(row.left() + inset, row.top() + inset), QPoint(row.left() + 119, row.bottom() - inset));
    painter->fillRect(header, QColor(100, 100, 100));
    painter->setPen(Qt::white);
    painter->drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, CCtrlChatList::HeaderText(line));
    QRect message(QPoint(row.left() + CCtrlChatList::kMessageLeft, row.top() + inset),
                  QPoint(row.right() - inset, row.bottom() - inset));
    painter->setPen(Qt::black);
    painter->drawText(message, kMessageFlags, CCtrlChatList::ShownText(line.m_strText));
    painter->restore();
  }

 private:
  CCtrlChatList* m_list;
  const CChatLineModel* m_model;
};

}  // namespace

CCtrlChatList::CCtrlChatList(QWidget* parent) : QListView(parent), m_model(new CChatLineModel(this)) {
  setModel(m_model);
  setItemDelegate(new CChatLineDelegate(this, m_model));
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lays the rows out again when the list is resized, since a new width changes the wrapping and
  // so the heights.
  setResizeMode(QListView::Adjust);
}

CCtrlChatList::~CCtrlChatList() = default;

// Rows of one fixed height (twice a line) cut every message to a line and a
// half, however wide the window: each row takes the height its text needs.
int CCtrlChatList::RowHeight(const QString& shown) const {
  const QFontMetrics metrics = fontMetrics();
  // A viewport narrower than the boxes gives a negative width (100 - 122 - 2 = -24); wrapping is
  // then measured at 1 pixel.
  const int width = std::max(1, MessageWidth());
  const int text = metrics.boundingRect(QRect(0, 0, width, 1 << 20), kMessageFlags, shown).height();
  // An empty message still gets one line, which the header needs. With a line height of 15, a text
  // 45 high gives a row of 49 and an empty one a row of 19.
  return std::max(text, metrics.height()) + 2 * kInset;
}

// Matches the message rectangle that the delegate paints: for a viewport of 400 both are 276 wide,
// from x 122 to 397.
int CCtrlChatList::MessageWidth() const { return viewport()->width() - kMessageLeft - kInset; }

const std::vector<CChatLine>& CCtrlChatList::Lines() const { return m_model->m_lines; }

void CCtrlChatList::AddLine(CChatLine line) {
  m_model->Append(std::move(line));
  scrollTo(m_model->index(static_cast<int>(m_model->m_lines.size()) - 1), QAbstractItemView::PositionAtTop);
}

QString CCtrlChatList::ShownText(const std::string& text) {
  QString shown = CDialogTools::Latin1(text);
  // Pairs are replaced from the left without overlap: "____" becomes two blanks, and "___" a blank
  // and an underscore.
  shown.replace(QStringLiteral("__"), QStringLiteral(" "));
  return shown;
}

QString CCtrlChatList::HeaderText(const CChatLine& line) {
  return QStringLiteral("[%1] %2").arg(CDialogTools::Latin1(line.m_strTime), CDialogTools::Latin1(line.m_strSender));
}
