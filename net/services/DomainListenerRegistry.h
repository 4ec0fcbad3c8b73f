/// @brief The Domain's groups and the components that listen to them; itself a lock.
#pragma once

#include <vector>

#include "net/base/Lockable.h"
#include "net/base/Mutex.h"

namespace xnf::framework {

class DomainGroup;
class DomainInfo;
class DomainListener;

/// The groups are owned, the listeners are not. Each list has a lock of
/// its own; the registry's four lock operations apply to its own mutex,
/// then to the group list's.
class DomainListenerRegistry : public xnf::base::Lockable {
 public:
  explicit DomainListenerRegistry(DomainInfo* info);
  DomainListenerRegistry(const DomainListenerRegistry&) = delete;
  DomainListenerRegistry& operator=(const DomainListenerRegistry&) = delete;
  /// Deletes every group.
  virtual ~DomainListenerRegistry();

  void lockShared() override;
  void lock() override;
  void unlockShared() override;
  void unlock() override;

  DomainInfo* getDomainInfo() const { return m_info; }

  /// Appended under the listener list's exclusive lock.
  void addListener(DomainListener* listener);
  void removeListener(DomainListener* listener);
  std::vector<DomainListener*> getListeners();

  /// The registry owns the group from now on.
  void addGroup(DomainGroup* group);
  /// The group list; hold getGroupsMutex while using it.
  const std::vector<DomainGroup*>& getGroups() const { return m_groups; }
  xnf::base::Mutex& getGroupsMutex() { return m_groupsLock; }

 private:
  DomainInfo* const m_info;
  xnf::base::Mutex m_groupsLock;
  std::vector<DomainGroup*> m_groups;
  xnf::base::Mutex m_lock;
  xnf::base::Mutex m_listenersLock;
  std::vector<DomainListener*> m_listeners;
};

}  // namespace xnf::framework
