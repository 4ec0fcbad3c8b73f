/// @brief CCtrlItemList: rows, selection, sorts, drawing and clicks.
#include "views/CCtrlItemList.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CNameOrder.h"
#include "views/CPanePalette.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndTreeItems.h"
#include "views/IViewHost.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

/// A row with the item it shows; its order is the one of the sort running.
class CItemRow : public QTreeWidgetItem {
 public:
  // The type number marks the rows made here, so that ItemOf can check it before its cast.
  static constexpr int kType = QTreeWidgetItem::UserType + 2;
  explicit CItemRow(CYVItem* item) : QTreeWidgetItem(kType), m_pItem(item) {}
  // Called by Qt while sortItems runs. Outside SortRows there is no order set and no row is less
  // than another. The cast needs every row of the list to be a CItemRow.
  bool operator<(const QTreeWidgetItem& other) const override {
    return s_pLess != nullptr && (*s_pLess)(m_pItem, static_cast<const CItemRow&>(other).m_pItem);
  }
  CYVItem* m_pItem;
  // Points to the comparison SortRows was given, for the length of that sort. It is shared by the
  // rows of all lists, so one sort must end before another starts.
  static const std::function<bool(const CYVItem*, const CYVItem*)>* s_pLess;
};
const std::function<bool(const CYVItem*, const CYVItem*)>* CItemRow::s_pLess = nullptr;

QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

/// Sets a flag for its lifetime.
class CFlag {
 public:
  // Keeps the earlier value and puts it back, so a nested CFlag does not switch off the outer
  // one's flag.
  explicit CFlag(bool& flag) : m_flag(flag), m_before(flag) { flag = true; }
  ~CFlag() { m_flag = m_before; }
  CFlag(const CFlag&) = delete;
  CFlag& operator=(const CFlag&) = delete;

 private:
  bool& m_flag;
  bool m_before;
};

/// The name's cell in column 0: right of the icon, left of the swatch.
QRect NameCell(const QRect& cell, bool swatch) {
  // For a cell from x = 0 to 199 the name starts at 20, after the icon; with a swatch it ends at
  // 159. paint and the tool tip both use this rectangle and must agree on it.
  QRect name(cell.left() + 20, cell.top(), cell.width() - 20, cell.height());
  if (swatch) name.setRight(cell.right() - 40);
  return name;
}

/// Where a cell's text is drawn, inside its frame.
QRect TextArea(const QRect& cell) {
  // Leaves the one-pixel frame that TextCell draws, and one more pixel at the left and right.
  return cell.adjusted(2, 1, -2, -1);
}

/// The lists' cells: backgrounds by state, framed text, icons, swatches and
/// the profile bar.
class CItemListDelegate : public QStyledItemDelegate {
 public:
  explicit CItemListDelegate(CCtrlItemList* list) : QStyledItemDelegate(list), m_pList(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // At least 18 pixels, for the 16-pixel icon with one above and below, and more with a larger
    // font. Rows are declared of uniform height, so this must not vary from row to row.
    return QSize(hint.width(), std::max(18, option.fontMetrics.height() + 4));
  }

  void paint(QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The item comes from the row, not from the model's data, so a change of name or colour shows
    // at the next paint without touching the row.
    QTreeWidgetItem* row = m_pList->itemFromIndex(index);
    CYVItem* item = CCtrlItemList::ItemOf(row);
    // 1. A base without items draws by default.
    if (!m_pList->PaintsItems() || item == nullptr) {
      QStyledItemDelegate::paint(dc, option, index);
      return;
    }
    const int column = index.column();
    // 3. The background of the row's state.
    QColor back = CPanePalette::Background();
    if (option.state & QStyle::State_Selected) {
      // Selection goes before newness: a new item that is selected has the selected row's
      // background.
      back = CPanePalette::SelectedRow();
    } else if (m_pList->ShowsNew() && item->m_bNew) {
      back = CPanePalette::Card();
    }
    const QRect cell = option.rect;
    dc->save();
    dc->setFont(option.font);
    if (column == 0) {
      // 4. The icon, then the name in its cell, and the swatch.
      const QRect iconArea(cell.left(), cell.top(), 20, cell.height());
      dc->fillRect(iconArea, back);
      // An index outside the image list, an empty list included, leaves the icon's area blank.
      const int icon = m_pList->IconIndex(item);
      if (icon >= 0 && icon < static_cast<int>(m_pList->m_imageList.size()))
        m_pList->m_imageList[static_cast<std::size_t>(icon)].paint(
            dc, QRect(iconArea.left() + 2, cell.top() + (cell.height() - 16) / 2, 16, 16));
      TextCell(dc, NameCell(cell, m_pList->HasSwatch()), back, latin1(item->m_strName));
      if (m_pList->HasSwatch()) {
        // For a cell ending at x = 199 this is 158 to 197. One pixel off each side leaves 159 to
        // 196 in black, and one more leaves 160 to 195 for the item's colour, so a dark edge stays
        // around it.
        QRect swatch(QPoint(cell.right() - 2 - 39, cell.top()), QPoint(cell.right() - 2, cell.bottom()));
        swatch.adjust(1, 1, -1, -1);
        dc->fillRect(swatch, Qt::black);
        CPanePalette::SunkenInnerEdge(*dc, swatch);
        swatch.adjust(1, 1, -1, -1);
        dc->fillRect(swatch, QColor(item->m_color.r, item->m_color.g, item->m_color.b));
      }
    } else if (column == m_pList->ProfileColumn()) {
      ProfileBar(dc, cell, item);
    } else if (column == m_pList->ChooserColumn() && row == m_pList->ChooserRow()) {
      // 6. The chooser stands over the cell.
    } else {
      TextCell(dc, cell, back, m_pList->CellText(item, column, row));
    }
    dc->restore();
  }

 private:
  static void TextCell(QPainter* dc, const QRect& cell, const QColor& back, const QString& text) {
    if (cell.width() <= 0) return;
    dc->fillRect(cell, back);
    dc->setPen(CPanePalette::Frame());
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and height,
    // hence the subtraction.
    dc->drawRect(cell.adjusted(0, 0, -1, -1));
    dc->setPen(Qt::black);
    // One line per cell: a wrapped text was cut at the top and bottom of
    // the one-line rows. What does not fit ends in "..." (the tool tip has it whole).
    const QRect inside = TextArea(cell);
    dc->drawText(inside, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 dc->fontMetrics().elidedText(text, Qt::ElideRight, inside.width()));
  }

  /// 5. One segment per category score, in the category's colour.
  void ProfileBar(QPainter* dc, const QRect& cell, CYVItem* item) const {
    // The bar is first painted wholly black, so whatever the scores do not cover stays black, as
    // does the whole bar when there is no base or no maximum.
    QRect bar = cell.adjusted(1, 1, -1, -1);
    dc->fillRect(bar, Qt::black);
    CPanePalette::SunkenInnerEdge(*dc, bar);
    bar.adjust(1, 1, -1, -1);
    dc->fillRect(bar, Qt::black);
    CYVWorkSpace* base = item->m_pWorkSpace;
    if (base == nullptr || bar.width() <= 0) return;
    base->Lock();
    // Contacts and the other types are scaled against different maxima, so bars can be compared
    // within a list but not between contacts and documents.
    const std::int64_t maximum = item->m_nType == YVITEM_CONTACT ? base->m_nMaxContactScore : base->m_nMaxDocScore;
    base->Unlock();
    // Also keeps the division below from dividing by zero.
    if (maximum <= 0) return;
    // Each segment is at most as wide as the bar, but their sum may be wider; the clip cuts the
    // rest. The restore at the end of paint removes it.
    dc->setClipRect(bar);
    item->Lock();
    int x = bar.left();
    for (const CYVScore& score : item->m_lstScores) {
      // The score's share of the maximum in pixels: a score of 30 with a maximum of 120 in a bar
      // 100 wide gives 30 * 100 / 120 = 25. The product is taken in 64 bits so that it does not
      // overflow, and the clamp brings a negative score to 0 and one above the maximum to the full
      // width.
      const auto width = static_cast<int>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(score.nScore) * bar.width() / maximum, 0, bar.width()));
      if (width > 0 && score.pCategory != nullptr) {
        const cRgbColor& c = score.pCategory->m_color;
        dc->fillRect(QRect(x, bar.top(), width, bar.height()), QColor(c.r, c.g, c.b));
      }
      // A score without a category still takes up its width, which stays black, so the following
      // segments keep their places.
      x += width;
      if (x > bar.right()) break;
    }
    item->Unlock();
  }

  CCtrlItemList* m_pList;
};

}  // namespace

// Sets up the view and connects it to the marks on the items: a click on a header goes to
// OnHeaderClick, and each change of selection to OnSelectionChanged.
CCtrlItemList::CCtrlItemList(IViewHost* host, int type, QWidget* parent)
    : QTreeWidget(parent), m_pHost(host), m_nType(type) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Qt then measures one row for all, which keeps large lists quick and relies on the delegate's
  // constant height.
  setUniformRowHeights(true);
  // Qt must not sort by itself: the order comes from the fill, NamePosition and SortRows, and
  // automatic sorting would undo the place a row is inserted at.
  setSortingEnabled(false);
  // The focus is a cell's, which the list draws itself: the style's frame
  // around the focused row would tint the row's colours.
  setAllColumnsShowFocus(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  setItemDelegate(new CItemListDelegate(this));
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  CPanePalette::ApplyColors(this);
  if (m_pHost != nullptr) setFont(m_pHost->SmallFont());
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClick(column); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CCtrlItemList::OnSelectionChanged);
}

CCtrlItemList::~CCtrlItemList() = default;

// Null for a null row or one of another type, so callers can pass the result of itemAt or
// itemFromIndex without a check.
CYVItem* CCtrlItemList::ItemOf(const QTreeWidgetItem* row) {
  if (row == nullptr || row->type() != CItemRow::kType) return nullptr;
  return static_cast<const CItemRow*>(row)->m_pItem;
}

// Null without a host; callers that may run without one test the result.
CYVWorkSpace* CCtrlItemList::Base() const {
  return m_pHost != nullptr ? &m_pHost->WorkSpace() : nullptr;
}

// Looks through all the ancestors, as other widgets may stand between the list and its pane. Null
// when the list is used outside a pane.
CWndListItems* CCtrlItemList::Pane() const {
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget())
    if (auto* pane = dynamic_cast<CWndListItems*>(up)) return pane;
  return nullptr;
}

void CCtrlItemList::Tell(const char* text) {
  if (m_pHost != nullptr) m_pHost->ShowMessageText(text, MB_OK);
}

// Counts the sons of one type, not the items further down. The lock keeps the list of sons from
// changing during the count.
int CCtrlItemList::DirectSons(CYVItem* item, int type) {
  CYVWorkSpace* base = item->m_pWorkSpace;
  if (base != nullptr) base->Lock();
  int count = 0;
  for (const CYVItem* son : item->m_lstSons) count += son->m_nType == type ? 1 : 0;
  if (base != nullptr) base->Unlock();
  return count;
}

std::string CCtrlItemList::FirstParentName(CYVItem* item) {
  CYVWorkSpace* base = item->m_pWorkSpace;
  if (base != nullptr) base->Lock();
  CYVItem* parent = item->GetParent(0);
  // The name is copied while the lock is held, since the parent may change once it is released. An
  // item without a parent gives an empty name.
  std::string name = parent != nullptr ? parent->m_strName : std::string();
  if (base != nullptr) base->Unlock();
  return name;
}

std::string CCtrlItemList::ParentLabels(CYVItem* item) {
  CYVWorkSpace* base = item->m_pWorkSpace;
  if (base != nullptr) base->Lock();
  std::string labels = item->GetParentLabels();
  if (base != nullptr) base->Unlock();
  return labels;
}

// Titles are Latin-1 texts. Each call puts all the columns back to a width of 200.
void CCtrlItemList::SetColumns(const std::vector<const char*>& titles) {
  QStringList labels;
  for (const char* title : titles) labels << QString::fromLatin1(title);
  setColumnCount(static_cast<int>(labels.size()));
  setHeaderLabels(labels);
  for (int i = 0; i < columnCount(); ++i) header()->resizeSection(i, 200);
}

// Opens the one selected item in the way its type calls for; with none or several selected it
// shows a message and opens nothing.
void CCtrlItemList::OpenSelected() {
  const std::vector<CYVItem*> selected = SelectedItems();
  if (selected.size() != 1 || m_pHost == nullptr) {
    Tell("S\xE9lectionner un seul item");
    return;
  }
  CYVItem* item = selected.front();
  switch (item->m_nType) {
    case YVITEM_DOCUMENT: {
      // A copy, because OpenUrl takes a reference it may write to; the document's own address
      // stays as it was.
      std::string address = static_cast<CYVDocument*>(item)->m_strURL;
      m_pHost->OpenUrl(address);
      break;
    }
    case YVITEM_CATEGORY:
      m_pHost->UpdateViews(item);
      break;
    case YVITEM_QUERY:
      m_pHost->OpenQuery(static_cast<CYVQuery*>(item));
      break;
    case YVITEM_CONTACT:
      m_pHost->OnChatToContacts(nullptr);
      break;
    default:
      break;
  }
}

// Makes the hidden chooser that PlaceChooser later lays over a cell. It is a child of the list,
// not of the viewport: the list is thus the owner that gets its arrow keys and is told of its
// choices.
void CCtrlItemList::MakeChooser() {
  m_pChooser = new CCtrlCategoryCombo(m_pHost, nullptr, this);
  m_pChooser->setObjectName(QStringLiteral("ctl_148"));
  if (m_pHost != nullptr) m_pChooser->setFont(m_pHost->SmallFont());
  // A choice moves the item of the selected row under the chosen category instead of just being
  // shown.
  m_pChooser->m_bMoveMode = true;
  m_pChooser->CreateDropDown(-1, -1);
  m_pChooser->hide();
  // A scroll hides the chooser; the next paint puts it back over its cell.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, m_pChooser, &QWidget::hide);
}

// Rows -----------------------------------------------------------------------------------------

void CCtrlItemList::FillFromSons(CYVItem* item, bool onlyNew) {
  CYVWorkSpace* base = Base();
  if (base == nullptr) return;
  // A call made while a fill is running joins it: it adds to m_pending and leaves the sort and the
  // insertion to the outermost call.
  const bool outer = !m_bBatch;
  m_bBatch = true;
  base->Lock();
  if (outer) {
    // When the list starts empty, AddRow can skip the search for rows already there. m_rows itself
    // is not touched until the end of the fill.
    m_bFillFromEmpty = m_rows.empty();
    m_metTwice.clear();
  }
  if (item == nullptr) item = base->m_pRoot;
  if (item != nullptr) {
    // The filter needs both the caller's request and the host's setting.
    const bool newOnly = onlyNew && m_pHost->IsOnlyNewItems();
    // An item met again through another parent has given its subtree already.
    std::unordered_set<CYVItem*> walked;
    // Goes depth first through the sons. The tests decide whether a son is offered to AddItem, not
    // whether its own sons are visited: a visible item under a hidden one is still found. The set
    // also ends the walk should an item be its own descendant.
    std::function<void(CYVItem*)> walk = [&](CYVItem* parent) {
      for (CYVItem* son : parent->m_lstSons) {
        if (m_pHost->IsItemVisible(son) && (!newOnly || son->m_bNew)) AddItem(son);
        if (!son->m_lstSons.empty() && walked.insert(son).second) walk(son);
      }
    };
    // The starting item is not offered itself, only what lies below it.
    walk(item);
  }
  base->Unlock();
  if (!outer) return;
  m_bBatch = false;
  // One sort gives both orders: by distance to the refill's reference when
  // it has one (marked items first, then the larger key), the names
  // deciding between equals when the list keeps them in order, else the
  // walk's order. The keys are read once: a name's first eight lower-cased
  // bytes as a number decide most comparisons of names, and the names
  // lower-cased side by side in one buffer decide the rest (reading each
  // from its item made a large list's sort wait on memory).
  const bool names = KeepsNameOrder();
  const bool distance = m_pFillReference != nullptr;
  if (names || distance) {
    struct Key {
      std::uint32_t index;
      std::int32_t marked;
      std::int32_t sortKey;
      std::uint64_t prefix;
      std::size_t offset;
      std::size_t length;
    };
    std::vector<CYVItem*> items(m_pending.size());
    // items[i] is the item of m_pending[i]; a key's index leads back to the row once the keys are
    // sorted.
    for (std::size_t i = 0; i < m_pending.size(); ++i) items[i] = ItemOf(m_pending[i]);
    // Must come before the keys are filled, because they copy m_nSortKey.
    if (distance) ComputeSortKeys(m_pFillReference, items);
    std::string lowered;
    if (names) {
      std::size_t total = 0;
      for (const CYVItem* item : items) total += item->m_strName.size();
      lowered.reserve(total);
    }
    std::vector<Key> keys(items.size());
    // The first eight bytes are packed with the first one highest, so comparing the numbers
    // compares the texts. "Foot" becomes 66 6F 6F 74 00 00 00 00 in hexadecimal; the zeros that
    // fill it up place it before "Football".
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::uint64_t prefix = 0;
      const std::string& name = items[i]->m_strName;
      for (std::size_t b = 0; b < 8; ++b)
        prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(yv::Latin1Lower(name[b])) : 0u);
      // The offset is the buffer's size before this name is appended, so offset and length cut out
      // exactly this name. Offsets rather than pointers stay right even if the buffer moves.
      keys[i] = {static_cast<std::uint32_t>(i), items[i]->m_bSelected != 0 ? 1 : 0, items[i]->m_nSortKey, prefix,
                 lowered.size(), names ? name.size() : 0};
      if (names)
        for (char c : name) lowered.push_back(yv::Latin1Lower(c));
    }
    // The lower-cased texts compared as they stand: CNameOrder's order.
    const std::string_view all(lowered);
    // The sort is stable, so items equal in all that is compared stay in the order the walk met
    // them. With a reference but no name order, equal marks and keys are left to that order.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
      if (distance) {
        if (a.marked != b.marked) return a.marked > b.marked;
        if (a.sortKey != b.sortKey) return a.sortKey > b.sortKey;
      }
      if (!names) return false;
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      // Reached when the first eight bytes agree, as with "football club" and "football team"; the
      // full texts then decide.
      return CNameOrder::Compare(all.substr(a.offset, a.length), all.substr(b.offset, b.length), false) < 0;
    });
    std::vector<QTreeWidgetItem*> sorted(keys.size());
    // The rows are moved once, after the order is known; the sort itself handles the small keys
    // alone.
    for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = m_pending[keys[i].index];
    m_pending.swap(sorted);
  }
  if (!m_pending.empty()) {
    CFlag silent(m_bSilent);
    // All the rows go in at once, which spares the view an update for each. From here on the tree
    // owns them; until then m_pending was alone in holding them.
    addTopLevelItems(QList<QTreeWidgetItem*>(m_pending.begin(), m_pending.end()));
  }
  for (QTreeWidgetItem* row : m_pending) m_rows.emplace_back(ItemOf(row), row);
  // m_rows is ordered by the items' addresses, not as shown on screen. Find searches it by halves
  // and would miss rows without this sort.
  std::sort(m_rows.begin(), m_rows.end());
  m_pending.clear();
  m_metTwice.clear();
}

// A binary search by address, which does not depend on the order shown. Null when the item has no
// row; the item is not read, just its address compared.
QTreeWidgetItem* CCtrlItemList::Find(const CYVItem* item) const {
  auto it =
      std::lower_bound(m_rows.begin(), m_rows.end(), item,
                       [](const std::pair<CYVItem*, QTreeWidgetItem*>& e, const CYVItem* i) { return e.first < i; });
  return it != m_rows.end() && it->first == item ? it->second : nullptr;
}

// Finds the place after the last name that is not greater, so an equal name goes behind those
// present. With Alice, Bob, Bob, Zoe and a new Bob: the middle 2 is a Bob, so low becomes 3; at 3
// stands Zoe, so high becomes 3, and the answer is 3. The rows must already be in name order.
int CCtrlItemList::NamePosition(CYVItem* item) const {
  int low = 0, high = topLevelItemCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (!NameLess(item->m_strName, ItemOf(topLevelItem(middle))->m_strName)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Gives an item of the list's type at most one row; others are ignored. During a fill the row
// waits in m_pending for the common sort; otherwise it goes straight to its place.
void CCtrlItemList::AddRow(CYVItem* item) {
  if (item == nullptr || item->m_nType != m_nType) return;
  if (m_bBatch) {
    // Within a fill only an item under several parents comes twice; the
    // rows the list held before are looked up.
    if (item->m_lstParents.size() > 1 && !m_metTwice.insert(item).second) return;
    // Rows still pending are not in m_rows, so this finds just the ones from before the fill;
    // m_metTwice above covers those of the fill.
    if (!m_bFillFromEmpty && Find(item) != nullptr) return;
    auto* row = new CItemRow(item);
    SetRowTexts(row, item);
    m_pending.push_back(row);
    return;
  }
  if (Find(item) != nullptr) return;
  auto* row = new CItemRow(item);
  SetRowTexts(row, item);
  const std::pair<CYVItem*, QTreeWidgetItem*> entry(item, row);
  // Inserted where the order by address wants it, so that Find keeps working.
  m_rows.insert(std::lower_bound(m_rows.begin(), m_rows.end(), entry), entry);
  CFlag silent(m_bSilent);
  // In a list without name order the new row goes to the end.
  if (KeepsNameOrder()) {
    insertTopLevelItem(NamePosition(item), row);
  } else {
    addTopLevelItem(row);
  }
}

// Takes an item's row away and hands its selection to the row that follows. An item without a row
// changes nothing.
void CCtrlItemList::RemoveItem(CYVItem* item) {
  QTreeWidgetItem* row = Find(item);
  if (row == nullptr) return;
  // Erased before the row is deleted, so m_rows holds no pointer to a deleted row.
  m_rows.erase(std::lower_bound(m_rows.begin(), m_rows.end(), std::make_pair(item, row)));
  // The chooser must not go on editing an item that has left the list.
  if (m_pChooser != nullptr && m_pChooser->m_pItem == item) {
    m_pChooser->m_pItem = nullptr;
    m_pChooser->hide();
  }
  const bool selected = row->isSelected();
  // Read before the deletion, after which the row has no index.
  const int index = indexOfTopLevelItem(row);
  {
    CFlag silent(m_bSilent);
    // Deleting a row also takes it out of the tree. The flag keeps the resulting change of
    // selection from rewriting the marks.
    delete row;
  }
  // The next row has moved up to the same index: with row 2 of five removed, the former row 3 is
  // selected. The flag is no longer set here, so OnSelectionChanged marks its item. After the last
  // row, nothing is selected.
  if (selected && index >= 0 && index < topLevelItemCount()) topLevelItem(index)->setSelected(true);
  viewport()->update();
}

// Builds the rows anew from the given item. The marks live on the items and survive the emptying,
// so RestoreSelection can select the same items again.
void CCtrlItemList::Refill(CYVItem* from, CYVItem* reference) {
  DeleteAllItems();
  // Set only for the length of the fill, where it makes the sort go by distance; later fills
  // without a reference go by name or by the walk.
  m_pFillReference = reference;
  FillFrom(from);
  m_pFillReference = nullptr;
  RestoreSelection();
}

// Empties the list without touching the items' marks. The chooser lets go of its item but keeps
// its category and its tree; ReleaseItems clears those as well.
void CCtrlItemList::DeleteAllItems() {
  CFlag silent(m_bSilent);
  if (m_pChooser != nullptr) {
    m_pChooser->m_pItem = nullptr;
    m_pChooser->hide();
  }
  // Cleared first, since clear() deletes the rows it points to.
  m_rows.clear();
  clear();
}

void CCtrlItemList::ReleaseItems() {
  DeleteAllItems();
  if (m_pChooser != nullptr) m_pChooser->ReleaseItems();
}

QTreeWidgetItem* CCtrlItemList::RowOf(CYVItem* item) const {
  return Find(item);
}

// The point is in the list's own coordinates, header included, while itemAt expects the
// viewport's.
QTreeWidgetItem* CCtrlItemList::RowAtWidgetPoint(const QPoint& point) const {
  return itemAt(viewport()->mapFrom(this, point));
}

void CCtrlItemList::EnsureItemVisible(CYVItem* item) {
  if (QTreeWidgetItem* row = RowOf(item)) scrollToItem(row);
}

bool CCtrlItemList::IsRowSelected(int row) const {
  const QTreeWidgetItem* r = topLevelItem(row);
  return r != nullptr && r->isSelected();
}

// Reads the number from the cell's text; a row that does not exist counts as 0.
int CCtrlItemList::GetItemInt(int row, int column) const {
  const QTreeWidgetItem* r = topLevelItem(row);
  return r != nullptr ? yv::ParseInt(r->text(column).toLatin1().constData()) : 0;
}

// Selection ---------------------------------------------------------------------------------------

void CCtrlItemList::RestoreSelection() {
  CFlag silent(m_bSilent);
  // Mostly nothing is marked: a walk over the items, not over the rows.
  bool marked = false;
  // m_rows gives the items directly, without asking the tree for each row.
  for (const auto& [item, row] : m_rows) marked = marked || item->m_bSelected != 0;
  if (!marked) {
    clearSelection();
    return;
  }
  QItemSelection selection;
  const int last = columnCount() - 1;
  int first = -1;
  const int rows = topLevelItemCount();
  // Neighbouring marked rows are joined into one range: marks on rows 2, 3, 4 and 7 give the
  // ranges 2 to 4 and 7 to 7. The loop runs one step past the last row, where marked is false, to
  // close a range that reaches the end.
  for (int i = 0; i <= rows; ++i) {
    const bool marked = i < rows && ItemOf(topLevelItem(i))->m_bSelected != 0;
    if (marked && first < 0) first = i;
    if (!marked && first >= 0) {
      selection.select(model()->index(first, 0), model()->index(i - 1, last));
      first = -1;
    }
  }
  // One call replaces the whole selection, so unmarked rows lose theirs. The marks are its source,
  // which is why the change runs silently.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Clears the selection and the marks together. With the flag set, OnSelectionChanged does not run
// its updates, and the map is redrawn just once, if the caller asks for it.
void CCtrlItemList::DeselectAll(bool redrawMap) {
  {
    CFlag silent(m_bSilent);
    clearSelection();
  }
  // Goes through every item of the list, not just the selected rows, so marks that had no selected
  // row are cleared too.
  for (auto& [item, row] : m_rows) item->m_bSelected = 0;
  if (redrawMap && m_pHost != nullptr)
    if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->Redraw();
}

// Copies the user's changes of selection to the items' marks, then refreshes the tree and the map
// that show them. Changes made under m_bSilent are skipped: that code looks after the marks
// itself.
void CCtrlItemList::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (m_bSilent) return;
  auto mark = [this](const QItemSelection& ranges, int value) {
    for (const QItemSelectionRange& range : ranges) {
      // Whole rows are selected, so the range that holds column 0 stands for the row; others would
      // repeat the work.
      if (range.left() != 0) continue;
      for (int i = range.top(); i <= range.bottom(); ++i)
        if (CYVItem* item = ItemOf(topLevelItem(i))) item->m_bSelected = value;
    }
  };
  // Deselected rows come first, so an item named in both ends up marked.
  mark(deselected, 0);
  mark(selected, 1);
  if (CWndTreeItems* tree = m_pHost != nullptr ? m_pHost->GetTreeItems() : nullptr) {
    tree->update();
    tree->m_pTree->viewport()->update();
    // The map's picture shows the marks: painted again as it was, it would
    // keep the old ones (a selection made with the keyboard).
    if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->Redraw();
  }
}

// In the order of the rows on screen, not in the order of selection.
std::vector<CYVItem*> CCtrlItemList::SelectedItems() const {
  std::vector<CYVItem*> items;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->isSelected()) items.push_back(ItemOf(topLevelItem(i)));
  return items;
}

// Adds up the heights of the ranges instead of asking every row, as it runs at each paint. Ranges
// of rows 2 to 4 and 7 give 3 + 1 = 4.
int CCtrlItemList::SelectedCount() const {
  int count = 0;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (range.left() == 0) count += range.height();
  return count;
}

// Sorts ----------------------------------------------------------------------------------------------

bool CCtrlItemList::NameLess(const std::string& a, const std::string& b, bool lowerCase) {
  return CNameOrder::Compare(a, b, lowerCase) < 0;
}

// Sorts the existing rows by any comparison of their items. Column 0 is just a formal argument:
// the rows' operator< compares items, not texts.
void CCtrlItemList::SortRows(const std::function<bool(const CYVItem*, const CYVItem*)>& less) {
  CYVWorkSpace* base = Base();
  if (base != nullptr) base->Lock();  // the orders read the parents lists
  // The comparison is the caller's and needs to live until sortItems returns; the pointer is
  // cleared right after so that it does not outlast it.
  CItemRow::s_pLess = &less;
  sortItems(0, Qt::AscendingOrder);
  CItemRow::s_pLess = nullptr;
  if (base != nullptr) base->Unlock();
  viewport()->update();
}

// Sorts the rows first to last, both included, by the numbers in a column; a last of -1 means the
// final row. False, with nothing changed, for a bad column, a bad range or fewer than two rows.
bool CCtrlItemList::SortByIntColumn(int column, bool ascending, int first, int last) {
  if (column < 0 || column >= header()->count()) return false;
  if (last == -1) last = topLevelItemCount() - 1;
  if (last <= first || first < 0 || last >= topLevelItemCount()) return false;
  // The quicksort runs on the values and the rows' order, then the list
  // takes that order: what swapping whole rows in place would give.
  std::vector<int> values(static_cast<std::size_t>(topLevelItemCount()));
  std::vector<QTreeWidgetItem*> order(values.size());
  for (int i = 0; i < topLevelItemCount(); ++i) {
    // The texts are turned into numbers once per row here, not at every comparison.
    values[static_cast<std::size_t>(i)] = GetItemInt(i, column);
    order[static_cast<std::size_t>(i)] = topLevelItem(i);
  }
  auto value = [&](int i) { return values[static_cast<std::size_t>(i)]; };
  // The smaller part is sorted by recursion, the larger one by the loop, so
  // the depth stays logarithmic whatever the values.
  std::function<void(int, int)> sort = [&](int low, int high) {
    while (low < high) {
      // Trace for 5, 2, 9 ascending: the pivot is the middle value 2; i stops at 5, j comes down
      // to 2, and they are swapped to 2, 5, 9. Then i = 1 and j = 0, the left part is empty, and
      // the loop goes on with 5, 9, which is in order.
      const int pivot = value((low + high) / 2);
      int i = low, j = high;
      while (i <= j) {
        if (ascending) {
          while (i < high && value(i) < pivot) ++i;
          while (j > low && value(j) > pivot) --j;
        } else {
          while (i < high && value(i) > pivot) ++i;
          while (j > low && value(j) < pivot) --j;
        }
        if (i <= j) {
          // values and order are swapped together so that both keep describing the same row.
          if (value(i) != value(j)) {
            std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
            std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
          }
          ++i;
          --j;
        }
      }
      if (j - low < high - i) {
        if (low < j) sort(low, j);
        low = i;
      } else {
        if (i < high) sort(i, high);
        high = j;
      }
    }
  };
  sort(first, last);
  // Each item's wanted position. SortRows can compare items only, so the finished order is handed
  // to it as ranks; rows outside first to last keep their old index and so stay where they are.
  std::unordered_map<const CYVItem*, std::size_t> rank;
  for (std::size_t i = 0; i < order.size(); ++i) rank[ItemOf(order[i])] = i;
  SortRows([&rank](const CYVItem* a, const CYVItem* b) { return rank.at(a) < rank.at(b); });
  return true;
}

// Negative when a comes first: marked items before unmarked ones, then the larger key. With no
// marks, a key of 7 stands before a key of 3. The fill sorts by the same two rules, and the two
// places must be changed together.
int CCtrlItemList::CompareByDistance(const CYVItem* a, const CYVItem* b) {
  const bool ma = a->m_bSelected != 0, mb = b->m_bSelected != 0;
  if (ma != mb) return ma ? -1 : 1;
  if (a->m_nSortKey != b->m_nSortKey) return a->m_nSortKey > b->m_nSortKey ? -1 : 1;
  return 0;
}

void CCtrlItemList::ComputeSortKeys(CYVItem* reference, const std::vector<CYVItem*>& items) const {
  CYVWorkSpace* base = Base();
  // For the root no distances are computed: the items keep the keys they have, and a sort that
  // follows uses those.
  if (base != nullptr && reference == static_cast<CYVItem*>(base->m_pRoot)) return;
  for (CYVItem* item : items) item->m_nSortKey = item->ComputeDistanceTo(reference, false);
}

// Computes all the keys before sorting, so each distance is worked out once rather than at every
// comparison. A null reference leaves the order alone.
void CCtrlItemList::SortByDistance(CYVItem* reference) {
  if (reference == nullptr) return;
  std::vector<CYVItem*> items;
  items.reserve(m_rows.size());
  for (auto& [item, row] : m_rows) items.push_back(item);
  ComputeSortKeys(reference, items);
  SortRows([](const CYVItem* a, const CYVItem* b) { return CompareByDistance(a, b) < 0; });
}

// What the cells show -----------------------------------------------------------------------------------

QString CCtrlItemList::CellText(CYVItem*, int column, const QTreeWidgetItem* row) const {
  // By default the text stored in the row; paint and the tool tip both ask here, so a list that
  // computes its texts gives the same in both.
  return row != nullptr ? row->text(column) : QString();
}

// Shows a cell's full text as a tool tip when it does not fit. Events other than tool tips go to
// the view unchanged.
bool CCtrlItemList::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  QTreeWidgetItem* row = itemFromIndex(index);
  CYVItem* item = ItemOf(row);
  QString text;
  QRect area;
  if (item != nullptr) {
    const int column = index.column();
    const QRect cell = visualRect(index);
    if (column == 0) {
      text = latin1(item->m_strName);
      // The same rectangle paint uses for the name, so the tip appears for names that are
      // shortened there.
      area = TextArea(NameCell(cell, HasSwatch()));
    } else if (column != ProfileColumn() && !(column == ChooserColumn() && row == ChooserRow())) {
      text = CellText(item, column, row);
      area = TextArea(cell);
    }
  }
  // A text 150 pixels wide in an area of 140 gets a tip; one of 140 does not. The profile bar and
  // the chooser's cell leave the text empty and get none.
  if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > area.width()) {
    QToolTip::showText(help->globalPos(), text, viewport(), area);
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

int CCtrlItemList::IconIndex(CYVItem*) const {
  return 0;
}

// The row whose cell the chooser covers, or null when it is hidden or has no item. paint and the
// tool tip leave that cell alone.
QTreeWidgetItem* CCtrlItemList::ChooserRow() const {
  if (m_pChooser == nullptr || m_pChooser->isHidden() || m_pChooser->m_pItem == nullptr) return nullptr;
  return RowOf(m_pChooser->m_pItem);
}

// Runs within a paint, so it changes geometry and visibility just where they differ; setting them
// each time would ask for further paints. paintEvent has checked that the chooser exists.
void CCtrlItemList::PlaceChooser() {
  // 6. Outside reader mode, over column 3 of the one selected row.
  const bool reader = m_pHost == nullptr || m_pHost->IsReaderMode();
  const QModelIndexList rows = selectionModel()->selectedRows();
  QTreeWidgetItem* row = rows.size() == 1 ? itemFromIndex(rows.front()) : nullptr;
  if (reader || ItemOf(row) == nullptr) {
    m_pChooser->hide();
    return;
  }
  const QRect cell = visualRect(indexFromItem(row, ChooserColumn()));
  // The row may be selected but scrolled out of view.
  if (!cell.isValid() || !cell.intersects(viewport()->rect())) {
    m_pChooser->hide();
    return;
  }
  CYVItem* item = ItemOf(row);
  CYVWorkSpace* base = Base();
  // The base is not null here: without a host, reader is true and the method has returned.
  base->Lock();
  CYVItem* parent = item->GetParent(0);
  base->Unlock();
  // For a newly selected row the chooser takes over the item and its first parent, and its tree is
  // filled again. SelectCategory turns a missing parent into the root and gives the chooser the
  // focus, from where plain arrow keys go back to the list.
  if (m_pChooser->m_pItem != item) {
    m_pChooser->m_pItem = item;
    m_pChooser->SelectCategory(parent);
    m_pChooser->Refill();
  } else if (parent != m_pChooser->m_pCategory && parent != nullptr) {
    // Same item, but its first parent has changed, for example by a move: the chooser follows.
    m_pChooser->SelectCategory(parent);
  }
  m_pChooser->SetDropWidth(cell.width());
  // Starts one pixel above the cell and is six taller: a cell at y = 40, 18 high, gets a chooser
  // from 39, 24 high. The cell is in viewport coordinates, the chooser in the list's, hence the
  // mapping.
  const QRect place(viewport()->mapTo(this, cell.topLeft() - QPoint(0, 1)), QSize(cell.width(), cell.height() + 6));
  if (m_pChooser->geometry() != place) m_pChooser->setGeometry(place);
  if (m_pChooser->isHidden()) m_pChooser->show();
}

// Events ---------------------------------------------------------------------------------------------------

void CCtrlItemList::paintEvent(QPaintEvent* event) {
  CYVWorkSpace* base = Base();
  // Found once per paint and read by the delegate for each cell, so the base is not locked for
  // every cell. With no items in the base the delegate leaves the drawing to Qt's default.
  m_bPaintItems = false;
  if (base != nullptr) {
    base->Lock();
    m_bPaintItems = !base->m_arItems.empty();
    base->Unlock();
  }
  if (m_bPaintItems && m_pChooser != nullptr) {
    // 2. The selected rows counted; the chooser stands on one only.
    m_nSelectedRows = SelectedCount();
    if (m_nSelectedRows != 1) {
      m_pChooser->hide();
    } else {
      PlaceChooser();
    }
  }
  // Comes after the chooser is placed, because the delegate asks for its row while drawing.
  QTreeWidget::paintEvent(event);
}

void CCtrlItemList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The menu of the selection; the click leaves the selection as it is.
    OnContextMenu(event->globalPosition().toPoint());
    return;
  }
  // The press is one action for the map, whatever the panes it goes through
  // ask of it: one redraw at its end.
  CWndInfoMap::CRedrawBatch batch(m_pHost != nullptr ? m_pHost->GetInfoMap() : nullptr);
  if (event->button() == Qt::LeftButton && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
    if (CWndListItems* pane = Pane()) {
      // A plain click starts a new selection across the whole pane, so the other lists lose theirs
      // too. With Shift or Ctrl the earlier selection stays and is extended.
      pane->DeselectAll();
    } else {
      DeselectAll();
    }
  }
  // The view selects the row here, which marks its item through OnSelectionChanged, before the
  // properties are shown.
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // A press on the empty area below the rows gives a null item and shows no properties.
  if (CYVItem* item = ItemOf(itemAt(event->position().toPoint())))
    if (m_pHost != nullptr) m_pHost->ShowProperties(item);
}

void CCtrlItemList::mouseReleaseEvent(QMouseEvent* event) {
  // The view finishes its own handling first, so the marks are settled when the map is asked to
  // zoom.
  QTreeWidget::mouseReleaseEvent(event);
  // The map zooms onto the marked items.
  if (event->button() == Qt::LeftButton && m_pHost != nullptr)
    if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->ZoomToItem(nullptr);
}

void CCtrlItemList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of the pair selected the row; the view's own handling
  // would take this one for a press and change the selection again.
  if (event->button() == Qt::LeftButton) OnDoubleClick();
}

void CCtrlItemList::hideEvent(QHideEvent* event) {
  QTreeWidget::hideEvent(event);
  // The list itself hidden (its type switched off), not its window: the
  // map shows its items unmarked.
  if (isHidden()) DeselectAll();
}
