/// @brief yvcentral: the stand-in for the central server of the peer network, for tests and demonstrations.
//
//   yvcentral --listen <ip:port:protocol> [--advertise <ip:port:protocol>] [--login <name>] [--relay-capacity <n>]
//             [--community <name>] [--registry <file>]
//
// Listens on the address, accepts the nodes that join it, passes their
// messages on, answers their pings, relays the pipes of users that cannot
// reach each other (at most n at once, 100 by default) and answers the
// plug-ins' requests about their users (new users join the community,
// "public" by default; the registry is kept in the file, else in memory),
// until SIGTERM or SIGINT. Each part of the server has an option of its own.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "central/CentralNode.h"
#include "net/base/Exception.h"
#include "net/base/ProcessObjects.h"

namespace {

using yvcentral::CentralOptions;

int usage() {
  std::fputs(
      "usage: yvcentral --listen <ip:port:protocol> [--advertise <ip:port:protocol>] [--login <name>]"
      " [--relay-capacity <n>] [--community <name>] [--registry <file>]\n",
      stderr);
  return 2;
}

/// An address option: a text that does not make a Peer is refused.
bool parsePeer(const char* text, xnf::base::Peer& peer) { return peer.parse(text) && !peer.getPort().isNull(); }

/// Longest community name: it becomes part of every peer name.
constexpr std::size_t kMaximumCommunity = 32;

/// A community name goes into every peer name "YV-<community>/<uid>": no
/// "/", no blank, no control byte, and not empty.
bool validCommunity(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > kMaximumCommunity) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7F || c == '/') return false;
  }
  return true;
}

/// Each option with a value, and what it does with it; false refuses it.
const std::map<std::string, std::function<bool(CentralOptions&, const char*)>>& optionTable() {
  static const std::map<std::string, std::function<bool(CentralOptions&, const char*)>> table = {
      {"--listen", [](CentralOptions& o, const char* v) { return parsePeer(v, o.listen); }},
      {"--advertise",
       [](CentralOptions& o, const char* v) {
         o.advertised = true;
         o.advertise.parse(v);
         return true;
       }},
      {"--relay-capacity",
       [](CentralOptions& o, const char* v) {
         char* end = nullptr;
         const long n = std::strtol(v, &end, 10);
         if (end == v || *end != '\0' || n < 1 || n > 1000000) return false;
         o.relayCapacity = static_cast<std::int32_t>(n);
         return true;
       }},
      {"--community",
       [](CentralOptions& o, const char* v) {
         o.community = v;
         return validCommunity(v);
       }},
      {"--registry",
       [](CentralOptions& o, const char* v) {
         o.registryFile = v;
         return std::strlen(v) > 0;
       }},
      {"--login",
       [](CentralOptions& o, const char* v) {
         o.login = v;
         return std::strlen(v) > 0;
       }},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  CentralOptions options;
  bool listening = false;
  for (int i = 1; i < argc; i += 2) {
    const auto option = optionTable().find(argv[i]);
    if (option == optionTable().end() || i + 1 >= argc || !option->second(options, argv[i + 1])) return usage();
    listening = listening || std::strcmp(argv[i], "--listen") == 0;
  }
  if (!listening) return usage();

  // Blocked before any thread starts, so that every thread inherits the
  // mask and only the wait below takes the signals.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  xnf::base::ProcessObjects::startup();
  int status = 0;
  try {
    yvcentral::CentralNode node(options);
    std::printf("user %s\n", node.user().toString().toCString().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
  } catch (const yvcentral::RegistryError& error) {
    std::fprintf(stderr, "yvcentral: the registry file %s cannot be used (%s); it is left as it is\n",
                 options.registryFile.c_str(), error.what());
    status = 1;
  } catch (const xnf::base::Exception&) {
    std::fputs("yvcentral: cannot listen on the address\n", stderr);
    status = 1;
  }
  xnf::base::ProcessObjects::shutdown();
  return status;
}
