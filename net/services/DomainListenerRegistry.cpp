/// @brief The Domain's groups and the components that listen to them; itself a lock.
#include "net/services/DomainListenerRegistry.h"

#include <algorithm>

#include "net/base/LockGuard.h"
#include "net/base/SharedLockGuard.h"
#include "net/services/DomainGroup.h"

namespace xnf::framework {

using xnf::base::LockGuard;
using xnf::base::SharedLockGuard;

// Keeps the listeners and the owned groups in two lists, each under its own lock, so that work on
// one does not block the other. Locking the registry as a whole also locks the group list, but not
// the listeners.
DomainListenerRegistry::DomainListenerRegistry(DomainInfo* info) : m_info(info) {}

DomainListenerRegistry::~DomainListenerRegistry() {
  LockGuard guard(m_groupsLock);
  for (DomainGroup* group : m_groups) delete group;
  m_groups.clear();
}

void DomainListenerRegistry::lockShared() {
  m_lock.lockShared();
  m_groupsLock.lockShared();
}

// Takes the locks in the same order as lockShared, so that two callers cannot each hold one and
// wait for the other.
void DomainListenerRegistry::lock() {
  m_lock.lock();
  m_groupsLock.lock();
}

void DomainListenerRegistry::unlockShared() {
  m_lock.unlockShared();
  m_groupsLock.unlockShared();
}

void DomainListenerRegistry::unlock() {
  m_lock.unlock();
  m_groupsLock.unlock();
}

void DomainListenerRegistry::addListener(DomainListener* listener) {
  LockGuard guard(m_listenersLock);
  m_listeners.push_back(listener);
}

void DomainListenerRegistry::removeListener(DomainListener* listener) {
  LockGuard guard(m_listenersLock);
  const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  // An unknown listener is ignored, and one added twice loses just its first entry.
  if (at != m_listeners.end()) m_listeners.erase(at);
}

// Returns a copy, so that the caller can walk it without holding the lock.
std::vector<DomainListener*> DomainListenerRegistry::getListeners() {
  SharedLockGuard guard(m_listenersLock);
  return m_listeners;
}

void DomainListenerRegistry::addGroup(DomainGroup* group) {
  LockGuard guard(m_groupsLock);
  m_groups.push_back(group);
}

}  // namespace xnf::framework
