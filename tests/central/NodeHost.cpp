/// @brief A node of the multi-node tests: a Domain with the server connection and the presence service, reporting what it sees.
//
//   net_node_host --login <name> [--server <address text>] [--no-presence]
//
// Opens a Domain (listening as a node does: 0.0.0.0, a free port, the
// tunnel), attaches the server connection and the presence service,
// starts both, and writes on standard output, besides the framework's
// traces:
//   "user <user>"                    once the node is open;
//   "status <login>[*] <login>[*]..." whenever the users its Router knows
//                                     change, in login order, a "*" on
//                                     those it has a pipe of its own to;
//   "udp <port>"                     whenever its presence port changes.
// It runs until it is stopped.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "net/base/LockGuard.h"
#include "net/base/ProcessObjects.h"
#include "net/base/User.h"
#include "net/services/Domain.h"
#include "net/services/DomainComponent.h"
#include "net/services/GraphAH.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"

namespace {

using xnf::base::User;

std::mutex g_outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

/// Keeps the users the Router reports.
class Watcher : public xnf::framework::DomainComponent {
 public:
  Watcher() : DomainComponent("Watcher") {}
  void onNewUser(const User& user) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_users.insert(user);
  }
  void onRemoveUser(const User& user) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_users.erase(user);
  }
  std::set<User> users() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_users;
  }

 private:
  std::mutex m_lock;
  std::set<User> m_users;
};

int usage() {
  std::fputs("usage: net_node_host --login <name> [--server <address text>] [--no-presence]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string login;
  std::string server;
  bool presence = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-presence") {
      presence = false;
    } else if ((option == "--login" || option == "--server") && i + 1 < argc) {
      (option == "--login" ? login : server) = argv[++i];
    } else {
      return usage();
    }
  }
  if (login.empty()) return usage();
  signal(SIGPIPE, SIG_IGN);

  xnf::base::ProcessObjects::startup();
  xnf::framework::Domain domain;
  xnf::framework::ServerConnection connection;
  xnf::service::GraphAH graph(xnf::service::nullGraphAHErrorHandler());
  Watcher watcher;
  xnf::framework::DomainInfo& info = domain.getDomainInfo();
  {
    xnf::base::LockGuard guard(info.getMutex());
    info.getLogin().getUser().setLogin(login.c_str());
    info.getLogin().setVersion(xnf::base::Version(xnf::base::String("2.0.0.0")));
    if (!server.empty()) info.getPeerList().setFromText(server.c_str());
  }
  domain.open();
  domain.addDomainComponent(&connection);
  domain.addDomainComponent(&graph);
  domain.addDomainComponent(&watcher);
  say("user " + info.getUser().toString().toCString());
  if (!server.empty()) connection.connect();
  if (presence) graph.start();

  std::string lastStatus;
  std::string lastUdp;
  for (;;) {
    std::map<std::string, bool> seen;
    for (const User& user : watcher.users()) seen[user.getLogin().toCString()] = domain.getRouter().hasPipeTo(user);
    std::string status = "status";
    for (const auto& [name, direct] : seen) status += " " + name + (direct ? "*" : "");
    if (status != lastStatus) say(lastStatus = status);
    const std::string udp = "udp " + std::to_string(graph.getUdpAddress().getPort().get());
    if (presence && udp != lastUdp) say(lastUdp = udp);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
