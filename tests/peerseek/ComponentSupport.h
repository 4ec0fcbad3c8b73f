/// @brief Helpers of the peer component and node tests: a listener that records what the component says, and the node host as a process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/String.h"
#include "peerseek/CYVComponent.h"
#include "peerseek/CYVComponentListener.h"
#include "tests/central/NodesSupport.h"
#include "tests/peerseek/QuietClientListener.h"

namespace peertest {

/// Each notice as a line: "arrived <login>", "left <login>", "count <n>",
/// and "received <uid> [<text>]" for each text, taken at once with the
/// community given.
class RecordingComponentListener : public CYVComponentListener {
 public:
  explicit RecordingComponentListener(std::string community = "lab") : m_community(std::move(community)) {}

  void onUserArrived(CYVComponent*, const xnf::base::User& user) override {
    note("arrived " + user.getLogin().toCString());
  }
  void onUserLeft(CYVComponent*, const xnf::base::User& user) override { note("left " + user.getLogin().toCString()); }
  void onReceived(CYVComponent* component) override {
    xnf::base::String text;
    const std::int32_t uid = component->receive(text, m_community.c_str());
    note("received " + std::to_string(uid) + " [" + text.toCString() + "]");
  }
  void onUserCount(CYVComponent*, std::int32_t count) override { note("count " + std::to_string(count)); }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  /// True once the line came, within 20 s.
  bool waitFor(const std::string& line) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
      for (const std::string& l : m_lines) {
        if (l == line) return true;
      }
      return false;
    });
  }

 private:
  void note(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
    m_changed.notify_all();
  }

  const std::string m_community;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

/// A network node in a process of its own (peer_node_host), started at
/// once, with a command file of its own in the test's folder.
class PeerHost {
 public:
  PeerHost(nettest::TempFolder& folder, const std::string& name, const std::string& server, int uid,
           const std::vector<std::string>& options = {})
      : m_commands(folder.write(name + ".commands", "")),
        m_process(folder, name, arguments(server, uid, options, m_commands)) {}

  void command(const std::string& line) { std::ofstream(m_commands, std::ios::app) << line << "\n" << std::flush; }
  nodetest::Process& process() { return m_process; }
  std::string log() const { return m_process.log(); }
  bool waitFor(const std::string& line, int n = 1) const { return m_process.waitFor(line + "\n", n, 30); }
  int count(const std::string& line) const { return m_process.count(line + "\n"); }
  void stop() { m_process.stop(); }

  /// The host's own lines, in order, without the framework's traces.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    const std::string all = log();
    std::size_t at = 0;
    while (at < all.size()) {
      std::size_t end = all.find('\n', at);
      if (end == std::string::npos) break;
      const std::string line = all.substr(at, end - at);
      for (const char* word : {"arrived ", "left ", "count ", "received ", "present "}) {
        if (line.rfind(word, 0) == 0) out.push_back(line);
      }
      at = end + 1;
    }
    return out;
  }

 private:
  static std::vector<std::string> arguments(const std::string& server, int uid,
                                            const std::vector<std::string>& options, const std::string& commands) {
    std::vector<std::string> argv{YV_PEER_NODE_HOST, "--uid",      std::to_string(uid), "--community", "lab",
                                  "--server",        server,       "--commands",        commands,      "--start"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  const std::string m_commands;
  nodetest::Process m_process;
};

}  // namespace peertest
