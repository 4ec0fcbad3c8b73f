/// @brief CCtrlItemListDocument: cells, sorts and menu.
#include "views/CCtrlItemListDocument.h"

#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "views/CListMenu.h"
#include "views/CWndListItems.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

namespace {
// The cast is unchecked, so the item must really be a CYVDocument. The sort lambdas and the cell
// methods all go through here.
const CYVDocument* document(const CYVItem* item) {
  return static_cast<const CYVDocument*>(item);
}
QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CCtrlItemListDocument::CCtrlItemListDocument(IViewHost* host, QWidget* parent) : CCtrlItemList(host, YVITEM_DOCUMENT, parent) {
  // The position in this list is the index IconIndex returns: PDF gives 1 and so icon 306, Word
  // gives 2 and so icon 309. Inserting an id in the middle would shift the icons after it.
  for (int id : {308, 306, 309, 397, 398}) m_imageList.push_back(CIconRegistry::Icon(id));
  SetColumns({"Nom", "URL", "Origine", "Parent", "Profil", "Date"});
  MakeChooser();
}

int CCtrlItemListDocument::IconIndex(CYVItem* item) const {
  switch (document(item)->m_nDocType) {
    case YVDOC_PDF:
      return 1;
    case YVDOC_WORD:
      return 2;
    case YVDOC_TEXT:
      return 3;
    case YVDOC_OTHER:
      return 4;
    default:
      return 0;  // HTML and every other kind
  }
}

// Column 4 is skipped because ProfileColumn() gives it to the profile bar. The numbers here must
// follow the order of the titles in the constructor.
void CCtrlItemListDocument::SetRowTexts(QTreeWidgetItem* row, CYVItem* item) {
  const CYVDocument* d = document(item);
  row->setText(0, latin1(d->m_strName));
  row->setText(1, latin1(d->m_strURL));
  row->setText(2, latin1(d->m_strFrom));
  row->setText(3, latin1(ParentLabels(item)));
  // The three parts are strings joined as they are, with no padding or check: "5", "3" and "2004"
  // give "5/3/2004", and three empty parts give "//".
  row->setText(5, latin1(d->m_strDay + "/" + d->m_strMonth + "/" + d->m_strYear));
}

// The URL, origin and parents are read from the item at each call, so a change shows without
// storing the row's texts again. The name, profile and date columns go to the base class.
QString CCtrlItemListDocument::CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const {
  switch (column) {
    case 1:
      return latin1(document(item)->m_strURL);
    case 2:
      return latin1(document(item)->m_strFrom);
    case 3:
      return latin1(ParentLabels(item));
    default:
      return CCtrlItemList::CellText(item, column, row);
  }
}

void CCtrlItemListDocument::OnHeaderClick(int column) {
  switch (column) {
    case 0:
      SortRows([](const CYVItem* a, const CYVItem* b) { return NameLess(a->m_strName, b->m_strName); });
      break;
    case 1:
      SortRows(
          [](const CYVItem* a, const CYVItem* b) { return NameLess(document(a)->m_strURL, document(b)->m_strURL); });
      break;
    case 2:
      SortRows(
          [](const CYVItem* a, const CYVItem* b) { return NameLess(document(a)->m_strFrom, document(b)->m_strFrom); });
      break;
    case 3:
      SortRows([](const CYVItem* a, const CYVItem* b) {
        // The cell shows ParentLabels, but the order goes by the first parent's name alone.
        // FirstParentName takes a non-const pointer, hence the casts; the comparison itself must
        // leave the items unchanged.
        return NameLess(FirstParentName(const_cast<CYVItem*>(a)), FirstParentName(const_cast<CYVItem*>(b)));
      });
      break;
    case 4:
      // The rows are ordered by distance, measured against the work space's selected item, which
      // is reached through the host. Without a host the click is ignored.
      if (m_pHost != nullptr) SortByDistance(m_pHost->WorkSpace().m_pSelected);
      break;
    default:
      break;  // "Date" does not sort
  }
}

void CCtrlItemListDocument::OnContextMenu(const QPoint& point) {
  if (m_pHost == nullptr) return;
  const int n = SelectedCount();
  // Sharing starts in the set, so it is greyed whatever the selection. The branches below only add
  // to it: with one document nothing else is greyed, with several just opening and properties are.
  std::set<UINT> off = {CListMenu::ID_ONLISTDOC_SHARE};
  if (n == 0) {
    off.insert({CListMenu::ID_ONLISTDOC_OPEN, CListMenu::ID_ONLISTDOC_PROPERTIES, CListMenu::ID_ONLISTDOC_MOVE,
                CListMenu::ID_ONLISTDOC_DELETE, CListMenu::ID_ONLISTDOC_CREATECATEGORY});
  } else if (n >= 2) {
    off.insert({CListMenu::ID_ONLISTDOC_OPEN, CListMenu::ID_ONLISTDOC_PROPERTIES});
  }
  switch (CListMenu::Track(CListMenu::kDocuments, off, point, this)) {
    case CListMenu::ID_ONLISTCI_SORTITEMS:
      // The sort command is handed to the pane that holds the lists, and is dropped when there is
      // no pane.
      if (CWndListItems* pane = Pane()) pane->SortDocuments();
      break;
    case CListMenu::ID_ONLISTDOC_OPEN:
      m_pHost->OnOpen();
      break;
    case CListMenu::ID_ONLISTDOC_PROPERTIES:
      m_pHost->OnProperties(nullptr);
      break;
    case CListMenu::ID_ONLISTDOC_MOVE:
      m_pHost->OnMoveItem(nullptr);
      break;
    case CListMenu::ID_ONLISTDOC_DELETE:
      // The null argument names no item, so the host has to find the documents itself. The tree's
      // menu passes the item clicked instead.
      m_pHost->OnDeleteItem(nullptr);
      break;
    case CListMenu::ID_ONLISTDOC_SHARE:
      m_pHost->OnShare(nullptr);
      break;
    case CListMenu::ID_ONLISTDOC_CREATECATEGORY:
      m_pHost->OnNewCategory(nullptr);
      break;
    default:
      break;
  }
}
