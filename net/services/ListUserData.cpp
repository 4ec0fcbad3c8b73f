/// @brief ListUserData: the broker's reachability record of every user it knows, in the order met.
#include "net/services/ListUserData.h"

#include <algorithm>

#include "net/base/Exception.h"

namespace xnf::service {

using xnf::base::User;

// Keeps users in the order they were added, with find as the base of the other lookups: a linear
// scan from the front that contains, get and, through contains, add all rely on.
ListUserData::iterator ListUserData::find(const User& user) {
  return std::find_if(begin(), end(), [&user](const UserData& item) { return static_cast<const User&>(item) == user; });
}

ListUserData::const_iterator ListUserData::find(const User& user) const {
  return std::find_if(begin(), end(), [&user](const UserData& item) { return static_cast<const User&>(item) == user; });
}

bool ListUserData::contains(const User& user) const { return find(user) != end(); }

UserData& ListUserData::get(const User& user) {
  const auto it = find(user);
  // end() must not be dereferenced, so a missing user becomes an exception here.
  if (it == end()) throw EListUserData();
  return *it;
}

bool ListUserData::add(const UserData& user) {
  // Adding an equal user again returns false and drops the new record's values.
  if (contains(user)) return false;
  push_back(user);
  return true;
}

}  // namespace xnf::service
