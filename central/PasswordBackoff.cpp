/// @brief What a wrong password costs its sender at the stand-in server: a wait that grows for its address and its login.
#include "central/PasswordBackoff.h"

#include <algorithm>

namespace yvcentral {

// Keeps a failure count and an end of waiting for each address and each login, in two tables under
// one lock. allowed refuses while either is waiting, failed lengthens both, and succeeded clears
// the login alone, so an address keeps its count after a good password.
bool PasswordBackoff::waiting(const Table& table, const std::string& key, Clock::time_point now) {
  const auto found = table.find(key);
  return found != table.end() && now < found->second.until;
}

bool PasswordBackoff::allowed(const std::string& address, const std::string& login) {
  std::lock_guard<std::mutex> guard(m_lock);
  const Clock::time_point now = Clock::now();
  return !waiting(m_addresses, address, now) && !waiting(m_logins, login, now);
}

void PasswordBackoff::fail(Table& table, const std::string& key, Clock::time_point now,
                           std::chrono::milliseconds first, std::chrono::milliseconds longest) {
  // A full table gives up the entry whose wait ends soonest, and only when the key is new.
  if (table.size() >= kMaxEntries && table.count(key) == 0) {
    auto soonest = table.begin();
    for (auto at = table.begin(); at != table.end(); ++at) {
      if (at->second.until < soonest->second.until) soonest = at;
    }
    table.erase(soonest);
  }
  Entry& entry = table[key];
  ++entry.failures;
  std::chrono::milliseconds wait = first;
  // Doubles once per earlier failure: the third waits four times first, capped at longest.
  // Stopping there also keeps the product from overflowing.
  for (std::uint32_t i = 1; i < entry.failures && wait < longest; ++i) wait *= 2;
  entry.until = now + std::min(wait, longest);
}

void PasswordBackoff::failed(const std::string& address, const std::string& login) {
  std::lock_guard<std::mutex> guard(m_lock);
  const Clock::time_point now = Clock::now();
  fail(m_addresses, address, now, kAddressFirst, kAddressLongest);
  fail(m_logins, login, now, kLoginFirst, kLoginLongest);
}

void PasswordBackoff::succeeded(const std::string&, const std::string& login) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_logins.erase(login);
}

}  // namespace yvcentral
