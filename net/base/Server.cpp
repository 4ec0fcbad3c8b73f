/// @brief The acceptor: wraps each accepted connection into a pipe and offers it to the analyzers.
#include "net/base/Server.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Mutex.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/PipeListener.h"
#include "net/base/Recycle.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/Socket.h"

namespace xnf::base {

/// The listener of every pipe until an analyzer takes it. Counted: the
/// Server holds one reference and every pipe it tracks holds one, dropped
/// only once that pipe can no longer call it (taken by an analyzer, or
/// destroyed). So a pipe whose event was already on its way when the Server
/// went still finds it.
class Server::AnalyzerSet final : public PipeListener {
 public:
  void add(PipeAnalyzer* analyzer) {
    LockGuard guard(m_lock);
    m_analyzers.insert(analyzer);
  }
  void remove(PipeAnalyzer* analyzer) {
    LockGuard guard(m_lock);
    m_analyzers.erase(analyzer);
  }

  /// Tracks the pipe and becomes its listener. EPipe once the Server is
  /// going.
  Pipe::Handover track(Pipe* pipe) {
    LockGuard pipeGuard(pipe->getMutex());
    {
      std::lock_guard<std::mutex> guard(m_pipesLock);
      if (m_closed) throw EPipe();
      if (m_waiting.insert(pipe).second) ++m_references;
    }
    return pipe->takeOver(this);
  }

  /// Serves a pipe made elsewhere; one that ended on its way here is
  /// released at once, as its end would have released it.
  void attach(Pipe* pipe) {
    const Pipe::Handover handover = track(pipe);
    if (handover.closed) {
      release(pipe);
    } else if (handover.queued > 0) {
      onReceived(pipe);
    }
  }

  /// The Server is going: every waiting pipe loses this listener and is
  /// recycled; offers under way stop calling analyzers.
  void detachAll() {
    std::set<Pipe*> waiting;
    {
      std::lock_guard<std::mutex> guard(m_pipesLock);
      m_closed = true;
      waiting.swap(m_waiting);
    }
    {
      LockGuard guard(m_lock);
      m_analyzers.clear();
    }
    for (Pipe* pipe : waiting) {
      {
        LockGuard pipeGuard(pipe->getMutex());
        if (pipe->getListener() == this) pipe->removeListener();
      }
      drop(pipe);
    }
  }

  std::int32_t waitingCount() {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    return static_cast<std::int32_t>(m_waiting.size());
  }

  /// The last reference deletes the set.
  void unref() {
    if (--m_references == 0) delete this;
  }

  /// The first message: the pipe is offered to each analyzer in turn.
  void onReceived(Pipe* pipe) override {
    if (!take(pipe)) return;
    bool taken = false;
    try {
      pipe->nextMessage();
      // Over a copy: analyzers come and go on other threads, and one may
      // register or attach a pipe from inside analyze.
      std::vector<PipeAnalyzer*> analyzers;
      {
        SharedLockGuard guard(m_lock);
        analyzers.assign(m_analyzers.begin(), m_analyzers.end());
      }
      for (PipeAnalyzer* analyzer : analyzers) {
        if (isClosed()) break;
        try {
          taken = analyzer->analyze(pipe);
        } catch (const Exception&) {
          taken = false;
        }
        if (taken) break;
        pipe->rewindMessage();
      }
    } catch (const Exception&) {
      taken = false;
    }
    if (taken) {
      unref();  // the pipe's reference; its new owner has it
    } else {
      drop(pipe);
    }
  }
  /// Ended before its first message: released.
  void onClose(Pipe* pipe) override { release(pipe); }
  void onCantConnect(Pipe* pipe) override { release(pipe); }
  void onConnect(Pipe*) override {}
  void onActivity(Pipe*) override {}

  /// Recycles a tracked pipe, unless another thread took it first.
  void release(Pipe* pipe) {
    if (take(pipe)) drop(pipe);
  }

 private:
  /// A recycled pipe, with the reference it held.
  class Dropped {
   public:
    Dropped(Pipe* pipe, AnalyzerSet* set) : m_pipe(pipe), m_set(set) {}
    ~Dropped() {
      // The pipe's thread has ended once it is deleted: only then can the
      // set lose the pipe's reference.
      delete m_pipe;
      m_set->unref();
    }
    Dropped(const Dropped&) = delete;
    Dropped& operator=(const Dropped&) = delete;

   private:
    Pipe* const m_pipe;
    AnalyzerSet* const m_set;
  };

  ~AnalyzerSet() = default;

  /// Ends the tracking of the pipe for the caller, who then holds its
  /// reference; false when another thread took it first (another offer, or
  /// the Server going).
  bool take(Pipe* pipe) {
    LockGuard pipeGuard(pipe->getMutex());
    {
      std::lock_guard<std::mutex> guard(m_pipesLock);
      if (m_waiting.erase(pipe) == 0) return false;
    }
    // Later messages stay queued for whoever takes the pipe.
    pipe->removeListener();
    return true;
  }


  void drop(Pipe* pipe) { recycle(new Dropped(pipe, this)); }

  bool isClosed() {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    return m_closed;
  }

  Mutex m_lock;  // the analyzers
  std::set<PipeAnalyzer*> m_analyzers;
  std::mutex m_pipesLock;  // the waiting pipes; inside a pipe's lock
  std::set<Pipe*> m_waiting;
  bool m_closed = false;
  std::atomic<std::int32_t> m_references{1};
};

Server::Server(const Peer& local, std::int32_t backlog, std::int32_t keepAliveSeconds, bool start)
    : Thread("Server"),
      m_analyzers(new AnalyzerSet),
      m_socket(nullptr),
      m_keepAliveMs(static_cast<std::uint32_t>(std::max(keepAliveSeconds, 0)) * 1000u) {
  try {
    m_socket = new Socket(Socket::kListeningMode, local, backlog);
  } catch (...) {
    m_analyzers->unref();
    throw;
  }
  if (start) run();
}

Server::~Server() {
  m_running = false;
  // close alone does not wake a thread blocked in accept on Linux.
  m_socket->shutdown();
  m_wake.signal();
  join();
  delete m_socket;
  m_analyzers->detachAll();
  m_analyzers->unref();
}

void Server::addAnalyzer(PipeAnalyzer* analyzer) { m_analyzers->add(checkPointer(analyzer)); }

void Server::removeAnalyzer(PipeAnalyzer* analyzer) { m_analyzers->remove(analyzer); }

void Server::attachPipe(Pipe* pipe) { m_analyzers->attach(checkPointer(pipe)); }

Peer Server::getLocalAddress() const { return m_socket->getLocalPeer(); }

std::int32_t Server::getWaitingCount() const { return m_analyzers->waitingCount(); }

void Server::body() {
  std::uint32_t pause = 0;
  while (m_running) {
    Socket* accepted = nullptr;
    try {
      accepted = m_socket->accept();
      pause = 0;
    } catch (const Exception&) {
      // A failed accept is a lost connection or a lack of descriptors or
      // memory: the listening socket stands, and a later accept succeeds.
      // Only the Server's own end (or the process's unload) stops the loop.
      if (!m_running || m_socket->isShutDown() || m_socket->isCancelled()) break;
      pause = pause == 0 ? kFirstPauseMs : std::min(pause * 2, kLongestPauseMs);
      m_wake.wait(pause);
      continue;
    }
    serve(accepted);
  }
}

void Server::serve(Socket* accepted) {
  Pipe* pipe = nullptr;
  try {
    const std::uint32_t keepAliveMs = m_keepAliveMs;
    pipe = new Pipe(accepted, nullptr, static_cast<std::int32_t>(keepAliveMs / 1000), Pipe::DeferStart());
  } catch (const Exception&) {
    delete accepted;
    return;
  }
  // Tracked before its thread runs, so that its first event finds it.
  pipe->setKeepAliveMs(m_keepAliveMs);
  m_analyzers->track(pipe);
  try {
    pipe->start();
  } catch (const Exception&) {
    m_analyzers->release(pipe);
  }
}

}  // namespace xnf::base
