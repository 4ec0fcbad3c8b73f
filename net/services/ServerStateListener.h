/// @brief Who hears that the node lost or found the central server, or that the server refused its join.
#pragma once

#include "net/base/String.h"

namespace xnf::framework {

class ServerConnection;

/// Called on the "callback" thread.
class ServerStateListener {
 public:
  virtual void serverLost(ServerConnection* connection) = 0;
  virtual void serverFound(ServerConnection* connection) = 0;
  /// The server answered the join with a refusal and why (its own words);
  /// the next attempt comes with the retry timer.
  virtual void joinRefused(ServerConnection* connection, const xnf::base::String& why) = 0;

 protected:
  ServerStateListener() = default;
  ServerStateListener(const ServerStateListener&) = default;
  ServerStateListener& operator=(const ServerStateListener&) = default;
  ~ServerStateListener() = default;
};

}  // namespace xnf::framework
