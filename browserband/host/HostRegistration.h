/// @brief Writing and removing the host's manifests, through which the
/// browsers find the host and know which extension may start it.
///
/// Chromium: ~/.config/chromium/NativeMessagingHosts/ ($XDG_CONFIG_HOME
/// when set), or /etc/chromium/native-messaging-hosts/ for every user.
/// Firefox: ~/.mozilla/native-messaging-hosts/, or
/// /usr/lib/mozilla/native-messaging-hosts/ for every user.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace yvband {

struct ManifestPlace {
  std::string file;
  bool firefox = false;
};

/// Where the manifests go, for this user or (system) for every user.
std::vector<ManifestPlace> ManifestPlaces(bool system);
/// The manifest's text for the host at hostPath (an absolute path).
std::string HostManifest(const std::string& hostPath, bool firefox);

/// Writes (each atomically) or removes the manifests; reports each file on
/// log. Returns 0, or 1 when one could not be written or removed.
int RegisterHost(bool system, const std::string& hostPath, std::ostream& log);
int UnregisterHost(bool system, std::ostream& log);

}  // namespace yvband
