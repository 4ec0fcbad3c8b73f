/// @brief A secret store in memory, for tests: it can be made unavailable
/// or made to refuse writes, and tells what it holds.
///
///   auto store = std::make_shared<yvtest::MemorySecretStore>();
///   yv::SetSecretStore(store);   // and yv::SetSecretStore(nullptr) at the end
#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <mutex>
#include <string>

namespace yvtest {

class MemorySecretStore : public yv::SecretStore {
 public:
  bool Available() override;
  bool Lookup(const std::string& key, std::string& out) override;
  bool Store(const std::string& key, const std::string& value) override;
  bool Clear(const std::string& key) override;

  /// Unavailable: every call fails, as with no keyring.
  void SetAvailable(bool available);
  /// Available but Store and Clear fail (a locked keyring).
  void SetRefuseWrites(bool refuse);

  /// What the store holds.
  std::map<std::string, std::string> Secrets() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::string> m_secrets;
  bool m_bAvailable = true;
  bool m_bRefuseWrites = false;
};

}  // namespace yvtest
