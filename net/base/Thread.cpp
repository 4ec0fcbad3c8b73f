/// @brief An operating-system thread with a start handshake.
#include "net/base/Thread.h"

#include "net/base/TaskMemory.h"

#include <pthread.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Mutex.h"
#include "net/base/Semaphore.h"

namespace xnf::base {

struct Thread::State {
  explicit State(const String& threadName) : name(threadName) {}

  const String name;
  Mutex runLock;
  Semaphore started{0, 2};
  // Given by the starter once it is done with the Thread object: a body
  // that ends at once may lead another thread to delete that object.
  Semaphore go{0, 2};
  std::atomic<bool> running{false};
  std::atomic<std::uint32_t> id{0};
};

Thread::Thread(const String& name) : m_state(std::make_shared<State>(name)) {}

Thread::~Thread() {
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    // Joining ourselves is impossible; the body ends on its own and only
    // touches the shared state from here on.
    Log::trace("Thread", "~Thread", m_state->name + " destroyed on its own thread, detached");
    m_thread.detach();
    return;
  }
  if (m_state->running) {
    // The owner should have ended the body first. Waiting is the only sound
    // choice: ending a thread from outside leaves its locks and heap broken.
    Log::trace("Thread", "~Thread", m_state->name + " still running, waiting for its end");
  }
  m_thread.join();
}

void Thread::run() {
  // A caller that finds a start completed since it arrived returns: callers
  // at once share one handshake, and at most one thread starts.
  const std::uint64_t seen = m_starts.load();
  const std::shared_ptr<State> state = m_state;
  std::unique_lock<std::mutex> guard(m_startLock);
  if (state->running || m_starts.load() != seen) return;
  if (m_thread.joinable()) m_thread.join();  // the previous body has returned
  try {
    m_thread = std::thread(&Thread::MainThreadProc, state, this);
  } catch (const std::system_error&) {
    Log::trace("Thread", "run", state->name + " thread not launched");
    throw EThread();
  }
  state->started.wait(Semaphore::kInfinite);
  ++m_starts;
  guard.unlock();
  // The body may end and its object go from here on: only the shared state
  // is touched.
  state->go.release();
}

void Thread::MainThreadProc(const std::shared_ptr<State>& state, Thread* self) {
  state->runLock.lock();
  state->id = currentThreadId();
  state->running = true;
  char osName[16];
  String::copyText(osName, state->name.data(), sizeof osName - 1);
  osName[sizeof osName - 1] = '\0';
  pthread_setname_np(pthread_self(), osName);
  state->started.release();
  state->go.wait(Semaphore::kInfinite);

  TaskMemory::threadStarted();
  try {
    self->body();
  } catch (const Exception&) {
    Log::trace("Thread", "MainThreadProc", currentThreadIdText() + " (" + state->name + ")");
  } catch (...) {
    // Other exceptions end the body without a trace.
  }
  TaskMemory::threadEnding();

  state->running = false;
  state->runLock.unlock();
}

bool Thread::isRunning() const { return m_state->running; }

bool Thread::isCurrentThread() const {
  // Thread ids are reused quickly once a thread ends: the stored id names
  // this thread only while its body runs.
  return m_state->running && m_state->id == currentThreadId();
}

void Thread::join() {
  m_state->runLock.lock();
  m_state->runLock.unlock();
}

const String& Thread::getName() const { return m_state->name; }

std::uint32_t Thread::getId() const { return m_state->id; }

std::uint32_t Thread::currentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

String Thread::currentThreadIdText() { return threadIdText(currentThreadId()); }

String Thread::threadIdText(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%" PRIx32, id);
  return String(static_cast<const char*>(text));
}

}  // namespace xnf::base
