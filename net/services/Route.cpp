/// @brief Where a message goes: everybody, or a list of users; shared by its writer and the Router.
#include "net/services/Route.h"

#include <algorithm>

#include "net/base/Exception.h"

namespace xnf::framework {

Route::Route(ActivityListener* owner) : m_owner(owner) {}

std::int32_t Route::addRef() { return ++m_references; }

std::int32_t Route::release() {
  const std::int32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

void Route::addTarget(const xnf::base::User& user) {
  m_broadcast = 0;
  // Named twice, a user would be handed the message twice by nodes that
  // take each name as one copy.
  if (std::find(m_hops.begin(), m_hops.end(), user) != m_hops.end()) return;
  if (m_hops.size() >= kMaxTargets) throw xnf::base::ERouterWrite();
  m_hops.push_back(user);
}

}  // namespace xnf::framework
