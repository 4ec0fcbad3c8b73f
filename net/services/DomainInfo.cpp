/// @brief A node's identity: its login record, the central server's addresses and its listening address.
#include "net/services/DomainInfo.h"

#include "net/base/LockGuard.h"
#include "net/base/SharedLockGuard.h"

namespace xnf::framework {

using xnf::base::LockGuard;
using xnf::base::SharedLockGuard;
using xnf::base::User;

// Gives locked access to the node's record and to its state towards the server. The user is copied
// under the record's mutex; server user, joined flags and join proof share m_serverLock, so they
// can change while the record is being read.
DomainInfo::~DomainInfo() = default;

User DomainInfo::getUser() {
  SharedLockGuard guard(m_mutex);
  return m_login.getUser();
}

void DomainInfo::setServerUser(const User& user) {
  LockGuard guard(m_serverLock);
  m_serverUser = user;
  m_joined = true;
  m_hasJoined = true;
}

// Leaves m_hasJoined set: after a join and a clear, getServerUser gives false but hasJoined still
// true.
void DomainInfo::clearServerUser() {
  LockGuard guard(m_serverLock);
  m_serverUser = User();
  m_joined = false;
}

// Flag and user are read under one lock, so they match; when not joined, the caller's user stays
// untouched.
bool DomainInfo::getServerUser(User& user) {
  SharedLockGuard guard(m_serverLock);
  if (m_joined) user = m_serverUser;
  return m_joined;
}

bool DomainInfo::hasJoined() {
  SharedLockGuard guard(m_serverLock);
  return m_hasJoined;
}

void DomainInfo::setJoinProof(const xnf::base::String& proof) {
  LockGuard guard(m_serverLock);
  m_joinProof = proof;
}

xnf::base::String DomainInfo::getJoinProof() {
  SharedLockGuard guard(m_serverLock);
  return m_joinProof;
}

void DomainInfo::setProofAwaited(bool awaited) {
  LockGuard guard(m_serverLock);
  m_proofAwaited = awaited;
}

bool DomainInfo::isProofAwaited() {
  SharedLockGuard guard(m_serverLock);
  return m_proofAwaited;
}

}  // namespace xnf::framework
