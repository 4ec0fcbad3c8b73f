/// @brief CCtrlItemListCategory: cells, sorts, menu and double click.
#include "views/CCtrlItemListCategory.h"

#include "app/CYolvaneApp.h"
#include "core/CYVItem.h"
#include "views/CListMenu.h"
#include "views/CWndListItems.h"
#include "widgets/CIconRegistry.h"

namespace {
/// The son types the columns 1 to 4 count.
constexpr int kCountedTypes[] = {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT};
}  // namespace

CCtrlItemListCategory::CCtrlItemListCategory(QWidget* parent) : CCtrlItemList(YVITEM_CATEGORY, parent) {
  m_imageList = {CIconRegistry::Icon(310)};
  std::vector<const char*> titles = {"Nom", "# cat\xE9gories", "# documents", "# requ\xEAtes"};
  if (theApp != nullptr && theApp->m_bPeerSeekLoaded) titles.push_back("# contacts");
  SetColumns(titles);
}

void CCtrlItemListCategory::SetRowTexts(QTreeWidgetItem* row, CYVItem* item) {
  row->setText(0, QString::fromLatin1(item->m_strName.data(), static_cast<qsizetype>(item->m_strName.size())));
  // The counts at insertion: what the integer sorts read.
  for (int column = 1; column < columnCount(); ++column)
    row->setText(column, QString::number(DirectSons(item, kCountedTypes[column - 1])));
}

QString CCtrlItemListCategory::CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const {
  // The counts as they are now.
  if (column >= 1 && column <= 4) return QString::number(DirectSons(item, kCountedTypes[column - 1]));
  return CCtrlItemList::CellText(item, column, row);
}

void CCtrlItemListCategory::OnHeaderClick(int column) {
  if (column == 0) {
    SortRows([](const CYVItem* a, const CYVItem* b) { return NameLess(a->m_strName, b->m_strName); });
  } else {
    SortByIntColumn(column, true, 0, -1);
  }
}

void CCtrlItemListCategory::OnContextMenu(const QPoint& point) {
  if (theApp == nullptr) return;
  const int n = SelectedCount();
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
      theApp->OnOpenCategory();
      break;
    case CListMenu::ID_ONLISTCI_PROPERTIES:
      theApp->OnProperties(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_MOVE:
      theApp->OnMoveItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_MERGECATEGORIES:
      theApp->OnMergeCategories();
      break;
    case CListMenu::ID_ONLISTCI_DELETE:
      theApp->OnDeleteItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCI_CATEGORYCOLOR:
      theApp->OnCategoryColor(nullptr);
      break;
    default:
      break;
  }
}

void CCtrlItemListCategory::OnDoubleClick() {
  const std::vector<CYVItem*> selected = SelectedItems();
  if (selected.size() != 1 || theApp == nullptr) {
    Tell("S\xE9lectionner un item");
    return;
  }
  theApp->UpdateViews(selected.front());
}
