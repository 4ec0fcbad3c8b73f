/// @brief A receiver that records every message it gets, in order, on the
/// sender's own thread.
///
/// It treats every thread as its own, so a send calls the handler at once on
/// the sending thread (nothing to pump); posts wait until Pump(). Pointers in
/// messages are valid only during the call: give a decoder to copy what a
/// test needs (the text of a std::string*, an item's name).
#pragma once

#include "platform/Messages.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yvtest {

struct RecordedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::thread::id thread;
  std::string text;  ///< what the decoder made of the parameters
};

class RecordingReceiver : public yv::Dispatcher {
 public:
  using Decoder = std::function<std::string(UINT, WPARAM, LPARAM)>;

  RecordingReceiver();
  explicit RecordingReceiver(Decoder decoder);
  ~RecordingReceiver() override;

  HWND Handle() const { return m_handle; }

  /// Decodes the std::string* in wParam for the messages that carry a text.
  static std::string DecodeTexts(UINT msg, WPARAM wParam, LPARAM lParam);

  /// Runs the posted messages received so far.
  void Pump();

  std::vector<RecordedMessage> Messages() const;
  std::vector<UINT> Numbers() const;
  /// The decoded texts of the messages with that number, in order.
  std::vector<std::string> Texts(UINT msg) const;
  std::size_t Count(UINT msg) const;
  void Clear();

  /// Called for each message after it is recorded, on the sender's thread.
  void OnMessage(std::function<LRESULT(UINT, WPARAM, LPARAM)> hook);

  bool IsDispatchThread() const override { return true; }
  void Dispatch(std::function<void()> task) override;

 private:
  LRESULT Receive(UINT msg, WPARAM wParam, LPARAM lParam);

  mutable std::mutex m_mutex;
  std::vector<RecordedMessage> m_messages;
  std::deque<std::function<void()>> m_posted;
  Decoder m_decoder;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> m_hook;
  HWND m_handle = 0;
};

}  // namespace yvtest
