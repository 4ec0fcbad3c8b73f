/// @brief CYVContact: construction and refresh from the peer.
#include "core/CYVContact.h"

#include "platform/Messages.h"

CYVContact::CYVContact(CYVWorkSpace* base) : CYVItem(base) {
  m_nType = YVITEM_CONTACT;
  m_bVisible = 0;
}

CYVContact::~CYVContact() = default;

bool CYVContact::Update(bool bRemote, bool /*bThread*/) {
  if (!bRemote) return false;
  Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
  return true;
}
