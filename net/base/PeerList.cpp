/// @brief A set of Peers with a current one: the central server's addresses.
#include "net/base/PeerList.h"

#include "net/base/StringList.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

void PeerList::setFromText(const String& text) {
  StringList parts;
  String::removeAll(text, " ").split(',', parts);
  m_cursor = m_peers.end();
  m_peers.clear();
  for (const String& part : parts) m_peers.insert(Peer(part));
  restart();
}

void PeerList::restart() {
  m_cursor = m_peers.begin();
  if (m_cursor == m_peers.end()) return;
  m_current = *m_cursor;
  ++m_cursor;
}

void PeerList::writeText(TextWriter& out) const { out.child("list").writeObject(m_peers); }

void PeerList::writeBinary(Writer& out) const { out.writeObject(m_peers); }

void PeerList::readText(TextReader& in) {
  m_cursor = m_peers.end();
  in.child("list").readObject(m_peers);
  restart();
}

void PeerList::readBinary(Reader& in) {
  // The set is emptied by the read: the cursor must not keep pointing at
  // one of its old elements, even when the read fails half-way.
  m_cursor = m_peers.end();
  in.readObject(m_peers);
  restart();
}

}  // namespace xnf::base
