/// @brief A password as the stand-in server keeps it: a salted, slow hash, never the password itself.
#pragma once

#include <cstdint>
#include <string>

namespace yvcentral {

/// PBKDF2-HMAC-SHA256 over the password with a random salt of its own.
/// The text form, as the registry file stores it, is
/// "pbkdf2-sha256$<iterations>$<salt in hex>$<hash in hex>".
class PasswordHash {
 public:
  /// The work factor of every new hash: slow enough to make guessing a
  /// stolen registry file costly, fast enough for one request at a time.
  static constexpr std::uint32_t kIterations = 100000;
  /// Stored counts outside this range make a damaged file: a forged huge
  /// count would stall every request that checks it.
  static constexpr std::uint32_t kMaximumIterations = 10000000;
  static constexpr std::size_t kSaltBytes = 16;
  static constexpr std::size_t kHashBytes = 32;

  /// An empty hash, which matches no password.
  PasswordHash() = default;

  /// A new hash of the password under a fresh random salt. Throws
  /// std::runtime_error when the system gives no random bytes.
  static PasswordHash make(const std::string& password);
  /// Whether the password is the one hashed, compared in constant time.
  bool matches(const std::string& password) const;

  std::string toText() const;
  /// False, leaving the hash as it was, for a text that is not one.
  bool fromText(const std::string& text);

 private:
  static std::string derive(const std::string& password, const std::string& salt, std::uint32_t iterations);

  std::uint32_t m_iterations = 0;
  std::string m_salt;
  std::string m_hash;
};

}  // namespace yvcentral
