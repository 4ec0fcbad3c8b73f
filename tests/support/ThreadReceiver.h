/// @brief A receiver whose handlers run on a thread of its own, as the
/// program's run on its user-interface thread: a send from another thread
/// blocks until the handler has run there.
///
/// Every message is recorded (number, parameters, decoded text, thread) before
/// the optional handler runs.
#pragma once

#include "platform/ThreadDispatcher.h"
#include "tests/support/RecordingReceiver.h"

#include <functional>
#include <mutex>
#include <vector>

namespace yvtest {

class ThreadReceiver {
 public:
  using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

  /// With queuedNotices its thread takes the model's notices queued, as the
  /// program's user-interface thread does (yv::Dispatcher::TakesQueuedNotices).
  explicit ThreadReceiver(RecordingReceiver::Decoder decoder = &RecordingReceiver::DecodeTexts,
                          bool queuedNotices = false);
  ~ThreadReceiver();

  HWND Handle() const { return m_handle; }
  std::thread::id ThreadId() const { return m_threadId; }

  /// The handler to run for each message, on the receiver's thread.
  void SetHandler(Handler handler);
  /// Waits until every message queued so far has been handled.
  void Drain();

  std::vector<RecordedMessage> Messages() const;
  std::vector<UINT> Numbers() const;
  std::size_t Count(UINT msg) const;

 private:
  LRESULT Receive(UINT msg, WPARAM wParam, LPARAM lParam);

  yv::ThreadDispatcher m_dispatcher;
  mutable std::mutex m_mutex;
  std::vector<RecordedMessage> m_messages;
  RecordingReceiver::Decoder m_decoder;
  Handler m_handler;
  HWND m_handle = 0;
  std::thread::id m_threadId;
};

}  // namespace yvtest
