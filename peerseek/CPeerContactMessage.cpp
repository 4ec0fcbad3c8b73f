/// @brief CPeerContactMessage: a contact card (kind 41), one user's category as the base of another files it.
#include "peerseek/CPeerContactMessage.h"

#include <memory>
#include <mutex>
#include <optional>

#include "core/CYVContact.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/PeerWords.h"

// Turns a contact card into body bytes and back, and files a received card as a contact of the
// local base. The body carries no field names, so write and read must go through the same fields
// in the same order. Hooks between the summary and the words let a derived card add texts there.
// createContact works from the fields read has filled: it builds the contact, adds it to the base,
// then attaches it to a parent.
CPeerContactMessage::CPeerContactMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerContactMessage::CPeerContactMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

// No field is checked on its own: a failed one marks the writer, later ones then write nothing,
// and finish answers 0.
unsigned CPeerContactMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nQueryID);
  out.writeU8(m_nCategoryID);
  out.writeU8(m_nOwnerUID);
  out.writeText(m_strCategoryName);
  out.writeU8(m_nSenderUID);
  out.writeText(m_strPseudo);
  out.writeWord(m_strEmail);
  out.writeText(m_strResume);
  writeProfileTexts(out);
  writeWordList(out, m_lstWords, m_arWeights);
  return out.finish();
}

// Stops at the first field that does not read. The fields before it keep their new values, so a
// card that failed here is only partly filled.
bool CPeerContactMessage::read(CPeerBodyReader& in) {
  return in.readU8(m_nQueryID) && in.readU8(m_nCategoryID) && in.readU8(m_nOwnerUID) &&
         in.readText(m_strCategoryName) && in.readU8(m_nSenderUID) && in.readText(m_strPseudo) &&
         in.readWord(m_strEmail) && in.readText(m_strResume) && readProfileTexts(in) &&
         readWordList(in, m_lstWords, m_arWeights);
}

void CPeerContactMessage::writeProfileTexts(CPeerBodyWriter&) {}

bool CPeerContactMessage::readProfileTexts(CPeerBodyReader&) {
  return true;
}

void CPeerContactMessage::copyProfileTexts(CYVContact&) const {}

CYVContact* CPeerContactMessage::createContact(CYVWorkSpace* base) {
  if (base == nullptr || base->FindContactOfUIDandCIID(m_nOwnerUID, m_nCategoryID) != nullptr) return nullptr;
  auto contact = std::make_unique<CYVContact>(base);
  contact->m_strEmail = m_strEmail;
  contact->m_strPseudo = m_strPseudo;
  contact->m_strResume = m_strResume;
  // Pseudonym "anna" and category "Jazz" give the name "anna:Jazz", while the label keeps "Jazz"
  // alone.
  contact->m_strName = m_strPseudo + ":" + m_strCategoryName;
  contact->m_strLabel = m_strCategoryName;
  contact->m_nCIID = m_nCategoryID;
  contact->m_nUID = m_nOwnerUID;
  copyProfileTexts(*contact);
  contact->m_bNew = true;
  contact->m_bOnline = 1;
  contact->CreateProfileFromWords(m_lstWords, m_arWeights);

  // The parent is found under the base lock and pinned, so that it is
  // still there once the lock is let go for the notifications of the
  // filing.
  CYVItem* parent = nullptr;
  // Declared outside the locked block so that the pin lasts until the function returns, past
  // SonAttach.
  std::optional<CYVWorkSpace::CItemPin> pin;
  bool autoInsert = false;
  {
    std::lock_guard lock(base->m_hMutex);
    if (m_nQueryID != 0) {
      const CYVQuery* running = nullptr;
      for (CYVQuery* query : base->m_arQueries) {
        if (query->m_nIdent == static_cast<std::int32_t>(m_nQueryID)) {
          running = query;
          parent = query;
          break;
        }
      }
      // A card for a query that no longer runs files nothing.
      if (running == nullptr || running->m_nStatus != YVQUERY_RUNNING) return nullptr;
    } else {
      autoInsert = base->m_bAutoInsert;
      CYVItem* const selected = base->m_pSelected;
      if (!autoInsert) parent = selected != nullptr && selected->m_nType == YVITEM_CATEGORY ? selected : base->m_pRoot;
    }
    if (parent != nullptr) pin.emplace(base, parent);
  }
  contact->ComputeNodeDistanceToCIs();
  // Until here an early return destroys the contact through its unique_ptr; from here on the
  // pointer is passed on raw.
  CYVContact* const added = contact.release();
  base->AddItem(added);
  // The automatic choice comes after AddItem and takes the lock again; in the other cases the
  // parent was chosen and pinned above.
  if (autoInsert) {
    std::lock_guard lock(base->m_hMutex);
    parent = base->FindCIBest(added);
    if (parent != nullptr) pin.emplace(base, parent);
  }
  // With no parent found, the contact stays in the base unattached and is still returned.
  if (parent != nullptr) parent->SonAttach(added, true);
  return added;
}
