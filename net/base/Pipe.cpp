/// @brief The framework's message channel to one peer: whole packets both ways over one socket.
#include "net/base/Pipe.h"

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/PipeObserver.h"
#include "net/base/UnlockGuard.h"

namespace xnf::base {

namespace {

PipeObserver* orNull(PipeObserver* listener) { return listener != nullptr ? listener : &nullPipeObserver; }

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
      m_state(kConnecting) {}

Pipe::Pipe(Socket* socket, PipeObserver* listener, std::int32_t keepAliveSeconds, DeferStart)
    : SocketClient(socket, keepAliveSeconds), m_listener(orNull(listener)), m_outgoing(new Packet), m_state(kOpen) {}

Pipe::~Pipe() {
  shutDown();
  if (m_current != nullptr) m_current->release();
  m_outgoing->release();
  m_incoming.clear();
  m_outgoingQueue.clear();
}

void Pipe::shutDown() {
  if (m_shutDown) return;
  m_shutDown = true;
  {
    LockGuard guard(m_lock);
    removeListener();
    const std::uint32_t waitMs = static_cast<std::uint32_t>(getConnectTimeout() > 0 ? getConnectTimeout() : 0) * 1000u;
    // A connection attempt in progress ends first; one stopped by close
    // changes nothing any more and is not waited for.
    if (m_state == kConnecting && !isStopped()) {
      UnlockGuard unlocked(m_lock);
      waitOpen(waitMs);
    }
    if (m_state == kOpen && !flushOutgoing()) {
      // Released when the thread notices the loss of the connection.
      Semaphore flushed(0, 2);
      m_flushWait = &flushed;
      {
        UnlockGuard unlocked(m_lock);
        flushed.tryWait(waitMs);
      }
      m_flushWait = nullptr;
    }
  }
  stop();
  join();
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
  LockGuard guard(m_lock);
  switch (m_state) {
    case kConnecting:
      m_outgoingQueue.push(m_outgoing);
      m_outgoing = new Packet;
      return;
    case kOpen: {
      const bool sent = flushOutgoing() && trySend(m_outgoing);
      m_outgoing->clear();
      if (!sent) throw EPipe();
      return;
    }
    default:
      m_outgoing->clear();
  }
}

void Pipe::sendPacket(Packet* packet) {
  checkPointer(packet)->addRef();
  LockGuard guard(m_lock);
  switch (m_state) {
    case kConnecting:
      m_outgoingQueue.push(packet);
      return;
    case kOpen: {
      const bool sent = flushOutgoing() && trySend(packet);
      packet->release();
      if (!sent) throw EPipe();
      return;
    }
    default:
      packet->release();
  }
}

bool Pipe::flushOutgoing() {
  while (Packet* const packet = m_outgoingQueue.tryPop()) {
    const bool sent = trySend(packet);
    packet->release();
    if (!sent) return false;
  }
  return true;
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

void Pipe::setListener(PipeObserver* listener) { m_listener = orNull(listener); }

std::int32_t Pipe::setListenerAndCheck(PipeObserver* listener) {
  setListener(listener);
  return m_incoming.size();
}

std::int32_t Pipe::removeListener() {
  setListener(nullptr);
  return m_incoming.size();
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
  m_outgoingQueue.clear();
  stop();
}

void Pipe::setOpen(bool open) {
  LockGuard guard(m_lock);
  if (open) {
    m_state = kOpen;
    m_stateSemaphore.release();
    if (flushOutgoing() && m_flushWait != nullptr) m_flushWait->release();
    return;
  }
  m_state = kClosed;
  m_stateSemaphore.release();
  m_incoming.wake();
  if (m_flushWait != nullptr) m_flushWait->release();
}

void Pipe::connected() {
  setOpen(true);
  listener().connected(this);
}

void Pipe::connectFailed() {
  setOpen(false);
  listener().cantConnect(this);
}

void Pipe::disconnected() {
  setOpen(false);
  listener().closed(this);
}

void Pipe::received(Packet* packet) {
  m_incoming.push(packet);
  listener().received(this);
}

void Pipe::keepAlive() { listener().active(this); }

}  // namespace xnf::base
