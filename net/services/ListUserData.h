/// @brief ListUserData: the broker's reachability record of every user it knows, in the order met.
#pragma once

#include "net/services/SerialList.h"
#include "net/services/UserData.h"

namespace xnf::service {

/// Items are compared as Users (same Peer, same login). An item read from
/// a stream has both reach values unknown, since they never travel.
class ListUserData : public SerialList<UserData> {
 public:
  using SerialList<UserData>::SerialList;

  /// The first equal item, or end().
  iterator find(const xnf::base::User& user);
  const_iterator find(const xnf::base::User& user) const;
  bool contains(const xnf::base::User& user) const;
  /// The first equal item; EListUserData when there is none.
  UserData& get(const xnf::base::User& user);
  /// Appends a copy unless an equal item is present, which keeps its reach
  /// values; true when appended.
  bool add(const UserData& user);
};

}  // namespace xnf::service
