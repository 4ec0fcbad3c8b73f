/// @brief The private plug-in folder of a test.
#include "tests/app/PluginSet.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace yvtest {

const std::vector<std::string>& PluginSet::All() {
  static const std::vector<std::string> all = {
      "full/libYVSteward.so",  "full/libYVDigest.so",  "full/libYVLogbook.so",
      "full/libYVMultiSeek.so", "full/libYVPeerSeek.so", "full/libYVPageSeek.so",
      "full/libYVDbSeek.so",    "full/libYVLocalSeek.so", "full/libYVHubSeek.so"};
  return all;
}

const std::vector<std::string>& PluginSet::SearchWithoutPeer() {
  static const std::vector<std::string> search = {"full/libYVMultiSeek.so", "full/libYVPageSeek.so",
                                                  "full/libYVDbSeek.so", "full/libYVLocalSeek.so",
                                                  "full/libYVHubSeek.so"};
  return search;
}

PluginSet::PluginSet(const std::vector<std::string>& fakes) {
  char root[] = "/tmp/yv-plugins-XXXXXX";
  if (mkdtemp(root) == nullptr) throw std::runtime_error("mkdtemp");
  m_root = root;
  m_folder = m_root + "/plugins";
  m_log = m_root + "/fakes.log";
  std::filesystem::create_directory(m_folder);
  for (const std::string& fake : fakes) Add(fake);
  setenv("YV_PLUGIN_DIR", m_folder.c_str(), 1);
  setenv("YVFAKE_LOG", m_log.c_str(), 1);
  unsetenv("YVFAKE_SCRIPT");
}

PluginSet::~PluginSet() {
  // Only while they are still this set's: a set made to replace this one
  // has pointed them at its own folder already.
  auto unsetOwn = [this](const char* name, const std::string& mine) {
    const char* value = std::getenv(name);
    if (value != nullptr && value == mine) unsetenv(name);
  };
  unsetOwn("YV_PLUGIN_DIR", m_folder);
  unsetOwn("YVFAKE_LOG", m_log);
  unsetOwn("YVFAKE_SCRIPT", m_root + "/script.txt");
  std::error_code error;
  std::filesystem::remove_all(m_root, error);
}

void PluginSet::Add(const std::string& fake) {
  // A copy, not a link: the loader knows a library by its file, and a
  // library that an earlier test left loaded (YVSteward and YVDigest stay
  // until the process ends) would otherwise not be loaded afresh.
  std::filesystem::path source = std::filesystem::path(YV_FAKES_DIR) / fake;
  std::filesystem::copy_file(source, std::filesystem::path(m_folder) / source.filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

void PluginSet::Write(const std::string& name, const std::string& content) const {
  std::ofstream(m_folder + "/" + name, std::ios::binary) << content;
}

void PluginSet::Script(const std::string& lines) const {
  std::string path = m_root + "/script.txt";
  std::ofstream(path, std::ios::binary) << lines;
  setenv("YVFAKE_SCRIPT", path.c_str(), 1);
}

std::vector<std::string> PluginSet::Log() const { return Log(""); }

std::vector<std::string> PluginSet::Log(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::ifstream in(m_log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

bool IsMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  }
  return false;
}

}  // namespace yvtest
