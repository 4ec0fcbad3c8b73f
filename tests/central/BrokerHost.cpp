/// @brief A node of the broker road tests: the server connection, the connection broker and a relay host, asking for a pipe when told.
//
//   net_broker_host --login <name> --server <address text> [--request <login> [--after <login>]]
//
// Opens a Domain (listening as a node does: 0.0.0.0, a free port, the
// tunnel), joins the server, and carries the connection broker, a relay
// host and the taker of the pipes handed to this node (it answers each
// text with "<login> got <text>"). With --request it asks its broker for a
// pipe to the user of that login once the broker has settled how to reach
// it (and, with --after, once it has probed the user of that login too),
// then writes on standard output, besides the framework's traces:
//   "user <user>"        once the node is open;
//   "ready <status>"     when the pipe is handed over, or "failed";
//   "reply <text>"       for each answer to the two texts it sends.
// It runs until it is stopped.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "net/base/LockGuard.h"
#include "net/base/ProcessObjects.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "net/services/Domain.h"
#include "net/services/GraphAH.h"
#include "net/services/PipeFactory.h"
#include "net/services/PipeShuntFactory.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"
#include "net/services/UserData.h"
#include "tests/net/BrokerEnds.h"

namespace {

using xnf::base::User;
using xnf::service::PipeFactory;

std::mutex g_outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int usage() {
  std::fputs("usage: net_broker_host --login <name> --server <address text> [--request <login> [--after <login>]]\n",
             stderr);
  return 2;
}

/// The user of the login once the Router knows it and the broker knows
/// how to reach it well enough to decide.
bool settled(xnf::framework::Router& router, PipeFactory& broker, const std::string& login, User& found,
             bool decided = true) {
  xnf::base::UserList users;
  router.getUsersOfLogin(login.c_str(), users);
  for (const User& user : users) {
    std::int32_t in = 0;
    std::int32_t out = 0;
    broker.getReach(user, in, out);
    if (!decided && out != xnf::service::REACH_UNKNOWN) {
      found = user;
      return true;
    }
    if (out == xnf::service::REACH_YES || (out == xnf::service::REACH_NO && in != xnf::service::REACH_UNKNOWN)) {
      found = user;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string login;
  std::string server;
  std::string target;
  std::string after;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--login") {
      login = argv[i + 1];
    } else if (option == "--server") {
      server = argv[i + 1];
    } else if (option == "--request") {
      target = argv[i + 1];
    } else if (option == "--after") {
      after = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (login.empty() || server.empty() || argc % 2 == 0) return usage();
  signal(SIGPIPE, SIG_IGN);

  xnf::base::ProcessObjects::startup();
  xnf::framework::Domain domain;
  xnf::framework::ServerConnection connection;
  // Not started: no presence datagrams, only the answers to the pings
  // through which the nodes meet behind the server.
  xnf::service::GraphAH graph(xnf::service::nullGraphAHErrorHandler());
  PipeFactory broker(30, 15);
  xnf::service::PipeShuntFactory relay(xnf::service::PipeShuntFactory::kDefaultCapacity);
  nettest::Taker taker(login.c_str());
  nettest::Requester requester;
  xnf::framework::DomainInfo& info = domain.getDomainInfo();
  {
    xnf::base::LockGuard guard(info.getMutex());
    info.getLogin().getUser().setLogin(login.c_str());
    info.getLogin().setVersion(xnf::base::Version(xnf::base::String("2.0.0.0")));
    info.getPeerList().setFromText(server.c_str());
  }
  domain.open();
  domain.addDomainComponent(&connection);
  domain.addDomainComponent(&broker);
  domain.addDomainComponent(&relay);
  domain.addDomainComponent(&graph);
  domain.addDomainComponent(&taker);
  say("user " + info.getUser().toString().toCString());
  connection.connect();

  bool asked = false;
  for (int round = 0;; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (target.empty() || asked) continue;
    // The server's join pings the users already there; a node that joins
    // later is met when it answers a ping of its own.
    if (round % 20 == 0) graph.pingAll();
    User user;
    if (!settled(domain.getRouter(), broker, target, user)) continue;
    User probed;
    if (!after.empty() && !settled(domain.getRouter(), broker, after, probed, false)) continue;
    asked = true;
    broker.requestPipe(user, &requester);
    nettest::PipeEnd* end = requester.waitReady();
    if (end == nullptr) {
      say("failed");
      continue;
    }
    say("ready " + requester.status());
    end->hello("hello");
    say("reply " + end->next());
    end->say("again");
    say("reply " + end->next());
  }
}
