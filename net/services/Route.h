/// @brief Where a message goes: everybody, or a list of users; shared by its writer and the Router.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/base/PooledAllocator.h"
#include "net/base/TaskMemory.h"
#include "net/base/User.h"

namespace xnf::framework {

class ActivityListener;

/// A new route is a broadcast; the first target added makes it a list of
/// targets. The count is changed atomically: the writer takes it on the
/// sending thread, the Router releases it on its own. For the same reason
/// its memory goes through TaskMemory.
class Route {
 public:
  using Hops = std::vector<xnf::base::User, xnf::base::PooledAllocator<xnf::base::User>>;

  /// The most targets one message may name. A message goes to the nodes of
  /// one login or to a query's few contacts; this is far beyond that, and
  /// bounds the look-ups and copies that one packet makes every node on its
  /// way do.
  static constexpr std::size_t kMaxTargets = 64;

  static void* operator new(std::size_t size) { return xnf::base::TaskMemory::allocate(size); }
  static void operator delete(void* route, std::size_t size) { xnf::base::TaskMemory::release(route, size); }

  /// A broadcast with one reference; the owner hears when a single target
  /// is unknown.
  explicit Route(ActivityListener* owner);
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  std::int32_t addRef();
  /// Deletes the route when the count reaches 0.
  std::int32_t release();

  bool isBroadcast() const { return m_broadcast != 0; }
  /// Clears the broadcast flag and appends the user to the hops, unless it
  /// is there already. ERouterWrite past kMaxTargets.
  void addTarget(const xnf::base::User& user);
  const Hops& getHops() const { return m_hops; }
  ActivityListener* getOwner() const { return m_owner; }

 private:
  ~Route() = default;

  std::uint8_t m_broadcast = 1;
  std::atomic<std::int32_t> m_references{1};
  Hops m_hops;
  ActivityListener* const m_owner;
};

}  // namespace xnf::framework
