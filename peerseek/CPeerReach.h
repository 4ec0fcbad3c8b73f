/// @brief CPeerReach: what of the base below an item a peer user may be shown: what lies there on a path of items
/// none of which is private for that user.
#pragma once

#include <cstdint>
#include <unordered_map>

class CYVItem;

/// An item may have several parents: it is shown to a peer user from a
/// start item when one of its paths from the start, the start and the item
/// included, holds no item private for that user (CYVItem::IsPrivateFor,
/// the one test of a single item). From the root, that is whether the user
/// may be shown the item at all: nothing that lies only below categories
/// private for the user leaves, on any road that answers a peer from the
/// base.
///
/// Reads the items' parents and sons: made and asked under the base's lock,
/// held for as long as the answers are used.
class CPeerReach {
 public:
  CPeerReach(CYVItem* start, std::uint32_t asker);
  CPeerReach(const CPeerReach&) = delete;
  CPeerReach& operator=(const CPeerReach&) = delete;

  /// The item is the start, or lies below it on such a path. Walks up from
  /// the item; what one question learnt serves the next.
  bool reaches(CYVItem* item);
  /// Some item below the start (the start itself aside) whose type has a
  /// bit in the mask lies on such a path; the walk down stops at the first.
  bool reachesAnyBelow(int typeMask);

 private:
  enum class State { kWalking, kNo, kYes };

  /// The answer for the item when it is known without its parents (private,
  /// the start, or asked before); otherwise the item is marked as walked.
  bool known(CYVItem* item, bool& answer);

  CYVItem* const m_pStart;
  const std::uint32_t m_nAsker;
  std::unordered_map<CYVItem*, State> m_states;
};
