/// @brief The current secret store and the protected settings values.
#include "platform/SecretStore.h"

#include "platform/CYVRegistry.h"

#include <mutex>

namespace yv {
namespace {

struct Current {
  std::mutex mutex;
  std::shared_ptr<SecretStore> store;
};

Current& current() {
  static Current* c = new Current;
  return *c;
}

std::string KeyOf(const std::string& section, const std::string& name) {
  return section + "/" + name;
}

// The store when it answers, else none.
std::shared_ptr<SecretStore> AvailableStore() {
  std::shared_ptr<SecretStore> store = CurrentSecretStore();
  return store && store->Available() ? store : nullptr;
}

}  // namespace

void SetSecretStore(std::shared_ptr<SecretStore> store) {
  std::lock_guard lock(current().mutex);
  current().store = std::move(store);
}

std::shared_ptr<SecretStore> CurrentSecretStore() {
  std::lock_guard lock(current().mutex);
  return current().store;
}

bool ReadProtected(const CYVRegistry& registry, const std::string& section, const std::string& name, std::string& out,
                   bool* wasPlain) {
  out.clear();
  if (wasPlain) *wasPlain = false;
  std::string stored = registry.GetString(section, name, "");
  if (stored.empty()) return false;
  if (stored != kProtectedMarker) {
    out = stored;
    if (wasPlain) *wasPlain = true;
    return true;
  }
  std::shared_ptr<SecretStore> store = AvailableStore();
  if (!store || !store->Lookup(KeyOf(section, name), out)) {
    out.clear();
    return false;
  }
  return true;
}

bool WriteProtected(const CYVRegistry& registry, const std::string& section, const std::string& name,
                    const std::string& value) {
  std::shared_ptr<SecretStore> store = AvailableStore();
  if (!store) return false;
  if (value.empty()) {
    if (!store->Clear(KeyOf(section, name))) return false;
    registry.SetString(section, name, "");
    return registry.GetString(section, name, "") == "";
  }
  // The secret first: a marker never stands without its secret.
  if (!store->Store(KeyOf(section, name), value)) return false;
  registry.SetString(section, name, kProtectedMarker);
  // The settings' writes are silent: read back, so that a lost one (an old
  // plain value still there) is answered false.
  return registry.GetString(section, name, "") == kProtectedMarker;
}

}  // namespace yv
