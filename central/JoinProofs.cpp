/// @brief The proofs the stand-in server hands out in answer to a password-checked wake-up, which a node presents on its join.
#include "central/JoinProofs.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/rand.h>

#include "central/RegistryText.h"

namespace yvcentral {

// Issues, checks and ends join proofs, held in two maps that change together under m_lock:
// m_proofs finds a proof's entry, m_byUser lists each user's proofs from oldest to newest. issue
// prunes the user's list before adding to it; joined and left then count the pipes that keep a
// proof alive, and holds reads the result. Expired proofs stay stored until their user's next
// issue or revoke, so holds tests the time itself.
std::string JoinProofs::issue(std::uint32_t uid) {
  std::string bytes(kProofBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for a join proof");
  }
  const std::string proof = toHex(bytes);
  std::lock_guard<std::mutex> guard(m_lock);
  const Clock::time_point now = Clock::now();
  prune(uid, now);
  m_proofs[proof] = Entry{uid, 0, now};
  m_byUser[uid].push_back(proof);
  return proof;
}

bool JoinProofs::alive(const Entry& entry, Clock::time_point now) const {
  // With a grace of 60000 ms, an unused proof issued at 0 holds at 59999 and has ended at 60000.
  return entry.pipes > 0 || now < entry.since + m_grace;
}

bool JoinProofs::holds(std::uint32_t uid, const std::string& proof) {
  if (proof.empty()) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_proofs.find(proof);
  return found != m_proofs.end() && found->second.uid == uid && alive(found->second, Clock::now());
}

void JoinProofs::joined(const std::string& proof) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_proofs.find(proof);
  if (found != m_proofs.end()) ++found->second.pipes;
}

void JoinProofs::left(const std::string& proof) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_proofs.find(proof);
  if (found == m_proofs.end() || found->second.pipes == 0) return;
  // The grace period starts afresh when the last pipe ends, however old the proof is.
  if (--found->second.pipes == 0) found->second.since = Clock::now();
}

void JoinProofs::revoke(std::uint32_t uid, const std::string& proof) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto user = m_byUser.find(uid);
  if (user == m_byUser.end()) return;
  if (proof.empty()) {
    for (const std::string& held : user->second) m_proofs.erase(held);
    m_byUser.erase(user);
    return;
  }
  const auto found = m_proofs.find(proof);
  // A proof belonging to another uid is left untouched.
  if (found == m_proofs.end() || found->second.uid != uid) return;
  m_proofs.erase(found);
  std::deque<std::string>& held = user->second;
  held.erase(std::remove(held.begin(), held.end(), proof), held.end());
  if (held.empty()) m_byUser.erase(user);
}

void JoinProofs::prune(std::uint32_t uid, Clock::time_point now) {
  const auto user = m_byUser.find(uid);
  if (user == m_byUser.end()) return;
  std::deque<std::string>& held = user->second;
  for (auto at = held.begin(); at != held.end();) {
    const auto found = m_proofs.find(*at);
    if (found == m_proofs.end() || !alive(found->second, now)) {
      if (found != m_proofs.end()) m_proofs.erase(found);
      at = held.erase(at);
    } else {
      ++at;
    }
  }
  // Leaves room for the one issue adds: with 8 live proofs the oldest goes, even if a pipe holds
  // it, and 7 remain.
  while (held.size() >= kMaxPerUser) {
    m_proofs.erase(held.front());
    held.pop_front();
  }
  if (held.empty()) m_byUser.erase(user);
}

std::size_t JoinProofs::size() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_proofs.size();
}

}  // namespace yvcentral
