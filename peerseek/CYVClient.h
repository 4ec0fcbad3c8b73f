/// @brief The plug-in's client of the central server: one login pipe, one request and one answer at a time per request.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "net/base/EventReceiver.h"
#include "net/base/String.h"
#include "net/services/DomainComponent.h"
#include "peerseek/RequestEventRef.h"

class CInfosClient;
class CServerRequest;
class CYVClientListener;
class CYVWorkSpace;

namespace xnf::base {
class Pipe;
}  // namespace xnf::base

/// The node's component "CYVClient". Each request opens a fresh login pipe
/// to the server through its sibling ServerConnection, sends one message
/// ([String "CYVHeader"][header][payload]) and lets its CServerRequest
/// handle the answer. The public operations post their handlers to the
/// "callback" thread and return; the handlers, threadRemoveRequest and every
/// listener call run there, so the list of requests needs no lock.
///
/// The event of a request travels as a reference of its own from the
/// caller, through the bound call, to the request, which lets it go when it
/// ends; a request that cannot be sent lets it go unsignalled, and so does
/// a bound call dropped unrun.
class CYVClient : public xnf::framework::DomainComponent {
 public:
  /// Neither is owned.
  CYVClient(CYVClientListener* listener, CYVWorkSpace* workspace);
  /// Waits up to 5000 ms for the calls posted to it, then ends every
  /// request still listed, unsignalled.
  ~CYVClient() override;

  void wakeUp(CInfosClient* record, RequestEventRef event);
  void statQuery(CInfosClient* record, RequestEventRef event);
  void asleep(CInfosClient* record, RequestEventRef event);
  void updateMyInfos(CInfosClient* record, RequestEventRef event);
  /// Posts threadRemoveRequest.
  void removeRequest(CServerRequest* request);

  /// What the answers tell the listener, posted in the order of the calls.
  void postRegistered(std::int32_t code);
  void postMyInfos(std::int32_t code);
  void postStats(std::int32_t code);
  void postOk(std::int32_t code);
  void postError(std::int32_t code);
  void postLog(const xnf::base::String& text);

  CYVWorkSpace* getWorkSpace() const { return m_pWorkSpace; }
  /// Requests in progress (for tests: on "callback" only).
  std::int32_t getRequestCount() const { return m_nRequests; }

 private:
  enum class Notice { kRegistered, kMyInfos, kStats, kOk, kError, kLog };

  void threadWakeUp(CInfosClient* record, RequestEventRef event);
  void threadStatQuery(CInfosClient* record, RequestEventRef event);
  void threadAsleep(CInfosClient* record, RequestEventRef event);
  void threadUpdateMyInfos(CInfosClient* record, RequestEventRef event);
  void threadRemoveRequest(CServerRequest* request);
  void threadNotify(Notice notice, std::int32_t code, xnf::base::String text);

  /// Sends one request: the header of the kind, a new listed request, a
  /// login pipe from the server connection, the message. Without a Domain
  /// or a server connection the request ends at once, nothing sent, and the
  /// exception leaves the handler.
  void sendRequest(std::uint8_t kind, std::int32_t code, CInfosClient* record, RequestEventRef event,
                   const std::function<void(xnf::base::Pipe&)>& payload);
  void unlist(CServerRequest* request);

  CYVClientListener* const m_pListener;
  xnf::base::EventReceiver<CYVClient> m_receiver;
  CYVWorkSpace* const m_pWorkSpace;
  std::list<CServerRequest*> m_lstRequests;
  std::int32_t m_nRequests = 0;
};
