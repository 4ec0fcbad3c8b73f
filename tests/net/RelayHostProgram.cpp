/// @brief A small program for the two-process relay test: a node whose only service is the relay host.
//
//   net_relay_host <capacity>
//
// Opens a Domain on a free loopback port with a relay host of that
// capacity, writes "port <n>" on standard output, and relays until it is
// stopped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/base/Exception.h"
#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Peer.h"
#include "net/base/Port.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Protocol.h"
#include "net/services/Domain.h"
#include "net/services/PipeShuntFactory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: net_relay_host <capacity>\n", stderr);
    return 2;
  }
  using namespace xnf::base;
  ProcessObjects::startup();
  try {
    xnf::framework::Domain domain;
    domain.getDomainInfo().getLogin().getUser().setLogin("relay");
    domain.getDomainInfo().setLocalAddress(Peer(Host(loopbackIp, Port()), Protocol::tcp));
    domain.open();
    xnf::service::PipeShuntFactory relay(static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10)));
    domain.addDomainComponent(&relay);
    const std::string line = "port " + std::to_string(domain.getDomainInfo().getLocalAddress().getPort().get()) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    for (;;) pause();
  } catch (const Exception&) {
    std::fputs("error cannot open the node\n", stdout);
    return 1;
  }
}
