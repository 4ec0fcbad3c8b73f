/// @brief A small program for the two-process pipe test: listens or connects, exchanges numbered packets, reports.
//
//   net_pipe_host listen  <tcp|http> <count> <keepAliveMs>
//   net_pipe_host connect <port> <tcp|http> <count> <keepAliveMs>
//
// Each side sends count packets numbered from 0 as soon as its pipe is
// there, checks that the other side's arrive whole and in order, and
// writes one line per milestone on standard output: "port <n>" (listening
// side), "received <count>", "closed" when the connection ends, "error
// <what>" on a fault. It then stays up, keeping the pipe alive, until it
// is stopped.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "net/base/Exception.h"
#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/PipeObserver.h"
#include "net/base/Port.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Protocol.h"
#include "net/base/Server.h"

namespace {

using namespace xnf::base;

constexpr std::int32_t kPayload = 100;

std::mutex g_outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

/// The payload of packet n: bytes that depend on n, so that a packet cut or
/// mixed with another shows.
void fill(char* bytes, std::uint32_t n) {
  for (std::int32_t i = 0; i < kPayload; ++i) bytes[i] = static_cast<char>((n * 31 + static_cast<std::uint32_t>(i)) & 0xFF);
}

/// Checks what arrives, sends what it has to once the pipe is there.
class Exchange : public PipeObserver, public PipeAnalyzer {
 public:
  explicit Exchange(std::uint32_t count) : m_count(count) {}
  ~Exchange() {
    if (m_sender.joinable()) m_sender.join();
  }

  /// The listening side: the first pipe offered is the one.
  bool analyze(Pipe* pipe) override {
    if (m_pipe.exchange(pipe) != nullptr) return false;
    // The first message is current: checked like every other.
    check(pipe->takeMessage());
    const std::int32_t queued = pipe->setListenerAndCheck(this);
    for (std::int32_t i = 0; i < queued; ++i) check(pipe->takeMessage());
    startSending(pipe);
    return true;
  }

  void received(Pipe* pipe) override { check(pipe->takeMessage()); }
  void closed(Pipe*) override { say("closed"); }
  void connected(Pipe* pipe) override {
    m_pipe = pipe;
    startSending(pipe);
  }
  void cantConnect(Pipe*) override { say("error cannot connect"); }
  void active(Pipe*) override {}

 private:
  void startSending(Pipe* pipe) {
    m_sender = std::thread([this, pipe] {
      char payload[kPayload];
      try {
        for (std::uint32_t n = 0; n < m_count; ++n) {
          fill(payload, n);
          pipe->writeDword(n);
          pipe->writeRaw(payload, kPayload);
          pipe->send();
        }
      } catch (const Exception&) {
        say("error send");
      }
    });
  }

  void check(Packet* packet) {
    std::uint32_t n = 0;
    char payload[kPayload];
    char expected[kPayload];
    try {
      packet->readDword(n);
      packet->readRaw(payload, kPayload);
    } catch (const Exception&) {
      n = 0xFFFFFFFFu;
    }
    packet->release();
    fill(expected, n);
    if (n != m_next || std::memcmp(payload, expected, kPayload) != 0) {
      say("error packet " + std::to_string(n) + " where " + std::to_string(m_next) + " was due");
      return;
    }
    if (++m_next == m_count) say("received " + std::to_string(m_count));
  }

  const std::uint32_t m_count;
  std::uint32_t m_next = 0;  // on the pipe's thread only
  std::atomic<Pipe*> m_pipe{nullptr};
  std::thread m_sender;
};

const Protocol& protocolOf(const std::string& name) { return name == "http" ? Protocol::http : Protocol::tcp; }

int usage() {
  std::fputs("usage: net_pipe_host listen <tcp|http> <count> <keepAliveMs>\n"
             "       net_pipe_host connect <port> <tcp|http> <count> <keepAliveMs>\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (!((mode == "listen" && argc == 5) || (mode == "connect" && argc == 6))) return usage();
  const int first = mode == "listen" ? 2 : 3;
  const Protocol& protocol = protocolOf(argv[first]);
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[first + 1], nullptr, 10));
  const auto keepAliveMs = static_cast<std::uint32_t>(std::strtoul(argv[first + 2], nullptr, 10));

  ProcessObjects::startup();
  Exchange exchange(count);
  if (mode == "listen") {
    Server server(Peer(Host(loopbackIp, Port()), protocol), 15, 30, false);
    server.setKeepAliveMs(keepAliveMs);
    server.addAnalyzer(&exchange);
    server.run();
    say("port " + std::to_string(server.getLocalAddress().getPort().get()));
    for (;;) pause();
  }
  const auto port = static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10));
  class ClientPipe : public Pipe {
   public:
    ClientPipe(const Peer& peer, PipeObserver* listener, std::uint32_t keepAliveMs)
        : Pipe(peer, listener, 0, 15, DeferStart()) {
      setKeepAliveMs(keepAliveMs);
      start();
    }
  };
  ClientPipe pipe(Peer(Host(loopbackIp, Port(port, true)), protocol), &exchange, keepAliveMs);
  for (;;) pause();
}
