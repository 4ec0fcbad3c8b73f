/// @brief A node with the central-server client, as the plug-in assembles one, and a listener that records what it hears.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/CYVWorkSpace.h"
#include "net/base/CallbackThread.h"
#include "net/base/LockGuard.h"
#include "net/base/Version.h"
#include "net/services/Domain.h"
#include "net/services/ServerConnection.h"
#include "peerseek/CYVClient.h"
#include "peerseek/CYVClientListener.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace peertest {

/// Each call as "onStats 2" or "onLog <text>"; a call that did not come on
/// the "callback" thread is marked "(elsewhere)".
class RecordingListener : public CYVClientListener {
 public:
  void onRegistered(CYVClient*, std::int32_t code) override { note("onRegistered " + std::to_string(code)); }
  void onMyInfos(CYVClient*, std::int32_t code) override { note("onMyInfos " + std::to_string(code)); }
  void onStats(CYVClient*, std::int32_t code) override { note("onStats " + std::to_string(code)); }
  void onOk(CYVClient*, std::int32_t code) override { note("onOk " + std::to_string(code)); }
  void onError(CYVClient*, std::int32_t code) override { note("onError " + std::to_string(code)); }
  void onLog(CYVClient*, const xnf::base::String& text) override {
    note("onLog " + std::string(text.data(), static_cast<std::size_t>(text.length())));
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  /// True once n calls came, within 20 s.
  bool waitCalls(std::size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_calls.size() >= n; });
  }

 private:
  void note(std::string call) {
    if (!xnf::base::callbackThread().get()->isCurrentThread()) call += " (elsewhere)";
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_calls;
};

/// Runs the function on the "callback" thread and returns once it ran.
inline void onCallback(const std::function<void()>& work) {
  nettest::FunctionTask task(work, 0);
  xnf::base::callbackThread().get()->send(task);
}

/// A Domain with its ServerConnection (never joined: the requests only
/// borrow its login pipes) and the client, the server at the address given.
/// The node's user claims the address 10.0.0.7:4000:tcp.
class ClientNode {
 public:
  explicit ClientNode(const std::string& server, const char* login = "YV-public/7") : client(&listener, &base) {
    xnf::framework::DomainInfo& info = domain.getDomainInfo();
    {
      xnf::base::LockGuard guard(info.getMutex());
      info.getLogin().getUser().setLogin(login);
      // A fixed address, so that the header's user has known bytes.
      xnf::base::Peer claimed;
      claimed.parse(xnf::base::String("10.0.0.7:4000:tcp"));
      info.getLogin().getUser().setPeer(claimed);
      info.getLogin().setVersion(xnf::base::Version(xnf::base::String("2.0.0.0")));
      info.setLocalAddress(nettest::loopbackPeer(0));
      info.getPeerList().setFromText(xnf::base::String(server.c_str()));
    }
    domain.open();
    domain.addDomainComponent(&connection);
    domain.addDomainComponent(&client);
  }
  ~ClientNode() { shutDown(); }
  ClientNode(const ClientNode&) = delete;
  ClientNode& operator=(const ClientNode&) = delete;

  void shutDown() {
    if (m_down) return;
    m_down = true;
    domain.removeDomainComponent(&client);
    domain.removeDomainComponent(&connection);
    domain.close();
  }
  /// The requests the client still lists, read on its own thread.
  std::int32_t requests() {
    std::int32_t n = 0;
    onCallback([&] { n = client.getRequestCount(); });
    return n;
  }

  CYVWorkSpace base;
  RecordingListener listener;
  xnf::framework::Domain domain;
  xnf::framework::ServerConnection connection;
  CYVClient client;

 private:
  bool m_down = false;
};

}  // namespace peertest
