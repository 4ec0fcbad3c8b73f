/// @brief CYVItemIndex: following the arrays, the address table, and the
/// three lookups.
#include "core/CYVItemIndex.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

// The address table ----------------------------------------------------------------------
//
// Open addressing with linear probing. The table proper is one control byte
// per slot (empty, erased, or 7 bits of the address's hash) and, beside it,
// where the slot's entry is: five bytes a slot, so that for a base of a
// hundred thousand documents it stays in the processor's caches. An entry
// is a head (the earliest document at that address in array order, its
// place, the full hash, the length, its group) followed by the address's
// bytes, in one arena: a lookup reads control bytes and, only when one
// matches, one entry, whose bytes follow its head. One address has one
// entry; when several documents share it, a group keeps them all in array
// order, so that neither filing nor removing them costs more with their
// number. Erased entries leave a mark in their slot and garbage in the
// arena, until the owner rebuilds the table.
class CYVItemIndex::CAddressTable {
 public:
  static constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max();

  /// Adds a document at the address; gives the address's entry, for Erase.
  std::uint64_t Insert(const std::string& url, CYVDocument* document, std::uint64_t order) {
    std::uint64_t hash = Hash(url);
    std::size_t slot = FindSlot(hash, url);
    if (slot != kNowhere) {
      std::uint32_t entry = m_where[slot];
      Head head = HeadAt(entry);
      if (head.group == kNoGroup) {
        head.group = NewGroup();
        m_groups[head.group].emplace(head.order, head.document);
      }
      Group& group = m_groups[head.group];
      group.emplace(order, document);
      head.order = group.begin()->first;
      head.document = group.begin()->second;
      WriteHead(entry, head);
      return entry;
    }
    std::size_t at = m_arena.size();
    if (at / kUnit > std::numeric_limits<std::uint32_t>::max() || url.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("address index full");
    m_arena.resize(at + EntrySize(url.size()));
    WriteHead(at / kUnit, Head{document, order, hash, static_cast<std::uint32_t>(url.size()), kNoGroup});
    std::memcpy(m_arena.data() + at + sizeof(Head), url.data(), url.size());
    // At most seven eighths full: the probes stay short, since they read bytes.
    if ((m_nLive + m_nErased + 1) * 8 > m_ctrl.size() * 7)
      Rehash(PowerOfTwo(std::max<std::size_t>(16, (m_nLive + 1) * 8 / 7 + 1)));
    Place(hash, static_cast<std::uint32_t>(at / kUnit));
    ++m_nLive;
    return at / kUnit;
  }

  /// The document at the address's entry, placed there at order, goes.
  void Erase(std::uint64_t entry, CYVDocument* document, std::uint64_t order) {
    if (entry == NONE) return;
    Head head = HeadAt(entry);
    if (head.group != kNoGroup) {
      Group& group = m_groups[head.group];
      group.erase({order, document});
      if (!group.empty()) {
        head.order = group.begin()->first;
        head.document = group.begin()->second;
        if (group.size() == 1) {
          FreeGroup(head.group);
          head.group = kNoGroup;
        }
        WriteHead(entry, head);
        return;
      }
      FreeGroup(head.group);
    } else if (head.document != document) {
      return;  // not this document's address
    }
    for (std::size_t i = head.hash & Mask();; i = (i + 1) & Mask()) {
      if (m_ctrl[i] == kEmpty) return;
      if (m_ctrl[i] != kErased && m_where[i] == entry) {
        m_ctrl[i] = kErased;
        ++m_nErased;
        --m_nLive;
        m_nGarbage += EntrySize(head.length);
        return;
      }
    }
  }

  CYVDocument* First(const std::string& url) const {
    std::size_t slot = FindSlot(Hash(url), url);
    return slot == kNowhere ? nullptr : HeadAt(m_where[slot]).document;
  }

  /// Most of the arena is erased entries: worth rebuilding.
  bool Wasteful() const { return m_nGarbage > (1u << 20) && 2 * m_nGarbage > m_arena.size(); }

  void Clear() {
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_ctrl.clear();
    m_ctrl.shrink_to_fit();
    m_where.clear();
    m_where.shrink_to_fit();
    m_groups.clear();
    m_freeGroups.clear();
    m_nLive = m_nErased = m_nGarbage = 0;
  }

 private:
  struct Head {
    CYVDocument* document;
    std::uint64_t order;
    std::uint64_t hash;
    std::uint32_t length;
    std::uint32_t group;
  };
  using Group = std::set<std::pair<std::uint64_t, CYVDocument*>>;
  static constexpr std::size_t kUnit = 8;
  static constexpr std::uint8_t kEmpty = 0x80;
  static constexpr std::uint8_t kErased = 0xFE;
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;
  static constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

  static std::uint64_t Hash(const std::string& url) { return std::hash<std::string_view>{}(url); }
  /// The top 7 bits; the slot comes from the low bits.
  static std::uint8_t Tag(std::uint64_t hash) { return static_cast<std::uint8_t>(hash >> 57); }
  static std::size_t EntrySize(std::size_t length) { return sizeof(Head) + (length + kUnit - 1) / kUnit * kUnit; }
  static std::size_t PowerOfTwo(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
  }
  std::size_t Mask() const { return m_ctrl.size() - 1; }
  Head HeadAt(std::uint64_t entry) const {
    Head head;
    std::memcpy(&head, m_arena.data() + entry * kUnit, sizeof head);
    return head;
  }
  void WriteHead(std::uint64_t entry, const Head& head) { std::memcpy(m_arena.data() + entry * kUnit, &head, sizeof head); }
  std::size_t FindSlot(std::uint64_t hash, const std::string& url) const {
    if (m_nLive == 0) return kNowhere;
    std::uint8_t tag = Tag(hash);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      std::uint8_t control = m_ctrl[i];
      if (control == kEmpty) return kNowhere;
      if (control != tag) continue;
      Head head = HeadAt(m_where[i]);
      if (head.hash == hash && head.length == url.size() &&
          std::memcmp(m_arena.data() + std::size_t{m_where[i]} * kUnit + sizeof head, url.data(), url.size()) == 0)
        return i;
    }
  }
  void Place(std::uint64_t hash, std::uint32_t entry) {
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      if (m_ctrl[i] == kErased) --m_nErased;
      if (m_ctrl[i] == kEmpty || m_ctrl[i] == kErased) {
        m_ctrl[i] = Tag(hash);
        m_where[i] = entry;
        return;
      }
    }
  }
  void Rehash(std::size_t capacity) {
    std::vector<std::uint8_t> oldCtrl = std::move(m_ctrl);
    std::vector<std::uint32_t> oldWhere = std::move(m_where);
    m_ctrl.assign(capacity, kEmpty);
    m_where.assign(capacity, 0);
    m_nErased = 0;
    for (std::size_t i = 0; i < oldCtrl.size(); ++i)
      if (oldCtrl[i] != kEmpty && oldCtrl[i] != kErased) Place(HeadAt(oldWhere[i]).hash, oldWhere[i]);
  }
  std::uint32_t NewGroup() {
    if (!m_freeGroups.empty()) {
      std::uint32_t g = m_freeGroups.back();
      m_freeGroups.pop_back();
      return g;
    }
    m_groups.emplace_back();
    return static_cast<std::uint32_t>(m_groups.size() - 1);
  }
  void FreeGroup(std::uint32_t g) {
    m_groups[g].clear();
    m_freeGroups.push_back(g);
  }

  std::vector<unsigned char> m_arena;
  std::vector<std::uint8_t> m_ctrl;
  std::vector<std::uint32_t> m_where;  ///< in kUnit bytes from the arena's start
  std::vector<Group> m_groups;         ///< documents sharing an address
  std::vector<std::uint32_t> m_freeGroups;
  std::size_t m_nLive = 0;
  std::size_t m_nErased = 0;
  std::size_t m_nGarbage = 0;  ///< bytes of erased entries in the arena
};

// Following the arrays ---------------------------------------------------------------------

namespace {

std::size_t Size(const CYVWorkSpace& base, int rank) {
  switch (rank) {
    case 0: return base.m_arCategories.size();
    case 1: return base.m_arDocuments.size();
    case 2: return base.m_arQueries.size();
    default: return base.m_arContacts.size();
  }
}

CYVItem* At(const CYVWorkSpace& base, int rank, std::size_t i) {
  switch (rank) {
    case 0: return base.m_arCategories[i];
    case 1: return base.m_arDocuments[i];
    case 2: return base.m_arQueries[i];
    default: return base.m_arContacts[i];
  }
}

}  // namespace

CYVItemIndex::CYVItemIndex() : m_pAddresses(std::make_unique<CAddressTable>()) {}

CYVItemIndex::~CYVItemIndex() = default;

bool CYVItemIndex::InStep(const CYVWorkSpace& base) const {
  return base.m_arItems.size() == m_nMembersIndexed && base.m_arCategories.size() == m_nIndexed[CATEGORIES] &&
         base.m_arDocuments.size() == m_nIndexed[DOCUMENTS] && base.m_arQueries.size() == m_nIndexed[QUERIES] &&
         base.m_arContacts.size() == m_nIndexed[CONTACTS];
}

void CYVItemIndex::Sync(CYVWorkSpace& base) {
  if (InStep(base)) return;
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
  m_identTable.clear();
  m_identTable.shrink_to_fit();
  m_pAddresses->Clear();
  m_byContact.clear();
  m_records.clear();
  m_members.clear();
  for (std::size_t& n : m_nIndexed) n = 0;
  m_nMembersIndexed = 0;
  m_nNextOrder = 0;
}

void CYVItemIndex::CompactWhenWasteful(CYVWorkSpace& base) {
  if (m_pAddresses->Wasteful()) Rebuild(base);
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
  record.ident = item->m_nIdent;
  InsertIdent(IdentKey{record.ident, record.rank, record.order}, item);
  record.address = CAddressTable::NONE;
  record.contact = 0;
  if (record.rank == DOCUMENTS) {
    // An empty address is never looked up.
    auto* document = dynamic_cast<CYVDocument*>(item);
    if (document != nullptr && !document->m_strURL.empty())
      record.address = m_pAddresses->Insert(document->m_strURL, document, record.order);
  } else if (record.rank == CONTACTS) {
    if (auto* contact = dynamic_cast<CYVContact*>(item)) {
      record.contact = ContactPair(contact->m_nUID, contact->m_nCIID);
      m_byContact.emplace(ContactKey{record.contact, record.order}, contact);
    }
  }
}

void CYVItemIndex::EraseKeys(const CYVItem* item, const Record& record) {
  EraseIdent(IdentKey{record.ident, record.rank, record.order});
  if (record.rank == DOCUMENTS)
    m_pAddresses->Erase(record.address, static_cast<CYVDocument*>(const_cast<CYVItem*>(item)), record.order);
  if (record.rank == CONTACTS) m_byContact.erase(ContactKey{record.contact, record.order});
}

void CYVItemIndex::Removed(const CYVItem* item, CYVWorkSpace& base) {
  auto it = m_records.find(item);
  if (it != m_records.end()) {
    EraseKeys(item, it->second);
    m_records.erase(it);
  }
  m_members.erase(item);
  for (int rank = 0; rank < RANKS; ++rank) m_nIndexed[rank] = Size(base, rank);
  m_nMembersIndexed = base.m_arItems.size();
  CompactWhenWasteful(base);
}

void CYVItemIndex::Reindex(CYVItem* item, CYVWorkSpace& base) {
  auto it = m_records.find(item);
  if (it == m_records.end()) return;  // not in the base (yet): indexed when it is added
  EraseKeys(item, it->second);
  InsertKeys(item, it->second);
  CompactWhenWasteful(base);
}

// Identifiers ---------------------------------------------------------------------------------

CYVItem* CYVItemIndex::LastHolder(std::int32_t ident) const {
  auto after = m_byIdent.upper_bound(IdentKey{ident, RANKS, std::numeric_limits<std::uint64_t>::max()});
  if (after == m_byIdent.begin()) return nullptr;
  --after;
  return after->first.ident == ident ? after->second : nullptr;
}

void CYVItemIndex::InsertIdent(const IdentKey& key, CYVItem* item) {
  m_byIdent.emplace(key, item);
  if (key.ident < 0) return;
  auto at = static_cast<std::size_t>(key.ident);
  if (at < m_identTable.size()) {
    m_identTable[at] = LastHolder(key.ident);
    return;
  }
  // The table covers the identifiers the base hands out, which stay below
  // a few times the number of items; one far beyond (from a file, from a
  // peer) is answered from the map alone.
  std::size_t limit = 4 * (m_records.size() + 256);
  if (at >= limit) return;
  std::size_t old = m_identTable.size();
  std::size_t size = std::max(at + 1, std::min(std::max<std::size_t>(2 * old, 256), limit));
  m_identTable.resize(size, nullptr);
  // Holders in walk order: the last one of each identifier stays.
  for (auto it = m_byIdent.lower_bound(IdentKey{static_cast<std::int32_t>(old), 0, 0});
       it != m_byIdent.end() && static_cast<std::size_t>(it->first.ident) < size; ++it)
    m_identTable[static_cast<std::size_t>(it->first.ident)] = it->second;
}

void CYVItemIndex::EraseIdent(const IdentKey& key) {
  m_byIdent.erase(key);
  if (key.ident >= 0 && static_cast<std::size_t>(key.ident) < m_identTable.size())
    m_identTable[static_cast<std::size_t>(key.ident)] = LastHolder(key.ident);
}

// Lookups -----------------------------------------------------------------------------------------

CYVItem* CYVItemIndex::FindIdent(std::int32_t ident) const {
  if (ident >= 0 && static_cast<std::size_t>(ident) < m_identTable.size())
    return m_identTable[static_cast<std::size_t>(ident)];
  return LastHolder(ident);
}

CYVDocument* CYVItemIndex::FindURL(const std::string& url) const {
  return url.empty() ? nullptr : m_pAddresses->First(url);
}

CYVContact* CYVItemIndex::FindContact(std::uint32_t uid, std::uint32_t ciid) const {
  std::uint64_t pair = ContactPair(uid, ciid);
  auto first = m_byContact.lower_bound(ContactKey{pair, 0});
  return first != m_byContact.end() && first->first.first == pair ? first->second : nullptr;
}
