/// @brief The framework's lock: re-entrant exclusive holders, a shared group.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "net/base/Lockable.h"

namespace xnf::base {

/// Exclusive holders exclude each other and the shared group. Shared holders
/// run beside each other, and a lockShared while the group holds never
/// blocks, even with an exclusive locker waiting. The group's hold belongs to
/// the group: lock waits for the last unlockShared, whichever thread makes
/// it. An exclusive holder takes the lock again, exclusively or shared,
/// without blocking and without letting anyone else in; it releases each
/// nested hold with its matching unlock.
///
/// Built as a monitor rather than a re-entrant OS lock held for the group:
/// an OS lock cannot be released by a thread that does not own it, an
/// exclusive holder's nested shared hold would admit other shared holders,
/// and a shared locker waiting for the OS lock under the count guard could
/// deadlock the exclusive holder.
class Mutex final : public Lockable {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex() = default;

  void lockShared() override;
  void lock() override;
  /// Throws EMutex when the caller holds no shared or exclusive hold.
  void unlockShared() override;
  /// Throws EMutex when the caller is not the exclusive holder.
  void unlock() override;
  /// True when the caller holds the lock exclusively, nested holds included.
  bool isHeldByCurrentThread();

 private:
  std::mutex m_monitor;
  std::condition_variable m_released;
  std::thread::id m_owner;       // exclusive holder, or none
  std::uint32_t m_depth = 0;     // the exclusive holder's holds, nested ones included
  std::uint32_t m_shared = 0;    // holders in the shared group
};

}  // namespace xnf::base
