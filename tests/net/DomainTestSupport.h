/// @brief Helpers of the component, Router and Domain tests: nodes on loopback, a recording component, a scripted peer.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/CallbackThread.h"
#include "net/base/Exception.h"
#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/Stamp.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "net/services/Domain.h"
#include "net/services/DomainComponent.h"
#include "net/services/DomainLogin.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/NodeID.h"
#include "net/services/Router.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace nettest {

inline xnf::base::User makeUser(const char* login, const xnf::base::Peer& peer = xnf::base::Peer()) {
  xnf::base::User user;
  user.setLogin(login);
  user.setPeer(peer);
  return user;
}

/// Returns once the "callback" thread has run everything queued so far,
/// and what that queued in turn (a few rounds).
inline void drainCallback() {
  for (int i = 0; i < 4; ++i) runAll(*xnf::base::callbackThread().get());
}

/// A component that records what reaches it: messages (their first text
/// field), users coming and going, targets the Router could not find.
class Probe : public xnf::framework::DomainComponent {
 public:
  struct Arrival {
    std::string text;
    xnf::base::User sender;
    xnf::base::User neighbour;
  };

  explicit Probe(const char* id = "Probe") : DomainComponent(id) {}

  void dispatch() override {
    xnf::framework::MessageReader* message = popMessage();
    if (message == nullptr) return;
    xnf::base::String text;
    try {
      message->readString(text);
    } catch (const xnf::base::Exception&) {
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_arrivals.push_back({text.toCString(), getSender(message), message->getNeighbour()});
      m_log.push_back("message " + text.toCString());
    }
    m_changed.notify_all();
    releaseMessage(message);
  }
  void onNewUser(const xnf::base::User& user) override { note(m_added, user, "new "); }
  void onRemoveUser(const xnf::base::User& user) override { note(m_removed, user, "removed "); }
  void targetMissing(xnf::framework::Router*, const xnf::base::User& user) override { note(m_missing, user, "missing "); }
  void onUserActivity(const xnf::base::User& user) override { note(m_active, user, "active "); }

  // Sending, from any thread.
  void say(const char* text, const xnf::base::User& to) { sendTo(written(text), to); }
  void shout(const char* text) { broadcast(written(text)); }
  void tell(const char* text, const xnf::base::UserList& to) { route(written(text), to); }

  /// How many messages with the text arrived.
  int count(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const Arrival& a : m_arrivals) n += a.text == text ? 1 : 0;
    return n;
  }
  bool waitFor(const std::string& text, int n = 1) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
      int seen = 0;
      for (const Arrival& a : m_arrivals) seen += a.text == text ? 1 : 0;
      return seen >= n;
    });
  }
  std::vector<Arrival> arrivals() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_arrivals;
  }
  std::vector<xnf::base::User> added() { return copy(m_added); }
  std::vector<xnf::base::User> removed() { return copy(m_removed); }
  std::vector<xnf::base::User> missing() { return copy(m_missing); }
  std::vector<xnf::base::User> active() { return copy(m_active); }
  /// Everything above in the order it came: "message <text>", "new
  /// <login>", "removed <login>", "missing <login>", "active <login>".
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
  }
  bool waitRemoved(const xnf::base::User& user) { return waitIn(m_removed, user); }
  bool waitAdded(const xnf::base::User& user) { return waitIn(m_added, user); }

 private:
  xnf::framework::MessageWriter* written(const char* text) {
    xnf::framework::MessageWriter* message = newMessage();
    message->writeString(text);
    return message;
  }
  void note(std::vector<xnf::base::User>& list, const xnf::base::User& user, const char* what) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      list.push_back(user);
      m_log.push_back(what + user.getLogin().toCString());
    }
    m_changed.notify_all();
  }
  std::vector<xnf::base::User> copy(const std::vector<xnf::base::User>& list) {
    std::lock_guard<std::mutex> guard(m_lock);
    return list;
  }
  bool waitIn(const std::vector<xnf::base::User>& list, const xnf::base::User& user) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20),
                              [&] { return std::find(list.begin(), list.end(), user) != list.end(); });
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Arrival> m_arrivals;
  std::vector<xnf::base::User> m_added;
  std::vector<xnf::base::User> m_removed;
  std::vector<xnf::base::User> m_missing;
  std::vector<xnf::base::User> m_active;
  std::vector<std::string> m_log;
};

/// Opens pipes to other nodes and hands the pipes it opens or is given to
/// its Router: the smallest service that links nodes.
class Linker : public xnf::framework::DomainComponent {
 public:
  Linker() : DomainComponent("Linker") {}

  void dispatchPipe() override {
    if (xnf::base::Pipe* pipe = popPipe()) getRouter().addPipe(pipe, xnf::base::UserList());
  }

  void connect(const xnf::base::Peer& address, const xnf::base::User& user) {
    xnf::base::Pipe* pipe = newPipe(address, true);
    pipe->send();
    pipe->setUser(user);
    getRouter().addPipe(pipe, xnf::base::UserList());
  }
};

/// A node on loopback: a Domain with a Linker and a Probe.
class Node {
 public:
  Node(const char* login, const xnf::base::Protocol& protocol, const char* domainName = "") {
    xnf::framework::DomainInfo& info = domain.getDomainInfo();
    info.getLogin().getUser().setLogin(login);
    info.getLogin().setDomain(domainName);
    info.setLocalAddress(loopbackPeer(0, protocol));
    domain.open();
    domain.addDomainComponent(&linker);
    domain.addDomainComponent(&probe);
  }
  ~Node() { shutDown(); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  /// Takes the node off the network: its Router and its pipes go.
  void shutDown() {
    if (m_down) return;
    m_down = true;
    domain.removeDomainComponent(&probe);
    domain.removeDomainComponent(&linker);
    domain.close();
  }

  xnf::base::User user() { return domain.getDomainInfo().getUser(); }
  xnf::base::Peer address() { return domain.getDomainInfo().getLocalAddress(); }
  xnf::framework::Router& router() { return domain.getRouter(); }

  /// A pipe from this node to the other, in both Routers once it returns.
  bool link(Node& other) {
    linker.connect(other.address(), other.user());
    const xnf::base::User self = user();
    const xnf::base::User peer = other.user();
    return eventually([&] { return router().hasPipeTo(peer) && other.router().hasPipeTo(self); });
  }

  xnf::framework::Domain domain;
  Linker linker;
  Probe probe;

 private:
  bool m_down = false;
};

/// A component message as a packet, without its trailer: domain name,
/// path, terminator, one text of payload. The caller releases it.
inline xnf::base::Packet* messagePacket(const char* payload, std::initializer_list<const char*> path = {"Probe"},
                                        const char* domainName = "") {
  auto* packet = new xnf::base::Packet;
  packet->writeString(domainName);
  for (const char* id : path) packet->writeObject(xnf::framework::NodeID(id));
  packet->writeObject(xnf::framework::NodeID::terminator);
  packet->writeString(payload);
  return packet;
}

inline void broadcastTrailer(xnf::base::Packet& packet, const xnf::base::User& sender, const xnf::base::Stamp& stamp) {
  packet.writeWord(xnf::framework::Router::kBroadcast);
  packet.writeObject(sender);
  packet.writeObject(stamp);
}

inline void oneTargetTrailer(xnf::base::Packet& packet, const xnf::base::User& target, const xnf::base::User& sender,
                             const xnf::base::Stamp& stamp) {
  packet.writeObject(target);
  packet.writeWord(xnf::framework::Router::kOneTarget);
  packet.writeObject(sender);
  packet.writeObject(stamp);
}

inline void severalTargetsTrailer(xnf::base::Packet& packet, const std::vector<xnf::base::User>& targets,
                                  std::uint32_t count, const xnf::base::User& sender, const xnf::base::Stamp& stamp) {
  for (const xnf::base::User& target : targets) packet.writeObject(target);
  packet.writeDword(count);
  packet.writeWord(xnf::framework::Router::kSeveralTargets);
  packet.writeObject(sender);
  packet.writeObject(stamp);
}

/// What the Router put at the back of a packet it sent.
struct Trailer {
  std::uint16_t kind = 0xFFFF;
  xnf::base::User sender;
  xnf::base::Stamp stamp{0, 0};
  std::vector<xnf::base::User> targets;

  explicit Trailer(xnf::base::Packet& packet) {
    packet.popStamp(stamp);
    packet.popUser(sender);
    kind = packet.popWord();
    std::uint32_t count = kind == xnf::framework::Router::kOneTarget ? 1 : 0;
    if (kind == xnf::framework::Router::kSeveralTargets) count = packet.popDword();
    for (std::uint32_t i = 0; i < count; ++i) {
      xnf::base::User target;
      packet.popUser(target);
      targets.insert(targets.begin(), target);
    }
  }
};

/// A peer written by hand: a client pipe to a node that introduces itself
/// as the claimed user, then sends packets built by the test and records
/// what the node sends it.
class ScriptedPeer {
 public:
  ScriptedPeer(Node& node, const xnf::base::User& claimed, const char* path = "Linker", const char* domainName = "",
               const char* password = "")
      : ScriptedPeer(node.address(), claimed, path, domainName, password) {}
  /// To the node listening at the address.
  ScriptedPeer(const xnf::base::Peer& address, const xnf::base::User& claimed, const char* path = "Linker",
               const char* domainName = "", const char* password = "")
      : m_pipe(address, &events, 30, 5) {
    xnf::framework::DomainLogin login;
    login.setUser(claimed);
    login.setDomain(domainName);
    login.setPassword(password);
    m_pipe.writeObject(login);
    m_pipe.writeObject(xnf::framework::NodeID(path));
    m_pipe.writeObject(xnf::framework::NodeID::terminator);
    m_pipe.send();
  }

  /// Sends the packet and releases it.
  void send(xnf::base::Packet* packet) {
    m_pipe.sendPacket(packet);
    packet->release();
  }

  /// The next packet the node sent, or null when none comes in time; the
  /// caller releases it.
  xnf::base::Packet* next() {
    if (!events.waitFor(Recorder::kReceived, ++m_taken)) return nullptr;
    m_pipe.nextMessage();
    return m_pipe.takeMessage();
  }
  /// Nothing more came (after a short pause).
  bool silent() {
    settle();
    drainCallback();
    settle();
    return events.count(Recorder::kReceived) == m_taken;
  }
  bool closed() { return events.waitFor(Recorder::kClosed); }

  Recorder events;

 private:
  xnf::base::Pipe m_pipe;
  int m_taken = 0;
};

}  // namespace nettest
