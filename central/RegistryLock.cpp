/// @brief The lock a server holds on its registry file while it runs, so that a second server never writes the same file.
#include "central/RegistryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "central/RegistryFile.h"

namespace yvcentral {

namespace {

/// The pid a holder wrote into the lock file; empty when it cannot be read.
std::string holderOf(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return "";
  std::string pid(text, static_cast<std::size_t>(got));
  pid = pid.substr(0, pid.find('\n'));
  return pid.find_first_not_of("0123456789") == std::string::npos ? pid : "";
}

}  // namespace

RegistryLock::~RegistryLock() {
  if (m_fd >= 0) ::close(m_fd);
}

void RegistryLock::take(const std::string& registry) {
  const std::string path = registry + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw RegistryError("its lock " + path + " cannot be opened: " + std::strerror(errno));
  // flock, not fcntl: a lock of the open file, so that two servers in one
  // process (the tests' nodes) exclude each other too.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    const std::string holder = error == EWOULDBLOCK ? holderOf(fd) : "";
    ::close(fd);
    if (error != EWOULDBLOCK) throw RegistryError("its lock " + path + " cannot be taken: " + std::strerror(error));
    throw RegistryError("another yvcentral uses it" + (holder.empty() ? std::string() : ", pid " + holder));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The pid is only a hint for the message above: the lock is what counts,
  // and one that cannot be written changes nothing.
  if (::ftruncate(fd, 0) == 0) {
    const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    static_cast<void>(written);
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

}  // namespace yvcentral
