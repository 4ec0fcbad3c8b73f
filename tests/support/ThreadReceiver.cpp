/// @brief ThreadReceiver.
#include "tests/support/ThreadReceiver.h"

namespace yvtest {

ThreadReceiver::ThreadReceiver(RecordingReceiver::Decoder decoder, bool queuedNotices)
    : m_dispatcher(queuedNotices), m_decoder(std::move(decoder)) {
  // The id is read on the dispatcher's own thread, and the constructor waits for it, so ThreadId()
  // is valid from the start and needs no lock.
  m_dispatcher.RunAndWait([this] { m_threadId = std::this_thread::get_id(); });
  m_handle = yv::RegisterReceiver(m_dispatcher, [this](UINT m, WPARAM w, LPARAM l) { return Receive(m, w, l); });
}

ThreadReceiver::~ThreadReceiver() {
  // Unregisters on the thread that runs the handlers, and waits, while the mutex, the decoder and
  // the other members that Receive() uses still exist.
  m_dispatcher.RunAndWait([this] { yv::UnregisterReceiver(m_handle); });
}

void ThreadReceiver::SetHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void ThreadReceiver::Drain() {
  m_dispatcher.RunAndWait([] {});
}

// The handler is copied under the lock and called outside it, so it may read Messages() or replace
// itself with SetHandler(). A replacement takes effect from the next message. Without a handler
// the sender gets 0.
LRESULT ThreadReceiver::Receive(UINT msg, WPARAM wParam, LPARAM lParam) {
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    m_messages.push_back({msg, wParam, lParam, std::this_thread::get_id(),
                          m_decoder ? m_decoder(msg, wParam, lParam) : std::string()});
    handler = m_handler;
  }
  return handler ? handler(msg, wParam, lParam) : 0;
}

std::vector<RecordedMessage> ThreadReceiver::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<UINT> ThreadReceiver::Numbers() const {
  std::lock_guard lock(m_mutex);
  std::vector<UINT> out;
  for (const auto& m : m_messages) out.push_back(m.msg);
  return out;
}

std::size_t ThreadReceiver::Count(UINT msg) const {
  std::lock_guard lock(m_mutex);
  std::size_t n = 0;
  for (const auto& m : m_messages) n += m.msg == msg;
  return n;
}

}  // namespace yvtest
