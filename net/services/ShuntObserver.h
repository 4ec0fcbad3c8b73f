/// @brief The interface of objects that follow the relay host's shunts.
#pragma once

namespace xnf::service {

class ConnectionId;
class PipeShuntFactory;

/// Called on the relay host's event thread. Nothing in the system follows
/// the shunts yet; the relay host keeps the list for those who will.
class ShuntObserver {
 public:
  virtual void shuntReserved(PipeShuntFactory* relay, const ConnectionId& id) = 0;
  virtual void shuntCreated(PipeShuntFactory* relay, const ConnectionId& id) = 0;
  virtual void shuntRemoved(PipeShuntFactory* relay, const ConnectionId& id) = 0;

 protected:
  ShuntObserver() = default;
  ShuntObserver(const ShuntObserver&) = default;
  ShuntObserver& operator=(const ShuntObserver&) = default;
  ~ShuntObserver() = default;
};

}  // namespace xnf::service
