/// @brief The framework's datagram endpoint: a packet per datagram, received on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/base/Event.h"
#include "net/base/EventReceiver.h"
#include "net/base/Peer.h"
#include "net/base/String.h"

namespace xnf::base {

class Packet;
class Socket;
class SocketUDPListener;

/// "0.0.0.0:5467:udp": the first port a UDP socket tries, and the address
/// that announces go to by broadcast.
const Peer& defaultLocalPeer();

/// Binds the first free port of a range that starts at 5467, sends a
/// packet as one datagram (its binary form as the byte string writes it),
/// and hands each datagram received, as a packet, to its listener on its
/// own "socketudp" event thread. A datagram that is too long, does not
/// decode or finds no listener is dropped, and reception goes on: it ends
/// only with close or destruction. Opened at most once.
///
/// Owners hand a SocketUDP they no longer want to recycle rather than
/// destroying it on a thread that may be its own.
class SocketUDP {
 public:
  /// The presence service's size, the largest datagram sent or received.
  static constexpr std::int32_t kDefaultBufferSize = 1024;

  SocketUDP(SocketUDPListener* listener, std::int32_t bufferSize);
  SocketUDP(const SocketUDP&) = delete;
  SocketUDP& operator=(const SocketUDP&) = delete;
  /// Forgets the listener, wakes the receive loop and waits for it (up to
  /// the receiver's drain time-out), then frees the socket and ends the
  /// thread.
  virtual ~SocketUDP();

  /// Binds the first free port of 5467 to 5467 + range - 1 and starts
  /// receiving. ESocketUDP, after a trace, when already open or when no
  /// port of the range is free.
  void init(std::uint16_t range);
  /// One datagram to the peer (address 0.0.0.0: the broadcast address at
  /// its port); the caller keeps its packet. ESocketUDP when the binary form
  /// is longer than the buffer size, when not open, or when the send fails.
  void sendTo(const Packet* packet, Peer peer);
  /// 0.0.0.0, the bound port, udp once open (port 0 after a failed init).
  Peer getLocalAddress() const { return m_local; }
  /// Later datagrams are dropped.
  void clearListener() { m_listener = nullptr; }
  /// Ends reception: the socket is shut down in both directions, which
  /// wakes the receive loop. Its handle is closed with the SocketUDP, once
  /// the loop has ended: closed now, its number could be handed to another
  /// file while the loop still uses it.
  void close();
  bool isReceiving() const { return m_running; }

 private:
  /// The receive loop, a bound call on the "socketudp" thread.
  void threadReceive();
  /// Decodes one datagram and hands it to the listener.
  void deliver(String& datagram, const Peer& sender);

  std::atomic<SocketUDPListener*> m_listener;
  std::atomic<bool> m_running{false};
  const std::int32_t m_bufferSize;
  EventReceiver<SocketUDP> m_receiver;
  Event m_event;
  std::atomic<Socket*> m_socket{nullptr};
  Peer m_local;
};

}  // namespace xnf::base
