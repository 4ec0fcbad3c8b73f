/// @brief A private plug-in folder for one test: copies of the chosen fake
/// plug-ins, YV_PLUGIN_DIR pointed at it and the fakes' log beside it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace yvtest {

/// The fakes are built under YV_FAKES_DIR: "full/<file>" with every entry
/// point, "missing/<file>" without one name.
class PluginSet {
 public:
  /// Every library of the full set.
  static const std::vector<std::string>& All();
  /// The six search plug-ins of the full set without YVPeerSeek.
  static const std::vector<std::string>& SearchWithoutPeer();

  explicit PluginSet(const std::vector<std::string>& fakes = {});
  ~PluginSet();
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  /// Copies a fake ("full/libYVPeerSeek.so") into the folder.
  void Add(const std::string& fake);
  /// Writes a file of the folder (a plug-in's data file).
  void Write(const std::string& name, const std::string& content) const;
  /// Points YVFAKE_SCRIPT at a file holding these lines.
  void Script(const std::string& lines) const;

  const std::string& Folder() const { return m_folder; }
  const std::string& LogPath() const { return m_log; }
  /// The log's lines, in order.
  std::vector<std::string> Log() const;
  /// The log's lines that start with the prefix ("YVPeerSeek f").
  std::vector<std::string> Log(const std::string& prefix) const;

 private:
  std::string m_root;
  std::string m_folder;
  std::string m_log;
};

/// Whether a file of that path is mapped into this process.
bool IsMapped(const std::string& path);

}  // namespace yvtest
