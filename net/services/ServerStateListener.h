/// @brief Who hears that the node lost or found the central server.
#pragma once

namespace xnf::framework {

class ServerConnection;

/// Called on the "callback" thread.
class ServerStateListener {
 public:
  virtual void serverLost(ServerConnection* connection) = 0;
  virtual void serverFound(ServerConnection* connection) = 0;

 protected:
  ServerStateListener() = default;
  ServerStateListener(const ServerStateListener&) = default;
  ServerStateListener& operator=(const ServerStateListener&) = default;
  ~ServerStateListener() = default;
};

}  // namespace xnf::framework
