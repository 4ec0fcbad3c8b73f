/// @brief An ordered set of Peers without duplicates.
#pragma once

#include <set>

#include "net/base/Peer.h"
#include "net/base/Serialisable.h"

namespace xnf::base {

/// Used as the set it wraps, in Peer order. Binary form: the number of
/// Peers as a dword, then each Peer in ascending order; text form: one
/// child "key" per Peer. A read first empties the set; Peers read twice
/// collapse.
class PeerSet : public Serialisable, public std::set<Peer> {
 public:
  using std::set<Peer>::set;

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;
};

}  // namespace xnf::base
