/// @brief The lock a server holds on its registry file while it runs, so that a second server never writes the same file.
#pragma once

#include <string>

namespace yvcentral {

/// Held on the file "<registry>.lock" beside the registry, not on the
/// registry itself: each change replaces the registry by a new file, and a
/// lock taken on the old one would not be seen by a server that opens the
/// new one. The lock file names the holder's pid. The kernel lets go of the
/// lock when the holder ends, however it ends.
class RegistryLock {
 public:
  RegistryLock() = default;
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  /// Takes the lock for the registry file at that path, until destruction;
  /// RegistryError, saying who holds it, when another server does, or why
  /// it could not be taken.
  void take(const std::string& registry);

 private:
  int m_fd = -1;
};

}  // namespace yvcentral
