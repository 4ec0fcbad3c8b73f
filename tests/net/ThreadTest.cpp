/*
 * Checks a named thread object through its whole life: started, joined, run again, ended by an
 * exception, joined from inside and deleted by its own body. Several bodies block on a semaphore
 * that starts empty, so the test can look at the running state at leisure before it releases the
 * gate and joins. What a body saw comes back through captured variables or captured standard
 * output, read once a join or a promise shows that the body got that far.
 */
#include "net/base/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Semaphore.h"
#include "tests/net/NetTestSupport.h"

using xnf::base::Semaphore;
using xnf::base::String;
using xnf::base::Thread;

namespace {

/// A thread whose body is a function. As every owner of a body must, it
/// waits for the body before it goes.
class FunctionThread : public Thread {
 public:
  FunctionThread(const char* name, std::function<void()> work) : Thread(name), m_work(std::move(work)) {}
  // The join has to happen here and not in the base destructor: by then m_work would be destroyed
  // while body() might still be calling it.
  ~FunctionThread() override { join(); }

 protected:
  void body() override { m_work(); }

 private:
  std::function<void()> m_work;
};

std::string osThreadName() {
  // Linux limits a thread name to 15 characters and the terminator, so 16 bytes hold any name.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace

TEST(Thread, RunReturnsOnceTheBodyRunsAndJoinWaitsForItsEnd) {
  Semaphore gate(0, 1);
  std::atomic<bool> currentInside{false};
  std::atomic<std::uint32_t> idInside{0};
  FunctionThread* self = nullptr;
  FunctionThread thread("callback", [&] {
    currentInside = self->isCurrentThread();
    idInside = Thread::currentThreadId();
    gate.wait(Semaphore::kInfinite);
  });
  // The closure was made before the object existed and reaches it through this pointer, so it must
  // be set before run().
  self = &thread;
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.getId(), 0u);
  thread.join();  // never ran: returns at once

  thread.run();
  EXPECT_TRUE(thread.isRunning());
  EXPECT_NE(thread.getId(), 0u);
  EXPECT_FALSE(thread.isCurrentThread());
  gate.release();
  thread.join();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_TRUE(currentInside);
  EXPECT_EQ(thread.getId(), idInside.load());  // kept after the end
  EXPECT_FALSE(thread.isCurrentThread());
}

TEST(Thread, RunWhileRunningStartsNothingAndAnEndedThreadRunsAgain) {
  Semaphore gate(0, 2);
  std::atomic<int> bodies{0};
  std::vector<std::string> names(2);
  FunctionThread thread("recycle", [&] {
    // The old value of the counter picks the slot: 0 for the first body, 1 for the second.
    names[bodies++] = osThreadName();
    gate.wait(Semaphore::kInfinite);
  });
  thread.run();
  // The first body is still held at the gate, so a second start here would show as a count of 2
  // below.
  thread.run();
  gate.release();
  thread.join();
  EXPECT_EQ(bodies, 1);

  thread.run();
  gate.release();
  thread.join();
  EXPECT_EQ(bodies, 2);
  EXPECT_EQ(names[0], "recycle");
  EXPECT_EQ(names[1], "recycle");
  EXPECT_EQ(thread.getName(), String("recycle"));
}

TEST(Thread, CallersAtOnceShareOneStart) {
  Semaphore gate(0, 1);
  std::atomic<int> bodies{0};
  FunctionThread thread("socketudp", [&] {
    ++bodies;
    gate.wait(Semaphore::kInfinite);
  });
  std::atomic<bool> go{false};
  std::atomic<int> returnedRunning{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      thread.run();
      // Callers that did not start the thread themselves must also find it running once run()
      // returns.
      returnedRunning += thread.isRunning() ? 1 : 0;
    });
  }
  go = true;
  for (auto& caller : callers) caller.join();  // the body is held: nothing ends meanwhile
  EXPECT_EQ(returnedRunning, 8);
  gate.release();
  thread.join();
  EXPECT_EQ(bodies, 1);
}

TEST(Thread, AFrameworkExceptionFromTheBodyLeavesOneTraceLine) {
  struct Case {
    const char* what;
    std::function<void()> body;
    bool traced;
  };
  const Case cases[] = {
      {"framework", [] { throw xnf::base::EPacket(); }, true},
      {"other", [] { throw std::runtime_error("x"); }, false},
  };
  for (const Case& c : cases) {
    std::string output;
    std::uint32_t id = 0;
    {
      nettest::CaptureStdout capture;
      // Declared after the capture, so the thread is gone before the capture ends.
      FunctionThread thread("callback", c.body);
      thread.run();
      thread.join();
      EXPECT_FALSE(thread.isRunning()) << c.what;
      id = thread.getId();
      output = capture.text();
    }
    if (!c.traced) {
      EXPECT_EQ(output, "") << c.what;
      continue;
    }
    const std::string idText = Thread::threadIdText(id).toCString();
    EXPECT_TRUE(nettest::opensWithTraceDate(output)) << output;
    // The date varies and is cut off; the rest must match exactly, with the id in hexadecimal both
    // times.
    EXPECT_EQ(output.substr(nettest::kTraceDateLength),
              "\t[" + idText + "] \tTRACE\tThread\tMainThreadProc\t" + idText + " (callback)\n");
  }
}

TEST(Thread, JoinFromTheBodyReturnsAtOnce) {
  std::promise<void> joined;
  FunctionThread* self = nullptr;
  FunctionThread thread("MultiTimer", [&] {
    // If this waited for the body it is called from, the promise would never be set.
    self->join();
    joined.set_value();
  });
  self = &thread;
  auto done = joined.get_future();
  thread.run();
  EXPECT_TRUE(nettest::finishes(done));
}

TEST(Thread, DestroyedByItsOwnBodyItDetachesWithATrace) {
  nettest::CaptureStdout capture;
  Semaphore gate(0, 1);
  std::promise<void> destroyed;
  FunctionThread* thread = nullptr;
  thread = new FunctionThread("test connect", [&thread, &gate, &destroyed] {
    gate.wait(Semaphore::kInfinite);  // run() has returned
    // Only locals are used once the object, and this closure with it, is gone.
    FunctionThread* self = thread;
    std::promise<void>* done = &destroyed;
    // The join in the derived destructor returns at once on this thread; the base destructor then
    // detaches and writes the trace.
    delete self;
    done->set_value();
  });
  auto done = destroyed.get_future();
  thread->run();
  gate.release();
  // The promise is set after the delete, so the trace is already written when the text is read.
  ASSERT_TRUE(nettest::finishes(done));
  EXPECT_NE(capture.text().find("\tTRACE\tThread\t~Thread\ttest connect destroyed on its own thread, detached\n"),
            std::string::npos)
      << capture.text();
}

TEST(Thread, IdTextIsLowerCaseHexadecimalWithoutPrefix) {
  struct Case {
    std::uint32_t id;
    const char* expected;
  };
  const Case cases[] = {{0x1A2B, "1a2b"}, {0, "0"}, {0xFFFFFFFFu, "ffffffff"}};
  for (const Case& c : cases) EXPECT_EQ(Thread::threadIdText(c.id), String(c.expected));
  // The id is the kernel's thread id, not the pthread handle.
  EXPECT_EQ(Thread::currentThreadId(), static_cast<std::uint32_t>(::gettid()));
  EXPECT_EQ(Thread::currentThreadIdText(), Thread::threadIdText(static_cast<std::uint32_t>(::gettid())));
}
