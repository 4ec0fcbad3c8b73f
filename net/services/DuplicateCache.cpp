/// @brief The Router's memory of recent messages, so that a node handles each message once.
#include "net/services/DuplicateCache.h"

namespace xnf::framework {

using xnf::base::User;

DuplicateCache::DuplicateCache(std::size_t messages, std::size_t senders)
    : m_messages(messages == 0 ? 1 : messages), m_senders(senders == 0 ? 1 : senders) {}

template <class Match>
std::size_t DuplicateCache::Table::find(Match match) const {
  const std::size_t size = entries.size();
  // From the newest entry back to the oldest: recent senders and messages
  // are the likely matches.
  for (std::size_t step = 1; step <= size; ++step) {
    const std::size_t index = (position + size - step) % size;
    if (match(entries[index])) return index;
  }
  return size;
}

void DuplicateCache::Table::write(const User& user, std::uint64_t stamp) {
  // Most entries are overwritten by the same few senders: the copy of the
  // login is made only for a sender that differs.
  if (entries[position].user != user) entries[position].user = user;
  entries[position].stamp = stamp;
  position = (position + 1) % entries.size();
}

bool DuplicateCache::recordMessage(const User& sender, std::uint64_t stamp) {
  const std::size_t found =
      m_messages.find([&](const Entry& entry) { return entry.stamp == stamp && entry.user == sender; });
  if (found != m_messages.entries.size()) return false;
  m_messages.write(sender, stamp);
  return true;
}

bool DuplicateCache::isNew(const User& sender, std::uint64_t stamp) {
  const std::size_t found = m_senders.find([&](const Entry& entry) { return entry.user == sender; });
  if (found == m_senders.entries.size()) {
    m_senders.write(sender, stamp);
    return recordMessage(sender, stamp);
  }
  Entry& newest = m_senders.entries[found];
  if (newest.stamp < stamp) {
    newest.stamp = stamp;
    m_messages.write(sender, stamp);
    return true;
  }
  if (newest.stamp == stamp) return false;
  return recordMessage(sender, stamp);
}

bool DuplicateCache::seen(const User& sender, std::uint64_t stamp) const {
  const std::size_t found = m_senders.find([&](const Entry& entry) { return entry.user == sender; });
  if (found != m_senders.entries.size()) {
    const std::uint64_t newest = m_senders.entries[found].stamp;
    if (newest < stamp) return false;
    if (newest == stamp) return true;
  }
  return m_messages.find([&](const Entry& entry) { return entry.stamp == stamp && entry.user == sender; }) !=
         m_messages.entries.size();
}

}  // namespace xnf::framework
