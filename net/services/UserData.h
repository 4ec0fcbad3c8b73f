/// @brief What a node knows about reaching one other user, in both directions.
#pragma once

#include <cstdint>

#include "net/base/User.h"

namespace xnf::service {

/// The reach values of a UserData.
constexpr std::int32_t REACH_YES = 0;      ///< the connection was made
constexpr std::int32_t REACH_NO = 1;       ///< the connection cannot be made
constexpr std::int32_t REACH_UNKNOWN = 2;  ///< not known yet

/// A User with two reach values, both unknown at first. Equality and the
/// binary and text forms are the User's: the reach values are local
/// knowledge and never travel.
class UserData : public xnf::base::User {
 public:
  UserData() = default;
  UserData(const xnf::base::User& user) : xnf::base::User(user) {}  // NOLINT(google-explicit-constructor)
  UserData(const UserData& other) = default;
  UserData& operator=(const UserData& other) = default;

  /// Whether that user can open a connection to this node.
  std::int32_t getIncoming() const { return m_incoming; }
  void setIncoming(std::int32_t reach) { m_incoming = reach; }
  /// Whether this node can open a connection to that user.
  std::int32_t getOutgoing() const { return m_outgoing; }
  void setOutgoing(std::int32_t reach) { m_outgoing = reach; }

 private:
  std::int32_t m_incoming = REACH_UNKNOWN;
  std::int32_t m_outgoing = REACH_UNKNOWN;
};

}  // namespace xnf::service
