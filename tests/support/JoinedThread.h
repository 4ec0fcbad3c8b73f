/// @brief JoinedThread: a test's helper thread, joined on every way out of the test.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace yvtest {

/// A helper's thread, joined on every way out of the test (a failed
/// ASSERT's return included): a thread left joinable would end the whole
/// run, and leave the program and its helpers running. Unless Join() waited
/// for it, stop first asks the helper to end.
class JoinedThread {
 public:
  JoinedThread(std::function<void()> body, std::function<void()> stop)
      : m_stop(std::move(stop)), m_thread(std::move(body)) {}
  ~JoinedThread() {
    if (!m_thread.joinable()) return;
    m_stop();
    m_thread.join();
  }
  void Join() { m_thread.join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

 private:
  std::function<void()> m_stop;
  std::thread m_thread;
};

}  // namespace yvtest
