/// @brief Tests of the process-wide objects: their start-up and the explicit, idempotent shut-down.
#include "net/base/ProcessObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "net/base/CallbackThread.h"
#include "net/base/Exception.h"
#include "net/base/MultiTimer.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "net/base/Thread.h"
#include "net/base/Timer.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using namespace xnf::base;

/// Tells when the timer thread lets it go.
class Watched final : public Timer {
 public:
  void fire() override {}
  std::uint32_t interval() override { return 3600000; }
  bool isActive() override { return true; }
  void removed() override { ++removals; }
  std::atomic<int> removals{0};
};

/// Records where it is deleted.
struct Doomed {
  explicit Doomed(std::vector<std::uint32_t>& where) : m_where(where) {}
  ~Doomed() { m_where.push_back(Thread::currentThreadId()); }
  std::vector<std::uint32_t>& m_where;
};

TEST(ProcessObjects, ShutdownStopsEverythingInOrderOnceAndStartupMakesItAgain) {
  ProcessObjects::startup();
  ASSERT_TRUE(ProcessObjects::isStarted());
  Event* const callback = callbackThread().get();
  ASSERT_NE(callback, nullptr);
  ASSERT_NE(recycleThread().get(), nullptr);
  ASSERT_NE(MultiTimer::instance().get(), nullptr);
  ProcessObjects::startup();
  EXPECT_EQ(callbackThread().get(), callback);

  Watched timer;
  MultiTimer::instance().get()->add(&timer);
  Socket::setProxy(Host(loopbackIp, Port(3128, true)), String("alice"), String("s3cret"));
  // A thread blocked in accept, and a handler queued on "callback" that
  // hands an object to "recycle" when it runs.
  Socket listening(Socket::kListeningMode, nettest::loopbackPeer(0), 4);
  nettest::Worker acceptor;
  std::atomic<bool> woken{false};
  auto accepting = acceptor.post([&] {
    try {
      delete listening.accept();
    } catch (const ESocket&) {
      woken = true;
    }
  });
  std::vector<std::uint32_t> deletedOn;
  std::atomic<bool> handled{false};
  nettest::Gate gate;
  gate.close(*callback);
  callback->post(new nettest::FunctionTask([&] {
    handled = true;
    recycle(new Doomed(deletedOn));
  }));
  nettest::Worker opener;
  opener.post([&] {
    while (!callback->isStopped()) std::this_thread::yield();
    gate.open();
  });

  ProcessObjects::shutdown();
  EXPECT_TRUE(nettest::finishes(accepting));
  EXPECT_TRUE(woken);
  EXPECT_TRUE(handled);
  // "recycle" had already stopped: the object went at once, in the caller.
  ASSERT_EQ(deletedOn.size(), 1u);
  EXPECT_EQ(deletedOn[0], Thread::currentThreadId());
  EXPECT_EQ(timer.removals, 1);
  EXPECT_TRUE(Socket::getProxy().password.length() == 0 && Socket::getProxy().user.length() == 0);
  EXPECT_EQ(Socket::getProxy().mode, ProxySetting::kDirect);
  EXPECT_EQ(callbackThread().get(), nullptr);
  EXPECT_EQ(recycleThread().get(), nullptr);
  EXPECT_EQ(MultiTimer::instance().get(), nullptr);
  EXPECT_THROW(Socket(Socket::kListeningMode, nettest::loopbackPeer(0), 4), ESocketNotInitialised);
  ProcessObjects::shutdown();  // nothing left to do
  EXPECT_FALSE(ProcessObjects::isStarted());

  ProcessObjects::startup();
  EXPECT_NE(callbackThread().get(), nullptr);
  EXPECT_NO_THROW(Socket(Socket::kListeningMode, nettest::loopbackPeer(0), 4));
  ProcessObjects::shutdown();
}

}  // namespace
