/// @brief Helpers of the pipe and acceptor tests: an event recorder, packet bytes, a pipe with short periods, a held proxy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/Port.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Protocol.h"
#include "net/base/Semaphore.h"
#include "net/base/Socket.h"
#include "tests/net/LoopbackPeer.h"

namespace nettest {

inline xnf::base::Peer loopbackPeer(std::uint16_t port, const xnf::base::Protocol& protocol = xnf::base::Protocol::tcp) {
  return xnf::base::Peer(xnf::base::Host(xnf::base::loopbackIp, xnf::base::Port(port, true)), protocol);
}

/// A loopback port nothing listens on: bound, then released.
inline std::uint16_t refusingPort() {
  Listener listener;
  return listener.port();
}

/// The process-wide objects for the length of a test, as the plug-in's
/// load and unload make and destroy them.
class ProcessScope {
 public:
  ProcessScope() { xnf::base::ProcessObjects::startup(); }
  ~ProcessScope() { xnf::base::ProcessObjects::shutdown(); }
  ProcessScope(const ProcessScope&) = delete;
  ProcessScope& operator=(const ProcessScope&) = delete;
};

/// A data packet of words; the caller releases it.
inline xnf::base::Packet* wordPacket(std::initializer_list<std::uint16_t> words) {
  auto* packet = new xnf::base::Packet;
  for (std::uint16_t w : words) packet->writeWord(w);
  return packet;
}

/// The bytes a socket carries for the packet.
inline std::string wireBytes(const xnf::base::Packet& packet) {
  xnf::base::NetworkBuffer buffer;
  packet.writeBinary(buffer);
  return std::string(buffer.getBuffer().data(), static_cast<std::size_t>(buffer.getBuffer().length()));
}

inline std::string wireWords(std::initializer_list<std::uint16_t> words) {
  xnf::base::Packet* packet = wordPacket(words);
  std::string bytes = wireBytes(*packet);
  packet->release();
  return bytes;
}

const std::string kPing("\x00\x00\x00\x01", 4);
const std::string kPong("\x00\x00\x00\x02", 4);

/// Counts the events of the pipes it listens to, and runs a hook on the
/// pipe's thread before counting.
class Recorder final : public xnf::base::PipeObserver {
 public:
  enum Kind { kReceived, kClosed, kConnected, kCantConnect, kActive, kKinds };

  void received(xnf::base::Pipe* pipe) override { note(kReceived, pipe); }
  void closed(xnf::base::Pipe* pipe) override { note(kClosed, pipe); }
  void connected(xnf::base::Pipe* pipe) override { note(kConnected, pipe); }
  void cantConnect(xnf::base::Pipe* pipe) override { note(kCantConnect, pipe); }
  void active(xnf::base::Pipe* pipe) override { note(kActive, pipe); }

  int count(Kind kind) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts[kind];
  }
  int total() {
    std::lock_guard<std::mutex> guard(m_lock);
    int sum = 0;
    for (int n : m_counts) sum += n;
    return sum;
  }
  /// True once the event came n times, within a generous limit.
  bool waitFor(Kind kind, int n = 1) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_counts[kind] >= n; });
  }

  std::function<void(Kind, xnf::base::Pipe*)> hook;

 private:
  void note(Kind kind, xnf::base::Pipe* pipe) {
    if (hook) hook(kind, pipe);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts[kind];
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_counts[kKinds]{};
};

/// A pipe whose keep-alive and packet read periods are set before its
/// thread starts, so that tests run in milliseconds rather than minutes.
class QuickPipe : public xnf::base::Pipe {
 public:
  QuickPipe(const xnf::base::Peer& peer, xnf::base::PipeObserver* listener, std::uint32_t keepAliveMs,
            std::int32_t connectSeconds = 5, std::uint32_t packetReadMs = kPacketReadMs)
      : Pipe(peer, listener, 0, connectSeconds, DeferStart()) {
    setKeepAliveMs(keepAliveMs);
    setPacketReadMs(packetReadMs);
    start();
  }
  QuickPipe(xnf::base::Socket* socket, xnf::base::PipeObserver* listener, std::uint32_t keepAliveMs,
            std::uint32_t packetReadMs = kPacketReadMs)
      : Pipe(socket, listener, 0, DeferStart()) {
    setKeepAliveMs(keepAliveMs);
    setPacketReadMs(packetReadMs);
    start();
  }
};

/// An HTTP CONNECT proxy on loopback that holds its answer until released,
/// then plays the peer itself on the connection: a client pipe through it
/// stays in the connecting state as long as the test wants.
class HeldProxy {
 public:
  HeldProxy()
      : m_thread([this] {
          m_fd = m_listener.accept(20000);
          if (m_fd < 0) return;
          m_request = readHeader(m_fd);
          m_accepted.release();
          m_open.wait(xnf::base::Semaphore::kInfinite);
          if (!m_stopping) writeAll(m_fd, "HTTP/1.0 200 Connection established\r\n\r\n");
          m_answered.release();
        }) {
    xnf::base::Socket::setProxy(xnf::base::Host(xnf::base::loopbackIp, xnf::base::Port(m_listener.port(), true)),
                                xnf::base::String(""), xnf::base::String(""));
  }
  ~HeldProxy() {
    m_stopping = true;
    m_open.release();
    m_listener.shutdown();
    m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    xnf::base::Socket::resetProxy();
  }
  HeldProxy(const HeldProxy&) = delete;
  HeldProxy& operator=(const HeldProxy&) = delete;

  /// True once the client's CONNECT request has come.
  bool waitRequest() { return m_accepted.tryWait(20000); }
  /// Answers 200; from then on fd() is the client's peer.
  void open() {
    m_open.release();
    m_answered.tryWait(20000);
  }
  int fd() const { return m_fd; }

 private:
  Listener m_listener;
  int m_fd = -1;
  std::string m_request;
  std::atomic<bool> m_stopping{false};
  xnf::base::Semaphore m_accepted{0, 1};
  xnf::base::Semaphore m_open{0, 1};
  xnf::base::Semaphore m_answered{0, 1};
  std::thread m_thread;
};

}  // namespace nettest
