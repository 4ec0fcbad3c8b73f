/// @brief Messages routed end to end through a chain of three nodes on loopback, one process per node (A here,
/// B and C children of this program), beside the same payloads sent down a raw pipe between two nodes.
//
// A sends each message to C's user; B passes it on; C counts what arrives
// and answers A every kAckEvery messages with the count, by the route it
// learnt. A lets at most kWindow messages be on their way. The reference is
// a pipe from a client to an acceptor in this process, the sender writing
// as fast as the pipe takes the packets, the acceptor's pipe taking and
// counting them: what the routed messages cost on top of the pipes that
// carry them. The reference gathers what its sender queued into full
// writes, so its rate is that of the pipe's writing and reading alone; the
// chain adds, at each of B and C, the hand-over of every message to the
// "callback" thread and the Router's work on it there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "bench/net/PipePair.h"
#include "net/base/Exception.h"
#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/Port.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Protocol.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "net/services/Domain.h"
#include "net/services/DomainComponent.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/Router.h"

extern char** environ;

namespace {

using namespace xnf::base;
using namespace xnf::framework;

constexpr std::int32_t kPayload = 100;
constexpr std::int64_t kMessages = 20000;
/// Messages the sender lets be on their way before it waits for an answer:
/// an application waits for its answers, and without a bound the sender
/// alone would fill the event queues of the nodes.
constexpr std::int64_t kWindow = 4096;
/// C answers every this many messages.
constexpr std::uint32_t kAckEvery = 64;

/// A count that threads wait to see reach a value.
class Counter {
 public:
  void set(std::int64_t value) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_count = value;
    }
    m_changed.notify_all();
  }
  void waitFor(std::int64_t value) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_count >= value; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::int64_t m_count = 0;
};

Peer loopback(std::uint16_t port = 0) { return Peer(Host(loopbackIp, Port(port, true)), Protocol::tcp); }

// ---------------------------------------------------------------- the reference

void BM_RawPipe(benchmark::State& state) {
  netbench::PipePair pair(Protocol::tcp);
  const std::string payload(kPayload, 'p');
  for (auto _ : state) {
    pair.arrived.expect(kMessages);
    for (std::int64_t i = 0; i < kMessages; ++i) {
      pair.client().writeRaw(payload.data(), kPayload);
      pair.client().send();
    }
    pair.arrived.wait();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// ---------------------------------------------------------------- the nodes

/// Sends the benchmark's messages (A), counts and answers them (C).
class Endpoint : public DomainComponent {
 public:
  static constexpr std::uint16_t kMessage = 1;
  static constexpr std::uint16_t kAnswer = 2;
  /// Asks for an answer at once.
  static constexpr std::uint16_t kSync = 3;

  Endpoint() : DomainComponent("Endpoint") {}

  void dispatch() override {
    MessageReader* message = popMessage();
    if (message == nullptr) return;
    try {
      std::uint16_t kind = 0;
      message->readWord(kind);
      if (kind == kAnswer) {
        std::uint32_t count = 0;
        message->readDword(count);
        answered.set(count);
      } else if (kind == kSync || ++m_received % kAckEvery == 0 || m_received == 1) {
        MessageWriter* answer = newMessage();
        answer->writeWord(kAnswer);
        answer->writeDword(m_received);
        sendTo(answer, getSender(message));
      }
    } catch (const Exception&) {
    }
    releaseMessage(message);
  }

  void sendPayload(const std::string& payload, const User& to, std::uint16_t kind = kMessage) {
    MessageWriter* message = newMessage();
    message->writeWord(kind);
    message->writeRaw(payload.data(), static_cast<std::int32_t>(payload.size()));
    sendTo(message, to);
  }

  Counter answered;

 private:
  std::uint32_t m_received = 0;  // the "callback" thread's
};

/// Hands the pipes it opens or is given to its Router.
class Linker : public DomainComponent {
 public:
  Linker() : DomainComponent("Linker") {}
  void dispatchPipe() override {
    if (Pipe* pipe = popPipe()) getRouter().addPipe(pipe, UserList());
  }
  void connect(const User& to) {
    Pipe* pipe = newPipe(to.getPeer(), true);
    pipe->send();
    pipe->setUser(to);
    getRouter().addPipe(pipe, UserList());
  }
};

class Node {
 public:
  explicit Node(const char* login) {
    domain.getDomainInfo().getLogin().getUser().setLogin(login);
    domain.getDomainInfo().setLocalAddress(loopback());
    domain.open();
    domain.addDomainComponent(&linker);
    domain.addDomainComponent(&endpoint);
  }
  ~Node() {
    domain.removeDomainComponent(&endpoint);
    domain.removeDomainComponent(&linker);
    domain.close();
  }
  User user() { return domain.getDomainInfo().getUser(); }
  void link(const User& to) {
    linker.connect(to);
    while (!domain.getRouter().hasPipeTo(to)) usleep(1000);
  }

  Domain domain;
  Linker linker;
  Endpoint endpoint;
};

User userAt(const char* login, std::uint16_t port) {
  User user;
  user.setLogin(login);
  user.setPeer(loopback(port));
  return user;
}

/// The body of a child process: the node, linked to another when asked;
/// its port on descriptor 3 (standard output takes the trace); it stops
/// when standard input closes.
int runNode(int argc, char** argv) {
  ProcessObjects::startup();
  {
    Node node(argv[2]);
    if (argc >= 5) node.link(userAt(argv[4], static_cast<std::uint16_t>(std::atoi(argv[3]))));
    const std::string port = std::to_string(node.user().getPeer().getPort().get()) + "\n";
    if (::write(3, port.data(), port.size()) < 0) return 1;
    ::close(3);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
  }
  ProcessObjects::shutdown();
  return 0;
}

/// A node in a process of its own, running this program.
class ChildNode {
 public:
  explicit ChildNode(const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv{"/proc/self/exe", "--node"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (spawned != 0) throw std::runtime_error("spawn");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    m_port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
    if (m_port == 0) throw std::runtime_error("node did not start");
  }
  ~ChildNode() {
    ::close(m_stdin);
    waitpid(m_pid, nullptr, 0);
  }
  ChildNode(const ChildNode&) = delete;
  ChildNode& operator=(const ChildNode&) = delete;

  std::uint16_t port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::uint16_t m_port = 0;
};

void BM_RoutedChain(benchmark::State& state) {
  ChildNode c({"C"});
  ChildNode b({"B", std::to_string(c.port()), "C"});
  Node a("A");
  const User userC = userAt("C", c.port());
  a.link(userAt("B", b.port()));
  // The first message goes out as a flood (A does not know C yet); C's
  // answer teaches A the road.
  a.endpoint.answered.set(0);
  a.endpoint.sendPayload("hello", userC);
  a.endpoint.answered.waitFor(1);
  const std::string payload(kPayload, 'p');
  std::int64_t sent = 1;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kMessages; ++i) {
      if (i % kAckEvery == 0) a.endpoint.answered.waitFor(sent - kWindow);
      a.endpoint.sendPayload(payload, userC);
      ++sent;
    }
    // Behind every message on the same road: its answer says all arrived.
    a.endpoint.sendPayload("", userC, Endpoint::kSync);
    a.endpoint.answered.waitFor(sent);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_RawPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RoutedChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--node") == 0) return runNode(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  ProcessObjects::startup();
  const int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const auto perSecond = [](double ms) { return ms > 0 ? kMessages / (ms / 1e3) : 0.0; };
    const double raw = perSecond(r.Time("BM_RawPipe"));
    const double chain = perSecond(r.Time("BM_RoutedChain"));
    const double ratio = raw > 0 ? chain / raw : 0.0;
    constexpr double kTarget = 1.0 / 3.0;
    std::printf("raw pipe between two nodes: %.0f messages/s of %d bytes\n", raw, kPayload);
    std::printf("routed A -> B -> C, one process each: %.0f messages/s, ratio %.2f against the raw pipe, target at least %.2f: %s\n",
                chain, ratio, kTarget, ratio >= kTarget ? "met" : "NOT MET");
  });
  ProcessObjects::shutdown();
  return result;
}
