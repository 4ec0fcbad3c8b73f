/// @brief CWndListItems: the lists' stacking, filling and sorting.
#include "views/CWndListItems.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CCtrlItemListContact.h"
#include "views/CCtrlItemListDocument.h"
#include "views/CCtrlItemListQuery.h"
#include "views/CPanePalette.h"
#include "views/CPaneRefresh.h"
#include "views/CWndInfoMap.h"
#include "views/IViewHost.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>

// Stacks four typed item lists in one pane and makes visible those whose type the host reports as
// shown. Calls that take an item go through ListOf, which turns the item's type into its list. The
// shown flags and the base belong to the host; the pane keeps its lists and a current item, which
// comes before the base's selected item as the reference for sorting. A change of the flags has to
// go through ShowLists, which updates visibility, buttons and layout together. Without a host no
// list counts as shown and the pane paints itself black.
CWndListItems::CWndListItems(IViewHost* host, QWidget* parent)
    : QWidget(parent),
      m_pListDocuments(new CCtrlItemListDocument(host, this)),
      m_pListCategories(new CCtrlItemListCategory(host, this)),
      m_pListContacts(new CCtrlItemListContact(host, this)),
      m_pListQueries(new CCtrlItemListQuery(host, this)),
      m_dropTarget(host),
      m_pHost(host) {
  CPanePalette::ApplyColors(this);
  // The pane is black or covered by its lists: it paints all of itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_pListDocuments->setObjectName(QStringLiteral("ctl_1020"));
  m_pListCategories->setObjectName(QStringLiteral("ctl_160"));
  m_pListContacts->setObjectName(QStringLiteral("ctl_161"));
  m_pListQueries->setObjectName(QStringLiteral("ctl_162"));
  for (CCtrlItemList* list :
       {static_cast<CCtrlItemList*>(m_pListDocuments), static_cast<CCtrlItemList*>(m_pListCategories),
        static_cast<CCtrlItemList*>(m_pListContacts), static_cast<CCtrlItemList*>(m_pListQueries)})
    list->hide();
  // With add false the type 0 is not read: the call only brings the new lists in line with the
  // host's flags.
  ShowLists(0, false);
}

CWndListItems::~CWndListItems() = default;

bool CWndListItems::Shown(int type) const { return m_pHost != nullptr && m_pHost->IsListShown(type); }

// Null for a type that has no list here, so callers given an item test the result. The loops over
// the four fixed types do not need to.
CCtrlItemList* CWndListItems::ListOf(int type) const {
  switch (type) {
    case YVITEM_CATEGORY:
      return m_pListCategories;
    case YVITEM_DOCUMENT:
      return m_pListDocuments;
    case YVITEM_CONTACT:
      return m_pListContacts;
    case YVITEM_QUERY:
      return m_pListQueries;
    default:
      return nullptr;
  }
}

void CWndListItems::RefillLists() {
  if (m_pHost == nullptr) return;
  // The rows that notices added since the last tick go in first (the main
  // window keeps them under this pane): the refill then starts from what
  // the lists showed.
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) refresh->RunNow(this);
  CYVWorkSpace& base = m_pHost->WorkSpace();
  CYVItem* current = base.m_pSelected != nullptr ? base.m_pSelected : static_cast<CYVItem*>(base.m_pRoot);
  // The rows come from current, but their order comes from SortReference, which may be another
  // item: m_pCurrentItem counts there and is not looked at here. While m_bFillLists is off, the
  // reference passed is null.
  for (CCtrlItemList* list :
       {static_cast<CCtrlItemList*>(m_pListCategories), static_cast<CCtrlItemList*>(m_pListContacts),
        static_cast<CCtrlItemList*>(m_pListDocuments), static_cast<CCtrlItemList*>(m_pListQueries)}) {
    // Sorted as Sort does, by distance to the lists' own current item; a
    // list filled again shows its first row already.
    list->Refill(current, base.m_bFillLists ? SortReference() : nullptr);
  }
  m_pHost->UpdateTypeCounts();
}

void CWndListItems::ShowLists(int type, bool add) {
  // The flag goes on before the loop, because Shown reads it back from the host. Nothing here
  // turns a flag off; a list whose flag was cleared elsewhere is hidden by the loop.
  if (m_pHost != nullptr && add) m_pHost->SetListShown(type, true);
  for (int each : {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT}) {
    ListOf(each)->setVisible(Shown(each));
    if (Shown(each) && m_pHost != nullptr) m_pHost->ResetTypeButton(each);
  }
  // Showing or hiding a list does not resize the pane, so no resizeEvent would stack the lists
  // again. The repaint after it turns the pane black when the last list has gone.
  OnSize();
  update();
}

void CWndListItems::EnsureVisible(CYVItem* item) {
  if (item == nullptr) return;
  if (CCtrlItemList* list = ListOf(item->m_nType)) list->EnsureItemVisible(item);
}

void CWndListItems::AddItem(CYVItem* item) {
  // Compared by address: the current item is the one whose sons are listed, so it gets no row
  // itself.
  if (item == nullptr || item == m_pCurrentItem) return;
  if (CCtrlItemList* list = ListOf(item->m_nType)) list->AddItem(item);
}

void CWndListItems::RemoveItem(CYVItem* item) {
  if (item == nullptr) return;
  if (CCtrlItemList* list = ListOf(item->m_nType)) list->RemoveItem(item);
}

void CWndListItems::RegisterDropTarget() {
  m_dropTarget.Register(this);
}

void CWndListItems::ReleaseItems() {
  for (int each : {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT}) ListOf(each)->ReleaseItems();
  // From here on SortReference falls back to the base's selected item instead of an item that may
  // go away.
  m_pCurrentItem = nullptr;
}

// May return null even with a host, when there is neither a current nor a selected item; unlike
// RefillLists, it does not fall back to the root.
CYVItem* CWndListItems::SortReference() const {
  if (m_pHost == nullptr) return nullptr;
  return m_pCurrentItem != nullptr ? m_pCurrentItem : m_pHost->WorkSpace().m_pSelected;
}

void CWndListItems::Sort(CCtrlItemList* list) {
  if (m_pHost == nullptr) return;
  list->SortByDistance(SortReference());
  list->viewport()->update();
  // After sorting, the view would otherwise stay at its old scroll position, away from the new
  // first row. An empty list has no item 0 to scroll to.
  if (list->RowCount() > 0) list->scrollToItem(list->topLevelItem(0));
}

void CWndListItems::SortDocuments() {
  Sort(m_pListDocuments);
}
void CWndListItems::SortCategories() {
  Sort(m_pListCategories);
}
void CWndListItems::SortContacts() {
  Sort(m_pListContacts);
}
void CWndListItems::SortQueries() {
  Sort(m_pListQueries);
}

void CWndListItems::SortAllLists() {
  SortDocuments();
  SortCategories();
  SortContacts();
  SortQueries();
}

void CWndListItems::RestoreSelection() {
  for (int each : {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT}) ListOf(each)->RestoreSelection();
}

void CWndListItems::DeselectAll() {
  for (int each : {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT}) ListOf(each)->DeselectAll(false);
  if (m_pHost != nullptr)
    if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->Redraw();
}

void CWndListItems::resizeEvent(QResizeEvent*) {
  OnSize();
}

void CWndListItems::OnSize() {
  // 1. The lists switched on, stacked in the order categories, documents,
  //    contacts, queries; the first takes what the division leaves.
  const int w = width(), h = height();
  const int order[] = {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_CONTACT, YVITEM_QUERY};
  int n = 0;
  for (int each : order) n += Shown(each) ? 1 : 0;
  // Also keeps the division below from dividing by zero.
  if (n == 0) return;
  const int slot = h / n;
  int y = 0;
  bool first = true;
  for (int each : order) {
    // Lists switched off are skipped, not hidden: hiding them is left to ShowLists.
    if (!Shown(each)) continue;
    CCtrlItemList* list = ListOf(each);
    // 3. The columns share the width, never below 0.
    const int columns = each == YVITEM_DOCUMENT ? 6 : 5;
    // The 20 pixels are taken off before sharing: a width of 620 gives 100 to each of 6 document
    // columns and 120 to each of 5 in the other lists. A width of 10 would give a negative size,
    // which the clamp raises to 0.
    const int columnWidth = std::clamp((w - 20) / columns, 0, 32767);
    for (int c = 0; c < columns && c < list->columnCount(); ++c) list->header()->resizeSection(c, columnWidth);
    // The first list shown takes the rounding remainder: a height of 100 for 3 lists gives a slot
    // of 33 and heights of 34, 33 and 33. The heights add up to the whole pane, which matters
    // because paintEvent fills nothing while a list is shown.
    const int height = first ? slot + (h - n * slot) : slot;
    list->setGeometry(0, y, w, height);
    list->show();
    y += height;
    first = false;
  }
}

void CWndListItems::paintEvent(QPaintEvent*) {
  // 4. Black while no list is shown; the lists cover the pane otherwise.
  for (int each : {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT})
    if (Shown(each)) return;
  QPainter(this).fillRect(rect(), Qt::black);
}
