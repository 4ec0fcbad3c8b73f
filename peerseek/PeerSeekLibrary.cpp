/// @brief The peer plug-in libYVPeerSeek.so: its 27 entry points, its load and unload, the core and the query records
/// it keeps for the process.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/CYVQuery.h"
#include "net/base/Host.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Socket.h"
#include "net/base/String.h"
#include "net/base/Version.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/CQueryPluginPP.h"
#include "peerseek/PeerParamsPage.h"
#include "peerseek/RequestEventRef.h"
#include "peerseek/RestoreMe.h"
#include "peerseek/ServerKinds.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/PluginEntryPoints.h"

namespace {

/// The process's one core: made by fInitialise, destroyed by fClose or at
/// unload. The entry points run on the program's user-interface thread.
CPeerSearchCore* g_pCore = nullptr;

/// The records fNewParams made and fDelParams has not deleted. A slot of a
/// query is taken as ours only when it holds one of them; those left at
/// unload are deleted there, since their code goes with the library.
std::mutex g_recordsLock;
std::set<CQueryPluginPP*>& records() {
  static std::set<CQueryPluginPP*> made;
  return made;
}

CQueryPluginPP* recordOf(CYVQuery* query) {
  if (query == nullptr || query->m_pPluginPP == nullptr) return nullptr;
  auto* record = static_cast<CQueryPluginPP*>(query->m_pPluginPP);
  std::lock_guard lock(g_recordsLock);
  return records().count(record) != 0 ? record : nullptr;
}

void deleteRecord(CQueryPluginPP* record) {
  {
    std::lock_guard lock(g_recordsLock);
    records().erase(record);
  }
  delete record;
}

xnf::base::String text(const std::string* s) {
  return s != nullptr ? xnf::base::String(s->c_str()) : xnf::base::String();
}

__attribute__((constructor)) void Loaded() {
  // The framework's process-wide objects; neither a core nor a page yet.
  xnf::base::ProcessObjects::startup();
}

// The core (its node first) goes while the framework's event threads still
// run: once they are quit, a bound call posted by a pipe or the timer still
// ending would run at once on that thread, beside the destruction. Then the
// sockets are shut down and cancelled, the timer stopped and "recycle" and
// "callback" quit, each running what is still queued.
__attribute__((destructor)) void Unloaded() {
  delete g_pCore;
  g_pCore = nullptr;
  peerpage::destroyPages();
  {
    std::lock_guard lock(g_recordsLock);
    for (CQueryPluginPP* record : records()) delete record;
    records().clear();
  }
  xnf::base::ProcessObjects::shutdown();
  // What the framework kept for the process goes with the module.
  xnf::base::ProcessObjects::release();
}

}  // namespace

// ------------------------------------------------------------------ without a core

extern "C" bool fNewDialog(QWidget** page, QWidget* parent) {
  return peerpage::newPage(page, parent);
}

extern "C" bool fInitialise(CYVWorkSpace* base, CInfosClient* user) {
  if (g_pCore != nullptr) return false;
  g_pCore = new CPeerSearchCore(base, user);
  return true;
}

extern "C" bool fClose() {
  CPeerSearchCore* const core = g_pCore;
  g_pCore = nullptr;
  delete core;
  return true;
}

extern "C" bool fRestoreMeEx(CInfosClient* user, yv::RequestEvent* event) {
  return restoreMe(user, event);
}

extern "C" bool fGoOnline(std::uint32_t, std::string*) {
  return true;
}

extern "C" bool fGoOffline(std::uint32_t, std::string*) {
  return true;
}

extern "C" bool fSetProxyParams(bool useProxy, bool useLogin, std::string* proxy, std::string* login,
                                std::string* password) {
  xnf::base::Socket::enableProxy(useProxy);
  if (useProxy) {
    const xnf::base::Host host(text(proxy));
    if (useLogin) {
      xnf::base::Socket::setProxy(host, text(login), text(password));
    } else {
      xnf::base::Socket::setProxy(host, xnf::base::String(), xnf::base::String());
    }
  }
  return true;
}

// ------------------------------------------------------------------ the parameters

extern "C" bool fNewParams(CYVQuery* query) {
  // Nothing to give a record to, which is no failure of the plug-in's.
  if (query == nullptr) return true;
  if (CQueryPluginPP* old = recordOf(query)) deleteRecord(old);
  auto* record = new CQueryPluginPP;
  {
    std::lock_guard lock(g_recordsLock);
    records().insert(record);
  }
  query->m_pPluginPP = record;
  return true;
}

extern "C" bool fSetParams(CYVQuery* query) {
  CQueryPluginPP* const record = recordOf(query);
  return record != nullptr && peerpage::pageToRecord(*record);
}

extern "C" bool fGetParams(CYVQuery* query) {
  CQueryPluginPP* const record = recordOf(query);
  return record != nullptr && peerpage::recordToPage(*record);
}

extern "C" bool fGetParamsString(CYVQuery* query, std::string* summary) {
  // Nothing to append to: nothing done, and nothing failed.
  if (summary == nullptr) return true;
  const CQueryPluginPP* const record = recordOf(query);
  *summary += "Search P2P :\r\n";
  *summary += "===========================\r\n";
  *summary += record != nullptr && record->m_bActive ? "Utilis\xE9\r\n" : "Non utilis\xE9\r\n";
  *summary += "\r\n";
  return true;
}

extern "C" bool fDelParams(CYVQuery* query) {
  if (query == nullptr) return false;
  CQueryPluginPP* const record = recordOf(query);
  if (record == nullptr) return true;
  deleteRecord(record);
  query->m_pPluginPP = nullptr;
  return true;
}

// ------------------------------------------------------------------ posted to the core

extern "C" bool fGetContact(std::uint32_t element, std::uint32_t ownUID, std::uint32_t peerUID) {
  if (g_pCore == nullptr) return false;
  g_pCore->getContact(element, ownUID, peerUID);
  return true;
}

extern "C" bool fGetItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t element, std::uint32_t ownUID,
                         std::uint32_t ownerUID) {
  if (g_pCore == nullptr) return false;
  g_pCore->getItem(reply, itemRef, element, ownUID, ownerUID);
  return true;
}

extern "C" bool fPresent(std::uint32_t uid) {
  return g_pCore != nullptr && g_pCore->isPresent(static_cast<std::int32_t>(uid));
}

extern "C" bool fSendOnline(yv::WindowId reply, std::uint32_t ownUID, std::string* name) {
  if (g_pCore == nullptr) return false;
  g_pCore->sendOnline(reply, ownUID, name != nullptr ? *name : std::string());
  return true;
}

extern "C" bool fSendHello() {
  if (g_pCore == nullptr) return false;
  g_pCore->sendHello();
  return true;
}

extern "C" bool fStatQuery(CInfosClient* user, yv::RequestEvent* event) {
  if (g_pCore == nullptr) return false;
  g_pCore->statQuery(user, RequestEventRef::Share(event));
  return true;
}

extern "C" bool fSendChat(CPeerChatMessage* chat) {
  if (g_pCore == nullptr) return false;
  g_pCore->sendChat(chat);
  return true;
}

extern "C" bool fGetPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID) {
  if (g_pCore == nullptr) return false;
  g_pCore->getPublicCI(reply, peerUID, ownUID);
  return true;
}

extern "C" bool fGetPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID, std::uint32_t category,
                               std::uint32_t typeMask) {
  if (g_pCore == nullptr) return false;
  g_pCore->getPublicCIEx(reply, peerUID, ownUID, category, typeMask);
  return true;
}

extern "C" bool fPushCI(std::vector<CYVItem*>* items, std::vector<CYVContact*>* contacts, std::uint32_t ownUID,
                        std::string* name) {
  if (g_pCore == nullptr) return false;
  g_pCore->pushCI(items, contacts, ownUID, name != nullptr ? *name : std::string());
  return true;
}

extern "C" bool fWakeUp(CInfosClient* user, yv::RequestEvent* event) {
  if (g_pCore == nullptr) return false;
  g_pCore->wakeUp(user, RequestEventRef::Share(event));
  return true;
}

extern "C" bool fConnectP2Pnetwork(CInfosClient* user, yv::RequestEvent* event) {
  if (g_pCore == nullptr || user == nullptr) return false;
  // In this order on the "callback" thread: the identity, the wake-up
  // (which makes the node), then the node's start.
  g_pCore->connect(user->m_strServer, static_cast<std::int32_t>(user->m_nUID),
                   xnf::base::Version(xnf::base::String(kProtocolVersion)));
  g_pCore->wakeUp(user, RequestEventRef::Share(event));
  g_pCore->startNode();
  return true;
}

extern "C" bool fAsleep(CInfosClient* user, yv::RequestEvent* event) {
  if (g_pCore == nullptr) return false;
  g_pCore->asleep(user, RequestEventRef::Share(event));
  return true;
}

extern "C" bool fNewQuery(CYVQuery* query, CInfosClient* user) {
  const CQueryPluginPP* const record = recordOf(query);
  if (record == nullptr || !record->m_bActive || g_pCore == nullptr) return false;
  query->Launch("Recherche P2P");
  g_pCore->newQuery(query, user, record->m_bDocuments != 0, record->m_bContacts != 0, record->m_bQueries != 0);
  return true;
}

extern "C" bool fUpdateMyInfosEx(CInfosClient* user, yv::RequestEvent* event) {
  if (g_pCore == nullptr) return false;
  g_pCore->updateMyInfos(user, RequestEventRef::Share(event));
  return true;
}

// The entry points have exactly the types the program binds them with.
static_assert(std::is_same_v<decltype(&fNewDialog), YVPeerSeek::fNewDialog_t>);
static_assert(std::is_same_v<decltype(&fInitialise), YVPeerSeek::fInitialise_t>);
static_assert(std::is_same_v<decltype(&fClose), YVPeerSeek::fClose_t>);
static_assert(std::is_same_v<decltype(&fGetContact), YVPeerSeek::fGetContact_t>);
static_assert(std::is_same_v<decltype(&fGetItem), YVPeerSeek::fGetItem_t>);
static_assert(std::is_same_v<decltype(&fPresent), YVPeerSeek::fPresent_t>);
static_assert(std::is_same_v<decltype(&fSendOnline), YVPeerSeek::fSendOnline_t>);
static_assert(std::is_same_v<decltype(&fSendHello), YVPeerSeek::fSendHello_t>);
static_assert(std::is_same_v<decltype(&fStatQuery), YVPeerSeek::fStatQuery_t>);
static_assert(std::is_same_v<decltype(&fSendChat), YVPeerSeek::fSendChat_t>);
static_assert(std::is_same_v<decltype(&fGetPublicCI), YVPeerSeek::fGetPublicCI_t>);
static_assert(std::is_same_v<decltype(&fGetPublicCIEx), YVPeerSeek::fGetPublicCIEx_t>);
static_assert(std::is_same_v<decltype(&fPushCI), YVPeerSeek::fPushCI_t>);
static_assert(std::is_same_v<decltype(&fWakeUp), YVPeerSeek::fWakeUp_t>);
static_assert(std::is_same_v<decltype(&fConnectP2Pnetwork), YVPeerSeek::fConnectP2Pnetwork_t>);
static_assert(std::is_same_v<decltype(&fGoOnline), YVPeerSeek::fGoOnline_t>);
static_assert(std::is_same_v<decltype(&fGoOffline), YVPeerSeek::fGoOffline_t>);
static_assert(std::is_same_v<decltype(&fAsleep), YVPeerSeek::fAsleep_t>);
static_assert(std::is_same_v<decltype(&fNewQuery), YVPeerSeek::fNewQuery_t>);
static_assert(std::is_same_v<decltype(&fUpdateMyInfosEx), YVPeerSeek::fUpdateMyInfosEx_t>);
static_assert(std::is_same_v<decltype(&fRestoreMeEx), YVPeerSeek::fRestoreMeEx_t>);
static_assert(std::is_same_v<decltype(&fNewParams), YVPeerSeek::fNewParams_t>);
static_assert(std::is_same_v<decltype(&fSetParams), YVPeerSeek::fSetParams_t>);
static_assert(std::is_same_v<decltype(&fGetParams), YVPeerSeek::fGetParams_t>);
static_assert(std::is_same_v<decltype(&fGetParamsString), YVPeerSeek::fGetParamsString_t>);
static_assert(std::is_same_v<decltype(&fDelParams), YVPeerSeek::fDelParams_t>);
static_assert(std::is_same_v<decltype(&fSetProxyParams), YVPeerSeek::fSetProxyParams_t>);
