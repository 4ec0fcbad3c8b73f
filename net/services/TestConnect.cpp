/// @brief One outgoing reachability probe: connects to a user's address, names the local user and closes.
#include "net/services/TestConnect.h"

#include <chrono>

#include "net/base/Event.h"
#include "net/base/EventTask.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Socket.h"
#include "net/services/TestConnectListener.h"

namespace xnf::service {

using xnf::base::String;

namespace {

/// The one job of a probe's thread.
class ProbeJob final : public xnf::base::EventTask {
 public:
  // Keeps a bare pointer, so the probe must outlive the job; the probe's destructor sees to that.
  explicit ProbeJob(TestConnect* probe) : EventTask(TestConnect::kJobPriority), m_probe(probe) {}
  void execute() override { m_probe->threadDoTest(); }

 private:
  TestConnect* const m_probe;
};

// Splits one clock reading into whole seconds and the remainder, 0 to 999: 12345678 ms gives 12345
// and 678.
void now(std::int64_t& seconds, std::int32_t& ms) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  seconds = total / 1000;
  ms = static_cast<std::int32_t>(total % 1000);
}

}  // namespace

TestConnect::TestConnect(const xnf::base::User& target, const xnf::base::User& self, std::uint16_t serviceWord,
                         TestConnectListener* listener)
    : m_serviceWord(serviceWord),
      m_thread(std::make_unique<xnf::base::Event>("test connect", kQueueCapacity)),
      m_target(target),
      m_listener(listener),
      m_self(self) {
  // The start time is stored before the job is posted, because the probe's thread reads it without
  // a lock.
  now(m_startSeconds, m_startMs);
  launch();
}

// Ends the thread while the other members still exist. Left to member destruction, m_self,
// m_listener and m_target would go before m_thread, under a job still using them.
TestConnect::~TestConnect() { m_thread.reset(); }

void TestConnect::launch() { m_thread->post(new ProbeJob(this)); }

String TestConnect::elapsed(std::int64_t startSeconds, std::int32_t startMs, std::int64_t endSeconds,
                            std::int32_t endMs) {
  std::int64_t seconds = endSeconds - startSeconds;
  std::int32_t ms = endMs - startMs;
  // Borrows a second: from 10 s 900 ms to 12 s 100 ms the differences are 2 and -800, which become
  // "1s 200ms ".
  if (endMs < startMs) {
    ms += 1000;
    seconds -= 1;
  }
  String text;
  text += static_cast<std::int32_t>(seconds);
  text += "s ";
  text += ms;
  text += "ms ";
  return text;
}

void TestConnect::threadDoTest() {
  String result;
  try {
    xnf::base::Socket socket(xnf::base::Socket::kClientMode, m_target.getPeer(), kConnectSeconds);
    xnf::base::Packet* packet = new xnf::base::Packet;
    try {
      packet->writeWord(m_serviceWord);
      packet->writeWord(INCOMING_CONNECTIVITY);
      packet->writeObject(m_self);
      socket.writeObject(*packet);
    } catch (...) {
      // Drops the packet on a failed write too, then lets the outer handler judge the error.
      packet->release();
      throw;
    }
    packet->release();
    result = "OK ";
    m_listener->onTestSuccess(this, m_target);
  } catch (const xnf::base::ESocket&) {
    result = "NOK ";
    m_listener->onTestFailure(this, m_target);
  }
  std::int64_t seconds = 0;
  std::int32_t ms = 0;
  // Read after the listener returns, so the logged time runs from construction and includes the
  // listener's call.
  now(seconds, ms);
  // m_target is still valid even if the listener has already handed the probe over for deletion,
  // since the destructor waits for this job.
  xnf::base::Log::trace("TestConnect", "threadDoTest",
                        "Outgoing connection : " + result + m_target.getLogin() + " in " +
                            elapsed(m_startSeconds, m_startMs, seconds, ms));
}

}  // namespace xnf::service
