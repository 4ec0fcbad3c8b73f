/// @brief CYVWorkSpace: construction, the profile pass, the document counts.
#include "core/CYVWorkSpace.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVItem.h"
#include "core/CYVQuery.h"
#include "platform/Messages.h"

#include <unordered_map>

CYVWorkSpace::CYVWorkSpace() = default;

CYVWorkSpace::~CYVWorkSpace() = default;

void CYVWorkSpace::UpdateItemProfiles() {
  // For now the pass recomputes the profiles marked dirty and announces the
  // end; purging the deleted items and rescoring the base come with the
  // base's item management.
  std::vector<CYVItem*> dirty;
  {
    std::lock_guard lock(m_hMutex);
    for (CYVCenterOfInterest* category : m_arCategories)
      if (category->m_bDirty) dirty.push_back(category);
    for (CYVQuery* query : m_arQueries)
      if (query->m_bDirty) dirty.push_back(query);
  }
  for (CYVItem* item : dirty) {
    item->ComputeProfile();
    item->m_bDirty = false;
  }
  yv::SendMessage(m_hWnd, WM_YV_UPDATE_DONE, 0, 0);
}

void CYVWorkSpace::RecountDocumentPaths() {
  std::lock_guard lock(m_hMutex);
  std::unordered_map<CYVItem*, std::int64_t> done;
  for (CYVItem* item : m_arItems) CYVItem::RecountDocumentPaths(item, done);
}
