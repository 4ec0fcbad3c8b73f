/// @brief The plug-in's client of the central server: one login pipe, one request and one answer at a time per request.
#include "peerseek/CYVClient.h"

#include <algorithm>
#include <memory>

#include "core/CYVWorkSpace.h"
#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/DomainInfo.h"
#include "net/services/LoginPipe.h"
#include "net/services/ServerConnection.h"
#include "peerseek/CServerRequest.h"
#include "peerseek/CYVClientListener.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"
#include "peerseek/ServerText.h"
#include "pluginapi/CInfosClient.h"

using xnf::base::BoundEvent;
using xnf::base::Pipe;
using xnf::base::String;

namespace {

/// The login pipes of the requests: keep-alive and connect time-outs, in
/// seconds.
constexpr std::int32_t kKeepAliveSeconds = 30;
constexpr std::int32_t kConnectSeconds = 15;
/// How long the destructor waits for the calls posted to the client.
constexpr std::uint32_t kDrainMs = 5000;

}  // namespace

CYVClient::CYVClient(CYVClientListener* listener, CYVWorkSpace* workspace)
    : DomainComponent("CYVClient"),
      m_pListener(listener),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get()), kDrainMs),
      m_pWorkSpace(workspace) {}

CYVClient::~CYVClient() {
  m_receiver.stop();
  // No handler of the client runs any more; each request ends its pipe's
  // thread before it goes.
  for (CServerRequest* request : m_lstRequests) delete request;
  m_lstRequests.clear();
  m_nRequests = 0;
}

// ---------------------------------------------------------------- operations

void CYVClient::wakeUp(CInfosClient* record, RequestEventRef event) {
  BoundEvent::post(m_receiver, &CYVClient::threadWakeUp, record, std::move(event));
}

void CYVClient::statQuery(CInfosClient* record, RequestEventRef event) {
  BoundEvent::post(m_receiver, &CYVClient::threadStatQuery, record, std::move(event));
}

void CYVClient::asleep(CInfosClient* record, RequestEventRef event) {
  BoundEvent::post(m_receiver, &CYVClient::threadAsleep, record, std::move(event));
}

void CYVClient::updateMyInfos(CInfosClient* record, RequestEventRef event) {
  BoundEvent::post(m_receiver, &CYVClient::threadUpdateMyInfos, record, std::move(event));
}

void CYVClient::removeRequest(CServerRequest* request) {
  BoundEvent::post(m_receiver, &CYVClient::threadRemoveRequest, request);
}

// ---------------------------------------------------------------- sending

void CYVClient::threadWakeUp(CInfosClient* record, RequestEventRef event) {
  m_bWoken = true;
  m_nWokenUID = record->m_nUID;
  m_nWokenSpeed = static_cast<std::uint32_t>(record->m_nSpeed);
  m_strWokenPassword = record->m_strPassword;
  sendWakeUp(record, std::move(event));
}

void CYVClient::wakeUpAgain() {
  if (!m_bWoken || wakeUpPending()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto period = std::chrono::milliseconds(xnf::framework::Reconnection::kRetryPeriodMs);
  if (m_lastWakeUpAgain.time_since_epoch().count() != 0 && now - m_lastWakeUpAgain < period) return;
  m_lastWakeUpAgain = now;
  try {
    sendWakeUp(nullptr, RequestEventRef());
  } catch (const xnf::base::Exception&) {
    // No pipe to the server now: the next refusal or loss tries again.
  }
}

void CYVClient::sendWakeUp(CInfosClient* record, RequestEventRef event) {
  // Until it is answered a join would present no proof, or an old one.
  getDomainInfo().setProofAwaited(true);
  try {
    sendRequest(YVSRV_WAKE_UP, CServerRequest::kWakeUp, record, std::move(event), [&](Pipe& pipe) {
      std::uint32_t documents = 0;
      if (m_pWorkSpace != nullptr) {
        m_pWorkSpace->Lock();
        documents = static_cast<std::uint32_t>(m_pWorkSpace->m_arDocuments.size());
        m_pWorkSpace->Unlock();
      }
      pipe.writeDword(m_nWokenUID);
      pipe.writeDword(m_nWokenSpeed);
      pipe.writeString(ToWire(m_strWokenPassword));
      pipe.writeDword(0);
      pipe.writeString(LocalIpText());
      pipe.writeDword(documents);
    });
  } catch (const xnf::base::Exception&) {
    wakeUpsEnded();
    throw;
  }
}

bool CYVClient::wakeUpPending() const {
  return std::any_of(m_lstRequests.begin(), m_lstRequests.end(),
                     [](const CServerRequest* request) { return request->getCode() == CServerRequest::kWakeUp; });
}

void CYVClient::wakeUpsEnded() {
  if (wakeUpPending()) return;
  try {
    xnf::framework::DomainInfo& info = getDomainInfo();
    if (!info.isProofAwaited()) return;
    info.setProofAwaited(false);
  } catch (const xnf::base::Exception&) {
    return;
  }
  if (xnf::framework::ServerConnection* connection = serverConnection()) connection->getReconnection().retryNow();
}

xnf::framework::ServerConnection* CYVClient::serverConnection() {
  try {
    return dynamic_cast<xnf::framework::ServerConnection*>(&getParent().getChild("ServerConnection"));
  } catch (const xnf::base::Exception&) {
    return nullptr;
  }
}

void CYVClient::threadStatQuery(CInfosClient* record, RequestEventRef event) {
  sendRequest(YVSRV_STAT_QUERY, CServerRequest::kStatistics, record, std::move(event), [&](Pipe& pipe) {
    pipe.writeDword(record->m_nUID);
    pipe.writeString(ToWire(record->m_strPassword));
  });
}

void CYVClient::threadAsleep(CInfosClient* record, RequestEventRef event) {
  sendRequest(YVSRV_ASLEEP, CServerRequest::kAsleep, record, std::move(event), [&](Pipe& pipe) {
    pipe.writeDword(record->m_nUID);
    pipe.writeString(ToWire(record->m_strPassword));
    // After the password, where a server of the older form stops reading:
    // only this node's proof ends, not those of the user's other nodes.
    pipe.writeString(getDomainInfo().getJoinProof());
  });
}

void CYVClient::threadUpdateMyInfos(CInfosClient* record, RequestEventRef event) {
  sendRequest(YVSRV_UPDATE_MY_INFOS, CServerRequest::kUpload, record, std::move(event), [&](Pipe& pipe) {
    pipe.writeDword(record->m_nUID);
    // The fourth text is the password before the change (the options sheet
    // fills it): the server checks it before it takes the new one.
    for (const std::string* text :
         {&record->m_strLogin, &record->m_strEmail, &record->m_strPassword, &record->m_strOldPassword,
          &record->m_strUserInfo, &record->m_strAddress, &record->m_strCity, &record->m_strCompany,
          &record->m_strCountry, &record->m_strPhone, &record->m_strWeb, &record->m_strZip,
          &record->m_strFirstName, &record->m_strLastName}) {
      pipe.writeString(ToWire(*text));
    }
  });
}

void CYVClient::sendRequest(std::uint8_t kind, std::int32_t code, CInfosClient* record, RequestEventRef event,
                            const std::function<void(Pipe&)>& payload) {
  auto* const request = new CServerRequest(this, record, std::move(event), code);
  m_lstRequests.push_back(request);
  ++m_nRequests;
  xnf::framework::LoginPipe* pipe = nullptr;
  std::unique_ptr<CYVHeader> header;
  try {
    xnf::framework::DomainInfo& info = getDomainInfo();
    {
      xnf::base::SharedLockGuard guard(info.getMutex());
      header = std::make_unique<CYVHeader>(kind, info.getLogin().getVersion(), info.getLogin().getUser());
    }
    auto* const connection =
        dynamic_cast<xnf::framework::ServerConnection*>(&getParent().getChild("ServerConnection"));
    if (connection == nullptr) throw xnf::framework::ENoComponentFound();
    pipe = connection->getNewPipe(request, kKeepAliveSeconds, kConnectSeconds);
  } catch (const xnf::base::Exception&) {
    // A request that cannot have a pipe is over at once: it is not left
    // listed until the client goes, and its event is let go unsignalled.
    unlist(request);
    delete request;
    throw;
  }
  request->setPipe(pipe);
  pipe->writeString(String(kServerRequestType));
  pipe->writeObject(*header);
  payload(*pipe);
  // Queued until the pipe opens, behind the greeting.
  pipe->send();
}

// ---------------------------------------------------------------- requests

void CYVClient::unlist(CServerRequest* request) {
  const auto found = std::find(m_lstRequests.begin(), m_lstRequests.end(), request);
  if (found == m_lstRequests.end()) return;
  m_lstRequests.erase(found);
  --m_nRequests;
}

void CYVClient::threadRemoveRequest(CServerRequest* request) {
  const auto found = std::find(m_lstRequests.begin(), m_lstRequests.end(), request);
  if (found == m_lstRequests.end()) return;
  const bool wakeUp = request->getCode() == CServerRequest::kWakeUp;
  unlist(request);
  xnf::base::recycle(request);
  if (wakeUp) wakeUpsEnded();
}

void CYVClient::postJoinProof(const String& proof) {
  BoundEvent::post(m_receiver, &CYVClient::threadJoinProof, proof);
}

void CYVClient::threadJoinProof(String proof) {
  try {
    getDomainInfo().setJoinProof(proof);
  } catch (const xnf::base::Exception&) {
    // Out of the tree: nothing joins any more.
  }
}

void CYVClient::serverLost(xnf::framework::ServerConnection*) {
  postLog(String("Connexion au serveur P2P perdue : nouvelle tentative dans 10 s"));
}

void CYVClient::serverFound(xnf::framework::ServerConnection*) {}

void CYVClient::joinRefused(xnf::framework::ServerConnection*, const String& why) {
  BoundEvent::post(m_receiver, &CYVClient::threadJoinRefused, why);
}

void CYVClient::threadJoinRefused(String why) {
  threadNotify(Notice::kLog, 0, String("Connexion au serveur P2P refus\xE9""e : ") + why);
  // The proof presented is no longer good (or there was none): the
  // password proves the user anew, and the join goes once it is answered.
  wakeUpAgain();
}

// ---------------------------------------------------------------- listener

void CYVClient::postRegistered(std::int32_t code) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kRegistered, code, String());
}
void CYVClient::postMyInfos(std::int32_t code) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kMyInfos, code, String());
}
void CYVClient::postStats(std::int32_t code) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kStats, code, String());
}
void CYVClient::postOk(std::int32_t code) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kOk, code, String());
}
void CYVClient::postError(std::int32_t code) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kError, code, String());
}
void CYVClient::postLog(const String& text) {
  BoundEvent::post(m_receiver, &CYVClient::threadNotify, Notice::kLog, 0, text);
}

void CYVClient::threadNotify(Notice notice, std::int32_t code, String text) {
  if (m_pListener == nullptr) return;
  switch (notice) {
    case Notice::kRegistered: m_pListener->onRegistered(this, code); break;
    case Notice::kMyInfos: m_pListener->onMyInfos(this, code); break;
    case Notice::kStats: m_pListener->onStats(this, code); break;
    case Notice::kOk: m_pListener->onOk(this, code); break;
    case Notice::kError: m_pListener->onError(this, code); break;
    case Notice::kLog: m_pListener->onLog(this, text); break;
  }
}
