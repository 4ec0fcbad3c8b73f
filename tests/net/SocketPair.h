/// @brief A client socket of the framework connected to a bare peer on loopback.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Peer.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/Socket.h"
#include "tests/net/LoopbackPeer.h"

namespace nettest {

/// The client is the socket under test; peer is the fd of its accepted
/// end, read and written with the bare helpers.
struct SocketPair {
  explicit SocketPair(const xnf::base::Protocol& protocol = xnf::base::Protocol::tcp) {
    using xnf::base::Socket;
    client = std::make_unique<Socket>(
        Socket::kClientMode,
        xnf::base::Peer(xnf::base::Host(xnf::base::loopbackIp, xnf::base::Port(listener.port(), true)), protocol), 5);
    peer = listener.accept();
  }
  ~SocketPair() {
    if (peer >= 0) ::close(peer);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  /// The client's peer as the tunnel names it.
  std::string host() const { return "127.0.0.1:" + std::to_string(listener.port()); }

  Listener listener;
  std::unique_ptr<xnf::base::Socket> client;
  int peer = -1;
};

}  // namespace nettest
