/// @brief An operating-system thread with a start handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "net/base/String.h"

namespace xnf::base {

/// The body runs on a new thread from run() until it returns; the thread
/// holds its run lock the whole time, so join() from another thread waits
/// for the body. An ended thread can be run again, with the same name.
///
/// A thread is never killed. The classes that own a body stop it and join it
/// in their own destructors; ~Thread then only reaps the finished thread.
/// Destroyed on its own thread, it detaches it with a trace.
class Thread {
 public:
  explicit Thread(const String& name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  /// Starts the body on a new thread unless it runs, and returns once the new
  /// thread has started. Callers at once start at most one thread, and each
  /// returns once that thread runs. Throws EThread, after a trace, when the
  /// thread cannot be created.
  void run();
  bool isRunning() const;
  /// True on the thread that runs the body.
  bool isCurrentThread() const;
  /// Returns when the body is not running; at once on the thread itself.
  void join();

  const String& getName() const;
  /// Operating-system id of the thread last started, 0 before the first run.
  std::uint32_t getId() const;

  /// The calling thread's operating-system id.
  static std::uint32_t currentThreadId();
  /// The calling thread's id in lower-case hexadecimal without prefix, as
  /// every trace line shows it.
  static String currentThreadIdText();
  static String threadIdText(std::uint32_t id);

 protected:
  /// The work of the thread, run on the new thread.
  virtual void body() = 0;

 private:
  struct State;

  // Runs on the new thread. After the body returns it touches only the
  // shared state, which outlives an object destroyed by its own body: the
  // new thread's copy of the argument holds it until this returns.
  static void MainThreadProc(const std::shared_ptr<State>& state, Thread* self);

  const std::shared_ptr<State> m_state;
  std::mutex m_startLock;
  std::atomic<std::uint64_t> m_starts{0};
  std::thread m_thread;
};

}  // namespace xnf::base
