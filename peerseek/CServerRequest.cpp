/// @brief One request to the central server in progress: its login pipe, its event, and the handling of the one answer.
#include "peerseek/CServerRequest.h"

#include <cstdint>

#include "core/CYVWorkSpace.h"
#include "net/base/Exception.h"
#include "net/base/Pipe.h"
#include "net/base/String.h"
#include "net/services/LoginPipe.h"
#include "peerseek/CMyInfosAnswer.h"
#include "peerseek/CYVClient.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"
#include "peerseek/ServerText.h"
#include "pluginapi/CInfosClient.h"

using xnf::base::Pipe;
using xnf::base::String;

namespace {

/// The answer's payload, read whole before anything reaches the record.
struct Answer {
  CYVHeader header;
  std::uint32_t uid = 0;
  std::uint32_t users = 0;
  std::uint32_t online = 0;
  std::uint32_t documents = 0;
  CMyInfosAnswer infos;
  String error;
  String proof;

  void read(Pipe& pipe) {
    pipe.readObject(header);
    switch (header.getFct()) {
      case YVSRV_REGISTERED:
        pipe.readDword(uid);
        // A server of the older form gives no proof.
        try {
          pipe.readString(proof);
        } catch (const xnf::base::Exception&) {
          proof.clear();
        }
        break;
      case YVSRV_STATS:
        pipe.readDword(users);
        pipe.readDword(online);
        pipe.readDword(documents);
        break;
      case YVSRV_MY_INFOS:
        infos.Read(pipe);
        break;
      case YVSRV_ERROR:
        pipe.readString(error);
        break;
      default:
        break;
    }
  }
};

String statsLine(const char* label, std::int64_t value) {
  return String((std::string(label) + std::to_string(value)).c_str());
}

}  // namespace

CServerRequest::CServerRequest(CYVClient* client, CInfosClient* record, RequestEventRef event, std::int32_t code)
    : m_event(std::move(event)), m_pRecord(record), m_nCode(code), m_pClient(client) {}

CServerRequest::~CServerRequest() {
  if (xnf::framework::LoginPipe* const pipe = m_pPipe.exchange(nullptr)) {
    pipe->removeListener();
    pipe->close();
    delete pipe;
  }
}

void CServerRequest::onConnect(Pipe*) {}

void CServerRequest::onActivity(Pipe*) {}

void CServerRequest::onCantConnect(Pipe* pipe) { onClose(pipe); }

// The event is not signalled on this road: the waiter's own time-out ends
// its wait. The reference goes with the request.
void CServerRequest::onClose(Pipe* pipe) { finish(pipe); }

void CServerRequest::finish(Pipe* pipe) {
  pipe->removeListener();
  // Last: from here on the client may destroy the request at any moment.
  m_pClient->removeRequest(this);
}

void CServerRequest::onReceived(Pipe* pipe) {
  pipe->receive();
  Answer answer;
  // An answer that cannot be read throws here, on the pipe's thread, which
  // goes on reading: nothing was written and nothing is signalled.
  answer.read(*pipe);
  pipe->dropMessage();
  pipe->setUser(answer.header.getId());

  CInfosClient* const record = m_pRecord;
  {
    yv::RequestEvent::Guard guard(m_event.Get());
    // A waiter that gave up may have freed its record: it is written only
    // while the event is still awaited, and under the guard, so that a
    // waiter that sees the signal reads a finished record.
    const bool active = guard.Active() && record != nullptr;
    switch (answer.header.getFct()) {
      case YVSRV_REGISTERED:
        // Before the request's end, which lets a join go.
        if (m_nCode == kWakeUp) m_pClient->postJoinProof(answer.proof);
        if (active) {
          record->m_nRequestStatus = answer.uid == 0 ? 0 : 1;
          if (answer.uid != 0) record->m_nUID = answer.uid;
        }
        m_pClient->postRegistered(m_nCode);
        break;
      case YVSRV_STATS: {
        if (CYVWorkSpace* base = m_pClient->getWorkSpace()) {
          // The wire order (users, on line, documents) is not the members'.
          base->m_nStatUsers = static_cast<std::int32_t>(answer.users);
          base->m_nStatOnline = static_cast<std::int32_t>(answer.online);
          base->m_nStatDocuments = static_cast<std::int32_t>(answer.documents);
        }
        m_pClient->postLog(String("R\xE9""cup\xE9ration des statistiques"));
        m_pClient->postLog(
            statsLine("Utilisateurs Offline:", static_cast<std::int64_t>(answer.users) - answer.online) +
            statsLine(" / Online:", answer.online));
        m_pClient->postLog(statsLine("Nombre de documents index\xE9s:", answer.documents));
        m_pClient->postStats(m_nCode);
        break;
      }
      case YVSRV_MY_INFOS:
        if (active) answer.infos.ApplyTo(*record);
        m_pClient->postMyInfos(m_nCode);
        break;
      case YVSRV_ERROR:
        if (active) record->m_nRequestStatus = 0;
        m_pClient->postLog(answer.error);
        m_pClient->postError(m_nCode);
        break;
      case YVSRV_OK:
        if (active) record->m_nRequestStatus = 1;
        m_pClient->postOk(m_nCode);
        break;
      default:
        break;
    }
    // Whatever the kind; nothing for an abandoned event.
    guard.Set();
  }
  m_event.Reset();
  // The answer is the request's end: its pipe and socket thread go too.
  finish(pipe);
}
