/// @brief CPeerPushWire: the pushed-items message (kind 22), written from the caller's items.
#include "peerseek/CPeerPushWire.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/CYVItem.h"

void CPeerPushWire::setItems(const std::vector<CYVItem*>* items) {
  CPeerPushMessage& push = *record();
  push.m_lstParents.clear();
  push.m_lstTypes.clear();
  push.m_lstIdents.clear();
  push.m_lstNames.clear();
  m_bNoList = items == nullptr;
  if (items == nullptr) return;
  // The latest place of each item met so far: the nearest earlier entry
  // that has an item below it is the one of its ancestors placed last.
  // Looked up from the item's ancestors, not by asking each earlier entry:
  // the sons of a category of thousands would cost millions of walks.
  std::unordered_map<const CYVItem*, std::size_t> placed;
  std::vector<CYVItem*> pending;
  std::unordered_set<CYVItem*> seen;
  for (std::size_t i = 0; i < items->size(); ++i) {
    CYVItem* const item = (*items)[i];
    // An entry without an item used to leave its place in the count with
    // no fields behind it, so that every receiver dropped the message.
    if (item == nullptr) continue;
    std::int32_t parent = 0;
    std::size_t nearest = 0;
    bool found = false;
    pending.assign(item->m_lstParents.begin(), item->m_lstParents.end());
    seen.clear();
    while (!pending.empty()) {
      CYVItem* const ancestor = pending.back();
      pending.pop_back();
      if (ancestor == nullptr || ancestor == item || !seen.insert(ancestor).second) continue;
      const auto at = placed.find(ancestor);
      if (at != placed.end() && (!found || at->second > nearest)) {
        nearest = at->second;
        parent = ancestor->m_nIdent;
        found = true;
      }
      pending.insert(pending.end(), ancestor->m_lstParents.begin(), ancestor->m_lstParents.end());
    }
    placed[item] = i;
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
