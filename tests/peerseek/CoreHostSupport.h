/// @brief The core host (peer_core_host) as a process of a test: its commands written to its standard input, its lines
/// read from its log.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/ServerProcess.h"

namespace peertest {

class CoreHost {
 public:
  /// Started with the arguments, its output to <name>.log in the folder.
  CoreHost(nettest::TempFolder& folder, const std::string& name, const std::vector<std::string>& arguments)
      : m_folder(folder), m_log(name + ".log") {
    // A host that ended early must not end the test with its pipe.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv{YV_PEER_CORE_HOST};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    m_process = std::make_unique<nettest::ServerProcess>(argv, folder.path(m_log), input[0]);
    ::close(input[0]);
    m_input = input[1];
  }
  ~CoreHost() { stop(); }
  CoreHost(const CoreHost&) = delete;
  CoreHost& operator=(const CoreHost&) = delete;

  void command(const std::string& line) {
    const std::string text = line + "\n";
    if (m_input >= 0 && ::write(m_input, text.data(), text.size()) < 0) closeInput();
  }

  std::string log() const { return m_folder.read(m_log); }
  /// How often the whole line is in the log.
  int count(const std::string& line) const {
    const std::string all = "\n" + log();
    const std::string needle = "\n" + line + "\n";
    int n = 0;
    for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
    return n;
  }
  /// True once the line is in the log n times, within the seconds.
  bool waitFor(const std::string& line, int n = 1, int seconds = 20) const {
    for (int i = 0; i < seconds * 50; ++i) {
      if (count(line) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// Asks the host to end as the plug-in's unload does and waits for it:
  /// its exit status (the sanitizers' leak check included), -1 when it did
  /// not end within the seconds.
  int quit(int seconds = 20) {
    command("quit");
    closeInput();
    return m_process != nullptr ? m_process->wait(seconds) : -1;
  }

  void stop() {
    closeInput();
    if (m_process != nullptr) m_process->stop();
  }

 private:
  void closeInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
  }

  nettest::TempFolder& m_folder;
  const std::string m_log;
  std::unique_ptr<nettest::ServerProcess> m_process;
  int m_input = -1;
};

}  // namespace peertest
