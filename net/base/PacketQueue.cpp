/// @brief The synchronised first-in first-out queue of packets of a pipe.
#include "net/base/PacketQueue.h"

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/SharedLockGuard.h"

namespace xnf::base {

PacketQueue::~PacketQueue() { clear(); }

void PacketQueue::push(Packet* packet) {
  // Counted under the list's lock, so that a clear never sees the entry
  // without its count or the count without its entry.
  LockGuard guard(m_lock);
  m_packets.push_back(packet);
  m_counter.put();
}

Packet* PacketQueue::pop() {
  m_counter.take();
  return popFront();
}

Packet* PacketQueue::tryPop() {
  if (!m_counter.tryTake()) return nullptr;
  return popFront();
}

Packet* PacketQueue::popFront() {
  LockGuard guard(m_lock);
  // Emptied by clear between the count and the list: nothing to take.
  if (m_packets.empty()) throw EPipe();
  Packet* const packet = m_packets.front();
  m_packets.pop_front();
  return packet;
}

std::int32_t PacketQueue::size() {
  SharedLockGuard guard(m_lock);
  return static_cast<std::int32_t>(m_packets.size());
}

void PacketQueue::wake() { m_counter.signal(); }

void PacketQueue::clear() {
  std::deque<Packet*> gone;
  {
    LockGuard guard(m_lock);
    gone.swap(m_packets);
    m_counter.discard(static_cast<std::uint32_t>(gone.size()));
  }
  for (Packet* packet : gone) packet->release();
}

}  // namespace xnf::base
