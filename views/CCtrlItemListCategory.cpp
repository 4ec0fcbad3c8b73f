/// @brief CCtrlItemListCategory: cells, sorts, menu and double click.
#include "views/CCtrlItemListCategory.h"

#include "core/CYVItem.h"
#include "views/CListMenu.h"
#include "views/CWndListItems.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

namespace {
/// The son types the columns 1 to 4 count.
constexpr int kCountedTypes[] = {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT};
}  // namespace

// The column order is bound to kCountedTypes: column c counts the sons of type kCountedTypes[c -
// 1], so column 2, "# documents", reads entry 1, YVITEM_DOCUMENT. A title added or moved here
// needs the same change in that table.
CCtrlItemListCategory::CCtrlItemListCategory(IViewHost* host, QWidget* parent) : CCtrlItemList(host, YVITEM_CATEGORY, parent) {
  m_imageList = {CIconRegistry::Icon(310)};
  // The accents are Latin-1 bytes. A hex escape takes in all the hex digits that follow it, so an
  // accent before a letter from a to f would need a split literal.
  std::vector<const char*> titles = {"Nom", "# cat\xE9gories", "# documents", "# requ\xEAtes"};
  // Without a host or the peer plug-in the list has four columns, and SetRowTexts stops at column
  // 3 because it loops up to columnCount().
  if (m_pHost != nullptr && m_pHost->IsPeerSeekLoaded()) titles.push_back("# contacts");
  SetColumns(titles);
}

void CCtrlItemListCategory::SetRowTexts(QTreeWidgetItem* row, CYVItem* item) {
  row->setText(0, QString::fromLatin1(item->m_strName.data(), static_cast<qsizetype>(item->m_strName.size())));
  // The counts at insertion: what the integer sorts read.
  for (int column = 1; column < columnCount(); ++column)
    row->setText(column, QString::number(DirectSons(item, kCountedTypes[column - 1])));
}

// The bounds keep the index inside the four entries of kCountedTypes. A cell can show a newer
// number than the text SetRowTexts stored in the row.
QString CCtrlItemListCategory::CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const {
  // The counts as they are now.
  if (column >= 1 && column <= 4) return QString::number(DirectSons(item, kCountedTypes[column - 1]));
  return CCtrlItemList::CellText(item, column, row);
}

void CCtrlItemListCategory::OnHeaderClick(int column) {
  if (column == 0) {
    SortRows([](const CYVItem* a, const CYVItem* b) { return NameLess(a->m_strName, b->m_strName); });
  } else {
    // The columns past the first all hold counts. They are compared as integers, since text order
    // would put 10 before 9.
    SortByIntColumn(column, true, 0, -1);
  }
}

void CCtrlItemListCategory::OnContextMenu(const QPoint& point) {
  if (m_pHost == nullptr) return;
  const int n = SelectedCount();
  // The commands to grey out. Merging needs two categories or more; opening, properties and colour
  // need exactly one; moving and deleting need at least one.
  std::set<UINT> off;
  if (n == 0) {
    off = {CListMenu::ID_ONLISTCI_OPEN,   CListMenu::ID_ONLISTCI_PROPERTIES,
           CListMenu::ID_ONLISTCI_MOVE,   CListMenu::ID_ONLISTCI_MERGECATEGORIES,
           CListMenu::ID_ONLISTCI_DELETE, CListMenu::ID_ONLISTCI_CATEGORYCOLOR};
  } else if (n == 1) {
    off = {CListMenu::ID_ONLISTCI_MERGECATEGORIES};
  } else {
    off = {CListMenu::ID_ONLISTCI_OPEN, CListMenu::ID_ONLISTCI_PROPERTIES, CListMenu::ID_ONLISTCI_CATEGORYCOLOR};
  }
  switch (CListMenu::Track(CListMenu::kCategories, off, point, this)) {
    case CListMenu::ID_ONLISTCI_SORTITEMS:
      if (CWndListItems* pane = Pane()) pane->SortCategories();
      break;
    case CListMenu::ID_ONLISTCI_OPEN:
      m_pHost->OnOpenCategory();
      break;
    case CListMenu::ID_ONLISTCI_PROPERTIES:
      m_pHost->OnProperties(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_MOVE:
      m_pHost->OnMoveItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_MERGECATEGORIES:
      m_pHost->OnMergeCategories();
      break;
    case CListMenu::ID_ONLISTCI_DELETE:
      m_pHost->OnDeleteItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_CATEGORYCOLOR:
      m_pHost->OnCategoryColor(nullptr);
      break;
    default:
      break;
  }
}

void CCtrlItemListCategory::OnDoubleClick() {
  const std::vector<CYVItem*> selected = SelectedItems();
  // The size test must come before front(), which is undefined on an empty vector. No row, several
  // rows or no host all end in the message.
  if (selected.size() != 1 || m_pHost == nullptr) {
    Tell("S\xE9lectionner un item");
    return;
  }
  m_pHost->UpdateViews(selected.front());
}
