/// @brief The reading thread of a pipe: connects, reads packets, keeps the connection alive.
#include "net/base/SocketClient.h"

#include <chrono>

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/Ping.h"
#include "net/base/Pong.h"
#include "net/base/Socket.h"

namespace xnf::base {

namespace {

/// Clears the socket's read deadline when the packet read ends, however it ends.
class ReadDeadline {
 public:
  ReadDeadline(Socket& socket, std::uint32_t ms) : m_socket(socket) {
    m_socket.setReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  }
  ~ReadDeadline() { m_socket.clearReadDeadline(); }
  ReadDeadline(const ReadDeadline&) = delete;
  ReadDeadline& operator=(const ReadDeadline&) = delete;

 private:
  Socket& m_socket;
};

}  // namespace

SocketClient::SocketClient(const Peer& peer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds)
    : Thread("Socket client"),
      m_peer(peer),
      m_keepAliveMs(static_cast<std::uint32_t>(keepAliveSeconds > 0 ? keepAliveSeconds : 0) * 1000u),
      m_connectSeconds(connectSeconds) {}

SocketClient::SocketClient(Socket* socket, std::int32_t keepAliveSeconds)
    : Thread("Socket client"),
      m_peer(checkPointer(socket)->getPeer()),
      m_keepAliveMs(static_cast<std::uint32_t>(keepAliveSeconds > 0 ? keepAliveSeconds : 0) * 1000u),
      m_connectSeconds(0) {
  prepare(*socket);
  m_socket = socket;
}

SocketClient::~SocketClient() {
  *m_alive = false;
  stop();
  join();
  releaseHeld();
  delete m_socket.exchange(nullptr);
}

void SocketClient::prepare(Socket& socket) { socket.setReadAhead(kReadAheadBytes); }

void SocketClient::received(Packet* packet) {
  if (packet != nullptr) packet->release();
}

void SocketClient::stop() {
  m_running = false;
  // The shutdown is done without the client lock: a reader in the middle of
  // a packet holds it, and the shutdown is what makes that read return.
  // The socket itself is only freed once the thread has ended.
  if (Socket* const socket = m_socket) socket->shutdown();
}

void SocketClient::abort() {
  m_aborted = true;
  // The running flag stays: the thread reports the end. A client still
  // making its socket sees the flag before it connects.
  if (Socket* const socket = m_socket) socket->shutdown();
}

void SocketClient::send(const Packet* packet) {
  Socket* const socket = m_socket;
  if (socket == nullptr) throw Exception();
  LockGuard guard(m_writeLock);
  // The binary form is built in a buffer kept from packet to packet and
  // goes out in one write, as Socket::writeObject would send it.
  m_sendBuffer.clear();
  checkPointer(packet)->writeBinary(m_sendBuffer);
  socket->writeString(m_sendBuffer.getBuffer());
}

bool SocketClient::trySend(const Packet* packet) {
  try {
    send(packet);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool SocketClient::gather(const String& bytes, std::string& out) {
  Socket* const socket = m_socket;
  if (socket == nullptr) return false;
  try {
    socket->appendWrite(bytes, out);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool SocketClient::writeGathered(const std::string& writes) {
  Socket* const socket = m_socket;
  if (socket == nullptr) return false;
  try {
    LockGuard guard(m_writeLock);
    socket->writeWrites(writes);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void SocketClient::releaseHeld() {
  if (m_held != nullptr) m_held->release();
  m_held = nullptr;
}

void SocketClient::body() {
  // An observer may destroy the pipe during an event, on this thread (a
  // pipe recycled while the process unloads is deleted at once by its
  // caller): after each event the loop looks at this flag of its own,
  // never at the object, before going on.
  const std::shared_ptr<std::atomic<bool>> alive = m_alive;
  Socket* socket = m_socket;
  if (socket == nullptr) {
    // Held before it connects, so that stop can end the attempt: stop looks
    // at the socket after clearing the flag, so either it shuts this one
    // down or the flag is seen clear below.
    socket = new Socket(m_peer, Socket::Unconnected());
    m_socket = socket;
    try {
      if (!m_running || m_aborted) throw ESocketShutDown();
      socket->openConnection(m_connectSeconds);
    } catch (const Exception&) {
      // A client stopped while it was connecting hears nothing more.
      const bool report = m_running;
      m_running = false;
      if (report) notify(&SocketClient::connectFailed);
      return;
    }
    prepare(*socket);
    if (!m_running) return;
    notify(&SocketClient::connected);
    if (!*alive) return;
  }

  try {
    while (m_running) {
      const Step done = step(*socket);
      if (done == Step::stopped) break;
      if (m_held != nullptr) {
        Packet* const packet = m_held;
        m_held = nullptr;
        try {
          received(packet);
        } catch (const Exception&) {
        }
      } else if (done == Step::traffic) {
        notify(&SocketClient::keepAlive);
      }
      if (!*alive) return;
    }
  } catch (const Exception&) {
    // A stopped client ends without an event, whatever its socket said.
    const bool report = m_running;
    releaseHeld();
    m_running = false;
    if (report) notify(&SocketClient::disconnected);
    return;
  }
  releaseHeld();
  m_running = false;
}

void SocketClient::notify(void (SocketClient::*event)()) {
  try {
    (this->*event)();
  } catch (const Exception&) {
    // The observer's failure is its own: the loop goes on.
  }
}

SocketClient::Step SocketClient::step(Socket& socket) {
  LockGuard guard(m_clientLock);
  const std::uint32_t ms = m_keepAliveMs;
  // Both 0: no limit. The lock is released for the wait.
  const SelectState state = socket.select(true, false, true, static_cast<std::int32_t>(ms / 1000),
                                          static_cast<std::int32_t>(ms % 1000) * 1000, &m_clientLock);
  if (!m_running) return Step::stopped;
  if (state.isReadable()) {
    readPacket(socket);
    return Step::traffic;
  }
  if (state.isError() || m_pingOutstanding) throw ESocketDisconnection();
  sendKeepAlive(Ping::instance());
  m_pingOutstanding = true;
  return Step::silent;
}

void SocketClient::readPacket(Socket& socket) {
  auto* packet = new Packet;
  try {
    ReadDeadline deadline(socket, m_packetReadMs);
    packet->readBinary(socket);
  } catch (...) {
    packet->release();
    throw;
  }
  // Any packet from the peer answers a ping.
  m_pingOutstanding = false;
  if (packet->isPing()) {
    packet->release();
    sendKeepAlive(Pong::instance());
  } else if (packet->isPong()) {
    packet->release();
  } else {
    releaseHeld();
    m_held = packet;
  }
}

void SocketClient::sendKeepAlive(const SerialOutput& message) {
  Socket* const socket = m_socket;
  if (socket == nullptr) throw Exception();
  LockGuard guard(m_writeLock);
  socket->writeObject(message);
}

Packet* SocketClient::readMessage() {
  Socket* const socket = m_socket;
  if (socket == nullptr) throw Exception();
  while (m_held == nullptr) {
    if (step(*socket) == Step::stopped) throw Exception();
  }
  Packet* const packet = m_held;
  m_held = nullptr;
  return packet;
}

}  // namespace xnf::base
