/// @brief A group of the domain: a lockable list of member components.
#include "net/services/DomainGroup.h"

#include <algorithm>

#include "net/base/LockGuard.h"
#include "net/base/SharedLockGuard.h"

namespace xnf::framework {

DomainGroup::~DomainGroup() = default;

void DomainGroup::addMember(DomainComponent* member) {
  xnf::base::LockGuard guard(m_membersLock);
  if (std::find(m_members.begin(), m_members.end(), member) == m_members.end()) m_members.push_back(member);
}

void DomainGroup::removeMember(DomainComponent* member) {
  xnf::base::LockGuard guard(m_membersLock);
  std::erase(m_members, member);
}

std::vector<DomainComponent*> DomainGroup::getMembers() {
  xnf::base::SharedLockGuard guard(m_membersLock);
  return m_members;
}

}  // namespace xnf::framework
