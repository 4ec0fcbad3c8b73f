/// @brief Helpers of the event-thread tests: tasks from functions, a run journal, a gate, a trace tap.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Event.h"
#include "net/base/EventTask.h"
#include "net/base/MultiTimer.h"
#include "net/base/Semaphore.h"

namespace nettest {

/// A task that runs a function; counts its deletion when asked to.
class FunctionTask : public xnf::base::EventTask {
 public:
  explicit FunctionTask(std::function<void()> work, std::uint32_t priority = kNormalPriority,
                        std::atomic<int>* deletions = nullptr)
      : EventTask(priority), m_work(std::move(work)), m_deletions(deletions) {}
  ~FunctionTask() override {
    if (m_deletions != nullptr) ++*m_deletions;
  }
  void execute() override { m_work(); }

 private:
  std::function<void()> m_work;
  std::atomic<int>* m_deletions;
};

/// What ran, in order, from any thread.
class Journal {
 public:
  void add(int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ids.push_back(id);
  }
  std::vector<int> ids() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ids;
  }

 private:
  std::mutex m_lock;
  std::vector<int> m_ids;
};

/// Holds an event thread inside one task until opened, so that a test can
/// fill its queue.
class Gate {
 public:
  /// Posts the holding task and returns once the thread is inside it.
  void close(xnf::base::Event& event) {
    event.post(new FunctionTask([this] {
      m_entered.release();
      m_open.wait(xnf::base::Semaphore::kInfinite);
    }));
    m_entered.wait(xnf::base::Semaphore::kInfinite);
  }
  void open() { m_open.release(); }

 private:
  xnf::base::Semaphore m_entered{0, 1};
  xnf::base::Semaphore m_open{0, 1};
};

/// Returns once every task queued on the event has run: a sent task of
/// priority 0 queues behind all of them.
inline void runAll(xnf::base::Event& event) {
  FunctionTask last([] {}, 0);
  event.send(last);
}

/// A clock of the timer thread that moves only when the test says so.
class ManualClock final : public xnf::base::MultiTimer::Clock {
 public:
  std::uint64_t nowMs() override { return m_now; }
  void advance(std::uint64_t ms) { m_now += ms; }

 private:
  std::atomic<std::uint64_t> m_now{1000};
};

/// True when the condition holds within a generous limit.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// Takes std::cout for its lifetime, safely from any thread. A writer whose
/// text holds the held pattern is stopped inside its write until release:
/// a test can so freeze a thread at the moment it traces.
class TraceTap : public std::streambuf {
 public:
  explicit TraceTap(std::string hold = std::string()) : m_hold(std::move(hold)), m_previous(std::cout.rdbuf(this)) {}
  ~TraceTap() override {
    std::cout.rdbuf(m_previous);
    // A writer held on the pattern still has to leave its write, which
    // takes the tap's lock again.
    std::unique_lock<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return !m_holding; });
  }
  TraceTap(const TraceTap&) = delete;
  TraceTap& operator=(const TraceTap&) = delete;

  std::string text() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
  }
  /// Occurrences of the pattern so far.
  int count(const std::string& pattern) {
    const std::string all = text();
    int n = 0;
    for (std::size_t at = all.find(pattern); at != std::string::npos; at = all.find(pattern, at + pattern.size())) ++n;
    return n;
  }
  /// True once a writer is stopped on the held pattern.
  bool waitHeld() {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_holding; });
  }
  void release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock<std::mutex> guard(m_lock);
    m_text.append(s, static_cast<std::size_t>(n));
    if (!m_hold.empty() && !m_released && std::string(s, static_cast<std::size_t>(n)).find(m_hold) != std::string::npos) {
      m_holding = true;
      m_changed.notify_all();
      m_changed.wait(guard, [this] { return m_released; });
      m_holding = false;
      m_changed.notify_all();
    }
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return traits_type::not_eof(c);
  }

 private:
  const std::string m_hold;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_text;
  bool m_holding = false;
  bool m_released = false;
  std::streambuf* m_previous;
};

}  // namespace nettest
