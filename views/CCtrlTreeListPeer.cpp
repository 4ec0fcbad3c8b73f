/// @brief CCtrlTreeListPeer: the peer kind: its requests, its answers and
/// its import, which can turn categories into subscription contacts.
#include "views/CCtrlTreeListPeer.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "views/IViewHost.h"

#include <algorithm>

// Lists another user's public categories, which come as messages rather than as return values.
// Filling and expanding both end in RequestCategories; the answer later reaches m_receiver as
// WM_YV_CATEGORY_DETAILS, and OnCategoryDetails turns its sons into rows. A son that can have sons
// of its own gets a child holding m_pHiddenRoot, and expanding a row sends a request only while
// such a child is there. ImportRow hands an item to the workspace, with a category first turned
// into a contact when m_bSubscribe is set.
CCtrlTreeListPeer::CCtrlTreeListPeer(IViewHost* host, QWidget* parent)
    : CCtrlTreeList(host, parent), m_receiver(this, [this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg == WM_YV_CATEGORY_DETAILS && wParam != 0)
          OnCategoryDetails(*reinterpret_cast<const CPeerPublicMessage2*>(wParam));
        return 0;
      }) {
  m_bRemote = true;
}

void CCtrlTreeListPeer::Fill(const std::string&) {}

void CCtrlTreeListPeer::Fill(CYVContact* contact) {
  if (contact != nullptr) FillFromContact(contact, contact->m_nCIID);
}

void CCtrlTreeListPeer::FillFromContact(CYVContact* contact, std::uint32_t categoryID) {
  if (contact == nullptr) return;
  DeleteAllItems();
  RequestCategories(contact->m_nUID, categoryID);
}

bool CCtrlTreeListPeer::RequestCategories(std::uint32_t userID, std::uint32_t categoryID) {
  return Host() != nullptr && Host()->PeerGetPublicCIEx(Handle(), userID, categoryID, m_nTypeMask);
}

void CCtrlTreeListPeer::OnCategoryDetails(const CPeerPublicMessage2& record) {
  CYVWorkSpace* base = Base();
  if (base == nullptr) return;
  // 1. A forwarded answer re-points the row it was asked for to the real owner.
  if (record.m_nPassingUID != 0 && record.m_nPassingItemID != 0) {
    // If this row was asked for as user 5, item 7 and user 9 answers with category 3, it becomes
    // 9/3. This comes before the sons, which are added under the sender's ids. Without a matching
    // item the whole answer is dropped.
    QTreeWidgetItem* row = FindRow(record.m_nPassingUID, record.m_nPassingItemID, nullptr, true);
    CYVItem* item = GetRowItem(row);
    if (item == nullptr) return;
    item->m_nOriginUID = record.m_nSenderUID;
    item->m_nOriginID = record.m_nCategoryID;
  }
  // A negative count becomes 0 here, before the cast would make it huge.
  std::size_t count = static_cast<std::size_t>(std::max(0, record.m_nSons));
  // The shortest list limits the loop: 5 sons with only 4 names give 4 rows at most.
  count = std::min({count, record.m_arSonIDs.size(), record.m_arSonTypes.size(), record.m_arSonHasSons.size(),
                    record.m_lstSonNames.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t id = record.m_arSonIDs[i];
    const auto type = static_cast<int>(record.m_arSonTypes[i]);
    QTreeWidgetItem* row = AddRemoteItem(record.m_nSenderUID, record.m_nCategoryID, record.m_lstSonNames[i], id, type);
    if (row == nullptr) continue;
    // 3. The item asks its owner for its details.
    GetRowItem(row)->Update(true, false);
    row = FindRow(record.m_nSenderUID, id, nullptr, true);
    if (row == nullptr) continue;
    // 4. Already in the base.
    if (base->FindContactOfUIDandCIID(record.m_nSenderUID, id) != nullptr ||
        base->FindItemofID(record.m_nSenderUID, id) != nullptr)
      SetImported(row, true);
    // 5. A placeholder until the sons are asked for.
    if (record.m_arSonHasSons[i] != 0 || type == YVITEM_CONTACT) {
      QTreeWidgetItem* placeholder = InsertRow("...", row);
      SetRowItem(placeholder, m_pHiddenRoot);
    }
  }
  viewport()->update();
}

void CCtrlTreeListPeer::OnExpandRow(QTreeWidgetItem* row) {
  CYVItem* item = GetRowItem(row);
  if (item == nullptr || item == m_pHiddenRoot) return;
  for (int i = 0; i < row->childCount(); ++i) {
    if (GetRowItem(row->child(i)) == m_pHiddenRoot) {
      // A forwarded answer may have re-pointed these ids, so the request goes to the real owner.
      RequestCategories(item->m_nOriginUID, item->m_nOriginID);
      return;
    }
  }
}

// Returns false in every case; success shows in result.bHanded. An item without m_pBestCI has no
// category to go under and is not handed on.
bool CCtrlTreeListPeer::ImportRow(CYVItem* item, CImportResult& result) {
  CYVWorkSpace* base = Base();
  if (item == nullptr || base == nullptr) return false;
  item->m_bNew = true;
  if (item->m_pBestCI == nullptr) return false;
  CYVItem* handed = item;
  if (m_bSubscribe && item->m_nType == YVITEM_CATEGORY) {
    auto* contact = new CYVContact(base);
    contact->m_pBestCI = item->m_pBestCI;
    contact->m_strName = item->m_strName;
    contact->m_nOriginID = item->m_nOriginID;
    contact->m_nOriginUID = item->m_nOriginUID;
    // Fill later asks with these two ids, so the contact opens at the category it replaces.
    contact->m_nUID = item->m_nOriginUID;
    contact->m_nCIID = item->m_nOriginID;
    contact->m_bOnline = 1;
    ReplaceDestination(nullptr, item, contact);
    handed = contact;
    result.bReplaced = true;
  }
  base->AddItem(handed);
  handed->m_pBestCI->SonAttach(handed, true);
  result.bHanded = true;
  if (!ProfileHasWords(handed)) m_lstImport.push_back(handed);
  return false;
}
