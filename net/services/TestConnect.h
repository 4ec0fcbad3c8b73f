/// @brief One outgoing reachability probe: connects to a user's address, names the local user and closes.
#pragma once

#include <cstdint>
#include <memory>

#include "net/base/String.h"
#include "net/base/User.h"

namespace xnf::base {
class Event;
}

namespace xnf::service {

class TestConnectListener;

/// The probe packet, written on a fresh connection that is then closed:
///   [W serviceWord][W INCOMING_CONNECTIVITY][User self]
/// The probed node's broker takes it as the first message of an accepted
/// pipe. The probe runs once, at construction, on a "test connect" thread
/// of its own; its result goes to the listener on that thread. A probe is
/// deleted only on the "callback" thread, never on its own: deleting it
/// waits for the job to end.
class TestConnect {
 public:
  static constexpr std::uint16_t INCOMING_CONNECTIVITY = 0xb00;
  static constexpr std::int32_t kConnectSeconds = 5;
  static constexpr std::uint32_t kQueueCapacity = 200;
  static constexpr std::uint32_t kJobPriority = 2;

  TestConnect(const xnf::base::User& target, const xnf::base::User& self, std::uint16_t serviceWord,
              TestConnectListener* listener);
  ~TestConnect();
  TestConnect(const TestConnect&) = delete;
  TestConnect& operator=(const TestConnect&) = delete;

  const xnf::base::User& getTarget() const { return m_target; }

  /// The probe's work, on its own thread.
  void threadDoTest();

  /// "<s>s <ms>ms " from two times in seconds and milliseconds, the
  /// milliseconds borrowing a second when the end's are below the start's.
  static xnf::base::String elapsed(std::int64_t startSeconds, std::int32_t startMs, std::int64_t endSeconds,
                                   std::int32_t endMs);

 private:
  void launch();

  const std::uint16_t m_serviceWord;
  std::unique_ptr<xnf::base::Event> m_thread;
  const xnf::base::User m_target;
  TestConnectListener* const m_listener;
  const xnf::base::User m_self;
  std::int64_t m_startSeconds = 0;
  std::int32_t m_startMs = 0;
};

}  // namespace xnf::service
