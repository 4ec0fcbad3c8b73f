/// @brief CPeerRequestMemory: what the core remembers of its own requests, so that only answers to them reach the
/// program or the base.
#include "peerseek/CPeerRequestMemory.h"

#include <algorithm>

#include "platform/Messages.h"

// An empty test is replaced here by yv::IsReceiver, so m_exists can be called without a check of
// its own; calling an empty std::function would throw.
CPeerRequestMemory::CPeerRequestMemory(WindowTest exists)
    : m_exists(exists ? std::move(exists) : WindowTest([](yv::WindowId window) { return yv::IsReceiver(window); })) {}

void CPeerRequestMemory::nameWindow(yv::WindowId window) {
  if (window == 0) return;
  // Windows that are gone make room first, then the oldest.
  std::erase_if(m_windows, [this](yv::WindowId w) { return !m_exists(w); });
  // A window named again moves to the newest end. It is taken out before the size is tested, so
  // that naming it once more in a full table of 64 pushes no other window out.
  std::erase(m_windows, window);
  if (m_windows.size() >= kMaxReplyWindows) m_windows.pop_front();
  m_windows.push_back(window);
}

bool CPeerRequestMemory::isReplyWindow(yv::WindowId window) {
  if (window == 0) return false;
  const auto found = std::find(m_windows.begin(), m_windows.end(), window);
  if (found == m_windows.end()) return false;
  if (m_exists(window)) return true;
  m_windows.erase(found);
  return false;
}

// Equal requests are kept as separate entries: two for the same item, window and owner let two
// answers through.
void CPeerRequestMemory::noteItemRequest(std::uint32_t reference, yv::WindowId window, std::uint32_t owner) {
  if (m_items.size() >= kMaxItemRequests) m_items.pop_front();
  m_items.push_back({reference, window, owner});
}

bool CPeerRequestMemory::takeItemAnswer(std::uint32_t reference, yv::WindowId window, std::uint32_t sender) {
  const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const ItemRequest& r) {
    return r.reference == reference && r.window == window && r.owner == sender;
  });
  // An answer that fails on one of the three values leaves the table as it was, so the true answer
  // can still come.
  if (found == m_items.end()) return false;
  m_items.erase(found);
  return true;
}

void CPeerRequestMemory::noteContactRequest(std::uint32_t peer, std::uint32_t category, Clock::time_point now) {
  // Expired entries go before the size is tested, so that they cost no live request its place. An
  // entry exactly 120 seconds old counts as expired.
  std::erase_if(m_contacts, [now](const ContactRequest& r) { return now - r.asked >= kContactWait; });
  if (m_contacts.size() >= kMaxContactRequests) m_contacts.pop_front();
  m_contacts.push_back({peer, category, now});
}

bool CPeerRequestMemory::takeContactCard(std::uint32_t sender, std::uint32_t category, Clock::time_point now) {
  std::erase_if(m_contacts, [now](const ContactRequest& r) { return now - r.asked >= kContactWait; });
  const auto found = std::find_if(m_contacts.begin(), m_contacts.end(),
                                  [&](const ContactRequest& r) { return r.peer == sender && r.category == category; });
  if (found == m_contacts.end()) return false;
  m_contacts.erase(found);
  return true;
}

void CPeerRequestMemory::noteQuery(std::uint32_t query) {
  // A query that was launched unsent and is now sent leaves the unsent table; the two tables never
  // hold the same identifier.
  std::erase(m_unsent, query);
  std::erase(m_queries, query);
  if (m_queries.size() >= kMaxQueries) m_queries.pop_front();
  m_queries.push_back(query);
}

bool CPeerRequestMemory::sentQuery(std::uint32_t query) const {
  return std::find(m_queries.begin(), m_queries.end(), query) != m_queries.end();
}

void CPeerRequestMemory::noteUnsentLaunch(std::uint32_t query) {
  // Sent at an earlier launch: its answers may still come.
  if (sentQuery(query)) return;
  std::erase(m_unsent, query);
  if (m_unsent.size() >= kMaxQueries) m_unsent.pop_front();
  m_unsent.push_back(query);
}

// Three cases: a sent query is vouched for, one noted as unsent is not, and one found in neither
// table is.
bool CPeerRequestMemory::vouchesFor(std::uint32_t query) const {
  if (sentQuery(query)) return true;
  return std::find(m_unsent.begin(), m_unsent.end(), query) == m_unsent.end();
}
