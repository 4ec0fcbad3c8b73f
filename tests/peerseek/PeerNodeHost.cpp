/// @brief A node of the peer tests: the plug-in's network node in a process of its own, driven by a command file.
//
//   peer_node_host --uid <n> --community <c> --server <address text> --commands <file>
//                  [--login <login>] [--accept-raw] [--start]
//
// Builds the network node as the plug-in core does: the own user's login
// is the peer name "YV-<community>/<uid>" (or the login given, to play a
// sender of another form), the protocol version "2.0.0.0". With --start it
// starts at once, else on the command "start". It writes on standard
// output, besides the framework's traces:
//   "user <user>"                  once the node is assembled;
//   "arrived <login>", "left <login>", "count <n>"
//                                  as its peer component hears them;
//   "received <uid> [<text>]"      for each text taken from the component;
//   "present <uid> <community> yes|no"
//                                  for each "present" command.
// Commands, one per line appended to the file: "start",
// "send <uid> <community> <text>", "present <uid> <community>". It runs
// until it is stopped.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "core/CYVWorkSpace.h"
#include "net/base/Exception.h"
#include "net/base/ProcessObjects.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "peerseek/CNetworkNode.h"
#include "peerseek/CYVComponent.h"
#include "peerseek/CYVComponentListener.h"
#include "tests/peerseek/QuietClientListener.h"

namespace {

using xnf::base::String;

std::mutex g_outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string text(const String& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }

/// Reports what the component tells, and takes each text at once, as the
/// core does on its own thread.
class ReportingListener : public CYVComponentListener {
 public:
  explicit ReportingListener(std::string community) : m_community(std::move(community)) {}

  void onUserArrived(CYVComponent*, const xnf::base::User& user) override { say("arrived " + text(user.getLogin())); }
  void onUserLeft(CYVComponent*, const xnf::base::User& user) override { say("left " + text(user.getLogin())); }
  void onReceived(CYVComponent* component) override {
    String received;
    const std::int32_t uid = component->receive(received, m_community.c_str());
    say("received " + std::to_string(uid) + " [" + text(received) + "]");
  }
  void onUserCount(CYVComponent*, std::int32_t count) override { say("count " + std::to_string(count)); }

 private:
  const std::string m_community;
};

int usage() {
  std::fputs(
      "usage: peer_node_host --uid <n> --community <c> --server <address text> --commands <file>"
      " [--login <login>] [--accept-raw] [--start]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string uid;
  std::string community;
  std::string server;
  std::string commands;
  std::string login;
  bool acceptRaw = false;
  bool startNow = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--accept-raw") {
      acceptRaw = true;
    } else if (option == "--start") {
      startNow = true;
    } else if (i + 1 < argc && option == "--uid") {
      uid = argv[++i];
    } else if (i + 1 < argc && option == "--community") {
      community = argv[++i];
    } else if (i + 1 < argc && option == "--server") {
      server = argv[++i];
    } else if (i + 1 < argc && option == "--commands") {
      commands = argv[++i];
    } else if (i + 1 < argc && option == "--login") {
      login = argv[++i];
    } else {
      return usage();
    }
  }
  if (uid.empty() || community.empty() || server.empty() || commands.empty()) return usage();
  signal(SIGPIPE, SIG_IGN);

  xnf::base::ProcessObjects::startup();
  CYVWorkSpace base;
  peertest::QuietClientListener clientListener;
  ReportingListener componentListener(community);
  xnf::base::User own;
  String identifier;
  identifier = std::atoi(uid.c_str());
  own.setLogin(login.empty() ? CYVComponent::getPeerName(identifier, community.c_str()) : String(login.c_str()));
  CNetworkNode node(&clientListener, &componentListener, &base, server.c_str(), xnf::base::Version("2.0.0.0"), own);
  if (acceptRaw) {
    // The raw-pipe path is off in the node as the plug-in builds it; this
    // host plays a node that opened it.
    node.getComponent()->setAcceptRawPipes(true);
  }
  say("user " + text(node.getDomainInfo().getUser().toString()));
  if (startNow) node.start();

  std::ifstream in;
  std::streamoff done = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in.close();
    in.clear();
    in.open(commands);
    if (!in) continue;
    in.seekg(done);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      done = in.tellg();
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "start") {
        node.start();
      } else if (command == "send") {
        int target = 0;
        std::string targetCommunity;
        words >> target >> targetCommunity;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        try {
          node.getComponent()->sendText(rest.c_str(), target, targetCommunity.c_str());
        } catch (const xnf::base::Exception&) {
          say("send failed");
        }
      } else if (command == "present") {
        int target = 0;
        std::string targetCommunity;
        words >> target >> targetCommunity;
        const bool present = node.getComponent()->isPresent(target, targetCommunity.c_str());
        say("present " + std::to_string(target) + " " + targetCommunity + (present ? " yes" : " no"));
      }
    }
  }
}
