/// @brief One request to the central server in progress: its login pipe, its event, and the handling of the one answer.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/base/PipeListener.h"
#include "peerseek/RequestEventRef.h"

class CInfosClient;
class CYVClient;

namespace xnf::framework {
class LoginPipe;
}  // namespace xnf::framework

/// Lives from the client's handler that sends it to the client's
/// threadRemoveRequest, which ends it after its pipe closed, could not
/// connect, or carried the answer. The answer is read on the pipe's own
/// thread; the record is written and the event signalled there, under the
/// event's guard and only while the waiter has not given up, so an answer
/// that comes after the program's wait touches neither. The event is
/// signalled at most once, and after the answer the request hears nothing
/// more from its pipe.
class CServerRequest final : public xnf::base::PipeListener {
 public:
  /// The request codes the listener is told.
  static constexpr std::int32_t kWakeUp = 0;
  static constexpr std::int32_t kAsleep = 1;
  static constexpr std::int32_t kStatistics = 2;
  static constexpr std::int32_t kUpload = 4;

  CServerRequest(CYVClient* client, CInfosClient* record, RequestEventRef event, std::int32_t code);
  /// Ends the pipe's thread before anything else goes (so no event of the
  /// pipe runs against a request being destroyed), then lets the event's
  /// reference go. Never runs on the pipe's own thread: requests are
  /// destroyed on "recycle" or by the client's destructor.
  ~CServerRequest();
  CServerRequest(const CServerRequest&) = delete;
  CServerRequest& operator=(const CServerRequest&) = delete;

  /// The request's pipe, from the moment the client made it.
  void setPipe(xnf::framework::LoginPipe* pipe) { m_pPipe = pipe; }
  xnf::framework::LoginPipe* getPipe() const { return m_pPipe; }
  std::int32_t getCode() const { return m_nCode; }

  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onReceived(xnf::base::Pipe* pipe) override;
  void onActivity(xnf::base::Pipe* pipe) override;

 private:
  /// The request's end: it hears nothing more from its pipe, and the
  /// client unlists and recycles it. Nothing of the request is used after.
  void finish(xnf::base::Pipe* pipe);

  std::atomic<xnf::framework::LoginPipe*> m_pPipe{nullptr};
  RequestEventRef m_event;
  CInfosClient* const m_pRecord;
  const std::int32_t m_nCode;
  CYVClient* const m_pClient;
};
