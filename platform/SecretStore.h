/// @brief The secret store: where passwords are kept instead of the settings
/// file (the desktop's keyring in the program, a memory store in tests), and
/// the protected settings values that use it.
///
/// A protected value is the marker text "yvsecret:1" in the settings and the
/// secret itself in the store under the key "<section>/<name>". A settings
/// value without the marker is one of an earlier version (a plain proxy
/// password, or a login password scrambled into the digits 0 to 8): it is
/// read as it stands and protected the next time it is written. Secrets never
/// fall back to the settings file: with no store available nothing is
/// written.
#pragma once

#include <memory>
#include <string>

class CYVRegistry;

namespace yv {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  /// True when the store answers; every other call fails quickly otherwise.
  virtual bool Available() = 0;
  /// The secret of that key; false when there is none or the store failed.
  virtual bool Lookup(const std::string& key, std::string& out) = 0;
  virtual bool Store(const std::string& key, const std::string& value) = 0;
  /// Forgets the key; true also when there was nothing to forget.
  virtual bool Clear(const std::string& key) = 0;
};

/// The store the process uses (none: secrets are unavailable). The program
/// installs its keyring store at start; tests install their own.
void SetSecretStore(std::shared_ptr<SecretStore> store);
std::shared_ptr<SecretStore> CurrentSecretStore();

/// The settings marker of a protected value.
inline constexpr const char* kProtectedMarker = "yvsecret:1";

/// Reads a protected value: the marker gives the secret from the store; any
/// other non-empty value is an earlier version's, given as it stands with
/// *wasPlain set (the caller decides what it means). False, with out empty,
/// when there is no value or its secret cannot be read.
bool ReadProtected(const CYVRegistry& registry, const std::string& section, const std::string& name, std::string& out,
                   bool* wasPlain);
/// Writes a protected value: the secret to the store, then the marker to the
/// settings. An empty value clears both. With no store available nothing
/// changes and the answer is false; false too when the store refuses.
bool WriteProtected(const CYVRegistry& registry, const std::string& section, const std::string& name,
                    const std::string& value);

}  // namespace yv
