// The request event: the signal and its auto-reset, the waker, abandoning,
// and the answering side racing a waiter that gives up.
#include "platform/RequestEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Counts the live events through the waker's captured state.
struct Alive {
  explicit Alive(std::atomic<int>& n) : count(n) { ++count; }
  ~Alive() { --count; }
  std::atomic<int>& count;
};

}  // namespace

TEST(RequestEvent, WaitTakesTheSignalAndResetsIt) {
  yv::RequestEvent* event = yv::RequestEvent::Create();
  EXPECT_FALSE(event->Wait(0));
  event->Set();
  EXPECT_TRUE(event->Wait(0));
  EXPECT_FALSE(event->Wait(0));  // the wait took it
  event->Set();
  event->Reset();
  EXPECT_FALSE(event->Wait(10));
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    event->Set();
  });
  EXPECT_TRUE(event->Wait(-1));
  setter.join();
  event->Release();
}

TEST(RequestEvent, TheWakerRunsOncePerSignalOnTheSettersThreadAndNeverAfterAbandon) {
  yv::RequestEvent* event = yv::RequestEvent::Create();
  std::atomic<int> wakes{0};
  std::thread::id wokenOn;
  event->SetWaker([&] {
    ++wakes;
    wokenOn = std::this_thread::get_id();
  });
  std::thread::id setterId;
  std::thread setter([&] {
    setterId = std::this_thread::get_id();
    event->Set();
  });
  setter.join();
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(wokenOn, setterId);
  event->Set();
  EXPECT_EQ(wakes, 2);
  event->Abandon();
  EXPECT_TRUE(event->IsAbandoned());
  event->Set();
  event->SetWaker([&] { ++wakes; });
  event->Set();
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(event->Wait(0));
  event->Release();
}

TEST(RequestEvent, AGuardOnAnAbandonedOrNullEvent) {
  yv::RequestEvent* event = yv::RequestEvent::Create();
  {
    yv::RequestEvent::Guard guard(event);
    EXPECT_TRUE(guard.Active());
  }
  event->Abandon();
  {
    yv::RequestEvent::Guard guard(event);
    EXPECT_FALSE(guard.Active());
    guard.Set();
  }
  event->Release();
  yv::RequestEvent::Guard none(nullptr);  // nobody waits: answer, signal nothing
  EXPECT_TRUE(none.Active());
  none.Set();
}

TEST(RequestEvent, TheLastReleaseOnEitherSideFreesTheEvent) {
  std::atomic<int> alive{0};
  for (bool waiterFirst : {true, false}) {
    yv::RequestEvent* event = yv::RequestEvent::Create();
    event->SetWaker([token = std::make_shared<Alive>(alive)] {});
    event->AddRef();  // the answering side's reference
    if (waiterFirst) {
      event->Release();
      EXPECT_EQ(alive, 1);
      event->Set();  // the late answer still has its event
      event->Release();
    } else {
      event->Set();
      event->Release();
      EXPECT_EQ(alive, 1);
      EXPECT_TRUE(event->Wait(0));
      event->Release();
    }
    EXPECT_EQ(alive, 0) << waiterFirst;  // freed, and its waker with it
  }
}

// The waiter's record is freed right after Abandon; the answer, racing it,
// must either have written before Abandon returned or not write at all.
// Under AddressSanitizer a late write is a use after free.
TEST(RequestEvent, AnAnswerNeverWritesARecordFreedAfterAbandon) {
  struct Record {
    std::int32_t status = -2;
  };
  int answered = 0;
  for (int round = 0; round < 2000; ++round) {
    auto* record = new Record;
    yv::RequestEvent* event = yv::RequestEvent::Create();
    std::atomic<int> wakes{0};
    event->SetWaker([&wakes] { ++wakes; });
    event->AddRef();
    std::thread answer([event, record, round] {
      if (round % 3 == 0) std::this_thread::yield();
      {
        yv::RequestEvent::Guard guard(event);
        if (guard.Active()) {
          record->status = 1;
          guard.Set();
        }
      }
      event->Release();
    });
    bool got = event->Wait(round % 2);  // 0 or 1 ms: often too short
    if (!got) event->Abandon();
    int status = record->status;
    delete record;
    if (got) {
      EXPECT_EQ(status, 1);
      ++answered;
    }
    int wakesAtAbandon = wakes;
    answer.join();
    EXPECT_EQ(wakes, wakesAtAbandon);  // no waker after Abandon (or after the answer)
    EXPECT_LE(wakes, 1);
    event->Release();
  }
  RecordProperty("answered", answered);
}
