/// @brief Where a message goes: everybody, or a list of users; shared by its writer and the Router.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/base/User.h"
#include "net/base/UserList.h"

namespace xnf::framework {

class ActivityListener;

/// A new route is a broadcast; the first target added makes it a list of
/// targets. The count is changed atomically: the writer takes it on the
/// sending thread, the Router releases it on its own.
class Route {
 public:
  /// A broadcast with one reference; the owner hears when a single target
  /// is unknown.
  explicit Route(ActivityListener* owner);
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  std::int32_t addRef();
  /// Deletes the route when the count reaches 0.
  std::int32_t release();

  bool isBroadcast() const { return m_broadcast != 0; }
  /// Clears the broadcast flag and appends the user to the hops.
  void addTarget(const xnf::base::User& user);
  const xnf::base::UserList& getHops() const { return m_hops; }
  ActivityListener* getOwner() const { return m_owner; }

 private:
  ~Route() = default;

  std::uint8_t m_broadcast = 1;
  std::atomic<std::int32_t> m_references{1};
  xnf::base::UserList m_hops;
  ActivityListener* const m_owner;
};

}  // namespace xnf::framework
