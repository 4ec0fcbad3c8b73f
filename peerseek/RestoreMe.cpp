/// @brief The restore of the user record from the central server, in the caller's thread.
#include "peerseek/RestoreMe.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "net/base/Exception.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "peerseek/CMyInfosAnswer.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"
#include "peerseek/ServerText.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"

using xnf::base::Pipe;
using xnf::base::String;

namespace {

constexpr std::int32_t kKeepAliveSeconds = 30;
constexpr std::int32_t kConnectSeconds = 15;

/// Hears the restore pipe's answer or its end, so that the caller waits for
/// either with a limit (the pipe's own receive has none).
class AnswerWait final : public xnf::base::PipeObserver {
 public:
  void received(Pipe*) override { note(); }
  void closed(Pipe*) override { note(); }
  void cantConnect(Pipe*) override { note(); }
  void connected(Pipe*) override {}
  void active(Pipe*) override {}

  /// True when something came within the milliseconds.
  bool wait(std::uint32_t ms) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_happened; });
  }

 private:
  void note() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_happened = true;
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_happened = false;
};

/// The exchange itself; the caller closes the pipe and signals.
bool exchange(CInfosClient& record, Pipe& pipe, AnswerWait& answer) {
  if (!pipe.waitOpen(kRestoreOpenWaitMs)) return false;
  // Nobody is known yet: no Domain exists before the first restore.
  const CYVHeader request(YVSRV_RESTORE_ME, xnf::base::Version(String(kProtocolVersion)), xnf::base::emptyUser());
  pipe.writeString(String(kServerRequestType));
  pipe.writeObject(request);
  pipe.writeString(ToWire(record.m_strLogin));
  pipe.writeDword(static_cast<std::uint32_t>(record.m_nSpeed));
  pipe.writeString(ToWire(record.m_strEmail));
  pipe.writeString(ToWire(record.m_strPassword));
  pipe.writeDword(0);
  pipe.writeString(LocalIpText());
  pipe.send();
  if (!answer.wait(kRestoreAnswerWaitMs)) return false;
  // EPipe when the pipe closed instead.
  pipe.nextMessage();
  CYVHeader header;
  pipe.readObject(header);
  if (header.getFct() != YVSRV_MY_INFOS) {
    record.m_nRequestStatus = 0;
    return false;
  }
  CMyInfosAnswer infos;
  infos.Read(pipe);
  if (!infos.ApplyTo(record)) return false;
  record.m_bRestored = true;
  return true;
}

}  // namespace

bool restoreMe(CInfosClient* record, yv::RequestEvent* event) {
  bool restored = false;
  if (record != nullptr) {
    AnswerWait answer;
    xnf::base::Peer server;
    server.parse(ToWire(record->m_strServer));
    Pipe pipe(server, &answer, kKeepAliveSeconds, kConnectSeconds);
    try {
      restored = exchange(*record, pipe, answer);
    } catch (const xnf::base::Exception&) {
      restored = false;
    }
    pipe.close();
  }
  if (event != nullptr) event->Set();
  return restored;
}
