/// @brief The writing side of a pipe: its bounded queue of outgoing packets and the thread that writes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "net/base/NetworkBuffer.h"
#include "net/base/String.h"
#include "net/base/Thread.h"

namespace xnf::base {

class Packet;
class SocketClient;

/// Everything written on a pipe's socket once it is open goes through here,
/// in order: the messages and the keep-alive records alike. A sender only
/// queues and goes on at once: the thread ("Socket writer", started when
/// first needed) writes what is queued, in order, and is the only one that
/// waits for the socket. So a peer that reads slowly, or not at all, holds
/// up nobody but its own queue. Before the pipe opens the messages only
/// wait.
///
/// The queue is bounded: a peer that lets more than kMaxQueuedBytes or
/// kMaxQueuedPackets wait has stopped taking what it is sent, and a message
/// that would pass either cap is refused (the pipe then gives the peer up
/// as a slow consumer), at once or after waiting for room as the sender
/// asks. Each write keeps the socket's own send time-out: a write that
/// cannot go on for that long fails, and a failed write ends the writing
/// for good (SocketClient::writeFailed, what is queued is dropped).
///
/// What waits when the thread comes to write goes out in one system write
/// (up to kBatchBytes): each message as its own write would put it on the
/// connection (over the HTTP tunnel, its own message), back to back, so
/// the bytes on the wire are those of writing them one by one, in fewer
/// and fuller segments.
class PipeWriter : public Thread {
 public:
  /// Twice the largest packet (Packet::kMaximumSize): the largest message
  /// always fits behind another. More than this waiting for one peer is a
  /// peer that has stopped reading, and holding it would let that peer take
  /// the node's memory. The caps hold the node's own messages, and as much
  /// again what it passes on from others.
  static constexpr std::size_t kMaxQueuedBytes = 32u << 20;
  /// Messages are mostly a few hundred bytes: this many waiting is seconds
  /// of the busiest traffic a node routes, far beyond what a peer that
  /// reads lets pile up, and small enough that the queue stays cheap.
  static constexpr std::size_t kMaxQueuedPackets = 16384;
  /// The most bytes gathered into one write: enough to carry many small
  /// packets per system call, small enough that a burst does not wait
  /// behind one large copy.
  static constexpr std::size_t kBatchBytes = 256u << 10;
  /// What is passed on from other pipes (each a source) is held to the
  /// caps apart from the node's own messages, so that it never makes room
  /// short for them: a peer is given up only for what it does not take of
  /// the node's own. Within that room every source with something waiting
  /// has a fair share, the room divided by their number: a source may use
  /// room nobody else wants, but one that asks within its share when the
  /// room is full gets it back from the source that holds the most beyond
  /// its own share (that one's newest packets are dropped), so that however
  /// many others are busy, an honest sender's message to a slow reader still
  /// goes. A source's first packet always fits its share, so that the
  /// largest message is never refused for its size alone.
  enum class Push {
    queued,   // written, or it will be
    full,     // refused: it would pass a cap
    overShare,  // refused: its source has its share waiting already and the room is full
    dropped,  // the writing has ended: nothing is written any more
  };

  /// Writes through the client's socket.
  explicit PipeWriter(SocketClient& client);
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;
  /// stop, then waits for the thread.
  ~PipeWriter() override;

  /// Queues the packet with a reference of the queue's own. With no room,
  /// waits up to the milliseconds for the writer to make some (0: not at
  /// all).
  Push push(Packet* packet, std::uint32_t waitMs);
  /// Queues a packet passed on from the source, within the caps and, when
  /// the room is full, within the source's fair share, never waiting:
  /// overShare when the share is taken, full when no room can be made.
  Push pushFrom(Packet* packet, const void* source);
  /// A ping or a pong (a process-wide record): behind what is queued,
  /// never refused for room (it is four bytes), dropped before the pipe
  /// opens and once the writing ended.
  void pushKeepAlive(const SerialOutput& message);
  /// The socket is open: the messages may be written.
  void open();
  /// Waits until everything queued has been written, the writing has
  /// ended, or the milliseconds have passed; true when nothing is left.
  bool drain(std::uint32_t ms);
  /// Drops what is queued and ends the thread; later messages are dropped.
  void stop();

  /// Messages (and keep-alive records) waiting, or being written.
  std::size_t getQueuedPackets();
  std::size_t getQueuedBytes();
  /// Replaces the two caps (tests use small ones).
  void setCaps(std::size_t bytes, std::size_t packets);

 protected:
  void body() override;

 private:
  struct Entry {
    Packet* packet;                // with the queue's reference; or null and
    const SerialOutput* keepAlive;  // a keep-alive record
    std::size_t size;              // its binary form's, when it was queued
    const void* source = nullptr;  // where a packet passed on came from
  };
  /// What one source has waiting.
  struct Share {
    std::size_t bytes = 0;
    std::size_t packets = 0;
  };

  /// Counts and queues the entry; under the lock.
  void addLocked(const Entry& entry);
  /// Uncounts an entry written or dropped; under the lock.
  void removeLocked(const Entry& entry);
  /// The writing has ended on a failure: nothing more is written and what
  /// waits is dropped; the client is told by settle.
  void failLocked();
  /// Without the lock, after a change: tells the client of a failure, and
  /// starts the thread when it is needed and not yet running.
  void settle();
  /// Releases the entries queued; under the lock.
  void discardLocked();
  /// The entry fits under both caps, among the node's own entries or among
  /// those passed on; under the lock.
  bool roomLocked(std::size_t size) const;
  bool passedRoomLocked(std::size_t size) const;
  /// Drops the newest waiting packet of the source that holds the most
  /// beyond its fair share of the passed-on room, the one asking aside;
  /// false when none does. Under the lock.
  bool reclaimLocked(const void* asking, std::size_t sources);

  SocketClient& m_client;
  std::mutex m_lock;  // everything below; innermost of the pipe's locks
  std::condition_variable m_work;     // the thread waits for something to write
  std::condition_variable m_changed;  // senders wait for room, owners for a drain
  std::deque<Entry> m_queue;
  std::size_t m_bytes = 0;    // queued, and in the thread's write
  std::size_t m_packets = 0;  // likewise
  std::size_t m_passedBytes = 0;    // the part of those passed on from a source
  std::size_t m_passedPackets = 0;  // likewise
  std::size_t m_maxBytes = kMaxQueuedBytes;
  std::size_t m_maxPackets = kMaxQueuedPackets;
  std::map<const void*, Share> m_shares;  // the sources with packets waiting
  bool m_open = false;
  bool m_ended = false;     // stopped, or a write failed
  bool m_started = false;   // the thread has been asked for
  bool m_idle = false;      // the thread waits for work
  bool m_failed = false;    // the client is yet to hear of the failure
  NetworkBuffer m_entry;    // the thread's only: one entry's binary form
  std::string m_writes;     // the thread's only: the writes of one batch
  /// A buffer that outgrew the batch after a large message is dropped
  /// rather than kept for the pipe's life.
  static constexpr std::size_t kKeptBufferBytes = kBatchBytes * 2;
};

}  // namespace xnf::base
