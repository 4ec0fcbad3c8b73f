/// @brief One pending connection attempt of the broker, as its request map holds it.
#pragma once

#include <cstdint>

#include "net/base/User.h"

namespace xnf::base {
class Pipe;
}

namespace xnf::service {

class ConnectivityList;
class PipeRequestListener;

/// A plain record copied by value into the request map. The candidates
/// belong to the request in the map, which frees them when they are
/// replaced or when the request is erased; a request is copied only while
/// it has none yet, so a copy never shares them.
class ConnectionRequest {
 public:
  ConnectionRequest() = default;
  ConnectionRequest(PipeRequestListener* listener, xnf::base::Pipe* pipe, std::int32_t state)
      : m_listener(listener), m_pipe(pipe), m_state(state) {}
  ConnectionRequest(const ConnectionRequest& other) = default;
  ConnectionRequest& operator=(const ConnectionRequest& other) = default;

  ConnectivityList* getCandidates() const { return m_candidates; }
  /// The request takes the list; the one it held is freed.
  void setCandidates(ConnectivityList* candidates);
  /// Frees the candidates; the map calls it when it erases the request.
  void freeCandidates();
  PipeRequestListener* getListener() const { return m_listener; }
  void setListener(PipeRequestListener* listener) { m_listener = listener; }
  xnf::base::Pipe* getPipe() const { return m_pipe; }
  void setPipe(xnf::base::Pipe* pipe) { m_pipe = pipe; }
  std::int32_t getState() const { return m_state; }
  void setState(std::int32_t state) { m_state = state; }
  void setRelay(xnf::base::User relay) { m_relay = relay; }
  xnf::base::User getRelay() const { return m_relay; }

 private:
  ConnectivityList* m_candidates = nullptr;
  PipeRequestListener* m_listener = nullptr;
  xnf::base::Pipe* m_pipe = nullptr;
  std::int32_t m_state = 0;
  xnf::base::User m_relay;
};

}  // namespace xnf::service
