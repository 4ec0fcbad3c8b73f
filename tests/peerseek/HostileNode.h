/// @brief A hostile node for the tests: it joins the server under any user it claims, or dials a node directly
/// naming any user, and sends packets built by the test with the framework's own packet code, trailers and all, and
/// keeps every byte that reaches it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PeerSet.h"
#include "net/base/PipeObserver.h"
#include "net/base/SocketClient.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/DomainLogin.h"
#include "net/services/GraphAH.h"
#include "net/services/LoginPipe.h"
#include "net/services/LoginPipeHook.h"
#include "net/services/NodeID.h"
#include "net/services/Reconnection.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"
#include "tests/net/NetworkNamespace.h"

namespace peertest {

/// Sends the packet as it is on the pipe and releases it. False when the
/// pipe took no more (closed, or its queue full).
template <class AnyPipe>
inline bool SendAndRelease(AnyPipe& pipe, xnf::base::Packet* packet) {
  bool sent = true;
  try {
    pipe.sendPacket(packet);
  } catch (const xnf::base::Exception&) {
    sent = false;
  }
  packet->release();
  return sent;
}

/// What an attacker node is: a login pipe to the server, its greeting and
/// its hello as a node writes them, then whatever the test sends. It runs
/// in the test's process (the framework's objects of a ProcessScope) from
/// a network namespace of its own choosing, so that its connection comes
/// from an address no victim has.
///
/// The packets it sends carry the trailer the test gives them (the helpers
/// below write the three kinds); nothing checks them on this side.
class HostileNode : public xnf::base::PipeObserver {
 public:
  /// Joins at once: connects from inside the namespace (empty: the
  /// caller's) and introduces itself as the claimed user.
  HostileNode(const std::string& netns, const xnf::base::Peer& server, const xnf::base::User& claimed)
      : m_claimed(claimed) {
    std::unique_ptr<nettest::NamespacePair::Inside> inside;
    if (!netns.empty()) inside = std::make_unique<nettest::NamespacePair::Inside>(netns);
    m_pipe = std::make_unique<xnf::framework::LoginPipe>(server, claimed, xnf::base::String(),
                                                         xnf::base::Version(xnf::base::String("2.0.0.0")),
        std::make_shared<xnf::framework::LoginPipeCallbacks>(nullptr, &m_greeter), this, 30, 15);
    m_pipe->writeObject(xnf::framework::NodeID("Reconnection"));
    m_pipe->writeObject(claimed);
    m_pipe->send();
  }
  ~HostileNode() {
    m_pipe->removeListener();
    m_pipe.reset();
  }
  HostileNode(const HostileNode&) = delete;
  HostileNode& operator=(const HostileNode&) = delete;

  const xnf::base::User& claimed() const { return m_claimed; }

  /// True once the server answered the hello with its user: the join was
  /// taken. False when it answered a refusal, when the connection ended
  /// first, or when nothing came.
  bool joined(int seconds = 20) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(seconds), [this] { return m_answered || m_refused || m_closed; });
    return m_answered;
  }
  /// True once the server answered the hello with a refusal.
  bool refused() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refused;
  }
  /// True once the connection ended, within the seconds.
  bool closed(int seconds = 20) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(seconds), [this] { return m_closed; });
  }
  xnf::base::User serverUser() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_server;
  }

  /// Sends the packet as it is and releases it. False when the pipe took
  /// no more (closed, or its queue full).
  bool send(xnf::base::Packet* packet) { return SendAndRelease(*m_pipe, packet); }

  /// Every byte that reached it, each packet's binary form after the
  /// other, the server's answer to the hello included.
  std::string received() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
  }
  /// How many packets reached it.
  int packets() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
  }
  /// The user a routed packet that reached it named as its sender, the
  /// first with the login, within the seconds: what a node learns of the
  /// others from their traffic. The empty user when none came.
  xnf::base::User senderOfLogin(const std::string& login, int seconds = 20) {
    std::unique_lock<std::mutex> guard(m_lock);
    xnf::base::User found;
    m_changed.wait_for(guard, std::chrono::seconds(seconds), [&] {
      for (const xnf::base::User& sender : m_senders) {
        if (sender.getLogin().toCString() == login) {
          found = sender;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  /// The next stamp for a trailer: a time of its own and a count that
  /// grows, so that no two of its messages look alike to the duplicate
  /// check.
  xnf::base::Stamp nextStamp() { return xnf::base::Stamp(m_stampTime, ++m_stampCount); }

 private:
  /// The greeting that precedes everything on a login pipe.
  class Greeter : public xnf::framework::LoginPipeHook {
   public:
    void greet(xnf::base::Pipe* pipe, const xnf::base::User&, const xnf::base::String&, const xnf::base::Version&,
               xnf::base::String&, xnf::base::String&) override {
      xnf::base::Packet greeting;
      greeting.writeWord(xnf::framework::SERVER_CONNECTION_CODE);
      greeting.writeObject(xnf::framework::NodeID("ServerConnection"));
      static_cast<xnf::base::SocketClient*>(pipe)->send(&greeting);
    }
  };

  void received(xnf::base::Pipe* pipe) override {
    xnf::base::Packet* packet = nullptr;
    try {
      pipe->nextMessage();
      packet = pipe->takeMessage();
    } catch (const xnf::base::Exception&) {
      return;
    }
    xnf::base::NetworkBuffer form;
    packet->writeBinary(form);
    xnf::base::User server;
    xnf::base::User sender;
    bool answer = false;
    bool refusal = false;
    bool routed = false;
    try {
      if (!m_answered) {
        packet->rewind();
        try {
          packet->readObject(server);
          answer = true;
        } catch (const xnf::base::Exception&) {
          packet->rewind();
          std::uint16_t code = 0;
          packet->readWord(code);
          refusal = code == xnf::framework::Reconnection::kJoinRefused;
        }
      } else {
        xnf::base::Stamp stamp;
        packet->popStamp(stamp);
        packet->popUser(sender);
        routed = true;
      }
    } catch (const xnf::base::Exception&) {
    }
    packet->release();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_received.append(form.getBuffer().data(), static_cast<std::size_t>(form.getBuffer().length()));
      ++m_packets;
      if (answer) {
        m_answered = true;
        m_server = server;
      }
      if (refusal) m_refused = true;
      if (routed) m_senders.push_back(sender);
    }
    m_changed.notify_all();
  }
  void closed(xnf::base::Pipe*) override { end(); }
  void cantConnect(xnf::base::Pipe*) override { end(); }
  void connected(xnf::base::Pipe*) override {}
  void active(xnf::base::Pipe*) override {}
  void end() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_closed = true;
    }
    m_changed.notify_all();
  }

  const xnf::base::User m_claimed;
  Greeter m_greeter;
  std::unique_ptr<xnf::framework::LoginPipe> m_pipe;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_answered = false;
  bool m_refused = false;
  bool m_closed = false;
  xnf::base::User m_server;
  std::string m_received;
  int m_packets = 0;
  std::vector<xnf::base::User> m_senders;
  const std::uint32_t m_stampTime =
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
  std::uint32_t m_stampCount = 0;
};

/// An impostor's direct pipe: it dials a node's own port from a namespace
/// of its choosing and introduces itself with the presence service's hello
/// naming any user, with any ticket, then sends what the test gives (the
/// trailers as the test writes them) and keeps every byte that reaches it.
class DirectHello : public xnf::base::PipeObserver {
 public:
  DirectHello(const std::string& netns, const xnf::base::Peer& node, const xnf::base::User& claimed,
              const xnf::base::String& ticket) {
    std::unique_ptr<nettest::NamespacePair::Inside> inside;
    if (!netns.empty()) inside = std::make_unique<nettest::NamespacePair::Inside>(netns);
    xnf::framework::DomainLogin login;
    login.setUser(claimed);
    m_pipe = std::make_unique<xnf::base::Pipe>(node, this, 30, 15);
    m_pipe->writeWord(xnf::service::GraphAH::GRAPHAH_CONNECT);
    m_pipe->writeObject(login);
    m_pipe->writeObject(xnf::base::PeerSet());
    m_pipe->writeString(ticket);
    m_pipe->send();
  }
  ~DirectHello() {
    m_pipe->removeListener();
    m_pipe.reset();
  }
  DirectHello(const DirectHello&) = delete;
  DirectHello& operator=(const DirectHello&) = delete;

  /// Sends the packet as it is and releases it; false when the pipe took no
  /// more.
  bool send(xnf::base::Packet* packet) { return SendAndRelease(*m_pipe, packet); }
  /// Every byte that reached it.
  std::string received() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
  }
  xnf::base::Stamp nextStamp() { return xnf::base::Stamp(m_stampTime, ++m_stampCount); }

 private:
  void received(xnf::base::Pipe* pipe) override {
    xnf::base::Packet* packet = nullptr;
    try {
      pipe->nextMessage();
      packet = pipe->takeMessage();
    } catch (const xnf::base::Exception&) {
      return;
    }
    xnf::base::NetworkBuffer form;
    packet->writeBinary(form);
    packet->release();
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.append(form.getBuffer().data(), static_cast<std::size_t>(form.getBuffer().length()));
  }
  void closed(xnf::base::Pipe*) override {}
  void cantConnect(xnf::base::Pipe*) override {}
  void connected(xnf::base::Pipe*) override {}
  void active(xnf::base::Pipe*) override {}

  std::unique_ptr<xnf::base::Pipe> m_pipe;
  std::mutex m_lock;
  std::string m_received;
  const std::uint32_t m_stampTime =
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF) ^ 0x5A5A;
  std::uint32_t m_stampCount = 0;
};

/// A component message to the path's component (a plug-in node's peer
/// component is "CYVComponent"), its payload one text, without a trailer.
inline xnf::base::Packet* componentMessage(const char* component, const xnf::base::String& payload) {
  auto* packet = new xnf::base::Packet;
  packet->writeString(xnf::base::String(""));
  packet->writeObject(xnf::framework::NodeID(component));
  packet->writeObject(xnf::framework::NodeID::terminator);
  packet->writeString(payload);
  return packet;
}

/// The routing trailers, as a Router appends them; the sender is whoever
/// the test says.
inline xnf::base::Packet* asBroadcast(xnf::base::Packet* packet, const xnf::base::User& sender,
                                      const xnf::base::Stamp& stamp) {
  packet->writeWord(xnf::framework::Router::kBroadcast);
  packet->writeObject(sender);
  packet->writeObject(stamp);
  return packet;
}

inline xnf::base::Packet* toTargets(xnf::base::Packet* packet, const std::vector<xnf::base::User>& targets,
                                    const xnf::base::User& sender, const xnf::base::Stamp& stamp) {
  for (const xnf::base::User& target : targets) packet->writeObject(target);
  packet->writeDword(static_cast<std::uint32_t>(targets.size()));
  packet->writeWord(xnf::framework::Router::kSeveralTargets);
  packet->writeObject(sender);
  packet->writeObject(stamp);
  return packet;
}

}  // namespace peertest
