/// @brief CCtrlItemListContact: cells, sorts, menu and double click.
#include "views/CCtrlItemListContact.h"

#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "views/CListMenu.h"
#include "views/CWndListItems.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

namespace {
// The cast is unchecked: the item must really be a CYVContact. The constructor ties this list to
// YVITEM_CONTACT, and the helper must not be given an item of another type.
const CYVContact* contact(const CYVItem* item) {
  return static_cast<const CYVContact*>(item);
}
QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CCtrlItemListContact::CCtrlItemListContact(IViewHost* host, QWidget* parent) : CCtrlItemList(host, YVITEM_CONTACT, parent) {
  // The order is what IconIndex relies on: entry 0 is the contact off line, entry 1 the contact on
  // line.
  m_imageList = {CIconRegistry::Icon(273), CIconRegistry::Icon(277)};
  SetColumns({"Pseudo", "UID", "e_mail", "Parent", "Profil"});
  MakeChooser();
}

int CCtrlItemListContact::IconIndex(CYVItem* item) const {
  return contact(item)->m_bOnline != 0 ? 1 : 0;
}

// Column 4 gets no text because ProfileColumn() gives it to the profile bar. Column 3 stores the
// contact's own m_strLabel, while CellText builds that cell from ParentLabels.
void CCtrlItemListContact::SetRowTexts(QTreeWidgetItem* row, CYVItem* item) {
  const CYVContact* c = contact(item);
  row->setText(0, latin1(c->m_strName));
  // The UID is written as a signed number, which matches the signed comparison in OnHeaderClick.
  row->setText(1, QString::fromLatin1(yv::FormatC("%d", static_cast<int>(c->m_nUID))));
  row->setText(2, latin1(c->m_strEmail));
  row->setText(3, latin1(c->m_strLabel));
}

QString CCtrlItemListContact::CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const {
  switch (column) {
    case 1:
      return QString::number(contact(item)->m_nUID);
    case 2:
      return latin1(contact(item)->m_strEmail);
    case 3:
      return latin1(ParentLabels(item));
    default:
      return CCtrlItemList::CellText(item, column, row);
  }
}

void CCtrlItemListContact::OnHeaderClick(int column) {
  switch (column) {
    case 0:
      SortRows([](const CYVItem* a, const CYVItem* b) { return NameLess(a->m_strName, b->m_strName); });
      break;
    case 1:
      SortRows([](const CYVItem* a, const CYVItem* b) {
        // UIDs compare as signed 32-bit values: 0xFFFFFFFF counts as -1 and so ranks below 0.
        // Dropping the casts would change the order of UIDs with the top bit set.
        return static_cast<std::int32_t>(contact(a)->m_nUID) < static_cast<std::int32_t>(contact(b)->m_nUID);
      });
      break;
    case 2:
      SortRows(
          [](const CYVItem* a, const CYVItem* b) { return NameLess(contact(a)->m_strEmail, contact(b)->m_strEmail); });
      break;
    case 3:
      SortRows([](const CYVItem* a, const CYVItem* b) {
        // The key is m_strLabel, the field SetRowTexts stores in this column, and not the
        // ParentLabels text that CellText returns.
        return NameLess(contact(a)->m_strLabel, contact(b)->m_strLabel, false);
      });
      break;
    case 4:
      // The profile column has no text to compare, so its rows are ordered by distance, measured
      // against the item the work space holds as selected. Without a host the click does nothing.
      if (m_pHost != nullptr) SortByDistance(m_pHost->WorkSpace().m_pSelected);
      break;
    default:
      break;
  }
}

void CCtrlItemListContact::OnContextMenu(const QPoint& point) {
  if (m_pHost == nullptr) return;
  // The contacts the commands would take: the marked ones, or the current item.
  std::vector<CYVItem*> contacts;
  // The host supplies the contacts, not this list's rows, so the greyed commands agree with what
  // the host would act on. That is why SelectedCount() is not used here.
  m_pHost->GetSelectedItems(contacts, YVITEM_CONTACT);
  const std::size_t n = contacts.size();
  bool online = false;
  // One contact on line is enough: with one on line and one off line, chat and e-mail stay
  // available. An empty list leaves the flag false.
  for (CYVItem* item : contacts) online = online || contact(item)->m_bOnline != 0;
  std::set<UINT> off;
  if (n == 0) {
    off = {CListMenu::ID_ONLISTCONTACT_PROPERTIES, CListMenu::ID_ONLISTCONTACT_MOVE, CListMenu::ID_ONLISTCONTACT_DELETE,
           CListMenu::ID_ONLISTCONTACT_CHAT, CListMenu::ID_ONLISTCONTACT_EMAIL};
  } else if (n >= 2) {
    off = {CListMenu::ID_ONLISTCONTACT_PROPERTIES};
  }
  // This comes after the count rules and adds to them. With no contact at all the flag is false,
  // so importing and exporting are greyed along with the five commands already in the set.
  if (!online)
    off.insert({CListMenu::ID_ONLISTCONTACT_CHAT, CListMenu::ID_ONLISTCONTACT_EMAIL,
                CListMenu::ID_ONLISTCONTACT_GETITEMSFROMCONTACT, CListMenu::ID_ONLISTCONTACT_PUSHITEMSTOCONTACT});
  switch (CListMenu::Track(CListMenu::kContacts, off, point, this)) {
    case CListMenu::ID_ONLISTCI_SORTITEMS:
      if (CWndListItems* pane = Pane()) pane->SortContacts();
      break;
    case CListMenu::ID_ONLISTCONTACT_PROPERTIES:
      m_pHost->OnProperties(nullptr);
      break;
    case CListMenu::ID_ONLISTCONTACT_MOVE:
      m_pHost->OnMoveItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCONTACT_DELETE:
      m_pHost->OnDeleteItem(nullptr);
      break;
    case CListMenu::ID_ONLISTCONTACT_CHAT:
      m_pHost->OnChatToContacts(nullptr);
      break;
    case CListMenu::ID_ONLISTCONTACT_EMAIL:
      m_pHost->OnSendEmail(nullptr);
      break;
    case CListMenu::ID_ONLISTCONTACT_GETITEMSFROMCONTACT:
      m_pHost->OnImportItems();
      break;
    case CListMenu::ID_ONLISTCONTACT_PUSHITEMSTOCONTACT:
      m_pHost->OnExportItems();
      break;
    default:
      break;
  }
}

void CCtrlItemListContact::OnDoubleClick() {
  if (SelectedCount() != 1 || m_pHost == nullptr) {
    Tell("S\xE9lectionner un item");
    return;
  }
  // A double click runs the same host command as the menu's ID_ONLISTCONTACT_GETITEMSFROMCONTACT.
  m_pHost->OnImportItems();
}
