/// @brief The program's secret store: the desktop's keyring through the
/// Secret Service (libsecret).
#pragma once

#include "platform/SecretStore.h"

#include <string>

/// Secrets are items of our schema "Kestrova.Yolvane.Setting" with the
/// attributes "application" = "Yolvane" and "key" = the setting's key
/// ("User Login/Password"), labelled "Yolvane <key>", in the default
/// collection. They are kept as UTF-8 there (what other keyring tools show)
/// and handed back as the Latin-1 text they were.
///
/// Available() is true when a Secret Service answers on the session bus (or
/// the bus can start one). With no session bus, or none of that service,
/// every call fails at once and the program goes on without secrets. It never
/// starts a session bus of its own.
class CSecretServiceStore : public yv::SecretStore {
 public:
  bool Available() override;
  bool Lookup(const std::string& key, std::string& out) override;
  bool Store(const std::string& key, const std::string& value) override;
  bool Clear(const std::string& key) override;
};
