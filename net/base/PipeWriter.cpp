/// @brief The writing side of a pipe: its bounded queue of outgoing packets and the thread that writes them.
#include "net/base/PipeWriter.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/SocketClient.h"

namespace xnf::base {

PipeWriter::PipeWriter(SocketClient& client) : Thread("Socket writer"), m_client(client) {}

PipeWriter::~PipeWriter() {
  stop();
  join();
}

bool PipeWriter::roomLocked(std::size_t size) const {
  const std::size_t bytes = m_bytes - m_passedBytes;
  return m_packets - m_passedPackets < m_maxPackets && size <= m_maxBytes - std::min(bytes, m_maxBytes);
}

bool PipeWriter::passedRoomLocked(std::size_t size) const {
  return m_passedPackets < m_maxPackets && size <= m_maxBytes - std::min(m_passedBytes, m_maxBytes);
}

PipeWriter::Push PipeWriter::push(Packet* packet, std::uint32_t waitMs) {
  const std::size_t size = packet->getBinarySize();
  {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!roomLocked(size) && waitMs > 0 && m_open) {
      // Only an open writer makes room.
      m_changed.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return m_ended || roomLocked(size); });
    }
    if (m_ended) return Push::dropped;
    if (!roomLocked(size)) return Push::full;
    packet->addRef();
    addLocked(Entry{packet, nullptr, size});
  }
  settle();
  return Push::queued;
}

PipeWriter::Push PipeWriter::pushFrom(Packet* packet, const void* source) {
  const std::size_t size = packet->getBinarySize();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_ended) return Push::dropped;
    if (!passedRoomLocked(size)) {
      const auto held = m_shares.find(source);
      const Share mine = held != m_shares.end() ? held->second : Share{};
      const std::size_t sources = m_shares.size() + (held == m_shares.end() ? 1 : 0);
      const bool withinShare = mine.packets == 0 || (mine.packets < std::max<std::size_t>(m_maxPackets / sources, 1) &&
                                                     mine.bytes + size <= m_maxBytes / sources);
      if (!withinShare) return Push::overShare;
      while (!passedRoomLocked(size)) {
        if (!reclaimLocked(source, sources)) return Push::full;
      }
    }
    packet->addRef();
    addLocked(Entry{packet, nullptr, size, source});
  }
  settle();
  return Push::queued;
}

bool PipeWriter::reclaimLocked(const void* asking, std::size_t sources) {
  const std::size_t fairBytes = m_maxBytes / sources;
  const std::size_t fairPackets = std::max<std::size_t>(m_maxPackets / sources, 1);
  const void* most = nullptr;
  std::size_t mostBeyond = 0;
  for (const auto& [source, share] : m_shares) {
    if (source == asking) continue;
    // Beyond its share by bytes or by packets, whichever it passes more.
    const std::size_t beyond = std::max(share.bytes > fairBytes ? (share.bytes - fairBytes) * m_maxPackets : 0,
                                        share.packets > fairPackets ? (share.packets - fairPackets) * m_maxBytes : 0);
    if (beyond > mostBeyond) {
      most = source;
      mostBeyond = beyond;
    }
  }
  if (most == nullptr) return false;
  // Its newest: what it sent first still goes first. One the thread is
  // writing already is no longer in the queue.
  for (auto entry = m_queue.rbegin(); entry != m_queue.rend(); ++entry) {
    if (entry->source != most) continue;
    const Entry dropped = *entry;
    m_queue.erase(std::next(entry).base());
    removeLocked(dropped);
    dropped.packet->release();
    return true;
  }
  return false;
}

void PipeWriter::pushKeepAlive(const SerialOutput& message) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_ended || !m_open) return;
    addLocked(Entry{nullptr, &message, 4});
  }
  settle();
}

void PipeWriter::addLocked(const Entry& entry) {
  m_bytes += entry.size;
  ++m_packets;
  if (entry.source != nullptr) {
    Share& share = m_shares[entry.source];
    share.bytes += entry.size;
    ++share.packets;
    m_passedBytes += entry.size;
    ++m_passedPackets;
  }
  m_queue.push_back(entry);
  // The thread waits only with nothing left: the first entry then is the
  // one that wakes it.
  if (m_idle) m_work.notify_one();
}

void PipeWriter::open() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
  }
  settle();
}

void PipeWriter::settle() {
  bool fail = false;
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    fail = m_failed;
    m_failed = false;
    start = m_open && !m_ended && !m_started && !m_queue.empty();
    m_started = m_started || start;
  }
  if (fail) {
    // Whatever went wrong, the peer can no longer be written to in order:
    // the connection is given up, and its reader reports the end.
    m_client.writeFailed();
    return;
  }
  if (!start) return;
  try {
    run();
  } catch (const EThread&) {
    // Nothing can write: as a write that failed.
    {
      std::lock_guard<std::mutex> guard(m_lock);
      failLocked();
      m_failed = false;
    }
    m_changed.notify_all();
    m_client.writeFailed();
  }
}

bool PipeWriter::drain(std::uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Messages that wait for the pipe to open are not being written: only an
  // open writer drains.
  if (!m_open) return m_packets == 0;
  m_changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_packets == 0 || m_ended; });
  return m_packets == 0;
}

void PipeWriter::stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = true;
    discardLocked();
  }
  m_work.notify_all();
  m_changed.notify_all();
}

std::size_t PipeWriter::getQueuedPackets() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_packets;
}

std::size_t PipeWriter::getQueuedBytes() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bytes;
}

void PipeWriter::setCaps(std::size_t bytes, std::size_t packets) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_maxBytes = bytes;
  m_maxPackets = packets;
}

void PipeWriter::failLocked() {
  if (!m_ended) m_failed = true;
  m_ended = true;
  discardLocked();
}

void PipeWriter::removeLocked(const Entry& entry) {
  m_bytes -= entry.size;
  --m_packets;
  if (entry.source == nullptr) return;
  m_passedBytes -= entry.size;
  --m_passedPackets;
  const auto share = m_shares.find(entry.source);
  if (share == m_shares.end()) return;
  share->second.bytes -= entry.size;
  if (--share->second.packets == 0) m_shares.erase(share);
}

void PipeWriter::discardLocked() {
  for (const Entry& entry : m_queue) {
    removeLocked(entry);
    if (entry.packet != nullptr) entry.packet->release();
  }
  m_queue.clear();
}

void PipeWriter::body() {
  std::vector<Entry> batch;
  for (;;) {
    std::size_t batchBytes = 0;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_idle = true;
      m_work.wait(guard, [this] { return m_ended || !m_queue.empty(); });
      m_idle = false;
      if (m_ended) return;
      // At least one, then as many as the batch takes.
      do {
        const Entry entry = m_queue.front();
        if (!batch.empty() && batchBytes + entry.size > kBatchBytes) break;
        m_queue.pop_front();
        batch.push_back(entry);
        batchBytes += entry.size;
      } while (!m_queue.empty());
    }
    bool written = true;
    m_writes.clear();
    m_writes.reserve(batchBytes);
    for (const Entry& entry : batch) {
      m_entry.clear();
      // Each field is appended on its own, to the size the packet was queued
      // with: the room is made once.
      m_entry.reserve(static_cast<std::int32_t>(std::min<std::size_t>(entry.size + 1, String::kMaximumCapacity)));
      try {
        if (entry.packet != nullptr) {
          entry.packet->writeBinary(m_entry);
        } else {
          entry.keepAlive->writeBinary(m_entry);
        }
      } catch (const Exception&) {
        // More fields than the count can say: refused before any byte, so
        // only this packet is lost.
      }
      if (entry.packet != nullptr) entry.packet->release();
      if (written && m_entry.getBuffer().length() > 0) written = m_client.gather(m_entry.getBuffer(), m_writes);
    }
    written = written && (m_writes.empty() || m_client.writeGathered(m_writes));
    // A large message leaves no buffer of its size behind for the pipe's
    // life.
    if (m_writes.capacity() > kKeptBufferBytes) std::string().swap(m_writes);
    if (static_cast<std::size_t>(m_entry.getBuffer().capacity()) > kKeptBufferBytes) m_entry = NetworkBuffer();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (const Entry& entry : batch) removeLocked(entry);
      if (!written) failLocked();
    }
    batch.clear();
    // Room made, or the queue drained: senders and a drain may wait.
    m_changed.notify_all();
    if (!written) {
      settle();
      return;
    }
  }
}

}  // namespace xnf::base
