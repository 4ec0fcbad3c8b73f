/// @brief CYVItemIndex: following the arrays, and the three lookups.
#include "core/CYVItemIndex.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"

std::size_t CYVItemIndex::Size(const CYVWorkSpace& base, int rank) const {
  switch (rank) {
    case CATEGORIES: return base.m_arCategories.size();
    case DOCUMENTS: return base.m_arDocuments.size();
    case QUERIES: return base.m_arQueries.size();
    default: return base.m_arContacts.size();
  }
}

CYVItem* CYVItemIndex::At(const CYVWorkSpace& base, int rank, std::size_t i) const {
  switch (rank) {
    case CATEGORIES: return base.m_arCategories[i];
    case DOCUMENTS: return base.m_arDocuments[i];
    case QUERIES: return base.m_arQueries[i];
    default: return base.m_arContacts[i];
  }
}

void CYVItemIndex::Sync(CYVWorkSpace& base) {
  bool shrank = base.m_arItems.size() < m_nMembersIndexed;
  for (int rank = 0; rank < RANKS; ++rank) shrank = shrank || Size(base, rank) < m_nIndexed[rank];
  if (shrank) {
    Rebuild(base);
    return;
  }
  for (int rank = 0; rank < RANKS; ++rank) {
    for (std::size_t i = m_nIndexed[rank], n = Size(base, rank); i < n; ++i) {
      CYVItem* item = At(base, rank, i);
      if (item == nullptr) continue;
      Index(item, rank);
      base.RaiseNextIdentAbove(item->m_nIdent);
    }
    m_nIndexed[rank] = Size(base, rank);
  }
  for (std::size_t i = m_nMembersIndexed, n = base.m_arItems.size(); i < n; ++i) ++m_members[base.m_arItems[i]];
  m_nMembersIndexed = base.m_arItems.size();
}

void CYVItemIndex::Rebuild(CYVWorkSpace& base) {
  Clear();
  Sync(base);
}

void CYVItemIndex::Clear() {
  m_byIdent.clear();
  m_byURL.clear();
  m_byContact.clear();
  m_records.clear();
  m_members.clear();
  for (std::size_t& n : m_nIndexed) n = 0;
  m_nMembersIndexed = 0;
  m_nNextOrder = 0;
}

void CYVItemIndex::Index(CYVItem* item, int rank) {
  auto [it, added] = m_records.try_emplace(item);
  Record& record = it->second;
  ++record.occurrences;
  if (!added) return;  // twice in an array: the first place is the one a scan finds
  record.rank = rank;
  record.order = m_nNextOrder++;
  InsertKeys(item, record);
}

void CYVItemIndex::InsertKeys(CYVItem* item, Record& record) {
  Hit hit{record.order, record.rank, item};
  record.ident = item->m_nIdent;
  m_byIdent.emplace(record.ident, hit);
  record.url.clear();
  record.contact = 0;
  if (record.rank == DOCUMENTS) {
    if (auto* document = dynamic_cast<CYVDocument*>(item)) {
      record.url = document->m_strURL;
      m_byURL.emplace(std::string_view(record.url), hit);
    }
  } else if (record.rank == CONTACTS) {
    if (auto* contact = dynamic_cast<CYVContact*>(item)) {
      record.contact = ContactKey(contact->m_nUID, contact->m_nCIID);
      m_byContact.emplace(record.contact, hit);
    }
  }
}

template <class Map, class Key>
static void EraseHit(Map& map, const Key& key, const CYVItem* item) {
  auto [first, last] = map.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second.item == item) {
      map.erase(it);
      return;
    }
  }
}

void CYVItemIndex::EraseKeys(const CYVItem* item, const Record& record) {
  EraseHit(m_byIdent, record.ident, item);
  if (record.rank == DOCUMENTS) EraseHit(m_byURL, std::string_view(record.url), item);
  if (record.rank == CONTACTS) EraseHit(m_byContact, record.contact, item);
}

void CYVItemIndex::Removed(const CYVItem* item, const CYVWorkSpace& base) {
  auto it = m_records.find(item);
  if (it != m_records.end()) {
    EraseKeys(item, it->second);
    m_records.erase(it);
  }
  m_members.erase(item);
  for (int rank = 0; rank < RANKS; ++rank) m_nIndexed[rank] = Size(base, rank);
  m_nMembersIndexed = base.m_arItems.size();
}

void CYVItemIndex::Reindex(CYVItem* item) {
  auto it = m_records.find(item);
  if (it == m_records.end()) return;  // not in the base (yet): indexed when it is added
  EraseKeys(item, it->second);
  InsertKeys(item, it->second);
}

CYVItem* CYVItemIndex::FindIdent(std::int32_t ident) const {
  // A walk that keeps the last match: the latest array, then the latest place in it.
  const Hit* best = nullptr;
  auto [first, last] = m_byIdent.equal_range(ident);
  for (auto it = first; it != last; ++it) {
    const Hit& hit = it->second;
    if (best == nullptr || hit.rank > best->rank || (hit.rank == best->rank && hit.order > best->order)) best = &hit;
  }
  return best != nullptr ? best->item : nullptr;
}

CYVDocument* CYVItemIndex::FindURL(const std::string& url) const {
  const Hit* best = nullptr;
  auto [first, last] = m_byURL.equal_range(std::string_view(url));
  for (auto it = first; it != last; ++it)
    if (best == nullptr || it->second.order < best->order) best = &it->second;
  return best != nullptr ? static_cast<CYVDocument*>(best->item) : nullptr;
}

CYVContact* CYVItemIndex::FindContact(std::uint32_t uid, std::uint32_t ciid) const {
  const Hit* best = nullptr;
  auto [first, last] = m_byContact.equal_range(ContactKey(uid, ciid));
  for (auto it = first; it != last; ++it)
    if (best == nullptr || it->second.order < best->order) best = &it->second;
  return best != nullptr ? static_cast<CYVContact*>(best->item) : nullptr;
}
