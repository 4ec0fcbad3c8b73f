/// @brief The synchronised first-in first-out queue of packets of a pipe.
#pragma once

#include <cstdint>
#include <deque>

#include "net/base/ItemCounter.h"
#include "net/base/Mutex.h"

namespace xnf::base {

class Packet;

/// Each entry holds one reference to its packet. Several threads may wait
/// in pop at once: each put wakes one of them, and a wake without an item
/// makes exactly one of them fail. The list's lock is the innermost lock of
/// a pipe.
class PacketQueue {
 public:
  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;
  /// Releases the packets left.
  ~PacketQueue();

  /// Appends the packet with the reference the caller hands over.
  void push(Packet* packet);
  /// The first packet, waiting without limit for one; the caller gets its
  /// reference. EPipe when woken with nothing to take.
  Packet* pop();
  /// The first packet without waiting, or null when the queue is empty.
  Packet* tryPop();
  std::int32_t size();
  bool isEmpty() { return size() == 0; }
  /// Makes one waiting pop (or the next one) fail with EPipe.
  void wake();
  /// Releases every packet queued.
  void clear();

 private:
  Packet* popFront();

  Mutex m_lock;
  std::deque<Packet*> m_packets;
  ItemCounter m_counter;
};

}  // namespace xnf::base
