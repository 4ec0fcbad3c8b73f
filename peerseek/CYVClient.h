/// @brief The plug-in's client of the central server: one login pipe, one request and one answer at a time per request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "net/base/EventReceiver.h"
#include "net/base/String.h"
#include "net/services/DomainComponent.h"
#include "net/services/ServerStateListener.h"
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
///
/// The answer to a wake-up carries the proof that the node presents when
/// it joins the server (DomainInfo::setJoinProof); while a wake-up is on
/// its way no join starts, and one starts as soon as it is answered. The
/// client hears the server connection (as its server-state listener): a
/// join the server refuses, and a server lost, are told on the console,
/// and a refused join is followed by a fresh wake-up with the last one's
/// user and password (kept in memory only), so that a node whose proof
/// ended (a server restarted, an address changed for longer than the proof
/// outlives its pipe) is back on the server within one retry period.
class CYVClient : public xnf::framework::DomainComponent, public xnf::framework::ServerStateListener {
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
  /// The proof a wake-up's answer gave (on the request's pipe thread).
  void postJoinProof(const xnf::base::String& proof);

  // ServerStateListener, on "callback".
  void serverLost(xnf::framework::ServerConnection* connection) override;
  void serverFound(xnf::framework::ServerConnection* connection) override;
  void joinRefused(xnf::framework::ServerConnection* connection, const xnf::base::String& why) override;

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
  void threadJoinProof(xnf::base::String proof);
  void threadJoinRefused(xnf::base::String why);
  void sendWakeUp(CInfosClient* record, RequestEventRef event);
  /// A wake-up of the last woken user again, nobody waiting for it.
  void wakeUpAgain();
  /// No wake-up listed any more: a join may go, and goes at once.
  void wakeUpsEnded();
  bool wakeUpPending() const;
  xnf::framework::ServerConnection* serverConnection();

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
  /// What the last wake-up sent (memory only; the password is never
  /// traced nor written), for a wake-up of its own after a refused join.
  bool m_bWoken = false;
  /// When the last wake-up of the client's own went: at most one a retry
  /// period, whatever the server answers.
  std::chrono::steady_clock::time_point m_lastWakeUpAgain;
  std::uint32_t m_nWokenUID = 0;
  std::uint32_t m_nWokenSpeed = 0;
  std::string m_strWokenPassword;
};
