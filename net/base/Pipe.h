/// @brief The framework's message channel to one peer: whole packets both ways over one socket.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "net/base/MessageStream.h"
#include "net/base/Mutex.h"
#include "net/base/PacketQueue.h"
#include "net/base/Peer.h"
#include "net/base/PipeWriter.h"
#include "net/base/Semaphore.h"
#include "net/base/SocketClient.h"
#include "net/base/String.h"
#include "net/base/User.h"

namespace xnf::base {

class Packet;
class PipeObserver;
class SerialInput;
class Server;
class Socket;

/// A client pipe starts connecting in the background; a server-side pipe
/// over an accepted socket is open at once. A message is written through
/// the Writer slots into the outgoing packet and ended with send; the
/// packets that arrive are queued, and receive (or nextMessage) makes the
/// next one current for the Reader slots. The owner hears the pipe's events
/// through its PipeObserver, on the pipe's own thread.
///
/// States: 0 connecting (sends are queued), 2 open, 1 closed. A closed pipe
/// never opens again. On a closed pipe send and sendPacket discard the
/// message without error (the owner has heard closed) and receive throws
/// EPipe.
///
/// Sending never waits on the network: a message goes into the pipe's
/// bounded outgoing queue, which the pipe's writing thread empties onto the
/// socket in order (PipeWriter). When the queue is full, a sender on an
/// event thread (the services' "callback") never waits, and any other
/// sender waits for room up to kDrainMs; a message that still does not fit
/// makes the pipe give its peer up as a slow consumer: a trace, the
/// connection ended, the message refused with EPipe, and the owner hears
/// closed as for any lost connection. A write that fails ends the
/// connection the same way.
///
/// Lock order: the pipe lock, then the client lock; the queues' locks and
/// the lock of the listener's calls are innermost. A pipe is never
/// destroyed on its own thread: an observer that wants to get rid of the
/// pipe it was called for hands it to recycle.
class Pipe : public MessageStream, public SocketClient {
 public:
  static constexpr std::int32_t kConnecting = 0;
  static constexpr std::int32_t kClosed = 1;
  static constexpr std::int32_t kOpen = 2;

  /// A client pipe to the peer; keep-alive and connect time-outs in seconds.
  Pipe(const Peer& peer, PipeObserver* listener, std::int32_t keepAliveSeconds, std::int32_t connectSeconds);
  Pipe(const Peer& peer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds);
  /// A server-side pipe over an accepted socket, which it owns from now on.
  Pipe(Socket* socket, PipeObserver* listener, std::int32_t keepAliveSeconds);
  /// No event reaches the owner any more; a connection attempt in progress
  /// is waited for, up to the connect time-out, and what is queued for an
  /// open connection is given up to kDrainMs to be written; then the
  /// threads are stopped and waited for.
  ~Pipe() override;

  /// How long a pipe that goes lets its queued messages be written: the
  /// socket's own send time-out, the longest one write waits.
  static constexpr std::uint32_t kDrainMs = 10000;

  // Writer: each slot adds a field to the outgoing packet; EPipe on failure.
  void writeRaw(const void* bytes, std::int32_t count) override;
  void writeObject(const SerialOutput& object) override;
  void writeString(const String& value) override;
  void writeDouble(double value) override;
  void writeFloat(float value) override;
  void writeChar(std::int8_t value) override;
  void writeUChar(std::uint8_t value) override;
  void writeBool(bool value) override;
  void writeLong(std::int32_t value) override;
  void writeShort(std::int16_t value) override;
  void writeDword(std::uint32_t value) override;
  void writeWord(std::uint16_t value) override;

  /// Makes the next incoming packet current, waiting for it. On the pipe's
  /// own thread with nothing queued, reads the socket itself. EPipe when
  /// closed, or when the pipe closes during the wait.
  void receive() override;
  /// Queues the outgoing packet (written once the pipe is open, after what
  /// is queued), or drops it when closed. EPipe when it would pass the
  /// queue's caps (the pipe is then given up); the outgoing packet starts
  /// empty again either way.
  void send() override;
  /// Replaces the listener (null: nobody listens). Made on another thread,
  /// it returns only once a call to the listener it replaces, under way on
  /// the pipe's thread, has ended: an owner that has let go of the pipe may
  /// be destroyed at once. It does not wait where that call may itself be
  /// waiting for the caller: on the pipe's own thread; on another pipe's
  /// thread inside a call of its own (two joined pipes letting go of each
  /// other); on an event thread other than the recycle one (a handler may
  /// hand its work to that thread and wait for it); with the pipe lock held
  /// (a handler may take it). An owner that lets go from
  /// there and goes at once makes sure of its calls itself: deleting the
  /// pipe waits for its thread.
  void setListener(PipeObserver* listener) override;

  void sendMessage() { send(); }
  /// Sends a whole packet made elsewhere; the caller keeps its reference.
  /// As send.
  void sendPacket(Packet* packet);
  /// Passes on a packet that came from another pipe (the source), within
  /// that source's share of the outgoing queue (PipeWriter::pushFrom); the
  /// caller keeps its reference. False when it was dropped for want of
  /// room: a peer is never given up as a slow consumer for what others sent
  /// through this node (one that stops reading is cut by its writes' time-
  /// out). On a closed pipe it is dropped without a word, as by send.
  bool passOn(Packet* packet, const void* source);

  /// Makes the next queued packet current without waiting; EPipe when none.
  void nextMessage();
  // Reader: each slot reads the current packet; EPipe on failure.
  void readRaw(void* bytes, std::int32_t count) override;
  void readObject(SerialInput& object) override;
  void readString(String& value) override;
  void readDouble(double& value) override;
  void readFloat(float& value) override;
  void readChar(std::int8_t& value) override;
  void readUChar(std::uint8_t& value) override;
  void readBool(bool& value) override;
  void readLong(std::int32_t& value) override;
  void readShort(std::int16_t& value) override;
  void readDword(std::uint32_t& value) override;
  void readWord(std::uint16_t& value) override;
  Pipe& read(SerialInput& object) {
    readObject(object);
    return *this;
  }
  /// The current packet's read position back to its first field.
  void rewindMessage();
  /// Releases the current packet.
  void dropMessage();
  /// Hands the current packet, or else the next queued one (waiting for
  /// it), to the caller with its reference; nothing is current afterwards.
  Packet* takeMessage();

  /// Stores the observer, as setListener, and returns the number of packets
  /// already queued, which a new owner fetches itself.
  std::int32_t setListenerAndCheck(PipeObserver* listener);
  /// Puts the null observer back, as setListener; the number of packets
  /// queued.
  std::int32_t removeListener();
  PipeObserver* getListener() const { return m_listener; }

  /// What a new owner finds when it takes the pipe over.
  struct Handover {
    std::int32_t queued = 0;  // incoming packets already waiting
    bool closed = false;      // the connection ended before the take-over
  };
  /// The one way a pipe changes hands: under the pipe lock, a pipe still
  /// alive gets the observer as listener, which then hears its end; a pipe
  /// already closed is left as it is and the new owner handles the loss
  /// itself (the end was told to whoever listened then, maybe nobody). So
  /// exactly one of the two tells the owner of the end: a pipe that closes
  /// while it passes from one owner to the next is never kept by nobody's
  /// knowledge. A call to the listener replaced is waited for as by
  /// setListener, once the pipe lock is released.
  Handover takeOver(PipeObserver* listener);

  void setUser(const User& user) { m_user = user; }
  User& getUser() { return m_user; }
  void setStatus(const String& status) { m_status = status; }
  const String& getStatus() const { return m_status; }
  /// The pipe lock, for owners that change the listener together with
  /// their own bookkeeping.
  Mutex& getMutex() { return m_lock; }
  std::int32_t getState() const { return m_state; }

  /// Waits up to the milliseconds for the pipe to leave the connecting
  /// state (a time-out is no error); true when it is open.
  bool waitOpen(std::uint32_t ms);
  /// Empties both queues and stops the threads; the state stays and no
  /// event follows.
  void close();

  /// Packets and bytes waiting in the outgoing queue (or being written).
  std::size_t getQueuedPackets() { return m_writer.getQueuedPackets(); }
  std::size_t getQueuedBytes() { return m_writer.getQueuedBytes(); }
  /// Replaces the outgoing queue's caps (tests use small ones).
  void setQueueCaps(std::size_t bytes, std::size_t packets) { m_writer.setCaps(bytes, packets); }

 protected:
  struct DeferStart {};
  /// The forms for subclasses and the acceptor, which start the thread
  /// themselves (start) once they are fully made: a thread started by this
  /// constructor could call an event of a subclass not yet constructed.
  Pipe(const Peer& peer, PipeObserver* listener, std::int32_t keepAliveSeconds, std::int32_t connectSeconds, DeferStart);
  Pipe(Socket* socket, PipeObserver* listener, std::int32_t keepAliveSeconds, DeferStart);
  void start() { run(); }
  /// The destructor's first steps, up to the end of the thread; a subclass
  /// that overrides an event calls it first in its own destructor, so that
  /// no event reaches a part already destroyed. Idempotent.
  void shutDown();

  // The socket client's events.
  void connected() override;
  void disconnected() override;
  void connectFailed() override;
  void received(Packet* packet) override;
  void keepAlive() override;
  /// Behind the messages queued, in the one order of the socket's writes.
  void sendKeepAlive(const SerialOutput& message) override;

  /// The state change, under the pipe lock.
  void setOpen(bool open);

 private:
  friend class Server;

  /// What the pipe's thread is telling its listener. Shared with the call
  /// itself: a listener may delete the pipe on its own thread.
  struct Calls {
    std::mutex lock;
    std::condition_variable ended;
    PipeObserver* listener = nullptr;  // the one in a call, or null
    std::uint64_t ends = 0;            // calls ended so far
  };

  Packet& current();
  /// Calls the event of the listener of the moment, marked as under way.
  void tell(void (PipeObserver::*event)(Pipe*));
  /// Replaces the listener; when a call to the one replaced is under way,
  /// the number of calls ended so far, which waitCall waits to see pass.
  std::optional<std::uint64_t> exchangeListener(PipeObserver* listener);
  /// Waits for the end of the call exchangeListener found, unless the wait
  /// could hang (setListener).
  void waitCall(std::uint64_t ends);
  /// Runs a Writer or Reader operation; any framework exception becomes EPipe.
  template <class Operation>
  static void forward(Operation operation);
  /// Hands the packet to the outgoing queue in the connecting and open
  /// states; a slow consumer is given up with EPipe.
  void queue(Packet* packet);

  std::atomic<PipeObserver*> m_listener;  // changed under the calls' lock
  const std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
  Packet* m_outgoing;
  Packet* m_current = nullptr;
  PacketQueue m_incoming;
  PipeWriter m_writer;  // the outgoing queue and its thread
  Semaphore m_stateSemaphore{0, 2};
  User m_user;
  std::atomic<std::int32_t> m_state;
  String m_status;
  Mutex m_lock;
  bool m_shutDown = false;
};

}  // namespace xnf::base
