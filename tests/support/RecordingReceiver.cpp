/// @brief RecordingReceiver.
#include "tests/support/RecordingReceiver.h"

namespace yvtest {

RecordingReceiver::RecordingReceiver() : RecordingReceiver(&RecordingReceiver::DecodeTexts) {}

// Registration comes last because it hands out a handler that captures this and reads m_decoder,
// so the decoder has to be in place first. m_handle stays 0 until then.
RecordingReceiver::RecordingReceiver(Decoder decoder) : m_decoder(std::move(decoder)) {
  m_handle = yv::RegisterReceiver(*this, [this](UINT m, WPARAM w, LPARAM l) { return Receive(m, w, l); });
}

RecordingReceiver::~RecordingReceiver() { yv::UnregisterReceiver(m_handle); }

// Reads wParam as a string pointer only for the listed numbers. For any other message wParam may
// be a plain number, so it is never dereferenced and the text is empty, as it is for a null
// wParam.
std::string RecordingReceiver::DecodeTexts(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_YV_CATEGORIZER_LOG:
    case WM_YV_LOG_TEXT:
    case WM_YV_STATUS_TEXT:
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE:
      return wParam ? *reinterpret_cast<const std::string*>(wParam) : std::string();
    default:
      return std::string();
  }
}

// Records the message and copies the hook under the lock, then calls the copy after the lock is
// released. The hook can therefore use Count(), Clear() or OnMessage(), which take the same
// non-recursive mutex. The decoder runs with the lock held and must not call them.
LRESULT RecordingReceiver::Receive(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::function<LRESULT(UINT, WPARAM, LPARAM)> hook;
  {
    std::lock_guard lock(m_mutex);
    m_messages.push_back({msg, wParam, lParam, std::this_thread::get_id(),
                          m_decoder ? m_decoder(msg, wParam, lParam) : std::string()});
    hook = m_hook;
  }
  return hook ? hook(msg, wParam, lParam) : 0;
}

void RecordingReceiver::Dispatch(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  m_posted.push_back(std::move(task));
}

// Takes one task at a time and runs it unlocked, so a task may call Dispatch(). What it posts goes
// to the back and runs in this same call, which returns only once the queue is empty.
void RecordingReceiver::Pump() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_mutex);
      if (m_posted.empty()) return;
      task = std::move(m_posted.front());
      m_posted.pop_front();
    }
    task();
  }
}

std::vector<RecordedMessage> RecordingReceiver::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<UINT> RecordingReceiver::Numbers() const {
  std::lock_guard lock(m_mutex);
  std::vector<UINT> out;
  for (const auto& m : m_messages) out.push_back(m.msg);
  return out;
}

std::vector<std::string> RecordingReceiver::Texts(UINT msg) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> out;
  for (const auto& m : m_messages)
    if (m.msg == msg) out.push_back(m.text);
  return out;
}

std::size_t RecordingReceiver::Count(UINT msg) const {
  std::lock_guard lock(m_mutex);
  std::size_t n = 0;
  for (const auto& m : m_messages) n += m.msg == msg;
  return n;
}

void RecordingReceiver::Clear() {
  std::lock_guard lock(m_mutex);
  m_messages.clear();
}

void RecordingReceiver::OnMessage(std::function<LRESULT(UINT, WPARAM, LPARAM)> hook) {
  std::lock_guard lock(m_mutex);
  m_hook = std::move(hook);
}

}  // namespace yvtest
