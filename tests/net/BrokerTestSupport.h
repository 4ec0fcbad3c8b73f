/// @brief Helpers of the connection broker tests: nodes that carry the broker and a relay host, and a stand-in for another node's broker.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/Recycle.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/PipeFactory.h"
#include "net/services/PipeRequestListener.h"
#include "net/services/PipeShuntFactory.h"
#include "tests/net/BrokerEnds.h"
#include "tests/net/ServiceNodes.h"

namespace nettest {

/// A loopback port that refuses connections for as long as it lives: bound,
/// never listening, so that nobody else can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~RefusingPort() { ::close(m_fd); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  xnf::base::Peer peer() const { return loopbackPeer(localPort(m_fd)); }

 private:
  int m_fd = -1;
};

/// A node with the broker and a relay host besides the services of a
/// ServiceNode, and the taker of the pipes handed to it.
class BrokerNode {
 public:
  BrokerNode(const char* login, TestClock& clock, const xnf::base::Peer& server = xnf::base::Peer(),
             const xnf::base::Peer& claimed = xnf::base::Peer(),
             std::int32_t relayCapacity = xnf::service::PipeShuntFactory::kDefaultCapacity)
      : node(login, clock, server, xnf::base::Protocol::tcp, claimed),
        broker(30, 5, &clock.timers),
        relay(relayCapacity, &clock.timers),
        taker(login) {
    node.domain.addDomainComponent(&broker);
    node.domain.addDomainComponent(&relay);
    node.domain.addDomainComponent(&taker);
  }
  ~BrokerNode() { shutDown(); }
  BrokerNode(const BrokerNode&) = delete;
  BrokerNode& operator=(const BrokerNode&) = delete;

  void shutDown() {
    if (m_down) return;
    m_down = true;
    node.domain.removeDomainComponent(&taker);
    node.domain.removeDomainComponent(&relay);
    node.domain.removeDomainComponent(&broker);
    node.shutDown();
  }

  xnf::base::User user() { return node.user(); }
  void link(BrokerNode& other) { node.link(other.node); }
  /// True once the broker holds the two reach values for the user.
  bool waitReach(const xnf::base::User& user, std::int32_t incoming, std::int32_t outgoing) {
    return eventually([&] {
      std::int32_t in = 0;
      std::int32_t out = 0;
      broker.getReach(user, in, out);
      return in == incoming && out == outgoing;
    });
  }

  bool waitOutgoing(const xnf::base::User& user, std::int32_t outgoing) {
    return eventually([&] {
      std::int32_t in = 0;
      std::int32_t out = 0;
      broker.getReach(user, in, out);
      return out == outgoing;
    });
  }

  ServiceNode node;
  xnf::service::PipeFactory broker;
  xnf::service::PipeShuntFactory relay;
  Taker taker;

 private:
  bool m_down = false;
};

/// Stands in for another node's broker: a component at the broker's path
/// that sends the commands the test writes and records the words that
/// reach it.
class FakeBroker : public xnf::framework::DomainComponent {
 public:
  FakeBroker() : DomainComponent("PipeFactory") {}

  /// The word, then the objects given, to the user.
  template <class... Objects>
  void command(std::uint16_t word, const xnf::base::User& to, const Objects&... objects) {
    xnf::framework::MessageWriter* message = newMessage();
    message->writeWord(word);
    (message->writeObject(objects), ...);
    sendTo(message, to);
  }

  void dispatch() override {
    xnf::framework::MessageReader* message = popMessage();
    if (message == nullptr) return;
    try {
      std::uint16_t word = 0;
      message->readWord(word);
      std::lock_guard<std::mutex> guard(m_lock);
      m_words.push_back(word);
      // The commands that carry one: the id of the attempt.
      if (word != xnf::service::PipeFactory::UNABLE_CONNECT && word != xnf::service::PipeFactory::CONNECT_SUCCESS &&
          word != xnf::service::PipeFactory::CONNECTIVITY_UPDATE) {
        message->readObject(m_lastId);
      }
    } catch (const xnf::base::Exception&) {
    }
    releaseMessage(message);
  }
  /// Takes the reverse pipes the other broker opens, and counts them.
  bool analyze(xnf::base::Pipe* pipe) override {
    std::uint16_t service = 0;
    std::uint16_t code = 0;
    pipe->readWord(service);
    pipe->readWord(code);
    if (code != xnf::service::PipeFactory::GOOD_REPLY_CONNECT_ME) return false;
    xnf::base::recycle(pipe);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_reversePipes;
    return true;
  }
  xnf::service::ConnectionId lastId() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastId;
  }
  int reversePipes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reversePipes;
  }
  int count(std::uint16_t word) {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (std::uint16_t w : m_words) n += w == word ? 1 : 0;
    return n;
  }

 private:
  std::mutex m_lock;
  std::vector<std::uint16_t> m_words;
  int m_reversePipes = 0;
  xnf::service::ConnectionId m_lastId;
};

}  // namespace nettest
