/// @brief Helpers of the core tests: a core whose sends are recorded instead of going to the network, and work run on
/// the "callback" thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/CallbackThread.h"
#include "peerseek/CPeerFrame.h"
#include "peerseek/CPeerSearchCore.h"
#include "tests/net/EventTestSupport.h"

namespace peertest {

/// One send of the core: recipient, kind, mode and body.
struct Sent {
  std::int32_t recipient;
  std::int32_t kind;
  short mode;
  std::string body;

  /// The record a receiver reads from the body; null when it does not read.
  std::unique_ptr<CPeerMessage> read() const {
    CPeerFrame frame;
    frame.kind = kind;
    frame.mode = mode;
    frame.length = static_cast<std::int32_t>(body.size());
    frame.body = body.data();
    return CPeerSearchCore::readRecord(frame);
  }
};

/// Every send succeeds and is recorded.
class RecordingCore : public CPeerSearchCore {
 public:
  using CPeerSearchCore::CPeerSearchCore;

  bool sendMessage(std::int32_t recipient, std::int32_t kind, short mode, std::int32_t bodyLength,
                   const char* body) override {
    std::lock_guard lock(m_lock);
    m_sent.push_back(
        {recipient, kind, mode, body != nullptr ? std::string(body, static_cast<std::size_t>(bodyLength)) : ""});
    return true;
  }

  std::vector<Sent> sent() {
    std::lock_guard lock(m_lock);
    return m_sent;
  }
  void clearSent() {
    std::lock_guard lock(m_lock);
    m_sent.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<Sent> m_sent;
};

/// Runs the work on the "callback" thread, after what was posted there
/// before, and returns once it has run.
inline void onCallback(const std::function<void()>& work) {
  nettest::FunctionTask task(work);
  xnf::base::callbackThread().get()->send(task);
}

/// Returns once the calls posted so far, and those they posted, have run.
inline void settle() {
  onCallback([] {});
  onCallback([] {});
}

}  // namespace peertest
