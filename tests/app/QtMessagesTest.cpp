// The user-interface thread's side of the notifications: CQtDispatcher,
// CMessageReceiver and the repaint hook.
#include "platform/Messages.h"
#include "platform/UiHooks.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/CMessageReceiver.h"
#include "widgets/CQtDispatcher.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using yvtest::AppTest;
using yvtest::PumpUntil;

namespace {

// Passes messages between worker threads and the thread running the tests, which plays the
// user-interface thread, and checks where and when they are handled. The tests build a
// CMessageReceiver here, then use its handle from a std::thread to send, post or repaint. A
// worker's send blocks until this thread runs its events, so those tests pump with PumpUntil or a
// dialog's loop before they join; joining first would deadlock. Posts and repaints do not wait, so
// their workers are joined at once and the events are processed afterwards.
class QtMessages : public AppTest {};

// A widget that counts its paint events and where they ran.
class PaintCounter : public QWidget {
 public:
  std::atomic<int> paints{0};
  std::thread::id lastThread;

 protected:
  // The thread is stored before the count goes up, so code that has seen a new count also finds
  // the thread of that paint.
  void paintEvent(QPaintEvent*) override {
    lastThread = std::this_thread::get_id();
    ++paints;
  }
};

}  // namespace

TEST_F(QtMessages, WorkersSendBlocksUntilTheHandlerRanOnTheUserInterfaceThread) {
  const auto ui = std::this_thread::get_id();
  std::thread::id handlerThread;
  CMessageReceiver receiver(nullptr, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    handlerThread = std::this_thread::get_id();
    // 40 and 2 give 42, so the result shows that both parameters arrived and that the handler's
    // return value travelled back. Another message would give -1.
    return msg == WM_YV_UPDATE_DONE ? static_cast<LRESULT>(w) + l : -1;
  });
  ASSERT_NE(receiver.Handle(), 0u);
  std::atomic<bool> returned{false};
  LRESULT result = 0;
  std::thread worker([&] {
    result = yv::SendMessage(receiver.Handle(), WM_YV_UPDATE_DONE, 40, 2);
    returned = true;
  });
  // Gives the worker time to reach its send. This thread runs no events meanwhile, so a send that
  // waits properly cannot have returned.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);  // nothing ran on this thread yet
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handlerThread, ui);
}

TEST_F(QtMessages, SendsInsideAModalDialogsLoopAreHandled) {
  const auto ui = std::this_thread::get_id();
  std::vector<std::pair<WPARAM, std::thread::id>> handled;
  CMessageReceiver receiver(nullptr, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
    handled.emplace_back(w, std::this_thread::get_id());
    return 7;
  });
  QDialog dialog;
  LRESULT direct = 0;
  bool directBeforeReturn = false;
  LRESULT fromWorker = 0;
  std::thread worker;
  // A zero timer fires once an event loop runs, so this code starts inside exec() and not before
  // it.
  QTimer::singleShot(0, &dialog, [&] {
    // From the user-interface thread, inside the dialog's own loop: direct.
    direct = yv::SendMessage(receiver.Handle(), WM_YV_ITEM_PROGRESS, 1, 0);
    // One entry right after the call means that the handler ran within the send itself; a queued
    // message would still be waiting.
    directBeforeReturn = handled.size() == 1;
    // A worker's send is run by the nested loop.
    worker = std::thread([&] { fromWorker = yv::SendMessage(receiver.Handle(), WM_YV_ITEM_PROGRESS, 2, 0); });
  });
  QTimer poll;
  // The handler and this poll both run on the user-interface thread, so the vector needs no lock.
  // Two entries mean that the direct send and the worker's send are both done.
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (handled.size() == 2) dialog.accept();
  });
  poll.start(5);
  // If a message never arrives, the dialog ends as Rejected after ten seconds, and the check on
  // exec() fails instead of the test hanging.
  QTimer::singleShot(10000, &dialog, &QDialog::reject);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  worker.join();
  EXPECT_TRUE(directBeforeReturn);
  EXPECT_EQ(direct, 7);
  EXPECT_EQ(fromWorker, 7);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1].first, 2u);
  EXPECT_EQ(handled[0].second, ui);
  EXPECT_EQ(handled[1].second, ui);
}

TEST_F(QtMessages, EightThreadsSendingAThousandEachAreAllHandledInTheirOrder) {
  constexpr int kThreads = 8;
  constexpr int kEach = 1000;
  std::vector<std::vector<int>> seen(kThreads);
  CMessageReceiver receiver(nullptr, [&](UINT, WPARAM w, LPARAM l) -> LRESULT {
    // The vectors have no lock: the handler runs on the user-interface thread, one call at a time,
    // and the workers do not touch them.
    seen[w].push_back(static_cast<int>(l));
    return 1;
  });
  std::atomic<int> done{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by copy because the loop changes it while the thread is running; everything
    // else is shared by reference.
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (yv::SendMessage(receiver.Handle(), WM_YV_ITEM_PROGRESS, static_cast<WPARAM>(t), i) != 1) ++failures;
      ++done;
    });
  }
  // 8000 sends each need a round trip through this thread, hence the larger limit. The workers can
  // finish only while it pumps.
  ASSERT_TRUE(PumpUntil([&] { return done == kThreads; }, 60000));
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    // Thread t must have delivered 0, 1, 2 up to 999 in that order. How the threads interleave
    // with one another is left open.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(QtMessages, AWorkerWaitingForAReceiverDestroyedBeforeItsTurnGetsZero) {
  bool handled = false;
  auto receiver = std::make_unique<CMessageReceiver>(nullptr, [&](UINT, WPARAM, LPARAM) -> LRESULT {
    handled = true;
    return 5;
  });
  // The handle is copied while the receiver lives, since the worker goes on using it after the
  // object is destroyed.
  HWND window = receiver->Handle();
  std::atomic<bool> sending{false};
  std::atomic<bool> returned{false};
  // Starts at -1 so that the 0 expected below can come only from the send.
  LRESULT result = -1;
  std::thread worker([&] {
    sending = true;
    result = yv::SendMessage(window, WM_YV_UPDATE_DONE, 0, 0);
    returned = true;
  });
  while (!sending) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);  // the send is queued by now
  EXPECT_FALSE(returned);
  // Destroyed before this thread processes any event, so the waiting send finds no receiver when
  // its turn comes. It must still be released, or the worker would block for good.
  receiver.reset();
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(handled);
  EXPECT_FALSE(yv::IsReceiver(window));
}

TEST_F(QtMessages, AnExceptionInAHandlerGivesZeroAndTheNextMessageIsHandled) {
  std::vector<UINT> handled;
  CMessageReceiver receiver(nullptr, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    handled.push_back(msg);
    if (msg == WM_YV_BASE_RESET) throw std::runtime_error("handler failed");
    // An int does not derive from std::exception, so a catch of that type alone would miss it.
    if (msg == WM_YV_ITEM_ADDED) throw 3;
    return 9;
  });
  EXPECT_EQ(yv::SendMessage(receiver.Handle(), WM_YV_BASE_RESET, 0, 0), 0);
  EXPECT_EQ(yv::SendMessage(receiver.Handle(), WM_YV_UPDATE_DONE, 0, 0), 9);
  LRESULT fromWorker = -1;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    fromWorker = yv::SendMessage(receiver.Handle(), WM_YV_ITEM_ADDED, 0, 0);
    returned = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(fromWorker, 0);
  EXPECT_EQ(yv::SendMessage(receiver.Handle(), WM_YV_UPDATE_DONE, 0, 0), 9);
  // Four messages reached the handler: two that threw and two that were answered with 9, one after
  // each failure.
  EXPECT_EQ(handled.size(), 4u);
}

TEST_F(QtMessages, RepaintIsImmediateHereAndQueuedFromAWorker) {
  CMessageReceiver::InstallRepaintHook();
  PaintCounter widget;
  CMessageReceiver receiver(&widget, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  widget.resize(50, 50);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_TRUE(PumpUntil([&] { return widget.paints > 0; }));
  // Drains paints still pending from showing the widget, so that the counts below change only
  // through the repaints asked for.
  QCoreApplication::processEvents();

  int before = widget.paints;
  yv::RepaintWindowNow(receiver.Handle());
  EXPECT_EQ(widget.paints, before + 1);  // at once, on this thread

  before = widget.paints;
  std::thread worker([&] { yv::RepaintWindowNow(receiver.Handle()); });
  worker.join();  // the worker did not wait for the user-interface thread
  EXPECT_EQ(widget.paints, before);
  ASSERT_TRUE(PumpUntil([&] { return widget.paints > before; }));
  EXPECT_EQ(widget.lastThread, std::this_thread::get_id());

  // A repaint queued for a window that is gone by its turn does nothing.
  HWND gone;
  {
    CMessageReceiver other(&widget, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    gone = other.Handle();
    std::thread late([&] { yv::RepaintWindowNow(gone); });
    late.join();
  }
  // The inner receiver died with the worker's repaint still queued; running that repaint now must
  // find no widget behind the handle.
  QCoreApplication::processEvents();
  EXPECT_EQ(CMessageReceiver::WidgetOf(gone), nullptr);
}

namespace {

// A record that changes hands with a posted message; counts its deletions.
struct HandedRecord {
  // Static, because the count has to outlive the records it counts.
  static inline std::atomic<int> deleted{0};
  ~HandedRecord() { ++deleted; }
};

// Frees the records of WM_YV_ITEMS_PUSHED that reach no window, for one test.
struct UnhandledRecords {
  UnhandledRecords() {
    // The count is shared by the tests, so each one starts it again at zero.
    HandedRecord::deleted = 0;
    yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED,
                                   [](WPARAM w, LPARAM) { delete reinterpret_cast<HandedRecord*>(w); });
  }
  // An empty handler takes the deleting one away; otherwise a later test's parameter could be
  // deleted as if it were a HandedRecord.
  ~UnhandledRecords() { yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, {}); }
};

// The receiver's half of the ownership rule: whoever gets the message deletes the record. With the
// unhandled handler as the other half, a record counts once; zero would be a leak and two a double
// deletion.
LRESULT deleteRecord(UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_YV_ITEMS_PUSHED) delete reinterpret_cast<HandedRecord*>(w);
  return 0;
}

}  // namespace

TEST_F(QtMessages, APostWhoseReceiverIsGoneByItsTurnReachesTheUnhandledHandler) {
  UnhandledRecords unhandled;
  auto receiver = std::make_unique<CMessageReceiver>(nullptr, &deleteRecord);
  std::thread worker([&] {
    EXPECT_TRUE(yv::PostMessage(receiver->Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(new HandedRecord), 0));
  });
  worker.join();
  receiver.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(HandedRecord::deleted, 1);

  // A post that its receiver handles is freed there, and only there.
  CMessageReceiver live(nullptr, &deleteRecord);
  yv::PostMessage(live.Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(new HandedRecord), 0);
  ASSERT_TRUE(PumpUntil([] { return HandedRecord::deleted == 2; }));
  // Runs whatever is left after the second deletion, so that a further delivery of the same record
  // would show in the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(HandedRecord::deleted, 2);
}

TEST_F(QtMessages, APostStillQueuedWhenTheApplicationEndsReachesTheUnhandledHandler) {
  UnhandledRecords unhandled;
  {
    CMessageReceiver receiver(nullptr, &deleteRecord);
    std::thread worker([&] {
      yv::PostMessage(receiver.Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(new HandedRecord), 0);
    });
    worker.join();
    // A post from the user-interface thread is queued as well, unlike a send from it, which runs
    // at once. That is why no record is deleted yet on the next line.
    yv::PostMessage(receiver.Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(new HandedRecord), 0);
    EXPECT_EQ(HandedRecord::deleted, 0);
    // The program's end: the event loop is over and the dispatcher goes,
    // with the posts still queued.
    m_dispatcher.reset();
    // Both queued posts, the worker's and this thread's, are handed over while the dispatcher is
    // destroyed, though the receiver still exists and no event was processed.
    EXPECT_EQ(HandedRecord::deleted, 2);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(HandedRecord::deleted, 2);
}
