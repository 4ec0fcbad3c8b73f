/// @brief CYVItemIndex: the base's lookup tables by identifier, by address
/// and by peer contact, kept in step with the base's arrays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CYVItem;
class CYVDocument;
class CYVContact;
class CYVWorkSpace;

/// Answers the base's lookups by identifier, address and (user, category)
/// pair without scanning the arrays, with exactly the answer a scan of the
/// arrays would give: the first match in array order (for identifiers, the
/// match a walk of the categories, documents, queries and contacts, in that
/// order, would find last).
///
/// The arrays stay the base's public members, and a base file reader appends
/// to them directly. So the index follows the arrays instead of being told:
/// Sync indexes what was appended since it last looked and rebuilds itself
/// when an array became shorter. Items leave the arrays through the base
/// only, which tells the index (Removed). An item keeps its place in array
/// order from the moment it is indexed; arrays are only ever appended to.
///
/// The keys are read when an item is indexed. Whoever changes the
/// identifier, a document's address or a contact's user or category
/// identifier of an item that is already in the base tells the index
/// (Reindex, through CYVWorkSpace::ReindexItem).
///
/// The two lookups made for every filed or linked item are laid out for
/// few memory accesses, so that their cost does not grow with the base:
/// identifiers handed out by the base are small and dense, and are answered
/// from a plain table; addresses from an open-addressing table whose
/// entries sit next to the bytes they are checked against.
///
/// Not locked: every call is made under the base lock.
class CYVItemIndex {
 public:
  CYVItemIndex();
  ~CYVItemIndex();
  CYVItemIndex(const CYVItemIndex&) = delete;
  CYVItemIndex& operator=(const CYVItemIndex&) = delete;

  /// Indexes the entries appended to the arrays since the last call.
  /// Raises the base's next identifier above every identifier it meets.
  void Sync(CYVWorkSpace& base);
  /// The item left the arrays: forgets it. The index was in step with the
  /// arrays just before the removal.
  void Removed(const CYVItem* item, CYVWorkSpace& base);
  /// Reads the item's keys again, keeping its place in array order.
  void Reindex(CYVItem* item, CYVWorkSpace& base);
  void Clear();

  /// Whether the item is in the array of all items.
  bool Contains(const CYVItem* item) const { return m_members.count(item) != 0; }
  CYVItem* FindIdent(std::int32_t ident) const;
  CYVDocument* FindURL(const std::string& url) const;
  CYVContact* FindContact(std::uint32_t uid, std::uint32_t ciid) const;

 private:
  /// The typed arrays in the order an identifier lookup walks them.
  enum Rank : int { CATEGORIES = 0, DOCUMENTS = 1, QUERIES = 2, CONTACTS = 3, RANKS = 4 };

  /// Where an item stands in array order, and the keys it was indexed under.
  struct Record {
    int rank = 0;
    std::uint64_t order = 0;
    int occurrences = 0;  ///< times the item stands in its typed array
    std::int32_t ident = 0;
    std::uint64_t address = 0;  ///< documents: the entry of their address in the address table
    std::uint64_t contact = 0;  ///< contacts: user and category identifiers
  };
  /// An identifier's holders, in walk order: the typed array, then the place in it.
  struct IdentKey {
    std::int32_t ident;
    int rank;
    std::uint64_t order;
    bool operator<(const IdentKey& o) const {
      return ident != o.ident ? ident < o.ident : rank != o.rank ? rank < o.rank : order < o.order;
    }
  };
  /// A (user, category) pair's holders, in array order.
  using ContactKey = std::pair<std::uint64_t, std::uint64_t>;
  class CAddressTable;

  static std::uint64_t ContactPair(std::uint32_t uid, std::uint32_t ciid) {
    return (static_cast<std::uint64_t>(uid) << 32) | ciid;
  }
  bool InStep(const CYVWorkSpace& base) const;
  void Index(CYVItem* item, int rank);
  void InsertKeys(CYVItem* item, Record& record);
  void EraseKeys(const CYVItem* item, const Record& record);
  void Rebuild(CYVWorkSpace& base);
  /// The address table rebuilt once most of it is garbage.
  void CompactWhenWasteful(CYVWorkSpace& base);
  /// The last holder of the identifier in walk order, none for none.
  CYVItem* LastHolder(std::int32_t ident) const;
  void InsertIdent(const IdentKey& key, CYVItem* item);
  void EraseIdent(const IdentKey& key);

  std::unordered_map<const CYVItem*, Record> m_records;
  /// Occurrences of each item in the array of all items.
  std::unordered_map<const CYVItem*, int> m_members;
  /// The holders of every identifier; and for the identifiers from 0 below
  /// the table's size, the answer of FindIdent.
  std::map<IdentKey, CYVItem*> m_byIdent;
  std::vector<CYVItem*> m_identTable;
  std::unique_ptr<CAddressTable> m_pAddresses;
  std::map<ContactKey, CYVContact*> m_byContact;
  /// How many entries of each typed array, and of the array of all items, are indexed.
  std::size_t m_nIndexed[RANKS] = {0, 0, 0, 0};
  std::size_t m_nMembersIndexed = 0;
  std::uint64_t m_nNextOrder = 0;
};
