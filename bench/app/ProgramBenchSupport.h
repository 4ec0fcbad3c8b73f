/// @brief What the benchmarks of the whole program share: a private folder
/// for its settings, home and runtime, and a plug-in folder of fakes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace yvbench {

/// A new private folder under $TMPDIR (else /var/tmp) named after what,
/// set as the program's home, settings, cache and runtime folders, with a
/// plug-in folder holding the fakes of fakesDir; offscreen. "" on failure.
inline std::string PrivateProgramFolders(const std::string& what, const std::string& fakesDir) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp") + "/yvbench-" + what + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::string root = pattern;
  auto folder = [&root](const std::string& name) {
    std::string path = root + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  };
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("HOME", folder("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder("home/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", folder("home/.cache").c_str(), 1);
  setenv("YV_CONFIG_DIR", folder("config").c_str(), 1);
  std::string runtime = folder("runtime");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string plugins = folder("plugins");
  for (const auto& entry : std::filesystem::directory_iterator(fakesDir))
    std::filesystem::copy_file(entry.path(), plugins + "/" + entry.path().filename().string());
  setenv("YV_PLUGIN_DIR", plugins.c_str(), 1);
  unsetenv("YVFAKE_LOG");
  unsetenv("YVFAKE_SCRIPT");
  return root;
}

}  // namespace yvbench
