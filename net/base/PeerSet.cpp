/// @brief An ordered set of Peers without duplicates.
#include "net/base/PeerSet.h"

#include <cstdint>

#include "net/base/Reader.h"
#include "net/base/String.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

void PeerSet::writeText(TextWriter& out) const {
  for (const Peer& peer : *this) out.child("key").writeObject(peer);
}

void PeerSet::writeBinary(Writer& out) const {
  out.writeDword(static_cast<std::uint32_t>(size()));
  for (const Peer& peer : *this) out.writeObject(peer);
}

void PeerSet::readText(TextReader& in) {
  clear();
  const std::uint32_t count = in.count("key");
  for (std::uint32_t i = 0; i < count; ++i) {
    Peer peer;
    in.child("key").readObject(peer);
    insert(peer);
  }
}

void PeerSet::readBinary(Reader& in) {
  clear();
  std::uint32_t count = 0;
  in.readDword(count);
  // Memory follows the Peers actually read, not the announced count.
  for (std::uint32_t i = 0; i < count; ++i) {
    Peer peer;
    in.readObject(peer);
    insert(peer);
  }
}

}  // namespace xnf::base
