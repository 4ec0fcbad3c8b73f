/// @brief The host's manifests for Chromium and Firefox.
#include "browserband/host/HostRegistration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "browserband/yvband/ExtensionIdentity.h"
#include "browserband/yvband/JsonWriter.h"

namespace yvband {
namespace {

namespace fs = std::filesystem;

// Writes or removes one native messaging manifest for Chromium and one for Firefox, for the user
// or the whole system. ManifestPlaces yields the paths, and RegisterHost and UnregisterHost both
// walk them, so removal finds what was written only while HOME and XDG_CONFIG_HOME stay the same.
// A failure at one place is logged and makes the result 1, but the other place is still handled.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string FileName() { return std::string(kHostName) + ".json"; }

}  // namespace

std::vector<ManifestPlace> ManifestPlaces(bool system) {
  if (system) {
    return {{"/etc/chromium/native-messaging-hosts/" + FileName(), false},
            {"/usr/lib/mozilla/native-messaging-hosts/" + FileName(), true}};
  }
  const std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  // The XDG rules have relative paths ignored, so a value such as "conf" falls back to ~/.config
  // as an unset one does.
  if (config.empty() || config[0] != '/') config = home + "/.config";
  return {{config + "/chromium/NativeMessagingHosts/" + FileName(), false},
          {home + "/.mozilla/native-messaging-hosts/" + FileName(), true}};
}

std::string HostManifest(const std::string& hostPath, bool firefox) {
  JsonWriter w;
  w.BeginObject();
  w.Key("name").String(kHostName);
  w.Key("description").String(kHostDescription);
  w.Key("path").String(hostPath);
  w.Key("type").String("stdio");
  // Firefox identifies the permitted extension by its id, Chromium by its origin, each under a key
  // of its own.
  if (firefox) {
    w.Key("allowed_extensions").BeginArray().String(kGeckoExtensionId).EndArray();
  } else {
    w.Key("allowed_origins").BeginArray().String(kChromiumOrigin).EndArray();
  }
  w.EndObject();
  return w.Take() + "\n";
}

int RegisterHost(bool system, const std::string& hostPath, std::ostream& log) {
  int status = 0;
  for (const ManifestPlace& place : ManifestPlaces(system)) {
    const fs::path file(place.file);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The temporary file lies beside its target, so the rename stays on one file system and
    // replaces an older manifest in one step.
    const fs::path temporary = file.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << HostManifest(hostPath, place.firefox);
      // Closing flushes the buffer, so a full disk shows in the check below, before the old
      // manifest is replaced.
      out.close();
      if (!out) {
        log << "cannot write " << temporary.string() << "\n";
        fs::remove(temporary, ec);
        status = 1;
        continue;
      }
    }
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read, ec);
    fs::rename(temporary, file, ec);
    if (ec) {
      log << "cannot write " << file.string() << ": " << ec.message() << "\n";
      fs::remove(temporary, ec);
      status = 1;
      continue;
    }
    log << "wrote " << file.string() << "\n";
  }
  return status;
}

int UnregisterHost(bool system, std::ostream& log) {
  int status = 0;
  for (const ManifestPlace& place : ManifestPlaces(system)) {
    std::error_code ec;
    if (fs::remove(place.file, ec)) {
      log << "removed " << place.file << "\n";
    } else if (ec) {
      // A manifest that is not there leaves ec clear, so unregistering twice still returns 0.
      log << "cannot remove " << place.file << ": " << ec.message() << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace yvband
