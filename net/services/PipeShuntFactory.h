/// @brief The relay host: pairs the two pipes that announce one connection and joins them in a Shunt.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "net/base/EventReceiver.h"
#include "net/base/ServiceTimer.h"
#include "net/services/ConnectionId.h"
#include "net/services/DomainComponent.h"
#include "net/services/ShuntListener.h"

namespace xnf::base {
class MultiTimer;
class Pipe;
}  // namespace xnf::base

namespace xnf::service {

class Shunt;
class ShuntObserver;

/// Relay protocol, each line one pipe message:
///   SHUNT_REQUEST   [W 0x700][ConnectionId]  first message of a pipe to the relay
///   SHUNT_RESERVED  [W 402][ConnectionId]    to the first pipe of an id
///   SHUNT_CREATED   [W 400][ConnectionId]    one packet to both ends, first end first
///   SHUNT_FORBIDDEN [W 401][ConnectionId]    the relay will not take the pipe
/// After SHUNT_CREATED every message on either pipe is passed on unchanged.
///
/// The relay holds at most its capacity of shunts, reserved or joined; a
/// request for a new id beyond it is forbidden, and the requester's broker
/// tries its next relay. A reservation whose second end has not come within
/// kReservationExpiryMs (and at most one tick later) is dissolved: a half
/// open reservation would otherwise hold a place for as long as its pipe
/// answers pings. A further pipe for an id already joined is forbidden too:
/// taking it in place of an end would let anyone who knows the two logins
/// and the number take over a live relay.
///
/// The map, the observers and the tick count are touched only on the
/// "callback" thread. analyze and the ShuntListener reports run on pipe
/// threads and only post.
class PipeShuntFactory : public xnf::framework::DomainComponent, public ShuntListener {
 public:
  static constexpr std::uint16_t SHUNT_REQUEST = 0x700;
  static constexpr std::uint16_t SHUNT_CREATED = 400;
  static constexpr std::uint16_t SHUNT_FORBIDDEN = 401;
  static constexpr std::uint16_t SHUNT_RESERVED = 402;
  /// What a network node gives.
  static constexpr std::int32_t kDefaultCapacity = 10;
  static constexpr std::uint32_t kReservationExpiryMs = 30000;
  /// Period of the expiry check.
  static constexpr std::uint32_t kExpiryTickMs = 5000;

  /// The timer thread is the process-wide one unless another is given.
  explicit PipeShuntFactory(std::int32_t capacity, xnf::base::MultiTimer* timers = nullptr);
  /// Lets every Shunt go (they close their pipes), then waits up to the
  /// drain time-out for the calls still pending.
  ~PipeShuntFactory() override;

  std::int32_t getCapacity() const { return m_capacity; }

  /// Start and stop the expiry check with the component's life in a Domain.
  void open() override;
  void close() override;

  /// Takes the pipes whose first message starts with SHUNT_REQUEST.
  bool analyze(xnf::base::Pipe* pipe) override;

  void shuntAborted(Shunt* shunt, xnf::base::Pipe* pipe) override;
  void shuntClosed(Shunt* shunt, xnf::base::Pipe* pipe) override;

  // Handlers, on the "callback" thread.
  void threadCreate(xnf::base::Pipe* pipe);
  void threadClose(Shunt* shunt, xnf::base::Pipe* pipe);
  void threadExpire();
  void closeAllShunts();

 private:
  struct Entry {
    Shunt* shunt;
    /// The tick count when the first end came.
    std::uint32_t reservedAt;
  };
  using ShuntMap = std::map<ConnectionId, Entry>;

  /// Ticks a reservation may live through before it is dissolved.
  static constexpr std::uint32_t kExpiryTicks = kReservationExpiryMs / kExpiryTickMs;

  /// On the timer thread: posts threadExpire.
  void tick();
  void join(ShuntMap::iterator entry, xnf::base::Pipe* pipe);
  void reserve(const ConnectionId& id, xnf::base::Pipe* pipe);
  /// The word and the id as one message on the pipe; false when it fails.
  static bool answer(xnf::base::Pipe* pipe, std::uint16_t word, const ConnectionId& id);
  /// Answers SHUNT_FORBIDDEN and recycles the pipe.
  void forbid(const ConnectionId& id, xnf::base::Pipe* pipe);
  /// Erases the entry and recycles its Shunt, telling the observers.
  void dispose(ShuntMap::iterator entry);
  /// Calls the operation on each observer; one that throws is skipped.
  void tellObservers(void (ShuntObserver::*event)(PipeShuntFactory*, const ConnectionId&), const ConnectionId& id);

  const std::int32_t m_capacity;
  ShuntMap m_shunts;
  std::uint32_t m_ticks = 0;
  xnf::base::EventReceiver<PipeShuntFactory> m_receiver;
  std::vector<ShuntObserver*> m_observers;
  xnf::base::ServiceTimer m_expiry;
};

}  // namespace xnf::service
