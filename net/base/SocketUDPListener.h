/// @brief What a UDP socket hands each datagram to.
#pragma once

#include "net/base/Peer.h"

namespace xnf::base {

class Packet;

/// Called on the socket's "socketudp" thread.
class SocketUDPListener {
 public:
  /// The datagram as a packet, which the listener owns from now on (one
  /// reference), and the sender.
  virtual void received(Packet* packet, Peer sender) = 0;

 protected:
  SocketUDPListener() = default;
  SocketUDPListener(const SocketUDPListener&) = default;
  SocketUDPListener& operator=(const SocketUDPListener&) = default;
  ~SocketUDPListener() = default;
};

}  // namespace xnf::base
