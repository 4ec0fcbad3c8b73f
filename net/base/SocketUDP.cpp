/// @brief The framework's datagram endpoint: a packet per datagram, received on a thread of its own.
#include "net/base/SocketUDP.h"

#include <memory>

#include "net/base/BoundEvent.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Port.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Socket.h"
#include "net/base/SocketUDPListener.h"

namespace xnf::base {

namespace {

/// Queue capacity of the "socketudp" thread: it only ever runs the loop.
constexpr std::uint32_t kEventCapacity = 2;

}  // namespace

const Peer& defaultLocalPeer() {
  // Never destroyed: read by any thread until the process ends.
  static const Peer* const peer = ProcessObjects::keep(new Peer(String("0.0.0.0:5467:udp")));
  return *peer;
}

SocketUDP::SocketUDP(SocketUDPListener* listener, std::int32_t bufferSize)
    : m_listener(listener),
      m_bufferSize(bufferSize > 0 ? bufferSize : 0),
      m_receiver(this, m_event),
      m_event("socketudp", kEventCapacity) {}

SocketUDP::~SocketUDP() {
  m_listener = nullptr;
  m_running = false;
  close();
  m_receiver.stop();
  delete m_socket.exchange(nullptr);
  m_event.quit();
}

void SocketUDP::init(std::uint16_t range) {
  try {
    if (m_socket != nullptr) throw ESocketUDP();
    m_local = defaultLocalPeer();
    const std::uint32_t first = m_local.getPort().get();
    std::unique_ptr<Socket> socket;
    for (std::uint32_t port = first; !socket && port < first + range && port <= 0xFFFF; ++port) {
      m_local.setPort(Port(static_cast<std::uint16_t>(port), true));
      try {
        socket = std::make_unique<Socket>(Socket::kClientMode, m_local, 0);
      } catch (const ESocket&) {
        // Taken: the next port.
      }
    }
    if (!socket) {
      m_local.setPort(Port());
      throw ESocketUDP();
    }
    m_socket = socket.release();
    m_running = true;
    try {
      BoundEvent::post(m_receiver, &SocketUDP::threadReceive);
    } catch (...) {
      m_running = false;
      throw;
    }
  } catch (const Exception&) {
    Log::trace("SocketUDP", "init", "Error");
    throw ESocketUDP();
  }
}

void SocketUDP::sendTo(const Packet* packet, Peer peer) {
  try {
    Socket* const socket = m_socket;
    if (socket == nullptr) throw ESocketUDP();
    String datagram;
    checkPointer(packet)->writeBinary(datagram);
    if (datagram.length() > m_bufferSize) throw ESocketUDP();
    if (socket->sendTo(datagram.data(), datagram.length(), peer) < 0) throw ESocketUDP();
  } catch (const Exception&) {
    throw ESocketUDP();
  }
}

void SocketUDP::close() {
  if (Socket* const socket = m_socket) socket->shutdown();
}

void SocketUDP::threadReceive() {
  Socket* const socket = m_socket;
  const auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(m_bufferSize) + 1);
  while (m_running) {
    Peer sender;
    std::int32_t received = 0;
    try {
      received = socket->recvFrom(buffer.get(), m_bufferSize, sender);
    } catch (const ESocketTimedOut&) {
      continue;  // a quiet network
    } catch (const ESocketShutDown&) {
      break;  // closed
    } catch (const ESocketIntr&) {
      break;  // the process is unloading
    } catch (const ESocketNotSock&) {
      break;
    } catch (const ESocketInvalid&) {
      break;
    } catch (const Exception&) {
      // One bad datagram (too long, or an error the network reported for
      // an earlier one) is dropped: anyone on the network can send it, and
      // it must not end reception for good.
      continue;
    }
    if (!m_running) break;
    String datagram(buffer.get(), received);
    deliver(datagram, sender);
  }
  m_running = false;
}

void SocketUDP::deliver(String& datagram, const Peer& sender) {
  auto* packet = new Packet;
  try {
    packet->readBinary(datagram);
    SocketUDPListener* const listener = m_listener;
    if (listener == nullptr) throw ESocketUDP();
    // The listener owns the packet from here on, even when it throws.
    Packet* const handed = packet;
    packet = nullptr;
    listener->received(handed, sender);
  } catch (const Exception&) {
    // Undecodable, or nobody listens: dropped.
    if (packet != nullptr) packet->release();
  }
}

}  // namespace xnf::base
