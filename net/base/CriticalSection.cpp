/// @brief A re-entrant operating-system lock.
#include "net/base/CriticalSection.h"

namespace xnf::base {

void CriticalSection::enter() { m_lock.lock(); }

void CriticalSection::leave() { m_lock.unlock(); }

}  // namespace xnf::base
