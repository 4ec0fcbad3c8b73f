/// @brief A user identity: a login at the address where the user's node is reached.
#pragma once

#include "net/base/Peer.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// The key of the router's maps and of the service tables. Binary form: the
/// login (writeString), then the Peer, so a user occupies the login, the
/// 32-bit address, the 16-bit port and the 16-bit protocol number, in that
/// order. Text form: child "login", then child "peer" holding the Peer.
///
/// Ordered by Peer, then by login compared byte by byte as signed 8-bit
/// values (a byte of 0x80 or above sorts before any ASCII letter), a proper
/// prefix first. Logins are arbitrary bytes: equality and order look at
/// every byte of the length, NULs included.
class User : public Serialisable {
 public:
  /// The longest login taken from the network, in bytes: a login names a
  /// user ("YV-" + community + "/" + number) or a server, in a few dozen
  /// bytes. A longer one is no login but a way to have every table keyed by
  /// users (the Router's maps, its duplicate cache, the services' tables)
  /// keep a copy of it. Checked where a received login is taken: the join's
  /// records and the routing trailers.
  static constexpr std::int32_t kMaxLoginBytes = 1024;

  /// The default Peer and an empty login.
  User() = default;
  User(const User& other) = default;
  /// The Peer, then the login.
  User& operator=(const User& other) = default;

  void setPeer(const Peer& peer) { m_peer = peer; }
  Peer& getPeer() { return m_peer; }
  const Peer& getPeer() const { return m_peer; }
  void getPeerCopy(Peer& peer) const { peer = m_peer; }
  void setLogin(const String& login) { m_login = login; }
  String& getLogin() { return m_login; }
  const String& getLogin() const { return m_login; }

  /// login (address:port:protocol).
  String toString() const;

  bool operator==(const User& other) const;
  bool operator!=(const User& other) const { return !(*this == other); }
  bool operator<(const User& other) const;
  bool operator>(const User& other) const { return other < *this; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

  /// Whether login a sorts before login b in the users' order (signed
  /// bytes, a proper prefix first): the tables keyed by logins alone use it.
  static bool lessThan(const String& a, const String& b) { return compareLogins(a, b) < 0; }

 private:
  /// Negative, 0 or positive as a's login sorts before, with or after b's.
  static int compareLogins(const String& a, const String& b);

  Peer m_peer;
  String m_login;
};

/// The user of requests made before the local user is known: no address,
/// an empty login. Never destroyed.
const User& emptyUser();

}  // namespace xnf::base
