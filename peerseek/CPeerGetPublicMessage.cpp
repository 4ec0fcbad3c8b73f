/// @brief CPeerGetPublicMessage: a request for a user's public categories (kind 50).
#include "peerseek/CPeerGetPublicMessage.h"

#include <mutex>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerReach.h"
#include "pluginapi/CInfosClient.h"

// Carries a request for the categories a user shows to others, and fills the answer to it. write
// and read keep the same three fields in the same order; buildPublicList then turns the requester
// of the request into the recipient of the answer and lists the categories that this user can
// reach.
CPeerGetPublicMessage::CPeerGetPublicMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerGetPublicMessage::CPeerGetPublicMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerGetPublicMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nRecipientUID);
  out.writeU8(m_nRequesterUID);
  out.writeU8(m_hReplyWnd);
  return out.finish();
}

bool CPeerGetPublicMessage::read(CPeerBodyReader& in) {
  return in.readU8(m_nRecipientUID) && in.readU8(m_nRequesterUID) && in.readU8(m_hReplyWnd);
}

void CPeerGetPublicMessage::buildPublicList(CInfosClient* me, CPeerPublicMessage& answer, CYVWorkSpace* base) {
  answer.m_nRecipientUID = m_nRequesterUID;
  answer.m_nSenderUID = me != nullptr ? me->m_nUID : 0;
  answer.m_hReplyWnd = m_hReplyWnd;
  answer.m_nRecipient = m_nRequesterUID;
  // Emptied before the base is looked at, so that without a base the answer is still addressed but
  // lists nothing, even when the object was used before.
  answer.m_lstNames.clear();
  answer.m_arIdents.clear();
  if (base == nullptr) return;
  std::lock_guard lock(base->m_hMutex);
  // A public category that lies only below private ones is as private as
  // they are.
  CPeerReach shown(base->m_pRoot, m_nRequesterUID);
  for (CYVCenterOfInterest* category : base->m_arCategories) {
    if (!shown.reaches(category)) continue;
    // The two lists grow together: entry i of the names belongs to entry i of the identifiers, so
    // a category is skipped before either is touched.
    answer.m_lstNames.push_back(category->m_strName);
    answer.m_arIdents.push_back(static_cast<std::uint32_t>(category->m_nIdent));
  }
}
