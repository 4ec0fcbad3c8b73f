/// @brief A group of the domain: a lockable list of member components.
#pragma once

#include <vector>

#include "net/base/Lockable.h"
#include "net/base/Mutex.h"

namespace xnf::framework {

class DomainComponent;

/// The group's own lock guards the group as a whole; the member list has a
/// lock of its own, taken by adding and removing a member.
class DomainGroup : public xnf::base::Lockable {
 public:
  DomainGroup() = default;
  DomainGroup(const DomainGroup&) = delete;
  DomainGroup& operator=(const DomainGroup&) = delete;
  virtual ~DomainGroup();

  void lockShared() override { m_lock.lockShared(); }
  void lock() override { m_lock.lock(); }
  void unlockShared() override { m_lock.unlockShared(); }
  void unlock() override { m_lock.unlock(); }

  /// Each component is a member once.
  void addMember(DomainComponent* member);
  void removeMember(DomainComponent* member);
  std::vector<DomainComponent*> getMembers();

 private:
  xnf::base::Mutex m_lock;
  xnf::base::Mutex m_membersLock;
  std::vector<DomainComponent*> m_members;
};

}  // namespace xnf::framework
