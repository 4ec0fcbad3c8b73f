/// @brief The registry's file: a versioned text file, one user a line, replaced whole after each change.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "central/RegisteredUser.h"

namespace yvcentral {

/// A registry file that cannot be used; what says why.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The users by uid and the next uid to hand out.
struct RegistryContents {
  std::map<std::uint32_t, RegisteredUser> users;
  std::uint32_t nextUid = 1;
};

/// Layout, each line ended by a line feed:
///   yvcentral-registry 1
///   next <uid>
///   <uid> TAB <login> TAB <e-mail> TAB <password hash> TAB <speed> TAB <first name> TAB <last name>
///     TAB <company> TAB <address> TAB <post code> TAB <city> TAB <country> TAB <web site> TAB <phone>
///     TAB <user information> TAB <group> TAB <ip> TAB <documents> TAB <woken 0 or 1>
/// the texts escaped (escapeField). The file is written to a temporary file
/// beside it, mode 0600, and renamed over it, so that it is always either
/// the old or the new registry whole.
class RegistryFile {
 public:
  /// A text over this many bytes makes a damaged file: the server never
  /// stores longer ones.
  static constexpr std::size_t kMaximumText = 1023;
  /// More users than the registry ever holds make a damaged file.
  static constexpr std::size_t kMaximumUsers = 100000;

  static std::string format(const RegistryContents& contents);
  /// RegistryError naming the line for anything that is not a registry this
  /// server wrote: another header, a field missing or too many, a text
  /// badly escaped or too long, a number out of range, a uid or a login
  /// twice, a uid not below the next one, more users than the cap.
  static RegistryContents parse(const std::string& text);

  /// The file's registry; an empty one when the file does not exist.
  /// RegistryError when it cannot be read or is damaged; the file is left
  /// as it is.
  static RegistryContents read(const std::string& path);
  /// Replaces the file; false, with the reason, when it could not be
  /// written (the old file then stays).
  static bool write(const std::string& path, const RegistryContents& contents, std::string& reason);
};

}  // namespace yvcentral
