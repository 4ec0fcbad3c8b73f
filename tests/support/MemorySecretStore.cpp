/// @brief MemorySecretStore: a map under a mutex.
#include "tests/support/MemorySecretStore.h"

namespace yvtest {

// Every method holds the same mutex for its whole body, so a switch flipped on one thread applies
// to whole calls on another.
bool MemorySecretStore::Available() {
  std::lock_guard lock(m_mutex);
  return m_bAvailable;
}

bool MemorySecretStore::Lookup(const std::string& key, std::string& out) {
  std::lock_guard lock(m_mutex);
  auto it = m_secrets.find(key);
  // On failure, out keeps its former value.
  if (!m_bAvailable || it == m_secrets.end()) return false;
  out = it->second;
  return true;
}

bool MemorySecretStore::Store(const std::string& key, const std::string& value) {
  std::lock_guard lock(m_mutex);
  if (!m_bAvailable || m_bRefuseWrites) return false;
  m_secrets[key] = value;
  return true;
}

bool MemorySecretStore::Clear(const std::string& key) {
  std::lock_guard lock(m_mutex);
  if (!m_bAvailable || m_bRefuseWrites) return false;
  // Clearing an absent key also succeeds.
  m_secrets.erase(key);
  return true;
}

void MemorySecretStore::SetAvailable(bool available) {
  std::lock_guard lock(m_mutex);
  m_bAvailable = available;
}

void MemorySecretStore::SetRefuseWrites(bool refuse) {
  std::lock_guard lock(m_mutex);
  m_bRefuseWrites = refuse;
}

std::map<std::string, std::string> MemorySecretStore::Secrets() const {
  std::lock_guard lock(m_mutex);
  // The copy is made before the lock is released, so callers can walk it freely while later writes
  // leave it unchanged.
  return m_secrets;
}

}  // namespace yvtest
