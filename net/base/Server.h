/// @brief The acceptor: wraps each accepted connection into a pipe and offers it to the analyzers.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/base/Peer.h"
#include "net/base/Thread.h"
#include "net/base/WaitCounter.h"

namespace xnf::base {

class Pipe;
class PipeAnalyzer;
class Socket;

/// The thread ("Server") accepts connections on the listening socket and
/// makes a server-side pipe of each. The first message of a new pipe is
/// offered, on the pipe's own thread, to the registered analyzers in turn
/// until one takes the pipe; a pipe that nobody takes, or that ends before
/// its first message, is recycled silently.
///
/// The pipes still waiting for their first message are tracked: when the
/// Server goes, they lose it as listener and are recycled, and what the
/// offers need lives until the last of them is gone. A failed accept never
/// stops the acceptor: the loop goes on (after a pause when the process is
/// out of descriptors or memory) until the Server is destroyed.
///
/// Pipes are recycled on the process-wide "recycle" thread, which must
/// exist (ProcessObjects::startup): a pipe is never destroyed on its own
/// thread.
class Server : public Thread {
 public:
  /// Pauses of the accept loop after consecutive failures: the first, and
  /// the longest that doubling reaches.
  static constexpr std::uint32_t kFirstPauseMs = 10;
  static constexpr std::uint32_t kLongestPauseMs = 1000;

  /// Listens on the peer (its protocol is that of the pipes) with the
  /// backlog; server-side pipes get the keep-alive time-out (seconds). The
  /// thread starts when start is set, else with run. A listening socket
  /// that cannot be made is an exception.
  Server(const Peer& local, std::int32_t backlog, std::int32_t keepAliveSeconds, bool start);
  /// Wakes the blocked accept (a shutdown: closing the handle would not),
  /// waits for the thread, closes the socket, releases the waiting pipes.
  ~Server() override;

  /// Each analyzer is registered once; safe from any thread at any time.
  void addAnalyzer(PipeAnalyzer* analyzer);
  void removeAnalyzer(PipeAnalyzer* analyzer);
  /// Serves a pipe made elsewhere like an accepted one: its next message
  /// is offered to the analyzers, at once on this thread when one is
  /// already queued. EPipe when the Server is going (the caller keeps the
  /// pipe).
  void attachPipe(Pipe* pipe);

  /// The listening socket's address; 0.0.0.0 reads as the local address.
  Peer getLocalAddress() const;
  /// Keep-alive of the pipes accepted from now on, in milliseconds (the
  /// constructor's seconds; shorter periods are for tests).
  void setKeepAliveMs(std::uint32_t ms) { m_keepAliveMs = ms; }
  /// Pipes waiting for their first message.
  std::int32_t getWaitingCount() const;

 protected:
  void body() override;

 private:
  class AnalyzerSet;

  /// Makes the pipe of an accepted socket and hands it to the analyzers.
  void serve(Socket* accepted);

  AnalyzerSet* const m_analyzers;
  Socket* m_socket;
  std::atomic<std::uint32_t> m_keepAliveMs;
  std::atomic<bool> m_running{true};
  WaitCounter m_wake;  // ends a pause early
};

}  // namespace xnf::base
