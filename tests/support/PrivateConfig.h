/// @brief A private settings folder for a test: YV_CONFIG_DIR points at a
/// folder that does not exist yet, inside a temporary folder removed
/// afterwards; the previous value comes back at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace yvtest {

class PrivateConfig {
 public:
  PrivateConfig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yvconfig-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_root = pattern;
    m_folder = m_root + "/config";
    if (const char* old = std::getenv("YV_CONFIG_DIR")) m_previous = old;
    setenv("YV_CONFIG_DIR", m_folder.c_str(), 1);
  }
  ~PrivateConfig() {
    if (m_previous)
      setenv("YV_CONFIG_DIR", m_previous->c_str(), 1);
    else
      unsetenv("YV_CONFIG_DIR");
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
  }
  PrivateConfig(const PrivateConfig&) = delete;
  PrivateConfig& operator=(const PrivateConfig&) = delete;

  /// The settings folder (made by the first write).
  const std::string& Folder() const { return m_folder; }
  /// The settings file.
  std::string File() const { return m_folder + "/user.reg"; }

 private:
  std::string m_root;
  std::string m_folder;
  std::optional<std::string> m_previous;
};

}  // namespace yvtest
