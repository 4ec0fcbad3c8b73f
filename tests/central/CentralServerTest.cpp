/// @brief The stand-in server in a process of its own under hostile load: joins that close at once, a node that stops reading, its listen backlog.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/String.h"
#include "net/services/MessageWriter.h"
#include "tests/central/NodesSupport.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/ServiceNodes.h"

namespace {

using nodetest::central;
using nodetest::Process;
using nettest::ServerProcess;
using nettest::TempFolder;

constexpr const char* kServer = "127.0.0.1:5466:tcp";
constexpr std::uint16_t kPort = 5466;

/// The join of a node's login pipe on a bare socket: the greeting, then
/// the hello claiming the login. A receive buffer given is set before the
/// connection is made, as the system wants it.
int join(const std::string& login, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in address = nettest::loopbackAddress(kPort);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  nettest::writeAll(fd, nettest::joinBytes(login));
  return fd;
}

/// A node that joins, waits for the server's answer and leaves: true when
/// the answer came.
bool joinAndLeave(const std::string& login) {
  const int fd = join(login);
  if (fd < 0) return false;
  char byte = 0;
  const bool answered = nettest::readable(fd, 10000) && ::recv(fd, &byte, 1, 0) == 1;
  ::close(fd);
  return answered;
}

/// The descriptors the process holds open.
int descriptors(pid_t pid) {
  DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (folder == nullptr) return -1;
  int n = 0;
  while (const dirent* entry = ::readdir(folder)) n += entry->d_name[0] != '.' ? 1 : 0;
  ::closedir(folder);
  return n;
}

/// True once the server, asked for its counts, tells these (within 20 s).
bool serverCounts(Process& server, int users, int pipes) {
  const std::string line = "users " + std::to_string(users) + " pipes " + std::to_string(pipes) + "\n";
  for (int i = 0; i < 200; ++i) {
    const int before = server.count("users ");
    server.signal(SIGUSR1);
    if (!server.waitFor("users ", before + 1)) return false;
    const std::string log = server.log();
    if (log.compare(log.rfind("users "), line.size(), line) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

/// What a run of the sanitizers leaves in a log when it finds a fault.
bool sanitizerSpoke(const std::string& log) {
  return log.find("runtime error") != std::string::npos || log.find("Sanitizer") != std::string::npos;
}

TEST(CentralServer, JoinsThatCloseAtOnceLeaveNothingBehindAndTheServerEndsCleanlyOnFewDescriptors) {
  PRIVATE_NETWORK();
  const std::string prlimit = ServerProcess::find("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "no prlimit (util-linux) to lower the server's descriptor limit";
  TempFolder folder;
  // 128 descriptors: fewer than the joins below, so that a pipe kept for
  // each of them would run the server out long before the end.
  Process server(folder, "server", {prlimit, "--nofile=128:128", YV_CENTRAL, "--listen", kServer});
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  const int idle = descriptors(server.pid());
  ASSERT_GT(idle, 0);

  // Each closes as soon as its hello is written: the close may come while
  // the pipe passes from the acceptor to the Router.
  for (int i = 0; i < 300; ++i) {
    const int fd = join("YV-gone/" + std::to_string(i));
    ASSERT_GE(fd, 0) << i;
    ::close(fd);
    if (i % 50 == 49) {
      ASSERT_TRUE(joinAndLeave("YV-ping/" + std::to_string(i))) << "unanswered after " << i;
    }
  }
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(joinAndLeave("YV-node/" + std::to_string(i))) << i;

  EXPECT_TRUE(nettest::eventually([&] { return descriptors(server.pid()) == idle; }))
      << descriptors(server.pid()) << " open, " << idle << " when idle";
  EXPECT_TRUE(serverCounts(server, 0, 0)) << server.log();
  EXPECT_EQ(server.end(), 0);
  EXPECT_FALSE(sanitizerSpoke(server.log())) << server.log();
}

/// Two nodes of this process joined to the server on loopback.
struct TalkerAndListener {
  TalkerAndListener() {
    talker.connection.connect();
    listener.connection.connect();
  }
  /// Both joined, and the listener has heard of the talker.
  bool joined() {
    const xnf::base::String server("YVServer");
    return nettest::eventually([&] { return talker.router().isUserKnown(server); }) &&
           nettest::eventually([&] { return listener.router().isUserKnown(server); });
  }

  nettest::ProcessScope process;
  nettest::TestClock clock;
  nettest::ServiceNode talker{"YV-lab/1", clock, nettest::loopbackPeer(kPort)};
  nettest::ServiceNode listener{"YV-lab/2", clock, nettest::loopbackPeer(kPort)};
};

/// A component message of the test: its name, then bytes that make it the
/// size of the heavy traffic of a network (64 KB).
void broadcastHeavy(nettest::Probe& probe, const std::string& name) {
  static const std::string filler(64 * 1024, 'f');
  xnf::framework::MessageWriter* message = probe.newMessage();
  message->writeString(name.c_str());
  message->writeRaw(filler.data(), static_cast<std::int32_t>(filler.size()));
  probe.broadcast(message);
}

TEST(CentralServer, ANodeThatStopsReadingHoldsUpNobodyAndLosesOnlyWhatIsPassedOnToIt) {
  PRIVATE_NETWORK();
  TempFolder folder;
  Process server(folder, "server", central(kServer));
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  TalkerAndListener nodes;
  ASSERT_TRUE(nodes.joined());
  nettest::ServiceNode& talker = nodes.talker;
  nettest::ServiceNode& listener = nodes.listener;

  // Joins, then takes nothing, with the smallest receive buffer there is.
  const int silent = join("YV-lab/9", 1);
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(serverCounts(server, 3, 3)) << server.log();

  // Well under the 10 s that a write to the silent node could wait.
  constexpr auto kBound = std::chrono::seconds(5);
  // What the talker sends takes its share of the silent node's queue, and
  // the rest is dropped: the silent node is not given up for it.
  const std::string dropped = "\tRouter\tpassOn\tDropped ";
  int sent = 0;
  for (; sent < 2000 && server.count(dropped) == 0; ++sent) {
    const std::string name = "heavy " + std::to_string(sent);
    const auto start = std::chrono::steady_clock::now();
    broadcastHeavy(talker.probe, name);
    ASSERT_TRUE(listener.probe.waitFor(name)) << server.log();
    ASSERT_LT(std::chrono::steady_clock::now() - start, kBound) << name;
  }
  EXPECT_GE(server.count(dropped), 1) << "after " << sent << " messages";
  // The others' traffic goes on beside it.
  for (int i = 0; i < 20; ++i) broadcastHeavy(talker.probe, "after the drop " + std::to_string(i));
  EXPECT_TRUE(listener.probe.waitFor("after the drop 19"));
  EXPECT_EQ(server.count("Slow consumer"), 0) << server.log();
  // A node that takes nothing at all is cut by its writes' time-out.
  EXPECT_TRUE(serverCounts(server, 2, 2)) << server.log();
  ::close(silent);
}

TEST(CentralServer, LongFieldsCrossTheServerWholeAndNoByteOfAFreshBlockReachesTheReceiver) {
  PRIVATE_NETWORK();
  TempFolder folder;
  // In a sanitizer build every block the server takes is filled with the
  // marker, which the texts never hold: a byte of memory not written from
  // the wire shows as a marker. Elsewhere the comparison alone holds.
  constexpr unsigned char kMarker = 0xA5;
  const char* const inherited = std::getenv("ASAN_OPTIONS");
  const std::string previous = inherited != nullptr ? inherited : "";
  const std::string filled = previous + (previous.empty() ? "" : ":") +
                             "malloc_fill_byte=" + std::to_string(kMarker) + ":max_malloc_fill_size=268435456";
  setenv("ASAN_OPTIONS", filled.c_str(), 1);
  Process server(folder, "server", central(kServer));
  if (inherited != nullptr) {
    setenv("ASAN_OPTIONS", previous.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  TalkerAndListener nodes;
  ASSERT_TRUE(nodes.joined());
  nettest::ServiceNode& talker = nodes.talker;
  nettest::ServiceNode& listener = nodes.listener;
  const xnf::base::String serverLogin("YVServer");

  // Another user's long texts pass first, so that the server's memory holds
  // bytes of theirs to be mistaken for the next ones.
  unsigned seed = 0;
  for (const std::size_t size : nettest::kLongFieldSizes) {
    for (int round = 0; round < 2; ++round) {
      const std::string sent = nettest::patternBytes(size, ++seed, kMarker);
      xnf::framework::MessageWriter* message = talker.probe.newMessage();
      message->writeRaw(sent.data(), static_cast<std::int32_t>(sent.size()));
      talker.probe.sendTo(message, listener.user());
      const std::size_t before = static_cast<std::size_t>(seed - 1);
      ASSERT_TRUE(nettest::eventually([&] { return listener.probe.arrivals().size() > before; })) << size;
      const auto arrival = listener.probe.arrivals().back();
      EXPECT_EQ(arrival.neighbour.getLogin(), serverLogin);
      EXPECT_EQ(nettest::firstDifference(arrival.text, sent), std::string::npos) << size << " bytes";
      EXPECT_EQ(arrival.text.find(static_cast<char>(kMarker)), std::string::npos) << size << " bytes";
    }
  }
  EXPECT_FALSE(sanitizerSpoke(server.log())) << server.log();
}

/// The listen backlog of the socket listening on the port, as ss shows it
/// (its Send-Q column), or -1.
int backlogOf(TempFolder& folder, std::uint16_t port) {
  const std::string ss = ServerProcess::find("ss");
  if (ss.empty()) return -1;
  {
    ServerProcess listing({ss, "-ltnH"}, folder.path("ss.log"));
    if (listing.wait(10) != 0) return -1;
  }
  std::istringstream lines(folder.read("ss.log"));
  const std::string local = "127.0.0.1:" + std::to_string(port);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string state;
    int received = 0;
    int backlog = -1;
    std::string address;
    fields >> state >> received >> backlog >> address;
    if (address == local) return backlog;
  }
  return -1;
}

TEST(CentralServer, TheServerListensWithTheSystemsLargestBacklogAndANodeWithItsOwn) {
  PRIVATE_NETWORK();
  if (ServerProcess::find("ss").empty()) GTEST_SKIP() << "no ss (iproute2) to read the backlogs";
  TempFolder folder;
  Process server(folder, "server", central(kServer));
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  // The system caps every backlog at its own setting.
  int system = SOMAXCONN;
  if (FILE* setting = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
    if (std::fscanf(setting, "%d", &system) != 1) system = SOMAXCONN;
    std::fclose(setting);
  }
  EXPECT_EQ(backlogOf(folder, kPort), std::min(SOMAXCONN, system));

  nettest::ProcessScope process;
  nettest::TestClock clock;
  nettest::ServiceNode node("YV-lab/1", clock);
  EXPECT_EQ(backlogOf(folder, node.address().getPort().get()), xnf::framework::Domain::kBacklog);
}

}  // namespace
