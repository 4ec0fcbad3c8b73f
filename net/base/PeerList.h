/// @brief A set of Peers with a current one: the central server's addresses.
#pragma once

#include "net/base/Mutex.h"
#include "net/base/Peer.h"
#include "net/base/PeerSet.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Filled from a comma-separated list of Peer texts; the smallest Peer
/// becomes the current one. Binary form: its PeerSet; text form: child
/// "list" holding the PeerSet. Reading either form repositions the current
/// Peer as setFromText does.
///
/// The list carries a Mutex for the threads that share it; none of its own
/// operations takes it.
class PeerList : public Serialisable {
 public:
  PeerList() = default;
  PeerList(const PeerList&) = delete;
  PeerList& operator=(const PeerList&) = delete;

  /// With the spaces removed and split at runs of ',': each part becomes a
  /// Peer (one that parses to a null Peer is kept all the same), duplicates
  /// collapsing. An empty result leaves the current Peer as it was.
  void setFromText(const String& text);
  Peer getCurrent() const { return m_current; }
  const PeerSet& getPeers() const { return m_peers; }
  Mutex& getMutex() { return m_mutex; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  /// The cursor to the first Peer, which becomes current; the cursor then
  /// stands past it.
  void restart();

  PeerSet m_peers;
  PeerSet::const_iterator m_cursor = m_peers.end();
  Peer m_current;
  Mutex m_mutex;
};

}  // namespace xnf::base
