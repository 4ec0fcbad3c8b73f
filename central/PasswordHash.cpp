/// @brief A password as the stand-in server keeps it: a salted, slow hash, never the password itself.
#include "central/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "central/RegistryText.h"

namespace yvcentral {

namespace {

// Derives, stores and checks password hashes with OpenSSL's PBKDF2. A hash comes from make, with a
// new salt, or from fromText, which reads back what toText wrote; matches then repeats derive with
// the stored salt and count and compares the results. Since the count travels with each hash,
// hashes made under another work factor still match after kIterations changes.
constexpr const char* kScheme = "pbkdf2-sha256";

}  // namespace

std::string PasswordHash::derive(const std::string& password, const std::string& salt, std::uint32_t iterations) {
  // The size of this string is also the output length passed to OpenSSL, which fills it in place.
  std::string hash(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(hash.size()),
                        reinterpret_cast<unsigned char*>(hash.data())) != 1) {
    throw std::runtime_error("the password hash could not be computed");
  }
  return hash;
}

PasswordHash PasswordHash::make(const std::string& password) {
  PasswordHash made;
  made.m_iterations = kIterations;
  made.m_salt.assign(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(made.m_salt.data()), static_cast<int>(kSaltBytes)) != 1) {
    throw std::runtime_error("no random bytes for a password salt");
  }
  made.m_hash = derive(password, made.m_salt, made.m_iterations);
  return made;
}

bool PasswordHash::matches(const std::string& password) const {
  // A default hash has count 0 and stops here. The size test also keeps the comparison below from
  // reading past m_hash.
  if (m_iterations == 0 || m_hash.size() != kHashBytes) return false;
  const std::string candidate = derive(password, m_salt, m_iterations);
  return CRYPTO_memcmp(candidate.data(), m_hash.data(), kHashBytes) == 0;
}

std::string PasswordHash::toText() const {
  return std::string(kScheme) + "$" + std::to_string(m_iterations) + "$" + toHex(m_salt) + "$" + toHex(m_hash);
}

bool PasswordHash::fromText(const std::string& text) {
  const std::vector<std::string> parts = splitFields(text, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  // Parsed into locals and assigned together at the end, so a refused text changes no member.
  std::uint32_t iterations = 0;
  std::string salt;
  std::string hash;
  if (!parseNumber(parts[1], iterations) || iterations == 0 || iterations > kMaximumIterations ||
      !fromHex(parts[2], salt) || salt.size() != kSaltBytes || !fromHex(parts[3], hash) || hash.size() != kHashBytes) {
    return false;
  }
  m_iterations = iterations;
  m_salt = salt;
  m_hash = hash;
  return true;
}

}  // namespace yvcentral
