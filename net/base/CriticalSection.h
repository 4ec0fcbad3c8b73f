/// @brief A re-entrant operating-system lock.
#pragma once

#include <mutex>

namespace xnf::base {

/// The thread that holds it may enter again; it leaves as often. Its failure
/// type is EInternalMutex, which nothing raises.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter();
  void leave();

 private:
  std::recursive_mutex m_lock;
};

}  // namespace xnf::base
