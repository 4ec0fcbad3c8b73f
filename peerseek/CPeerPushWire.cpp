/// @brief CPeerPushWire: the pushed-items message (kind 22), written from the caller's items.
#include "peerseek/CPeerPushWire.h"

#include "core/CYVItem.h"

void CPeerPushWire::setItems(const std::vector<CYVItem*>* items) {
  CPeerPushMessage& push = *record();
  push.m_lstParents.clear();
  push.m_lstTypes.clear();
  push.m_lstIdents.clear();
  push.m_lstNames.clear();
  m_bNoList = items == nullptr;
  if (items == nullptr) return;
  for (std::size_t i = 0; i < items->size(); ++i) {
    CYVItem* const item = (*items)[i];
    // An entry without an item used to leave its place in the count with
    // no fields behind it, so that every receiver dropped the message.
    if (item == nullptr) continue;
    std::int32_t parent = 0;
    for (std::size_t j = i + 1; j-- > 0;) {
      CYVItem* const candidate = (*items)[j];
      if (candidate != nullptr && candidate != item && item->IsSonOf(candidate)) {
        parent = candidate->m_nIdent;
        break;
      }
    }
    push.m_lstParents.push_back(static_cast<std::uint32_t>(parent));
    push.m_lstTypes.push_back(item->m_nType);
    push.m_lstIdents.push_back(static_cast<std::uint32_t>(item->m_nIdent));
    push.m_lstNames.push_back(item->m_strName);
  }
}

unsigned CPeerPushWire::write(char* buffer) {
  if (m_bNoList) return 0;
  return CPeerWire::write(buffer);
}
