/// @brief CYVItemIndex: the base's lookup tables by identifier, by address
/// and by peer contact, kept in step with the base's arrays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
/// Not locked: every call is made under the base lock.
class CYVItemIndex {
 public:
  /// Indexes the entries appended to the arrays since the last call.
  /// Raises the base's next identifier above every identifier it meets.
  void Sync(CYVWorkSpace& base);
  /// The item left the arrays: forgets it. The index was in step with the
  /// arrays just before the removal.
  void Removed(const CYVItem* item, const CYVWorkSpace& base);
  /// Reads the item's keys again, keeping its place in array order.
  void Reindex(CYVItem* item);
  void Clear();

  /// Whether the item is in the array of all items.
  bool Contains(const CYVItem* item) const { return m_members.count(item) != 0; }
  CYVItem* FindIdent(std::int32_t ident) const;
  CYVDocument* FindURL(const std::string& url) const;
  CYVContact* FindContact(std::uint32_t uid, std::uint32_t ciid) const;

 private:
  /// The typed arrays in the order an identifier lookup walks them.
  enum Rank : int { CATEGORIES = 0, DOCUMENTS = 1, QUERIES = 2, CONTACTS = 3, RANKS = 4 };

  /// Where an item stands: its typed array and its place in that array's
  /// order, and the keys it was indexed under.
  struct Record {
    int rank = 0;
    std::uint64_t order = 0;
    int occurrences = 0;  ///< times the item stands in its typed array
    std::int32_t ident = 0;
    std::string url;              ///< documents only; the address index points into it
    std::uint64_t contact = 0;    ///< contacts only: user and category identifiers
  };
  struct Hit {
    std::uint64_t order;
    int rank;
    CYVItem* item;
  };

  static std::uint64_t ContactKey(std::uint32_t uid, std::uint32_t ciid) {
    return (static_cast<std::uint64_t>(uid) << 32) | ciid;
  }
  void Index(CYVItem* item, int rank);
  void InsertKeys(CYVItem* item, Record& record);
  void EraseKeys(const CYVItem* item, const Record& record);
  void Rebuild(CYVWorkSpace& base);
  std::size_t Size(const CYVWorkSpace& base, int rank) const;
  CYVItem* At(const CYVWorkSpace& base, int rank, std::size_t i) const;

  std::unordered_map<const CYVItem*, Record> m_records;
  /// Occurrences of each item in the array of all items.
  std::unordered_map<const CYVItem*, int> m_members;
  std::unordered_multimap<std::int32_t, Hit> m_byIdent;
  std::unordered_multimap<std::string_view, Hit> m_byURL;
  std::unordered_multimap<std::uint64_t, Hit> m_byContact;
  /// How many entries of each typed array, and of the array of all items, are indexed.
  std::size_t m_nIndexed[RANKS] = {0, 0, 0, 0};
  std::size_t m_nMembersIndexed = 0;
  std::uint64_t m_nNextOrder = 0;
};
