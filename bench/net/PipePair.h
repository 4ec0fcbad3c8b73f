/// @brief A client pipe to an acceptor on loopback and the pipe the acceptor got, counting what arrives: the
/// reference of the pipe and routing benchmarks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/PipeObserver.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/Server.h"

namespace netbench {

using namespace xnf::base;

/// A count that a thread waits to see reach a target.
class Countdown {
 public:
  void expect(std::int64_t target) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_count = 0;
    m_target = target;
  }
  void add() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (++m_count == m_target) m_reached.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_reached.wait(guard, [this] { return m_count >= m_target; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_reached;
  std::int64_t m_count = 0;
  std::int64_t m_target = 0;
};

/// A client pipe to an acceptor on loopback and the server-side pipe it
/// got, whose observer takes each packet and counts it.
class PipePair : public PipeAnalyzer, public PipeObserver {
 public:
  explicit PipePair(const Protocol& protocol)
      : m_server(Peer(Host(loopbackIp, Port()), protocol), 15, 0, false) {
    m_server.addAnalyzer(this);
    m_server.run();
    m_client = std::make_unique<ClientPipe>(m_server.getLocalAddress(), this);
    // The first message introduces the pipe to the acceptor.
    m_client->writeWord(1);
    m_client->send();
    std::unique_lock<std::mutex> guard(m_lock);
    m_ready.wait(guard, [this] { return m_accepted != nullptr; });
  }
  ~PipePair() {
    m_client.reset();
    delete m_accepted;
  }

  bool analyze(Pipe* pipe) override {
    pipe->dropMessage();
    pipe->setListenerAndCheck(this);
    std::lock_guard<std::mutex> guard(m_lock);
    m_accepted = pipe;
    m_ready.notify_all();
    return true;
  }

  void received(Pipe* pipe) override {
    pipe->takeMessage()->release();
    arrived.add();
  }
  void closed(Pipe*) override {}
  void connected(Pipe*) override {}
  void cantConnect(Pipe*) override {}
  void active(Pipe*) override { pongs.add(); }

  Pipe& client() { return *m_client; }

  Countdown arrived;
  Countdown pongs;

 private:
  /// Keep-alive off: no ping may cross the measured traffic.
  class ClientPipe : public Pipe {
   public:
    ClientPipe(const Peer& peer, PipeObserver* listener) : Pipe(peer, listener, 0, 15) {}
  };

  Server m_server;
  std::unique_ptr<ClientPipe> m_client;
  Pipe* m_accepted = nullptr;
  std::mutex m_lock;
  std::condition_variable m_ready;
};

}  // namespace netbench
