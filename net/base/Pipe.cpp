/// @brief The framework's message channel to one peer: whole packets both ways over one socket.
#include "net/base/Pipe.h"

#include "net/base/CheckPointer.h"
#include "net/base/Event.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/PipeObserver.h"
#include "net/base/Recycle.h"
#include "net/base/UnlockGuard.h"

namespace xnf::base {

namespace {

PipeObserver* orNull(PipeObserver* listener) { return listener != nullptr ? listener : &nullPipeObserver; }

/// Listener calls under way on this thread, a pipe's: a handler that lets
/// go of another pipe must not wait for that pipe's thread, which may be
/// letting go of this one.
thread_local int t_listenerCalls = 0;

}  // namespace

Pipe::Pipe(const Peer& peer, PipeObserver* listener, std::int32_t keepAliveSeconds, std::int32_t connectSeconds)
    : Pipe(peer, listener, keepAliveSeconds, connectSeconds, DeferStart()) {
  start();
}

Pipe::Pipe(const Peer& peer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds)
    : Pipe(peer, nullptr, keepAliveSeconds, connectSeconds) {}

Pipe::Pipe(Socket* socket, PipeObserver* listener, std::int32_t keepAliveSeconds)
    : Pipe(socket, listener, keepAliveSeconds, DeferStart()) {
  start();
}

Pipe::Pipe(const Peer& peer, PipeObserver* listener, std::int32_t keepAliveSeconds, std::int32_t connectSeconds,
           DeferStart)
    : SocketClient(peer, keepAliveSeconds, connectSeconds),
      m_listener(orNull(listener)),
      m_outgoing(new Packet),
      m_writer(*this),
      m_state(kConnecting) {}

Pipe::Pipe(Socket* socket, PipeObserver* listener, std::int32_t keepAliveSeconds, DeferStart)
    : SocketClient(socket, keepAliveSeconds),
      m_listener(orNull(listener)),
      m_outgoing(new Packet),
      m_writer(*this),
      m_state(kOpen) {
  m_writer.open();
}

Pipe::~Pipe() {
  shutDown();
  if (m_current != nullptr) m_current->release();
  m_outgoing->release();
  m_incoming.clear();
}

void Pipe::shutDown() {
  if (m_shutDown) return;
  m_shutDown = true;
  {
    LockGuard guard(m_lock);
    // A call under way is not waited for here: the thread is, below.
    exchangeListener(nullptr);
    const std::uint32_t waitMs = static_cast<std::uint32_t>(getConnectTimeout() > 0 ? getConnectTimeout() : 0) * 1000u;
    // A connection attempt in progress ends first; one stopped by close
    // changes nothing any more and is not waited for.
    if (m_state == kConnecting && !isStopped()) {
      UnlockGuard unlocked(m_lock);
      waitOpen(waitMs);
    }
  }
  // What the owner sent last (an answer, then the pipe given up) still
  // goes out, unless the peer stops taking it: the writer gives up after
  // the socket's send time-out, and so does this wait.
  if (m_state == kOpen && !isStopped()) m_writer.drain(kDrainMs);
  stop();
  join();
  m_writer.stop();
  m_writer.join();
}

template <class Operation>
void Pipe::forward(Operation operation) {
  try {
    operation();
  } catch (const Exception&) {
    throw EPipe();
  }
}

// ---------------------------------------------------------------- Writer

void Pipe::writeRaw(const void* bytes, std::int32_t count) {
  forward([&] { m_outgoing->writeRaw(bytes, count); });
}
void Pipe::writeObject(const SerialOutput& object) {
  forward([&] { m_outgoing->writeObject(object); });
}
void Pipe::writeString(const String& value) {
  forward([&] { m_outgoing->writeString(value); });
}
void Pipe::writeDouble(double value) {
  forward([&] { m_outgoing->writeDouble(value); });
}
void Pipe::writeFloat(float value) {
  forward([&] { m_outgoing->writeFloat(value); });
}
void Pipe::writeChar(std::int8_t value) {
  forward([&] { m_outgoing->writeChar(value); });
}
void Pipe::writeUChar(std::uint8_t value) {
  forward([&] { m_outgoing->writeUChar(value); });
}
void Pipe::writeBool(bool value) {
  forward([&] { m_outgoing->writeBool(value); });
}
void Pipe::writeLong(std::int32_t value) {
  forward([&] { m_outgoing->writeLong(value); });
}
void Pipe::writeShort(std::int16_t value) {
  forward([&] { m_outgoing->writeShort(value); });
}
void Pipe::writeDword(std::uint32_t value) {
  forward([&] { m_outgoing->writeDword(value); });
}
void Pipe::writeWord(std::uint16_t value) {
  forward([&] { m_outgoing->writeWord(value); });
}

// ---------------------------------------------------------------- Reader

Packet& Pipe::current() { return *checkPointer(m_current); }

void Pipe::readRaw(void* bytes, std::int32_t count) {
  forward([&] { current().readRaw(bytes, count); });
}
void Pipe::readObject(SerialInput& object) {
  forward([&] { current().readObject(object); });
}
void Pipe::readString(String& value) {
  forward([&] { current().readString(value); });
}
void Pipe::readDouble(double& value) {
  forward([&] { current().readDouble(value); });
}
void Pipe::readFloat(float& value) {
  forward([&] { current().readFloat(value); });
}
void Pipe::readChar(std::int8_t& value) {
  forward([&] { current().readChar(value); });
}
void Pipe::readUChar(std::uint8_t& value) {
  forward([&] { current().readUChar(value); });
}
void Pipe::readBool(bool& value) {
  forward([&] { current().readBool(value); });
}
void Pipe::readLong(std::int32_t& value) {
  forward([&] { current().readLong(value); });
}
void Pipe::readShort(std::int16_t& value) {
  forward([&] { current().readShort(value); });
}
void Pipe::readDword(std::uint32_t& value) {
  forward([&] { current().readDword(value); });
}
void Pipe::readWord(std::uint16_t& value) {
  forward([&] { current().readWord(value); });
}

// ---------------------------------------------------------------- messages

void Pipe::send() {
  // The queue keeps the packet itself; the next message starts a new one.
  Packet* packet = nullptr;
  {
    LockGuard guard(m_lock);
    packet = m_outgoing;
    m_outgoing = new Packet;
  }
  try {
    queue(packet);
  } catch (...) {
    packet->release();
    throw;
  }
  packet->release();
}

void Pipe::sendPacket(Packet* packet) { queue(checkPointer(packet)); }

bool Pipe::passOn(Packet* packet, const void* source) {
  checkPointer(packet);
  {
    LockGuard guard(m_lock);
    if (m_state == kClosed) return true;
  }
  const PipeWriter::Push pushed = m_writer.pushFrom(packet, source);
  return pushed != PipeWriter::Push::full && pushed != PipeWriter::Push::overShare;
}

void Pipe::queue(Packet* packet) {
  // The queue serialises whole messages itself; the wait for room below
  // must not hold the pipe lock, which the Router takes on its thread.
  {
    LockGuard guard(m_lock);
    if (m_state == kClosed) return;
  }
  // An event thread runs the work of every service behind this one and
  // never waits for a peer; any other sender (a relay passing packets on
  // from its pipe's own thread, a program's own thread) waits for room as
  // a blocking write would, up to the send time-out, so that a fast sender
  // is slowed down rather than cut off.
  const std::uint32_t waitMs = Event::onEventThread() ? 0 : kDrainMs;
  if (m_writer.push(packet, waitMs) != PipeWriter::Push::full) return;
  String text = "Slow consumer " + getPeer().toString() + ": ";
  text += static_cast<std::uint32_t>(m_writer.getQueuedPackets());
  text += " packets, ";
  text += static_cast<std::uint32_t>(m_writer.getQueuedBytes());
  text += " bytes waiting; connection closed";
  Log::trace("Pipe", "send", text);
  m_writer.stop();
  abort();
  throw EPipe();
}

void Pipe::receive() {
  forward([this] {
    if (m_state == kClosed) throw EPipe();
    dropMessage();
    // An observer handler waiting on its own pipe's thread: nobody else
    // reads the socket, so it reads the next packet itself.
    if (isCurrentThread() && m_incoming.isEmpty()) m_incoming.push(readMessage());
    m_current = m_incoming.pop();
  });
}

void Pipe::nextMessage() {
  dropMessage();
  m_current = m_incoming.tryPop();
  if (m_current == nullptr) throw EPipe();
}

void Pipe::rewindMessage() {
  forward([this] { current().rewind(); });
}

void Pipe::dropMessage() {
  if (m_current != nullptr) m_current->release();
  m_current = nullptr;
}

Packet* Pipe::takeMessage() {
  Packet* packet = m_current;
  m_current = nullptr;
  if (packet == nullptr) forward([&] { packet = m_incoming.pop(); });
  return packet;
}

// ---------------------------------------------------------------- listener

void Pipe::setListener(PipeObserver* listener) {
  if (const auto call = exchangeListener(listener)) waitCall(*call);
}

std::optional<std::uint64_t> Pipe::exchangeListener(PipeObserver* listener) {
  listener = orNull(listener);
  std::lock_guard<std::mutex> guard(m_calls->lock);
  PipeObserver* const old = m_listener.exchange(listener);
  // The null observer keeps nothing, and a listener that stays keeps its call.
  if (old == listener || old == &nullPipeObserver || m_calls->listener != old) return std::nullopt;
  return m_calls->ends;
}

void Pipe::waitCall(std::uint64_t ends) {
  // Where the call may be waiting for this very thread (setListener).
  if (isCurrentThread() || t_listenerCalls > 0 || m_lock.isHeldByCurrentThread()) return;
  // The recycle thread is waited for by no call (it is only posted to) and
  // already waits for a pipe's thread when it deletes the pipe: an owner it
  // destroys lets go of its pipes there, and must not outlive their calls.
  if (Event::onEventThread()) {
    Event* const recycler = recycleThread().get();
    if (recycler == nullptr || !recycler->isCurrentThread()) return;
  }
  // The record outlives the pipe, which the call may hand to recycle.
  const std::shared_ptr<Calls> calls = m_calls;
  std::unique_lock<std::mutex> guard(calls->lock);
  calls->ended.wait(guard, [&] { return calls->ends != ends; });
}

void Pipe::tell(void (PipeObserver::*event)(Pipe*)) {
  // The call keeps the record: the pipe may be deleted before it returns.
  const std::shared_ptr<Calls> calls = m_calls;
  PipeObserver* listener = nullptr;
  {
    std::lock_guard<std::mutex> guard(calls->lock);
    listener = m_listener;
    calls->listener = listener;
  }
  // However the call ends: a framework exception goes on to the reading loop.
  struct CallEnd {
    Calls& calls;
    ~CallEnd() {
      --t_listenerCalls;
      {
        std::lock_guard<std::mutex> guard(calls.lock);
        calls.listener = nullptr;
        ++calls.ends;
      }
      calls.ended.notify_all();
    }
  };
  ++t_listenerCalls;
  const CallEnd end{*calls};
  (listener->*event)(this);
}

std::int32_t Pipe::setListenerAndCheck(PipeObserver* listener) {
  setListener(listener);
  return m_incoming.size();
}

std::int32_t Pipe::removeListener() {
  setListener(nullptr);
  return m_incoming.size();
}

Pipe::Handover Pipe::takeOver(PipeObserver* listener) {
  Handover handover;
  std::optional<std::uint64_t> call;
  {
    LockGuard guard(m_lock);
    handover.queued = m_incoming.size();
    // The state turns closed under this lock before the end is told to the
    // listener of that moment: seen open here, the end reaches the new
    // listener; seen closed, it went to the old one.
    handover.closed = m_state == kClosed;
    if (!handover.closed) call = exchangeListener(listener);
  }
  // Outside the lock, which the call under way may be taking.
  if (call) waitCall(*call);
  return handover;
}

// ---------------------------------------------------------------- state

bool Pipe::waitOpen(std::uint32_t ms) {
  // Each change releases the semaphore once, and one waiter may take what
  // belonged to another: the state itself is what tells.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (m_state == kConnecting) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !m_stateSemaphore.tryWait(static_cast<std::uint32_t>(left))) break;
  }
  if (m_state != kConnecting) m_stateSemaphore.release();
  return m_state == kOpen;
}

void Pipe::close() {
  LockGuard guard(m_lock);
  m_incoming.clear();
  m_writer.stop();
  stop();
}

void Pipe::setOpen(bool open) {
  LockGuard guard(m_lock);
  if (open) {
    m_state = kOpen;
    m_stateSemaphore.release();
    // What was sent while connecting goes out first.
    m_writer.open();
    return;
  }
  m_state = kClosed;
  m_stateSemaphore.release();
  m_incoming.wake();
  // Nothing more can be written: what waits is dropped.
  m_writer.stop();
}

void Pipe::connected() {
  setOpen(true);
  tell(&PipeObserver::connected);
}

void Pipe::connectFailed() {
  setOpen(false);
  tell(&PipeObserver::cantConnect);
}

void Pipe::disconnected() {
  setOpen(false);
  tell(&PipeObserver::closed);
}

void Pipe::received(Packet* packet) {
  m_incoming.push(packet);
  tell(&PipeObserver::received);
}

void Pipe::keepAlive() { tell(&PipeObserver::active); }

void Pipe::sendKeepAlive(const SerialOutput& message) { m_writer.pushKeepAlive(message); }

}  // namespace xnf::base
