// The notification layer: synchronous sends across threads, posts,
// broadcast, unknown windows, registered message names.
#include "platform/Event.h"
#include "platform/Messages.h"
#include "platform/ThreadDispatcher.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/ThreadReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Messages, MessageNumbersKeepTheirValues) {
  struct {
    UINT value;
    UINT expected;
  } table[] = {
      {WM_YV_CATEGORIZER_LOG, 0x8001}, {WM_YV_PUBLIC_CATEGORIES, 0x8015},  {WM_YV_LOG_TEXT, 0x8016},
      {WM_YV_CHAT_RECEIVED, 0x8017},   {WM_YV_P2P_CONNECTED, 0x8018},      {WM_YV_P2P_DISCONNECTED, 0x8019},
      {WM_YV_ONLINE_USER, 0x801A},     {WM_YV_DOCUMENT_INSERTED, 0x801B},  {WM_YV_ITEMS_PUSHED, 0x801C},
      {WM_YV_OPEN_CHAT, 0x801D},       {WM_YV_SEND_MAIL, 0x801E},          {WM_YV_QUERY_CREATED, 0x8020},
      {WM_YV_UPDATE_DONE, 0x8021},     {WM_YV_SON_ATTACHED, 0x8022},       {WM_YV_SON_DETACHED, 0x8023},
      {WM_YV_BASE_RESET, 0x8024},      {WM_YV_QUERY_STOPPED, 0x8025},      {WM_YV_QUERY_ALERT, 0x8026},
      {WM_YV_CONTACT_ONLINE, 0x8027},  {WM_YV_CONTACT_OFFLINE, 0x8028},    {WM_YV_CATEGORY_DETAILS, 0x8029},
      {WM_YV_ITEM_DETAILS, 0x802A},    {WM_YV_ITEM_UPDATE_REMOTE, 0x802B}, {WM_YV_ITEM_ADDED, 0x802C},
      {WM_YV_ITEM_DETAILS_EX, 0x802D}, {WM_YV_CATEGORY_UPDATE, 0x802E},    {WM_YV_REDRAW_ITEM, 0x802F},
      {WM_YV_PROGRESS_RANGE, 0x8030},  {WM_YV_PROGRESS_STEP, 0x8031},      {WM_YV_WORKSPACE_CREATED, 0x803C},
      {WM_YV_STATUS_TEXT, 0x8064},     {WM_YV_ITEM_PROGRESS, 0x8065},      {WM_YV_CATEGORY_CHOSEN, 0xA8},
  };
  for (auto row : table) EXPECT_EQ(row.value, row.expected);
}

TEST(Messages, SendOnTheReceiversThreadCallsTheHandlerDirectly) {
  yvtest::RecordingReceiver receiver;
  std::string line = "[12:00] bonjour";
  yv::SendMessage(receiver.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_YV_LOG_TEXT);
  EXPECT_EQ(messages[0].text, line);
  EXPECT_EQ(messages[0].thread, std::this_thread::get_id());
}

TEST(Messages, SendFromAnotherThreadBlocksUntilTheHandlerRanOnTheReceiversThread) {
  yvtest::ThreadReceiver receiver;
  std::atomic<bool> handlerDone{false};
  receiver.SetHandler([&](UINT, WPARAM w, LPARAM) -> LRESULT {
    std::this_thread::sleep_for(50ms);
    handlerDone = true;
    return static_cast<LRESULT>(w) * 2;
  });
  LRESULT result = yv::SendMessage(receiver.Handle(), WM_YV_UPDATE_DONE, 21, 0);
  EXPECT_TRUE(handlerDone);  // the send returned only after the handler
  EXPECT_EQ(result, 42);
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].thread, receiver.ThreadId());
  EXPECT_NE(messages[0].thread, std::this_thread::get_id());
}

TEST(Messages, PointerPayloadIsValidDuringTheSend) {
  yvtest::ThreadReceiver receiver;  // decodes the text on its own thread
  for (int i = 0; i < 100; ++i) {
    std::string line = "ligne " + std::to_string(i);
    yv::SendMessage(receiver.Handle(), WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&line), 0);
  }  // each string is gone right after its send
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 100u);
  EXPECT_EQ(messages[99].text, "ligne 99");
}

TEST(Messages, HeldSendsGoInOrderWhenTheHoldEndsWithTheirTextsCopied) {
  yvtest::ThreadReceiver receiver;
  int item = 7;
  {
    yv::CHeldSends outer;
    {
      yv::CHeldSends inner;  // nested: the sends wait for the outer hold
      std::string line = "premi\xE8re";
      yv::SendMessage(receiver.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
    }
    EXPECT_TRUE(receiver.Messages().empty());
    yv::SendMessage(receiver.Handle(), WM_YV_ITEM_ADDED, reinterpret_cast<WPARAM>(&item), 0);
    std::string status = "statut";
    EXPECT_EQ(yv::SendMessage(receiver.Handle(), WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&status), 0), 0);
    status = "chang\xE9 depuis";  // the copy is what goes
    EXPECT_TRUE(receiver.Messages().empty());
  }
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].msg, WM_YV_LOG_TEXT);
  EXPECT_EQ(messages[0].text, "premi\xE8re");
  EXPECT_EQ(messages[1].msg, WM_YV_ITEM_ADDED);
  EXPECT_EQ(messages[1].wParam, reinterpret_cast<WPARAM>(&item));
  EXPECT_EQ(messages[2].text, "statut");
  // Without a hold, a send goes at once again.
  yv::SendMessage(receiver.Handle(), WM_YV_UPDATE_DONE, 0, 0);
  EXPECT_EQ(receiver.Messages().size(), 4u);
}

TEST(Messages, PostReturnsAtOnceAndRunsLaterInOrder) {
  yvtest::ThreadReceiver receiver;
  yv::Event gate;
  receiver.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
    gate.Wait(2000);
    return 0;
  });
  for (WPARAM i = 0; i < 5; ++i) EXPECT_TRUE(yv::PostMessage(receiver.Handle(), WM_YV_ITEMS_PUSHED, i, 0));
  EXPECT_LE(receiver.Count(WM_YV_ITEMS_PUSHED), 1u);  // the first at most: the handler is held
  gate.Set();
  receiver.Drain();
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 5u);
  for (WPARAM i = 0; i < 5; ++i) EXPECT_EQ(messages[i].wParam, i);
}

TEST(Messages, NullAndUnknownWindowsHaveNoEffect) {
  EXPECT_EQ(yv::SendMessage(0, WM_YV_LOG_TEXT, 0, 0), 0);
  EXPECT_FALSE(yv::PostMessage(0, WM_YV_LOG_TEXT, 0, 0));
  HWND gone;
  {
    yvtest::RecordingReceiver receiver;
    gone = receiver.Handle();
    EXPECT_TRUE(yv::IsReceiver(gone));
  }
  EXPECT_FALSE(yv::IsReceiver(gone));
  EXPECT_EQ(yv::SendMessage(gone, WM_YV_LOG_TEXT, 0, 0), 0);
  EXPECT_FALSE(yv::PostMessage(gone, WM_YV_LOG_TEXT, 0, 0));
  EXPECT_EQ(yv::SendMessage(0x7FFFFFF0u, WM_YV_LOG_TEXT, 0, 0), 0);
}

TEST(Messages, HandlesAreNeverReused) {
  HWND first;
  {
    yvtest::RecordingReceiver a;
    first = a.Handle();
  }
  yvtest::RecordingReceiver b;
  EXPECT_NE(b.Handle(), 0u);
  EXPECT_GT(b.Handle(), first);
}

TEST(Messages, BroadcastReachesEveryRegisteredReceiverOnce) {
  yvtest::RecordingReceiver a;
  yvtest::ThreadReceiver b;
  yvtest::RecordingReceiver c;
  yv::BroadcastMessage(WM_YV_WORKSPACE_CREATED, 0, 0);
  yv::SendMessage(HWND_BROADCAST, WM_YV_WORKSPACE_CREATED, 0, 0);
  EXPECT_EQ(a.Count(WM_YV_WORKSPACE_CREATED), 2u);
  EXPECT_EQ(b.Count(WM_YV_WORKSPACE_CREATED), 2u);
  EXPECT_EQ(c.Count(WM_YV_WORKSPACE_CREATED), 2u);
}

TEST(Messages, SenderWaitingOnAReceiverThatGoesAwayIsReleased) {
  auto receiver = std::make_unique<yvtest::ThreadReceiver>();
  yv::Event entered, release;
  receiver->SetHandler([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_YV_LOG_TEXT) {
      entered.Set();
      release.Wait(2000);
    }
    return 7;
  });
  HWND h = receiver->Handle();
  std::thread busy([&] { yv::SendMessage(h, WM_YV_LOG_TEXT, 0, 0); });
  ASSERT_TRUE(entered.Wait(2000));
  // Queued behind the busy handler; the receiver is destroyed before it runs.
  std::atomic<LRESULT> second{-1};
  std::thread waiter([&] { second = yv::SendMessage(h, WM_YV_UPDATE_DONE, 0, 0); });
  std::this_thread::sleep_for(50ms);
  release.Set();
  receiver.reset();
  waiter.join();
  busy.join();
  EXPECT_TRUE(second == 0 || second == 7);  // never left hanging
}

TEST(Messages, ManySendersFromManyThreads) {
  yvtest::ThreadReceiver receiver;
  std::atomic<int> sum{0};
  receiver.SetHandler([&](UINT, WPARAM w, LPARAM) -> LRESULT {
    sum += static_cast<int>(w);
    return 0;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) yv::SendMessage(receiver.Handle(), WM_YV_PROGRESS_STEP, 1, 0);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sum, 1600);  // every send had run when it returned
}

TEST(Messages, RegisteredMessageNamesGiveOneNumber) {
  UINT a = yv::RegisterWindowMessage(YV_TRAY_ICON_CLICK_MESSAGE);
  UINT b = yv::RegisterWindowMessage("YV Tray Icon Click");
  UINT other = yv::RegisterWindowMessage("Something else");
  EXPECT_EQ(a, b);
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, other);
  EXPECT_EQ(yv::RegisterWindowMessage(""), 0u);
}

namespace {

// A record handed over with a message; counts the live ones.
struct HandedOver {
  static std::atomic<int> alive;
  HandedOver() { ++alive; }
  ~HandedOver() { --alive; }
};
std::atomic<int> HandedOver::alive{0};

WPARAM NewRecord() {
  return reinterpret_cast<WPARAM>(new HandedOver);
}

// Registers the unhandled-message handler that frees the records of one
// message number, counting its calls, for the lifetime of a test.
class UnhandledRecords {
 public:
  explicit UnhandledRecords(UINT msg) : m_msg(msg) {
    yv::SetUnhandledMessageHandler(msg, [this](WPARAM w, LPARAM) {
      ++calls;
      delete reinterpret_cast<HandedOver*>(w);
    });
  }
  ~UnhandledRecords() { yv::SetUnhandledMessageHandler(m_msg, nullptr); }
  std::atomic<int> calls{0};

 private:
  UINT m_msg;
};

// A receiver's handler that frees the record it is given.
LRESULT Receive(UINT, WPARAM w, LPARAM) {
  delete reinterpret_cast<HandedOver*>(w);
  return 1;
}

// A dispatcher that keeps its tasks until it is told to drop them unrun, as
// the program's does when the application ends.
class DroppingDispatcher : public yv::Dispatcher {
 public:
  bool IsDispatchThread() const override { return false; }
  void Dispatch(std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  std::size_t Pending() {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
  }
  void DropAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_tasks);
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::function<void()>> m_tasks;
};

}  // namespace

TEST(UnhandledMessages, ARecordSentOrPostedToNoWindowGoesToTheHandler) {
  UnhandledRecords chat(WM_YV_CHAT_RECEIVED);
  UnhandledRecords pushed(WM_YV_ITEMS_PUSHED);
  HWND gone;
  {
    yvtest::RecordingReceiver receiver;
    gone = receiver.Handle();
  }
  EXPECT_EQ(yv::SendMessage(0, WM_YV_CHAT_RECEIVED, NewRecord(), 0), 0);
  EXPECT_EQ(yv::SendMessage(gone, WM_YV_CHAT_RECEIVED, NewRecord(), 0), 0);
  EXPECT_EQ(yv::SendMessage(0x7FFFFFF0u, WM_YV_CHAT_RECEIVED, NewRecord(), 0), 0);
  EXPECT_FALSE(yv::PostMessage(0, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  EXPECT_FALSE(yv::PostMessage(gone, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  EXPECT_FALSE(yv::PostMessage(HWND_BROADCAST, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  EXPECT_EQ(chat.calls, 3);
  EXPECT_EQ(pushed.calls, 3);
  EXPECT_EQ(HandedOver::alive, 0);
  // Other numbers have no handler: nothing happens to them.
  EXPECT_EQ(yv::SendMessage(0, WM_YV_LOG_TEXT, 0, 0), 0);
  EXPECT_EQ(chat.calls + pushed.calls, 6);
}

TEST(UnhandledMessages, AMessageThatReachesItsReceiverNeverGoesToTheHandler) {
  UnhandledRecords chat(WM_YV_CHAT_RECEIVED);
  UnhandledRecords pushed(WM_YV_ITEMS_PUSHED);
  yvtest::ThreadReceiver receiver;
  receiver.SetHandler(Receive);
  EXPECT_EQ(yv::SendMessage(receiver.Handle(), WM_YV_CHAT_RECEIVED, NewRecord(), 0), 1);
  EXPECT_TRUE(yv::PostMessage(receiver.Handle(), WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  receiver.Drain();
  yvtest::RecordingReceiver other;  // a broadcast never reaches the handler
  yv::BroadcastMessage(WM_YV_CHAT_RECEIVED, 0, 0);
  EXPECT_EQ(chat.calls + pushed.calls, 0);
  EXPECT_EQ(HandedOver::alive, 0);
}

TEST(UnhandledMessages, AReceiverGoneBeforeTheQueuedMessagesTurn) {
  UnhandledRecords chat(WM_YV_CHAT_RECEIVED);
  UnhandledRecords pushed(WM_YV_ITEMS_PUSHED);
  yv::ThreadDispatcher dispatcher;
  HWND window = 0;
  // The first message closes the window, as a window destroyed while it
  // handles a message: the two queued behind it find no receiver.
  window = yv::RegisterReceiver(dispatcher, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_YV_LOG_TEXT) {
      yv::UnregisterReceiver(window);
      return 0;
    }
    return Receive(msg, w, l);
  });
  yv::Event gate;
  dispatcher.Dispatch([&] { gate.Wait(5000); });  // holds the queue
  EXPECT_TRUE(yv::PostMessage(window, WM_YV_LOG_TEXT, 0, 0));
  EXPECT_TRUE(yv::PostMessage(window, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  std::atomic<LRESULT> sent{-1};
  std::thread sender([&] { sent = yv::SendMessage(window, WM_YV_CHAT_RECEIVED, NewRecord(), 0); });
  while (HandedOver::alive < 2) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);  // most often queued behind the posts; either way unhandled
  gate.Set();
  sender.join();
  dispatcher.RunAndWait([] {});
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(pushed.calls, 1);
  EXPECT_EQ(chat.calls, 1);
  EXPECT_EQ(HandedOver::alive, 0);
}

TEST(UnhandledMessages, AQueuedMessageDroppedByItsDispatcherGoesToTheHandler) {
  UnhandledRecords chat(WM_YV_CHAT_RECEIVED);
  UnhandledRecords pushed(WM_YV_ITEMS_PUSHED);
  DroppingDispatcher dispatcher;
  HWND window = yv::RegisterReceiver(dispatcher, Receive);
  EXPECT_TRUE(yv::PostMessage(window, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  EXPECT_TRUE(yv::PostMessage(window, WM_YV_ITEMS_PUSHED, NewRecord(), 0));
  std::atomic<LRESULT> sent{-1};
  std::thread sender([&] { sent = yv::SendMessage(window, WM_YV_CHAT_RECEIVED, NewRecord(), 0); });
  while (dispatcher.Pending() < 3) std::this_thread::yield();
  EXPECT_EQ(HandedOver::alive, 3);
  dispatcher.DropAll();  // the application ends with them queued
  sender.join();
  EXPECT_EQ(sent, 0);  // the sender is released
  EXPECT_EQ(pushed.calls, 2);
  EXPECT_EQ(chat.calls, 1);
  EXPECT_EQ(HandedOver::alive, 0);
  yv::UnregisterReceiver(window);
}

TEST(UnhandledMessages, ASenderBlockedOnAReceiverThatIsUnregisteredIsReleasedAtOnce) {
  // The receiver's thread is busy elsewhere (the program's, unloading a
  // plug-in whose thread is the sender): its queue is not served until
  // later, yet the sender must not wait for it.
  UnhandledRecords chat(WM_YV_CHAT_RECEIVED);
  DroppingDispatcher dispatcher;
  HWND window = yv::RegisterReceiver(dispatcher, Receive);
  std::atomic<LRESULT> sent{-1};
  std::thread sender([&] { sent = yv::SendMessage(window, WM_YV_CHAT_RECEIVED, NewRecord(), 0); });
  while (dispatcher.Pending() == 0) std::this_thread::yield();
  yv::UnregisterReceiver(window);
  sender.join();
  EXPECT_EQ(sent, 0);
  // The record changed hands at the send: freed once, when its task goes.
  EXPECT_EQ(HandedOver::alive, 1);
  dispatcher.DropAll();
  EXPECT_EQ(chat.calls, 1);
  EXPECT_EQ(HandedOver::alive, 0);
}
