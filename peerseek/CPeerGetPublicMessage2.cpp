/// @brief CPeerGetPublicMessage2: a request for the sons of one of a user's items (kind 52).
#include "peerseek/CPeerGetPublicMessage2.h"

#include <mutex>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerReach.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerPublicMessage2.h"

CPeerGetPublicMessage2::CPeerGetPublicMessage2(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerGetPublicMessage2::CPeerGetPublicMessage2(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerGetPublicMessage2::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nRecipientUID);
  out.writeU8(m_nRequesterUID);
  out.writeU8(m_nCategoryID);
  out.writeU8(m_nTypeMask);
  out.writeU8(m_nPassingUID);
  out.writeU8(m_nPassingItemID);
  out.writeU8(m_hReplyWnd);
  return out.finish();
}

bool CPeerGetPublicMessage2::read(CPeerBodyReader& in) {
  return in.readU8(m_nRecipientUID) && in.readU8(m_nRequesterUID) && in.readU8(m_nCategoryID) &&
         in.readU8(m_nTypeMask) && in.readU8(m_nPassingUID) && in.readU8(m_nPassingItemID) && in.readU8(m_hReplyWnd);
}

bool CPeerGetPublicMessage2::buildSons(CInfosClient* me, CPeerPublicMessage2& answer, CYVWorkSpace* base) {
  if (base == nullptr) return false;
  answer = CPeerPublicMessage2();
  answer.m_nRecipientUID = m_nRequesterUID;
  answer.m_nSenderUID = me != nullptr ? me->m_nUID : 0;
  answer.m_nCategoryID = m_nCategoryID;
  answer.m_nPassingUID = m_nPassingUID;
  answer.m_nPassingItemID = m_nPassingItemID;
  answer.m_hReplyWnd = m_hReplyWnd;

  std::lock_guard lock(base->m_hMutex);
  CYVItem* const item = base->FindItemByIdent(static_cast<int>(m_nCategoryID));
  // The sons of an item the requester may not be shown are as private as
  // the item itself.
  CPeerReach shown(base->m_pRoot, m_nRequesterUID);
  if (item == nullptr || !shown.reaches(item)) return false;
  const auto mask = static_cast<int>(m_nTypeMask);
  for (CYVItem* son : item->m_lstSons) {
    if (son == nullptr || (son->m_nType & mask) == 0 || !shown.reaches(son)) continue;
    answer.m_lstSonNames.push_back(son->m_strName);
    answer.m_arSonIDs.push_back(static_cast<std::uint32_t>(son->m_nIdent));
    answer.m_arSonTypes.push_back(static_cast<std::uint32_t>(son->m_nType));
    // Only what the son's own list would show: a son whose descendants of
    // the types asked lie only below private categories opens on nothing.
    answer.m_arSonHasSons.push_back(CPeerReach(son, m_nRequesterUID).reachesAnyBelow(mask) ? 1 : 0);
    answer.m_nLastType = static_cast<std::uint32_t>(son->m_nType);
  }
  answer.m_nSons = static_cast<std::int32_t>(answer.m_lstSonNames.size());
  return true;
}
