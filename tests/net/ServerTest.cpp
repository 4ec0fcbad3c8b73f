/// @brief Tests of the acceptor: the first-message offer, recycling, attaching, accept failures, destruction.
#include "net/base/Server.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Exception.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/Semaphore.h"
#include "net/base/SocketError.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using namespace xnf::base;
using nettest::eventually;
using nettest::loopbackPeer;
using nettest::ProcessScope;
using nettest::readExactly;
using nettest::Recorder;
using nettest::wireWords;
using nettest::Worker;
using nettest::writeAll;

/// Reads the first word of each pipe offered, then refuses, throws or
/// takes it. A taken pipe is the analyzer's: it listens to it and deletes
/// it at the end.
class Analyzer : public PipeAnalyzer {
 public:
  enum Answer { kRefuse, kThrow, kTake };
  explicit Analyzer(Answer answer) : m_answer(answer) {}
  ~Analyzer() {
    for (Pipe* pipe : m_taken) delete pipe;
  }

  bool analyze(Pipe* pipe) override {
    std::uint16_t word = 0;
    pipe->readWord(word);
    std::lock_guard<std::mutex> guard(m_lock);
    m_seen.push_back(word);
    if (m_answer == kThrow) throw EPacket();
    if (m_answer == kRefuse) return false;
    pipe->setListenerAndCheck(&events);
    m_taken.push_back(pipe);
    return true;
  }

  std::vector<std::uint16_t> seen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
  }
  Pipe* taken(std::size_t i) {
    std::lock_guard<std::mutex> guard(m_lock);
    return i < m_taken.size() ? m_taken[i] : nullptr;
  }

  Recorder events;

 private:
  const Answer m_answer;
  std::mutex m_lock;
  std::vector<std::uint16_t> m_seen;
  std::vector<Pipe*> m_taken;
};

std::uint16_t portOf(const Server& server) { return server.getLocalAddress().getPort().get(); }

/// An acceptor on a free loopback port with an analyzer that takes every
/// pipe, behind the process-wide objects.
struct TakingServer {
  TakingServer() { server.addAnalyzer(&taking); }
  int connect() const { return nettest::connectLoopback(portOf(server)); }

  ProcessScope process;
  Server server{loopbackPeer(0), 15, 30, true};
  Analyzer taking{Analyzer::kTake};
};

/// True once the peer sees its connection end: the pipe over it is gone.
bool endsSoon(int fd) {
  char byte;
  return nettest::readable(fd, 20000) && ::recv(fd, &byte, 1, 0) <= 0;
}

TEST(Server, APipeNobodyTakesIsRecycledAfterEachAnalyzerSawItsFirstMessageFromTheStart) {
  ProcessScope process;
  Server server(loopbackPeer(0), 15, 30, true);
  Analyzer refusing(Analyzer::kRefuse);
  Analyzer throwing(Analyzer::kThrow);
  Analyzer alsoRefusing(Analyzer::kRefuse);
  for (Analyzer* a : {&refusing, &throwing, &alsoRefusing}) server.addAnalyzer(a);
  server.addAnalyzer(&refusing);  // registered once

  const int peer = nettest::connectLoopback(portOf(server));
  writeAll(peer, wireWords({7, 8}));
  EXPECT_TRUE(endsSoon(peer));
  for (Analyzer* a : {&refusing, &throwing, &alsoRefusing}) EXPECT_EQ(a->seen(), std::vector<std::uint16_t>{7});
  EXPECT_EQ(server.getWaitingCount(), 0);
  ::close(peer);
}

TEST(Server, TheAnalyzerThatTakesAPipeGetsItsLaterMessagesAndCanAnswer) {
  ProcessScope process;
  Server server(loopbackPeer(0), 15, 30, true);
  Analyzer refusing(Analyzer::kRefuse);
  Analyzer taking(Analyzer::kTake);
  server.addAnalyzer(&refusing);
  server.addAnalyzer(&taking);

  const int peer = nettest::connectLoopback(portOf(server));
  writeAll(peer, wireWords({1}) + wireWords({2}));
  ASSERT_TRUE(eventually([&] { return taking.taken(0) != nullptr; }));
  EXPECT_EQ(taking.seen(), std::vector<std::uint16_t>{1});
  Pipe& pipe = *taking.taken(0);
  // The second message stays queued for the new owner, or comes as an event.
  ASSERT_TRUE(eventually([&] { return pipe.setListenerAndCheck(&taking.events) > 0; }));
  pipe.nextMessage();
  std::uint16_t word = 0;
  pipe.readWord(word);
  EXPECT_EQ(word, 2);
  pipe.writeWord(3);
  pipe.send();
  EXPECT_EQ(readExactly(peer, wireWords({3}).size()), wireWords({3}));
  EXPECT_EQ(server.getWaitingCount(), 0);
  ::close(peer);
}

TEST(Server, AConnectionThatClosesBeforeItsFirstMessageLeavesNoPipe) {
  TakingServer acceptor;
  const int peer = acceptor.connect();
  ASSERT_TRUE(eventually([&] { return acceptor.server.getWaitingCount() == 1; }));
  ::close(peer);
  EXPECT_TRUE(eventually([&] { return acceptor.server.getWaitingCount() == 0; }));
  EXPECT_TRUE(acceptor.taking.seen().empty());
}

TEST(Server, DestroyingTheServerWakesItsAcceptAndReleasesThePipesStillWaiting) {
  ProcessScope process;
  Analyzer taking(Analyzer::kTake);
  auto server = std::make_unique<Server>(loopbackPeer(0), 15, 30, true);
  server->addAnalyzer(&taking);
  const int waiting = nettest::connectLoopback(portOf(*server));
  ASSERT_TRUE(eventually([&] { return server->getWaitingCount() == 1; }));

  Worker owner;
  EXPECT_TRUE(owner.run([&] { server.reset(); }));  // blocked in accept until now
  EXPECT_TRUE(endsSoon(waiting));
  // A message now reaches no analyzer and no destroyed acceptor.
  writeAll(waiting, wireWords({1}));
  nettest::settle();
  EXPECT_TRUE(taking.seen().empty());
  ::close(waiting);
}

/// Holds the offer inside analyze until released, then refuses.
class HeldAnalyzer : public PipeAnalyzer {
 public:
  bool analyze(Pipe*) override {
    entered.release();
    open.wait(Semaphore::kInfinite);
    return false;
  }
  Semaphore entered{0, 1};
  Semaphore open{0, 1};
};

TEST(Server, AnOfferUnderWayWhenTheServerGoesFinishesSafelyAndRecyclesThePipe) {
  ProcessScope process;
  HeldAnalyzer held;
  auto server = std::make_unique<Server>(loopbackPeer(0), 15, 30, true);
  server->addAnalyzer(&held);
  const int peer = nettest::connectLoopback(portOf(*server));
  writeAll(peer, wireWords({1}));
  ASSERT_TRUE(held.entered.tryWait(20000));
  server.reset();  // the offer still runs on the pipe's thread
  held.open.release();
  EXPECT_TRUE(endsSoon(peer));
  ::close(peer);
}

TEST(Server, AttachingAPipeWithAQueuedMessageOffersItAtOnceOnTheCallersThread) {
  TakingServer acceptor;
  Server& server = acceptor.server;
  Analyzer& taking = acceptor.taking;
  nettest::Listener elsewhere;
  auto* pipe = new Pipe(loopbackPeer(elsewhere.port()), 30, 5);
  const int peer = elsewhere.accept();
  writeAll(peer, wireWords({5}));
  ASSERT_TRUE(eventually([&] { return pipe->removeListener() == 1; }));
  server.attachPipe(pipe);
  EXPECT_EQ(taking.seen(), std::vector<std::uint16_t>{5});
  EXPECT_EQ(taking.taken(0), pipe);
  ::close(peer);
}

TEST(Server, APipeAttachedAfterItClosedIsReleasedAtOnceAndNotLeftWaiting) {
  TakingServer acceptor;
  Server& server = acceptor.server;
  nettest::Listener elsewhere;
  // Its close was heard by nobody: it happened between two owners.
  auto* pipe = new Pipe(loopbackPeer(elsewhere.port()), 30, 5);
  const int peer = elsewhere.accept();
  writeAll(peer, wireWords({6}));
  ::close(peer);
  ASSERT_TRUE(eventually([&] { return pipe->getState() == Pipe::kClosed; }));
  server.attachPipe(pipe);
  EXPECT_TRUE(acceptor.taking.seen().empty());
  EXPECT_EQ(server.getWaitingCount(), 0);
}

TEST(Server, AcceptFailuresDoNotStopTheAcceptorAndRunOutOfDescriptorsWithoutSpinning) {
  TakingServer acceptor;
  Server& server = acceptor.server;
  Analyzer& taking = acceptor.taking;
  // One connection served first: what the acceptor makes of a connection
  // is then known to the sanitizer, whose type check needs a descriptor.
  const int first = acceptor.connect();
  writeAll(first, wireWords({1}));
  ASSERT_TRUE(eventually([&] { return taking.seen().size() == 1; }));
  try {
    SocketError::raise(EMFILE);  // and so is what a failed accept raises
  } catch (const Exception&) {
  }

  // Two clients connect (the system completes them in the backlog) while
  // the process has no descriptor left. An accept already waiting holds
  // one in reserve, so at most one of them gets in.
  std::vector<int> clients{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                           ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  const std::string messages[] = {wireWords({2}), wireWords({3})};
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  rlimit low = limit;
  low.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) filler.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  const sockaddr_in to = nettest::loopbackAddress(portOf(server));
  for (std::size_t i = 0; i < clients.size(); ++i) {
    ASSERT_EQ(::connect(clients[i], reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    writeAll(clients[i], messages[i]);
  }

  const auto before = nettest::cpuTime();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const auto cpu = nettest::cpuTime() - before;
  const auto wall = std::chrono::steady_clock::now() - start;
  const std::size_t seenMeanwhile = taking.seen().size();
  setrlimit(RLIMIT_NOFILE, &limit);
  for (int fd : filler) ::close(fd);
  // Checked once the descriptors are back, which a failure report needs. A
  // loop retrying at once would burn the whole wait on one core.
  EXPECT_LT(cpu, wall / 2);
  EXPECT_LT(seenMeanwhile, 3u);
  EXPECT_TRUE(eventually([&] { return taking.seen().size() == 3; }));
  for (int fd : clients) ::close(fd);
  ::close(first);
}

}  // namespace
