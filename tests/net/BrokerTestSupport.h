/// @brief Helpers of the connection broker tests: nodes that carry the broker and a relay host, a requester and the taker of its pipes.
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
#include "tests/net/ServiceNodes.h"

namespace nettest {

/// The first word of the message a requester writes on the pipe it was
/// given; the target's Taker recognises it.
constexpr std::uint16_t kHello = 0x5eed;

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

/// The end of a pipe handed over by a broker: it queues the texts that
/// arrive and owns the pipe.
class PipeEnd : public xnf::base::PipeObserver {
 public:
  explicit PipeEnd(xnf::base::Pipe* pipe) : m_pipe(pipe) {
    for (std::int32_t queued = pipe->setListenerAndCheck(this); queued > 0; --queued) received(pipe);
  }
  virtual ~PipeEnd() {
    m_pipe->removeListener();
    xnf::base::recycle(m_pipe);
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  xnf::base::Pipe& pipe() { return *m_pipe; }
  void hello(const char* text) {
    m_pipe->writeWord(kHello);
    m_pipe->writeString(text);
    m_pipe->send();
  }
  void say(const std::string& text) {
    m_pipe->writeString(text.c_str());
    m_pipe->send();
  }
  /// The next text that arrived, "nothing" when none comes in time.
  std::string next() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return !m_texts.empty(); })) return "nothing";
    std::string text = m_texts.front();
    m_texts.pop_front();
    return text;
  }

  void received(xnf::base::Pipe* pipe) override {
    xnf::base::Packet* packet = pipe->takeMessage();
    xnf::base::String text;
    try {
      packet->readString(text);
    } catch (const xnf::base::Exception&) {
      text = "not a text";
    }
    packet->release();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_texts.push_back(text.toCString());
    }
    m_changed.notify_all();
  }
  void closed(xnf::base::Pipe*) override {}
  void connected(xnf::base::Pipe*) override {}
  void cantConnect(xnf::base::Pipe*) override {}
  void active(xnf::base::Pipe*) override {}

 private:
  xnf::base::Pipe* const m_pipe;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::string> m_texts;
};

/// Asks its node's broker for pipes and keeps what it is given.
class Requester : public xnf::service::PipeRequestListener {
 public:
  void onPipeReady(xnf::service::PipeFactory*, xnf::base::Pipe* pipe) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_statuses.push_back(pipe->getStatus().toCString());
      m_ends.push_back(std::make_unique<PipeEnd>(pipe));
    }
    m_changed.notify_all();
  }
  void onPipeFailed(xnf::service::PipeFactory*) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_failures;
    }
    m_changed.notify_all();
  }

  /// The first pipe given, null when none comes in time.
  PipeEnd* waitReady() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return !m_ends.empty(); })) return nullptr;
    return m_ends.front().get();
  }
  bool waitFailures(int n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_failures >= n; });
  }
  int failures() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
  }
  std::size_t ready() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ends.size();
  }
  std::string status(std::size_t i = 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    return i < m_statuses.size() ? m_statuses[i] : "";
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_statuses;
  std::vector<std::unique_ptr<PipeEnd>> m_ends;
  int m_failures = 0;
};

/// Takes the pipes whose first message is a hello, as a service of the
/// target node would, and answers each hello and each later text with
/// "<login> got <text>".
class Taker : public xnf::framework::DomainComponent {
 public:
  explicit Taker(const char* login) : DomainComponent("Taker"), m_login(login) {}
  ~Taker() override {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& end : m_ends) end->pipe().removeListener();
    m_ends.clear();
  }

  bool analyze(xnf::base::Pipe* pipe) override {
    std::uint16_t word = 0;
    pipe->readWord(word);
    if (word != kHello) return false;
    xnf::base::String text;
    pipe->readString(text);
    pipe->dropMessage();
    auto end = std::make_unique<Echo>(pipe, m_login);
    end->say(m_login + " got " + text.toCString());
    std::lock_guard<std::mutex> guard(m_lock);
    m_ends.push_back(std::move(end));
    return true;
  }

 private:
  /// Answers every text that arrives.
  class Echo : public PipeEnd {
   public:
    Echo(xnf::base::Pipe* pipe, const std::string& login) : PipeEnd(pipe), m_login(login) {}
    void received(xnf::base::Pipe* pipe) override {
      PipeEnd::received(pipe);
      say(m_login + " got " + next());
    }

   private:
    const std::string m_login;
  };

  const std::string m_login;
  std::mutex m_lock;
  std::vector<std::unique_ptr<PipeEnd>> m_ends;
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
};

}  // namespace nettest
