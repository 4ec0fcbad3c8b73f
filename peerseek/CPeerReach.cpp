/// @brief CPeerReach: what of the base below an item a peer user may be shown: what lies there on a path of items
/// none of which is private for that user.
#include "peerseek/CPeerReach.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "core/CYVItem.h"

CPeerReach::CPeerReach(CYVItem* start, std::uint32_t asker) : m_pStart(start), m_nAsker(asker) {}

bool CPeerReach::known(CYVItem* item, bool& answer) {
  const auto [entry, added] = m_states.try_emplace(item, State::kWalking);
  if (!added) {
    // One still being walked is on the path up to it: a loop, no way up.
    answer = entry->second == State::kYes;
    return true;
  }
  if (item->IsPrivateFor(m_nAsker)) {
    entry->second = State::kNo;
    answer = false;
    return true;
  }
  if (item == m_pStart) {
    entry->second = State::kYes;
    answer = true;
    return true;
  }
  return false;
}

bool CPeerReach::reaches(CYVItem* item) {
  if (item == nullptr || m_pStart == nullptr) return false;
  bool answer = false;
  if (known(item, answer)) return answer;
  // Up through the parents with a stack of its own, not by recursion: a deep
  // tree of categories must not run the thread out of stack.
  struct Step {
    CYVItem* item;
    std::size_t parent;
  };
  std::vector<Step> path{{item, 0}};
  while (!path.empty()) {
    Step& step = path.back();
    if (step.parent == step.item->m_lstParents.size()) {
      // No parent leads up to the start.
      m_states[step.item] = State::kNo;
      path.pop_back();
      continue;
    }
    CYVItem* const parent = step.item->m_lstParents[step.parent++];
    if (parent == nullptr) continue;
    bool reached = false;
    if (!known(parent, reached)) {
      path.push_back({parent, 0});
      continue;
    }
    if (!reached) continue;
    // Up to the start: so is every item on the way.
    for (const Step& on : path) m_states[on.item] = State::kYes;
    return true;
  }
  return m_states[item] == State::kYes;
}

bool CPeerReach::reachesAnyBelow(int typeMask) {
  if (m_pStart == nullptr || m_pStart->IsPrivateFor(m_nAsker)) return false;
  std::unordered_set<CYVItem*> seen{m_pStart};
  std::vector<CYVItem*> pending{m_pStart};
  while (!pending.empty()) {
    CYVItem* const item = pending.back();
    pending.pop_back();
    for (CYVItem* son : item->m_lstSons) {
      if (son == nullptr || son->IsPrivateFor(m_nAsker) || !seen.insert(son).second) continue;
      if ((son->m_nType & typeMask) != 0) return true;
      pending.push_back(son);
    }
  }
  return false;
}
