/// @brief Routing between two honest nodes through the stand-in server while strangers send it wrong passwords and
/// joins naming registered logins, beside the same routing with nobody else about.
//
// The server (yvcentral's node), two nodes of registered users joined with
// the proofs their wake-ups gave, and the strangers run in this process on
// loopback. A sends B one message at a time and waits for B's answer: each
// round trip crosses the server's Router twice. The load: four threads
// sending wake-ups with wrong passwords for the users' uids as fast as they
// are answered, and forty joins a second naming the users' logins without
// a proof, each kept open a second. The reference is the same round trips
// with no load; the target is a ratio (loaded rate / unloaded rate) of at
// least 0.8: a stranger's guesses and joins cost the stranger, not the
// routing of the users.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/core/BenchSupport.h"
#include "central/CentralNode.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/ProcessObjects.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/Domain.h"
#include "net/services/DomainComponent.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/NodeID.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"

namespace {

using namespace xnf::base;
using namespace xnf::framework;

constexpr int kRoundTrips = 200;
constexpr int kWrongPasswordThreads = 4;
constexpr int kJoinsPerSecond = 40;

/// Waits for what a pipe receives and closes.
class Waiter : public PipeObserver {
 public:
  void received(Pipe*) override { note(m_received); }
  void closed(Pipe*) override { note(m_closed); }
  void cantConnect(Pipe*) override { note(m_closed); }
  void connected(Pipe*) override {}
  void active(Pipe*) override {}
  /// True once something came, false when the pipe ended first or the
  /// seconds passed.
  bool waitReceived(int seconds = 20) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(seconds), [this] { return m_received > 0 || m_closed > 0; });
    return m_received > 0;
  }

 private:
  void note(int& what) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++what;
    }
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_received = 0;
  int m_closed = 0;
};

/// A free port on loopback, for the server to listen on.
std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

/// One request of the plug-in on a plain pipe, as the restore sends it;
/// the answer's kind, and for REGISTERED the proof after the uid.
std::uint8_t request(const Peer& server, std::uint8_t kind, const std::vector<std::string>& texts,
                     const std::vector<std::uint32_t>& dwords, const std::string& order, std::string* proof = nullptr) {
  Waiter events;
  Pipe pipe(server, &events, 30, 5);
  pipe.writeString(String("CYVHeader"));
  pipe.writeObject(CYVHeader(kind, Version(String("2.0.0.0")), User()));
  std::size_t t = 0;
  std::size_t d = 0;
  for (const char field : order) {
    if (field == 's') {
      pipe.writeString(String(texts[t].c_str()));
      ++t;
    } else {
      pipe.writeDword(dwords[d]);
      ++d;
    }
  }
  pipe.send();
  std::uint8_t answer = 0;
  if (events.waitReceived()) {
    try {
      pipe.nextMessage();
      CYVHeader header;
      pipe.readObject(header);
      answer = header.getFct();
      if (answer == YVSRV_REGISTERED && proof != nullptr) {
        std::uint32_t uid = 0;
        pipe.readDword(uid);
        String text;
        pipe.readString(text);
        *proof = text.toCString();
      }
    } catch (const Exception&) {
    }
  }
  pipe.removeListener();
  pipe.close();
  return answer;
}

/// Answers every text with the same text, to its sender; counts the
/// answers it gets.
class Echo : public DomainComponent {
 public:
  Echo() : DomainComponent("Echo") {}
  void dispatch() override {
    MessageReader* message = popMessage();
    if (message == nullptr) return;
    String text;
    bool answer = false;
    try {
      message->readString(text);
      answer = text.length() > 0 && text[0] == 'q';
      if (answer) {
        MessageWriter* reply = newMessage();
        reply->writeString(String("a"));
        sendTo(reply, getSender(message));
      }
    } catch (const Exception&) {
    }
    releaseMessage(message);
    if (!answer) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_answers;
      }
      m_changed.notify_all();
    }
  }
  /// Sends a question to the user and waits for its answer.
  bool roundTrip(const User& to) {
    std::int64_t before = 0;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      before = m_answers;
    }
    MessageWriter* question = newMessage();
    question->writeString(String("q"));
    sendTo(question, to);
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_answers > before; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::int64_t m_answers = 0;
};

/// A user's node: a Domain joined to the server with its proof.
class HonestNode {
 public:
  HonestNode(const std::string& login, const std::string& server, const std::string& proof) {
    DomainInfo& info = m_domain.getDomainInfo();
    {
      LockGuard guard(info.getMutex());
      info.getLogin().getUser().setLogin(String(login.c_str()));
      info.getLogin().setVersion(Version(String("2.0.0.0")));
      info.getPeerList().setFromText(String(server.c_str()));
    }
    info.setJoinProof(String(proof.c_str()));
    m_domain.open();
    m_domain.addDomainComponent(&m_connection);
    m_domain.addDomainComponent(&m_echo);
    m_connection.connect();
    User joined;
    for (int i = 0; i < 3000 && !info.getServerUser(joined); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!info.getServerUser(joined)) throw std::runtime_error("a node did not join the server");
  }
  ~HonestNode() {
    m_domain.removeDomainComponent(&m_echo);
    m_domain.removeDomainComponent(&m_connection);
    m_domain.close();
  }
  User user() { return m_domain.getDomainInfo().getUser(); }
  Echo& echo() { return m_echo; }

 private:
  Domain m_domain;
  ServerConnection m_connection;
  Echo m_echo;
};

/// The server and the two users' nodes, made once.
struct Network {
  Network() {
    const std::string address = "127.0.0.1:" + std::to_string(freePort()) + ":tcp";
    yvcentral::CentralOptions options;
    options.listen = Peer(String(address.c_str()));
    options.community = "lab";
    central = std::make_unique<yvcentral::CentralNode>(options);
    server = options.listen;
    std::string proofs[2];
    for (std::uint32_t uid = 1; uid <= 2; ++uid) {
      const std::string login = "user" + std::to_string(uid);
      request(server, YVSRV_RESTORE_ME, {login, "e@example.org", "pw", "127.0.0.1"}, {1, 0}, "sdssds");
      request(server, YVSRV_WAKE_UP, {"pw", "127.0.0.1"}, {uid, 1, 0, 0}, "ddsdsd", &proofs[uid - 1]);
    }
    a = std::make_unique<HonestNode>("YV-lab/1", address, proofs[0]);
    b = std::make_unique<HonestNode>("YV-lab/2", address, proofs[1]);
    // B's user as the others know it: learnt from a first round trip.
    if (!a->echo().roundTrip(b->user())) throw std::runtime_error("no first round trip");
  }
  std::unique_ptr<yvcentral::CentralNode> central;
  Peer server;
  std::unique_ptr<HonestNode> a;
  std::unique_ptr<HonestNode> b;
};

Network& network() {
  static Network* made = new Network;
  return *made;
}

/// The strangers: wrong passwords and unproven joins until stopped.
class Storm {
 public:
  explicit Storm(const Peer& server) {
    for (int t = 0; t < kWrongPasswordThreads; ++t) {
      m_threads.emplace_back([this, server, t] {
        while (!m_stop) {
          request(server, YVSRV_WAKE_UP, {"wrong", "10.0.0.9"}, {1u + static_cast<std::uint32_t>(t % 2), 1, 0, 0},
                  "ddsdsd");
          ++wakeUps;
        }
      });
    }
    m_threads.emplace_back([this, server] {
      std::deque<std::pair<std::unique_ptr<Waiter>, std::unique_ptr<Pipe>>> open;
      auto next = std::chrono::steady_clock::now();
      for (int n = 0; !m_stop; ++n) {
        auto waiter = std::make_unique<Waiter>();
        auto pipe = std::make_unique<Pipe>(server, waiter.get(), 30, 5);
        pipe->writeWord(SERVER_CONNECTION_CODE);
        pipe->writeObject(NodeID("ServerConnection"));
        pipe->send();
        pipe->writeObject(NodeID("Reconnection"));
        User claimed;
        claimed.setLogin(String(n % 2 == 0 ? "YV-lab/1" : "YV-lab/2"));
        claimed.setPeer(Peer(String(("127.0.0.1:" + std::to_string(7000 + n % 1000) + ":tcp").c_str())));
        pipe->writeObject(claimed);
        pipe->send();
        open.emplace_back(std::move(waiter), std::move(pipe));
        ++joins;
        while (open.size() > static_cast<std::size_t>(kJoinsPerSecond)) {
          open.front().second->removeListener();
          open.front().second->close();
          open.pop_front();
        }
        next += std::chrono::milliseconds(1000 / kJoinsPerSecond);
        std::this_thread::sleep_until(next);
      }
      for (auto& [waiter, pipe] : open) {
        pipe->removeListener();
        pipe->close();
      }
    });
  }
  ~Storm() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
  }
  Storm(const Storm&) = delete;
  Storm& operator=(const Storm&) = delete;

  std::atomic<std::int64_t> wakeUps{0};
  std::atomic<std::int64_t> joins{0};

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

void roundTrips(benchmark::State& state, Network& net) {
  const User to = net.b->user();
  for (auto _ : state) {
    for (int i = 0; i < kRoundTrips; ++i) {
      if (!net.a->echo().roundTrip(to)) {
        state.SkipWithError("a round trip was lost");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BM_RoutingAlone(benchmark::State& state) {
  Network& net = network();
  roundTrips(state, net);
}

void BM_RoutingBesideTheStorm(benchmark::State& state) {
  Network& net = network();
  Storm storm(net.server);
  // The storm under way before the clock runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  roundTrips(state, net);
  state.counters["wrong_passwords"] = static_cast<double>(storm.wakeUps.load());
  state.counters["joins"] = static_cast<double>(storm.joins.load());
}

BENCHMARK(BM_RoutingAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RoutingBesideTheStorm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  ProcessObjects::startup();
  const int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const auto perSecond = [](double ms) { return ms > 0 ? kRoundTrips / (ms / 1e3) : 0.0; };
    const double alone = perSecond(r.Time("BM_RoutingAlone"));
    const double stormed = perSecond(r.Time("BM_RoutingBesideTheStorm"));
    const double ratio = alone > 0 ? stormed / alone : 0.0;
    constexpr double kTarget = 0.8;
    std::printf("round trips A -> server -> B -> server -> A: %.0f a second alone\n", alone);
    std::printf("beside %d threads of wrong passwords and %d unproven joins a second: %.0f a second, ratio %.2f, "
                "target at least %.2f: %s\n",
                kWrongPasswordThreads, kJoinsPerSecond, stormed, ratio, kTarget, ratio >= kTarget ? "met" : "NOT MET");
  });
  // The network is left to the process's end: its threads stop with it.
  std::fflush(stdout);
  std::_Exit(result);
}
