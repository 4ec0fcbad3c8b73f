/// @brief A node's identity: its login record, the central server's addresses and its listening address.
#pragma once

#include "net/base/Mutex.h"
#include "net/base/Peer.h"
#include "net/base/PeerList.h"
#include "net/base/User.h"
#include "net/services/DomainLogin.h"
#include "net/services/UserSource.h"

namespace xnf::framework {

/// The mutex guards the whole record: readers hold it shared; the network
/// node holds it exclusive while it fills the record, and the Domain while
/// it opens.
///
/// The record also remembers the server's user while the node is joined to
/// the server, so that an incoming pipe that claims to be the server can be
/// refused. That entry has a lock of its own: it changes while the node
/// runs, and its readers may already hold the record's mutex.
class DomainInfo : public UserSource {
 public:
  DomainInfo() = default;
  DomainInfo(const DomainInfo&) = delete;
  DomainInfo& operator=(const DomainInfo&) = delete;
  virtual ~DomainInfo();

  /// A copy of the login's user, under the shared lock.
  xnf::base::User getUser() override;

  xnf::base::Mutex& getMutex() { return m_mutex; }
  xnf::base::Lockable& getLock() { return m_mutex; }
  DomainLogin& getLogin() { return m_login; }
  xnf::base::PeerList& getPeerList() { return m_peerList; }
  /// Null when not set.
  const xnf::base::Peer& getLocalAddress() const { return m_localAddress; }
  void setLocalAddress(const xnf::base::Peer& peer) { m_localAddress = peer; }

  /// The server's user while the node is joined to the server (the server
  /// connection sets and clears it).
  void setServerUser(const xnf::base::User& user);
  void clearServerUser();
  /// False when the node is not joined.
  bool getServerUser(xnf::base::User& user) override;
  /// The node has joined a server at least once: it stays a node of that
  /// server's network while it rejoins.
  bool hasJoined();

  /// The proof the server gave in answer to the user's password-checked
  /// wake-up, which the node presents when it joins that server, and only
  /// there: it is no part of the login record, which goes to peers. Empty
  /// while there is none.
  void setJoinProof(const xnf::base::String& proof);
  xnf::base::String getJoinProof();
  /// Set while a wake-up is on its way: a join made now would present no
  /// proof, or an old one, and is put off until the answer comes.
  void setProofAwaited(bool awaited);
  bool isProofAwaited();

 private:
  DomainLogin m_login;
  xnf::base::PeerList m_peerList;
  xnf::base::Mutex m_mutex;
  xnf::base::Peer m_localAddress;
  xnf::base::Mutex m_serverLock;
  xnf::base::User m_serverUser;
  bool m_joined = false;
  bool m_hasJoined = false;
  xnf::base::String m_joinProof;
  bool m_proofAwaited = false;
};

}  // namespace xnf::framework
