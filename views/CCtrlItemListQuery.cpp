/// @brief CCtrlItemListQuery: cells, sorts and menu.
#include "views/CCtrlItemListQuery.h"

#include "core/CYVQuery.h"
#include "views/CListMenu.h"
#include "views/CWndListItems.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

namespace {
// The cast is unchecked, so the item must really be a CYVQuery. Name, parent and counts are read
// without it, since they work on any CYVItem.
const CYVQuery* query(const CYVItem* item) {
  return static_cast<const CYVQuery*>(item);
}
QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CCtrlItemListQuery::CCtrlItemListQuery(IViewHost* host, QWidget* parent) : CCtrlItemList(host, YVITEM_QUERY, parent) {
  // Entry 0 is for a running query and entry 1 for any other state; IconIndex returns these
  // positions, so the two must change together.
  m_imageList = {CIconRegistry::Icon(375), CIconRegistry::Icon(399)};
  SetColumns({"Nom", "Mots cl\xE9s", "Categorie", "# Documents", "# Contacts"});
}

int CCtrlItemListQuery::IconIndex(CYVItem* item) const {
  return query(item)->m_nStatus == YVQUERY_RUNNING ? 0 : 1;
}

void CCtrlItemListQuery::SetRowTexts(QTreeWidgetItem* row, CYVItem* item) {
  row->setText(0, latin1(item->m_strName));
  row->setText(1, latin1(query(item)->m_strEquation));
  row->setText(2, latin1(FirstParentName(item)));
  // The counts are stored as plain decimal text because the integer sort of columns 3 and 4 reads
  // them from the row. Adding words or separators here would disturb that sort.
  row->setText(3, QString::number(DirectSons(item, YVITEM_DOCUMENT)));
  row->setText(4, QString::number(DirectSons(item, YVITEM_CONTACT)));
}

// Columns 1 to 4 are worked out again at each call. A running query that gains documents can
// therefore show 12 in a row whose stored text, the one the sort reads, is still 10.
QString CCtrlItemListQuery::CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const {
  switch (column) {
    case 1:
      return latin1(query(item)->m_strEquation);
    case 2:
      return latin1(FirstParentName(item));
    case 3:
      return QString::number(DirectSons(item, YVITEM_DOCUMENT));
    case 4:
      return QString::number(DirectSons(item, YVITEM_CONTACT));
    default:
      return CCtrlItemList::CellText(item, column, row);
  }
}

void CCtrlItemListQuery::OnHeaderClick(int column) {
  switch (column) {
    case 0:
      SortRows([](const CYVItem* a, const CYVItem* b) { return NameLess(a->m_strName, b->m_strName); });
      break;
    case 2:
      SortRows([](const CYVItem* a, const CYVItem* b) {
        // The key is the same first parent name the cell shows. FirstParentName takes a non-const
        // pointer, hence the casts.
        return NameLess(FirstParentName(const_cast<CYVItem*>(a)), FirstParentName(const_cast<CYVItem*>(b)));
      });
      break;
    case 3:
    case 4:
      // Both count columns share this call, and the column number passed on picks which stored
      // count is compared.
      SortByIntColumn(column, true, 0, -1);
      break;
    default:
      break;  // "Mots clés" does not sort
  }
}

void CCtrlItemListQuery::OnContextMenu(const QPoint& point) {
  if (m_pHost == nullptr) return;
  // The items are taken before the menu opens and kept, not just counted, because the open command
  // below needs the query itself. The count n therefore describes the selection the greyed
  // commands were chosen for.
  const std::vector<CYVItem*> selected = SelectedItems();
  const std::size_t n = selected.size();
  std::set<UINT> off;
  if (n == 0) {
    off = {CListMenu::ID_ONLISTQUERY_OPEN,   CListMenu::ID_ONLISTQUERY_PROPERTIES,
           CListMenu::ID_ONLISTQUERY_MOVE,   CListMenu::ID_ONLISTQUERY_DELETE,
           CListMenu::ID_ONLISTQUERY_LAUNCH, CListMenu::ID_ONLISTQUERY_QUERYCOLOR};
  } else if (n >= 2) {
    // Opening, properties and colour need a single query. Moving, deleting and launching stay
    // available for several.
    off = {CListMenu::ID_ONLISTQUERY_OPEN, CListMenu::ID_ONLISTQUERY_PROPERTIES, CListMenu::ID_ONLISTQUERY_QUERYCOLOR};
  }
  switch (CListMenu::Track(CListMenu::kQueries, off, point, this)) {
    case CListMenu::ID_ONLISTCI_SORTITEMS:
      if (CWndListItems* pane = Pane()) pane->SortQueries();
      break;
    // The query becomes the current item, as "Ouvrir" does in the tree (the
    // command that opens documents has nothing to open here).
    case CListMenu::ID_ONLISTQUERY_OPEN:
      // The test protects front(), which is undefined on an empty vector, and does not rely on the
      // menu having greyed the command.
      if (n == 1) m_pHost->UpdateViews(selected.front());
      break;
    case CListMenu::ID_ONLISTQUERY_PROPERTIES:
      m_pHost->OnProperties(nullptr);
      break;
    case CListMenu::ID_ONLISTQUERY_MOVE:
      m_pHost->OnMoveItem(nullptr);
      break;
    case CListMenu::ID_ONLISTQUERY_DELETE:
      m_pHost->OnDeleteItem(nullptr);
      break;
    case CListMenu::ID_ONLISTQUERY_LAUNCH:
      // As with the other commands given nullptr, the host finds the queries to act on itself.
      m_pHost->OnLaunchQuery(nullptr);
      break;
    case CListMenu::ID_ONLISTQUERY_QUERYCOLOR:
      m_pHost->OnCategoryColor(nullptr);
      break;
    default:
      break;
  }
}
