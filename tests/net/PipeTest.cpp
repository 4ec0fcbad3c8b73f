/// @brief Tests of the pipe: queueing while connecting, keep-alive, receiving, listeners, the packet read deadline.
#include "net/base/Pipe.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/CallbackThread.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/PacketQueue.h"
#include "net/base/PipeWriter.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using namespace xnf::base;
using nettest::eventually;
using nettest::HeldProxy;
using nettest::kPing;
using nettest::kPong;
using nettest::Listener;
using nettest::loopbackPeer;
using nettest::ProcessScope;
using nettest::QuickPipe;
using nettest::readExactly;
using nettest::Recorder;
using nettest::wireWords;
using nettest::Worker;
using nettest::writeAll;

/// The first word of the pipe's current message.
std::uint16_t firstWord(Pipe& pipe) {
  std::uint16_t word = 0;
  pipe.readWord(word);
  return word;
}

/// A client pipe connected to a bare peer on loopback, its events
/// recorded (the hook set before the pipe exists).
struct PipeToBarePeer {
  explicit PipeToBarePeer(std::uint32_t keepAliveMs, std::function<void(Recorder::Kind, Pipe*)> hook = {},
                          bool listened = true)
      : pipe((events.hook = std::move(hook),
              std::make_unique<QuickPipe>(loopbackPeer(listener.port()), listened ? &events : nullptr, keepAliveMs))),
        peer(listener.accept()) {}
  ~PipeToBarePeer() { closePeer(); }
  void closePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }

  Listener listener;
  Recorder events;
  std::unique_ptr<QuickPipe> pipe;
  int peer;
};

TEST(Pipe, MessagesSentWhileConnectingGoOutFirstAndInOrderOnceOpen) {
  ProcessScope process;
  HeldProxy proxy;
  Recorder events;
  Pipe pipe(loopbackPeer(9), &events, 30, 5);
  ASSERT_TRUE(proxy.waitRequest());
  EXPECT_EQ(pipe.getState(), Pipe::kConnecting);

  pipe.writeWord(1);
  pipe.send();
  Packet* made = nettest::wordPacket({2});
  pipe.sendPacket(made);
  made->release();  // the queue holds its own reference
  EXPECT_EQ(pipe.getState(), Pipe::kConnecting);

  proxy.open();
  ASSERT_TRUE(events.waitFor(Recorder::kConnected));
  // The state tells, not the count of the semaphore: a second waiter on an
  // open pipe is not held for its whole time.
  for (int i = 0; i < 2; ++i) {
    auto open = std::async(std::launch::async, [&] { return pipe.waitOpen(60000); });
    ASSERT_EQ(open.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(open.get());
  }
  pipe.writeWord(3);
  pipe.writeWord(4);
  pipe.send();
  EXPECT_EQ(readExactly(proxy.fd(), wireWords({1}).size() + wireWords({2}).size() + wireWords({3, 4}).size()),
            wireWords({1}) + wireWords({2}) + wireWords({3, 4}));
  EXPECT_EQ(events.count(Recorder::kConnected), 1);
}

TEST(Pipe, LongStringFieldsCrossThePipeWholeBothWays) {
  ProcessScope process;
  PipeToBarePeer link(30000);
  ASSERT_GE(link.peer, 0);
  ASSERT_TRUE(link.events.waitFor(Recorder::kConnected));
  std::vector<std::string> fields;
  std::string stream;
  for (const std::size_t size : nettest::kLongFieldSizes) {
    fields.push_back(nettest::patternBytes(size, static_cast<unsigned>(fields.size())));
    Packet* packet = nettest::wordPacket({7});
    packet->writeRaw(fields.back().data(), static_cast<std::int32_t>(size));
    const std::string form = nettest::wireBytes(*packet);
    stream += form;
    // Out: the bytes the socket carries are the packet's.
    link.pipe->sendPacket(packet);
    packet->release();
    EXPECT_EQ(nettest::firstDifference(readExactly(link.peer, form.size()), form), std::string::npos) << size;
  }
  // In: the peer writes them back to back, in the socket's own pieces.
  std::thread writer([&] { writeAll(link.peer, stream); });
  for (const std::string& sent : fields) {
    link.pipe->receive();
    std::uint16_t word = 0;
    String field;
    link.pipe->readWord(word);
    link.pipe->readString(field);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(nettest::firstDifference(std::string(field.data(), static_cast<std::size_t>(field.length())), sent),
              std::string::npos)
        << sent.size() << " bytes";
  }
  writer.join();
}

TEST(Pipe, AFailedConnectionGivesOneCantConnectThenSendsAreDroppedQuietly) {
  ProcessScope process;
  Recorder events;
  Pipe pipe(loopbackPeer(nettest::refusingPort()), &events, 30, 5);
  ASSERT_TRUE(events.waitFor(Recorder::kCantConnect));
  nettest::settle();
  EXPECT_EQ(events.count(Recorder::kCantConnect), 1);
  EXPECT_EQ(events.total(), 1);  // no closed, no connected
  EXPECT_EQ(pipe.getState(), Pipe::kClosed);
  EXPECT_FALSE(pipe.waitOpen(0));

  pipe.writeWord(1);
  EXPECT_NO_THROW(pipe.send());
  Packet* made = nettest::wordPacket({2});
  EXPECT_NO_THROW(pipe.sendPacket(made));
  made->release();
  EXPECT_THROW(pipe.receive(), EPipe);
}

TEST(Pipe, ASilentPeerGetsAPingAfterOnePeriodAndThePipeClosesAfterTheNext) {
  ProcessScope process;
  PipeToBarePeer bare(100);
  ASSERT_GE(bare.peer, 0);
  EXPECT_EQ(readExactly(bare.peer, 4), kPing);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kClosed));
  nettest::settle();
  EXPECT_EQ(bare.events.count(Recorder::kClosed), 1);
  EXPECT_EQ(bare.events.count(Recorder::kReceived), 0);
  EXPECT_EQ(bare.pipe->getState(), Pipe::kClosed);
}

TEST(Pipe, APingFromThePeerIsAnsweredAtOnceAndHeardAsActivityAndNoPeriodMeansNoPing) {
  ProcessScope process;
  PipeToBarePeer bare(0);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kConnected));
  writeAll(bare.peer, kPing);
  EXPECT_EQ(readExactly(bare.peer, 4), kPong);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kActive));
  writeAll(bare.peer, kPong);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kActive, 2));
  EXPECT_EQ(bare.events.count(Recorder::kReceived), 0);
  // Without a keep-alive period the pipe waits for traffic without limit.
  EXPECT_FALSE(nettest::readable(bare.peer, 300));
  EXPECT_EQ(bare.pipe->getState(), Pipe::kOpen);
}

TEST(Pipe, ReceiveOnThePipesOwnThreadReadsTheSocketItselfAndInAHandlerFindsTheQueuedPacket) {
  ProcessScope process;
  std::vector<std::uint16_t> words;
  PipeToBarePeer bare(0, [&words](Recorder::Kind kind, Pipe* pipe) {
    if (kind != Recorder::kConnected && kind != Recorder::kReceived) return;
    pipe->receive();  // an answer awaited in the handler itself
    words.push_back(firstWord(*pipe));
  });
  writeAll(bare.peer, wireWords({10}));  // read by the connected handler
  ASSERT_TRUE(eventually([&] { return words.size() == 1; }));
  writeAll(bare.peer, wireWords({20}));  // queued, then the received handler takes it
  ASSERT_TRUE(bare.events.waitFor(Recorder::kReceived));
  EXPECT_EQ(words, (std::vector<std::uint16_t>{10, 20}));
  EXPECT_EQ(bare.events.count(Recorder::kReceived), 1);
}

TEST(Pipe, APipeDeletedByTheHandlerOfItsLastEventOnItsOwnThreadEndsCleanly) {
  // What happens when a pipe is recycled after the recycle thread stopped
  // (the unload): it is deleted at once, by its own thread.
  ProcessScope process;
  Listener listener;
  Recorder events;
  std::atomic<bool> deleted{false};
  events.hook = [&](Recorder::Kind kind, Pipe* self) {
    if (kind != Recorder::kClosed) return;
    delete self;
    deleted = true;
  };
  new QuickPipe(loopbackPeer(listener.port()), &events, 0);
  const int peer = listener.accept();
  ASSERT_TRUE(events.waitFor(Recorder::kConnected));
  ::close(peer);
  EXPECT_TRUE(eventually([&] { return deleted.load(); }));
  nettest::settle();  // the thread's last steps, which the sanitizer watches
}

TEST(Pipe, AReceiveBlockedInAnotherThreadEndsWithEPipeWhenTheConnectionDrops) {
  ProcessScope process;
  PipeToBarePeer bare(0);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kConnected));
  Worker reader;
  std::atomic<bool> failed{false};
  auto done = reader.post([&] {
    try {
      bare.pipe->receive();
    } catch (const EPipe&) {
      failed = true;
    }
  });
  nettest::settle();
  EXPECT_TRUE(nettest::isPending(done));
  bare.closePeer();
  ASSERT_TRUE(nettest::finishes(done));
  EXPECT_TRUE(failed);
  ASSERT_TRUE(bare.events.waitFor(Recorder::kClosed));
  EXPECT_EQ(bare.events.count(Recorder::kClosed), 1);
}

TEST(Pipe, ANewListenerLearnsWhatIsQueuedAndCloseOrDestructionReportNothing) {
  ProcessScope process;
  PipeToBarePeer bare(0, {}, false);
  Recorder& events = bare.events;
  std::unique_ptr<QuickPipe>& pipe = bare.pipe;
  writeAll(bare.peer, wireWords({1}) + wireWords({2}));
  ASSERT_TRUE(eventually([&] { return pipe->removeListener() == 2; }));
  EXPECT_EQ(pipe->setListenerAndCheck(&events), 2);
  pipe->nextMessage();
  EXPECT_EQ(firstWord(*pipe), 1);
  pipe->dropMessage();
  Packet* second = pipe->takeMessage();  // nothing current: the next queued one
  std::uint16_t word = 0;
  second->readWord(word);
  EXPECT_EQ(word, 2);
  second->release();
  EXPECT_THROW(pipe->nextMessage(), EPipe);

  pipe->close();
  bare.closePeer();
  nettest::settle();
  pipe.reset();
  EXPECT_EQ(events.total(), 0);
}

TEST(Pipe, DestroyingAConnectingPipeWaitsNoLongerThanItsConnectTimeout) {
  ProcessScope process;
  HeldProxy proxy;  // answers only when told: the pipe stays connecting
  Recorder events;
  auto pipe = std::make_unique<Pipe>(loopbackPeer(9), &events, 30, 1);
  ASSERT_TRUE(proxy.waitRequest());
  const auto start = std::chrono::steady_clock::now();
  pipe.reset();
  // The proxy itself would be waited for 30 s: the attempt was ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(events.total(), 0);
}

TEST(Pipe, APeerThatStopsHalfwayThroughAPacketIsCutOffAndHoldsNoWriterForEver) {
  ProcessScope process;
  Socket listening(Socket::kListeningMode, loopbackPeer(0), 4);
  const int peer = nettest::connectLoopback(listening.getLocalAddress().getPort().get());
  Socket* accepted = listening.accept();
  // Accepted sockets have the send and receive time-outs of every other.
  timeval timeout{};
  socklen_t size = sizeof timeout;
  getsockopt(accepted->getHandle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &size);
  EXPECT_EQ(timeout.tv_sec, Socket::kIoTimeoutSeconds);

  Recorder events;
  QuickPipe pipe(accepted, &events, 0, 300);
  // A packet of one 1000-byte field, sent a byte at a time well within the
  // socket's time-out: only a bound on the whole packet ends the read.
  writeAll(peer, std::string("\x00\x00\x00\x00\x00\x01S\x00\x00\x03\xE8", 11));
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling && ::send(peer, "x", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  Worker writer;
  EXPECT_TRUE(writer.run([&] {
    pipe.writeWord(7);
    try {
      pipe.send();
    } catch (const EPipe&) {
    }
  }));
  EXPECT_TRUE(events.waitFor(Recorder::kClosed));
  EXPECT_EQ(pipe.getState(), Pipe::kClosed);
  trickling = false;
  trickle.join();
  ::close(peer);
}

TEST(Pipe, ATakeOverFindsAPipeThatClosedOnItsWayOrMakesTheNewOwnerHearItsEnd) {
  ProcessScope process;
  {
    PipeToBarePeer link(0);
    ASSERT_TRUE(link.pipe->waitOpen(5000));
    link.closePeer();
    ASSERT_TRUE(link.events.waitFor(Recorder::kClosed));
    Recorder next;
    const Pipe::Handover handover = link.pipe->takeOver(&next);
    // The end was told already: the new owner handles the loss itself.
    EXPECT_TRUE(handover.closed);
    EXPECT_EQ(link.pipe->getListener(), &link.events);
  }
  {
    PipeToBarePeer link(0);
    ASSERT_TRUE(link.pipe->waitOpen(5000));
    writeAll(link.peer, wireWords({7}));
    ASSERT_TRUE(link.events.waitFor(Recorder::kReceived));
    Recorder next;
    const Pipe::Handover handover = link.pipe->takeOver(&next);
    EXPECT_FALSE(handover.closed);
    EXPECT_EQ(handover.queued, 1);
    link.closePeer();
    EXPECT_TRUE(next.waitFor(Recorder::kClosed));
    EXPECT_EQ(link.events.count(Recorder::kClosed), 0);
  }
}

/// Holds a pipe's thread inside one event of a listener until opened.
struct HeldEvent {
  /// Makes the listener's hook hold the event of that kind.
  void hold(Recorder& listener, Recorder::Kind kind) {
    listener.hook = [this, kind](Recorder::Kind event, Pipe*) {
      if (event != kind) return;
      entered.release();
      open.wait(Semaphore::kInfinite);
    };
  }
  bool waitEntered() { return entered.tryWait(20000); }

  Semaphore entered{0, 1};
  Semaphore open{0, 1};
};

TEST(Pipe, AListenerTakenOffFromAnotherThreadIsNotGivenBackWhileThePipesThreadIsStillInsideACallToIt) {
  // The owner removes itself as the listener, then is destroyed at once,
  // as a service is at its end: whatever the pipe's thread was telling it
  // must be over by then, or the rest of that call runs on a dead object.
  // A node dropped by its owner is destroyed on the recycle thread.
  ProcessScope process;
  struct Case {
    const char* name;
    Recorder::Kind held;
    void (*change)(Pipe& pipe, PipeObserver* next);
    bool onRecycleThread;
  };
  const auto removed = [](Pipe& pipe, PipeObserver*) { pipe.removeListener(); };
  const Case cases[] = {
      {"cantConnect, then removed", Recorder::kCantConnect, removed, false},
      {"received, then taken over", Recorder::kReceived,
       [](Pipe& pipe, PipeObserver* next) { EXPECT_FALSE(pipe.takeOver(next).closed); }, false},
      {"closed, then replaced", Recorder::kClosed, [](Pipe& pipe, PipeObserver* next) { pipe.setListener(next); },
       false},
      {"cantConnect, then removed on the recycle thread", Recorder::kCantConnect, removed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    auto* owner = new Recorder;
    HeldEvent held;
    held.hold(*owner, c.held);
    Recorder next;
    const std::uint16_t port = c.held == Recorder::kCantConnect ? nettest::refusingPort() : listener.port();
    auto pipe = std::make_unique<QuickPipe>(loopbackPeer(port), owner, 0);
    int peer = -1;
    if (c.held != Recorder::kCantConnect) {
      peer = listener.accept();
      ASSERT_TRUE(pipe->waitOpen(5000));
      if (c.held == Recorder::kReceived) writeAll(peer, wireWords({1}));
      if (c.held == Recorder::kClosed) ::close(peer);
    }
    ASSERT_TRUE(held.waitEntered());

    const auto letGo = [&] {
      c.change(*pipe, &next);
      delete owner;
    };
    Worker other;
    std::promise<void> recycled;
    std::future<void> gone;
    if (c.onRecycleThread) {
      gone = recycled.get_future();
      recycleThread().get()->post(new nettest::FunctionTask([&] {
        letGo();
        recycled.set_value();
      }));
    } else {
      gone = other.post(letGo);
    }
    nettest::settle();
    EXPECT_TRUE(nettest::isPending(gone));
    held.open.release();
    ASSERT_TRUE(nettest::finishes(gone));
    // What follows goes to the new listener, never to the one destroyed.
    if (c.held == Recorder::kReceived) {
      ::close(peer);
      EXPECT_TRUE(next.waitFor(Recorder::kClosed));
    }
    pipe.reset();
  }
}

TEST(Pipe, AChangeOfListenerNeverWaitsForACallThatMayBeWaitingForItsOwnThread) {
  ProcessScope process;
  const auto refusedPipe = [](PipeObserver* listener) {
    return std::make_unique<QuickPipe>(loopbackPeer(nettest::refusingPort()), listener, 0);
  };
  {
    SCOPED_TRACE("the pipe's own thread, inside its listener's call");
    Recorder events;
    Recorder next;
    events.hook = [&](Recorder::Kind, Pipe* pipe) {
      pipe->removeListener();
      pipe->takeOver(&next);
      pipe->setListener(&events);
    };
    auto pipe = refusedPipe(&events);
    EXPECT_TRUE(events.waitFor(Recorder::kCantConnect));
  }
  {
    // A handler that runs its work on the event thread waits for that
    // thread, which is the one taking the pipe from it.
    SCOPED_TRACE("an event thread the call is waiting for");
    Recorder events;
    Semaphore entered{0, 1};
    std::atomic<bool> ranThere{false};
    events.hook = [&](Recorder::Kind, Pipe*) {
      entered.release();
      nettest::FunctionTask work([&] { ranThere = Event::onEventThread(); });
      callbackThread().get()->send(work);
    };
    std::unique_ptr<QuickPipe> pipe;
    std::atomic<bool> removed{false};
    callbackThread().get()->post(new nettest::FunctionTask([&] {
      pipe = refusedPipe(&events);
      entered.tryWait(20000);
      pipe->removeListener();
      removed = true;
    }));
    ASSERT_TRUE(eventually([&] { return removed.load(); }));
    EXPECT_TRUE(events.waitFor(Recorder::kCantConnect));
    EXPECT_TRUE(ranThere);
  }
  {
    SCOPED_TRACE("the pipe lock, which the call takes");
    Recorder events;
    Semaphore entered{0, 1};
    Semaphore locked{0, 1};
    events.hook = [&](Recorder::Kind, Pipe* pipe) {
      entered.release();
      locked.tryWait(20000);
      LockGuard guard(pipe->getMutex());
    };
    auto pipe = refusedPipe(&events);
    Worker owner;
    EXPECT_TRUE(owner.run([&] {
      entered.tryWait(20000);
      LockGuard guard(pipe->getMutex());
      locked.release();
      pipe->removeListener();
    }));
    EXPECT_TRUE(events.waitFor(Recorder::kCantConnect));
  }
  {
    // Two joined pipes whose ends go at once, each handler letting go of
    // the other pipe, as a relayed connection does.
    SCOPED_TRACE("another pipe's thread, inside a call of its own");
    Recorder first;
    Recorder second;
    Semaphore firstIn{0, 1};
    Semaphore secondIn{0, 1};
    std::unique_ptr<QuickPipe> a;
    std::unique_ptr<QuickPipe> b;
    Semaphore made{0, 2};
    std::atomic<int> letGo{0};
    first.hook = [&](Recorder::Kind, Pipe*) {
      made.tryWait(20000);
      firstIn.release();
      secondIn.tryWait(20000);
      b->removeListener();
      ++letGo;
    };
    second.hook = [&](Recorder::Kind, Pipe*) {
      made.tryWait(20000);
      secondIn.release();
      firstIn.tryWait(20000);
      a->removeListener();
      ++letGo;
    };
    a = refusedPipe(&first);
    b = refusedPipe(&second);
    made.release();
    made.release();
    EXPECT_TRUE(eventually([&] { return letGo == 2; }));
  }
}

/// A bare peer that reads nothing, with the smallest receive buffer the
/// system allows: what it is sent piles up on the sender's side.
void stopReading(int fd) {
  const int small = 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

TEST(Pipe, AnEventThreadSendsWithoutWaitingAndAPeerWhoseQueuePassesACapIsGivenUp) {
  ProcessScope process;
  struct Case {
    const char* cap;
    std::size_t bytes;
    std::size_t packets;
  };
  for (const Case& c : {Case{"bytes", 512 * 1024, PipeWriter::kMaxQueuedPackets},
                        Case{"packets", PipeWriter::kMaxQueuedBytes, 64}}) {
    SCOPED_TRACE(c.cap);
    nettest::TraceTap traces;
    PipeToBarePeer link(0);
    stopReading(link.peer);
    ASSERT_TRUE(link.pipe->waitOpen(5000));
    link.pipe->setQueueCaps(c.bytes, c.packets);
    // As the Router sends: on the "callback" thread, which must never wait
    // for the network. A blocking write would hold it until the socket's
    // send time-out, and no cap would be met.
    const std::string payload(16 * 1024, 'x');
    std::atomic<int> sent{0};
    std::atomic<bool> refused{false};
    std::atomic<bool> done{false};
    callbackThread().get()->post(new nettest::FunctionTask([&] {
      try {
        for (; sent < 100000; ++sent) {
          link.pipe->writeRaw(payload.data(), static_cast<std::int32_t>(payload.size()));
          link.pipe->send();
        }
      } catch (const EPipe&) {
        refused = true;
      }
      done = true;
    }));
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(traces.count("\tPipe\tsend\tSlow consumer "), 1);
    // The owner hears the loss as any other, once; later sends are dropped.
    EXPECT_TRUE(link.events.waitFor(Recorder::kClosed));
    link.pipe->writeWord(1);
    EXPECT_NO_THROW(link.pipe->send());
    nettest::settle();
    EXPECT_EQ(link.events.count(Recorder::kClosed), 1);
  }
}

TEST(Pipe, EverySourceOfWhatIsPassedOnKeepsAFairShareAndThePeerIsNeverGivenUp) {
  ProcessScope process;
  // Still connecting: nothing leaves the queue while the test fills it.
  HeldProxy proxy;
  Recorder events;
  Pipe pipe(loopbackPeer(9), &events, 30, 5);
  ASSERT_TRUE(proxy.waitRequest());
  constexpr std::size_t kRoomPackets = 12;
  constexpr std::size_t kRoomBytes = 256 * 1024;
  pipe.setQueueCaps(kRoomBytes, kRoomPackets);
  const auto packetOf = [](std::size_t bytes) {
    Packet* packet = nettest::wordPacket({1});
    const std::string payload(bytes, 'x');
    packet->writeRaw(payload.data(), static_cast<std::int32_t>(payload.size()));
    return packet;
  };
  Packet* large = packetOf(kRoomBytes * 3 / 4);
  Packet* small = packetOf(16);
  const int first = 0, second = 0, third = 0, fourth = 0;
  // Alone, a source takes the whole room, and no more.
  for (std::size_t i = 0; i < kRoomPackets; ++i) EXPECT_TRUE(pipe.passOn(small, &first)) << i;
  EXPECT_FALSE(pipe.passOn(small, &first));
  // Each source that comes gets its share back from the one that holds
  // the most beyond its own: a half each of two, a third each of three;
  // never more once the room is full.
  for (std::size_t i = 0; i < kRoomPackets / 2; ++i) EXPECT_TRUE(pipe.passOn(small, &second)) << i;
  EXPECT_FALSE(pipe.passOn(small, &second));
  EXPECT_FALSE(pipe.passOn(small, &first));
  for (std::size_t i = 0; i < kRoomPackets / 3; ++i) EXPECT_TRUE(pipe.passOn(small, &third)) << i;
  EXPECT_FALSE(pipe.passOn(small, &third));
  // However many are busy, one more sender's message goes: its first
  // packet always fits, even one larger than its share.
  EXPECT_TRUE(pipe.passOn(large, &fourth));
  EXPECT_FALSE(pipe.passOn(small, &fourth));
  // The node's own messages have their room whatever was passed on, and the
  // peer is kept.
  for (std::size_t i = 0; i < kRoomPackets; ++i) EXPECT_NO_THROW(pipe.sendPacket(small)) << i;
  large->release();
  small->release();
  EXPECT_LE(pipe.getQueuedPackets(), 2 * kRoomPackets);
  nettest::settle();
  EXPECT_EQ(events.count(Recorder::kClosed), 0);
  EXPECT_EQ(pipe.getState(), Pipe::kConnecting);
  proxy.open();
}

TEST(Pipe, ASenderOffTheEventThreadsWaitsForRoomAndEveryMessageArrivesInOrder) {
  ProcessScope process;
  PipeToBarePeer link(0);
  ASSERT_TRUE(link.pipe->waitOpen(5000));
  link.pipe->setQueueCaps(PipeWriter::kMaxQueuedBytes, 4);
  constexpr int kMessages = 300;
  std::string expected;
  for (int i = 0; i < kMessages; ++i) expected += wireWords({static_cast<std::uint16_t>(i)});
  Worker sender;
  auto sending = sender.post([&] {
    for (int i = 0; i < kMessages; ++i) {
      link.pipe->writeWord(static_cast<std::uint16_t>(i));
      link.pipe->send();
    }
  });
  EXPECT_EQ(readExactly(link.peer, expected.size()), expected);
  ASSERT_TRUE(nettest::finishes(sending));
  EXPECT_EQ(link.events.count(Recorder::kClosed), 0);
}

TEST(PacketQueue, EachPushWakesOneWaiterAndAWakeFailsExactlyOne) {
  PacketQueue queue;
  Worker first;
  Worker second;
  std::atomic<int> got{0};
  std::atomic<int> failed{0};
  const auto take = [&] {
    try {
      queue.pop()->release();
      ++got;
    } catch (const EPipe&) {
      ++failed;
    }
  };
  auto a = first.post(take);
  auto b = second.post(take);
  nettest::settle();
  queue.push(nettest::wordPacket({1}));
  ASSERT_TRUE(eventually([&] { return got == 1; }));
  queue.wake();
  ASSERT_TRUE(nettest::finishes(a));
  ASSERT_TRUE(nettest::finishes(b));
  EXPECT_EQ(got, 1);
  EXPECT_EQ(failed, 1);

  queue.push(nettest::wordPacket({2}));
  queue.push(nettest::wordPacket({3}));
  queue.clear();
  EXPECT_EQ(queue.tryPop(), nullptr);
  EXPECT_EQ(queue.size(), 0);
}

}  // namespace
