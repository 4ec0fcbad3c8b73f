/// @brief A scriptable fake of the peer search plug-in libYVPeerSeek.so: its
/// 27 entry points with the contract's rules, a thread of its own that does
/// the posted work one job at a time, and control functions for the tests.
#include "tests/app/fakes/FakeLog.h"
#include "tests/app/fakes/FakePeerSeekControl.h"

#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerOnlineMessage.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "pluginapi/CPeerPushMessage.h"
#include "pluginapi/PluginEntryPoints.h"
#include "tests/core/PeerSlot.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kName = "YVPeerSeek";
// Used only in the argument text that fConnectP2Pnetwork logs; no answer depends on it.
constexpr const char* kProtocolVersion = "2.0.0.0";

/// The fake's record in a query's peer slot, saved and read as the real
/// plug-in's; it starts inactive, documents and contacts on, queries off.
using CFakePeerParams = yvtest::PeerSlot;

/// A reference to a request's event that the fake keeps until the request
/// is done, released even when the job is dropped unrun.
struct CEventRef {
  explicit CEventRef(yv::RequestEvent* event) : p(event) {
    if (p != nullptr) p->AddRef();
  }
  ~CEventRef() {
    if (p != nullptr) p->Release();
  }
  // A copy would call Release a second time for the one AddRef made in the constructor, so jobs
  // share a single CEventRef through a shared_ptr.
  CEventRef(const CEventRef&) = delete;
  CEventRef& operator=(const CEventRef&) = delete;
  yv::RequestEvent* p;
};

/// A heap record on its way to the program: freed when the job is dropped
/// before it handed the record over.
template <class T>
struct COwned {
  explicit COwned(T* record) : p(record) {}
  ~COwned() { delete p; }
  COwned(const COwned&) = delete;
  COwned& operator=(const COwned&) = delete;
  // Gives the record up to the caller and leaves null behind, so that the destructor, which still
  // runs when the job is destroyed, deletes nothing.
  T* Release() {
    T* record = p;
    p = nullptr;
    return record;
  }
  T* p;
};

// The state behind the entry points and the control functions, reached through g_fake. m_mutex
// guards the job queue and its flags, the answers, the records, the call log and the proxy
// settings. It is not recursive, so Call, Post, Sleep, Own, AnswerFor and the other methods that
// lock it must not be called while it is held.
class CFake {
 public:
  CFake() : m_thread([this] { Loop(); }) {}
  // The order matters. The flag is set under the lock so that Loop cannot miss it between its test
  // and its wait; join lets a running job end, with any Sleep cut short. Only then are the jobs
  // left over dropped, which frees the records and event references they hold, and last the
  // parameter records still listed.
  ~CFake() {
    {
      std::lock_guard lock(m_mutex);
      m_bStopping = true;
    }
    m_cond.notify_all();
    m_thread.join();
    m_jobs.clear();
    for (CYVQueryPlugin* record : m_records) delete record;
  }

  /// The posted work, done on the fake's thread one job at a time.
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(m_mutex);
      // After the stop flag is set the job is dropped on return, and whatever its captures own is
      // freed with it.
      if (m_bStopping) return;
      m_jobs.push_back(std::move(job));
    }
    m_cond.notify_all();
  }

  /// Waits ms on the fake's thread; false when the library is unloading.
  bool Sleep(int ms) {
    std::unique_lock lock(m_mutex);
    // The wait gives up m_mutex, so other threads can go on calling and posting. Post wakes the
    // same condition, but the predicate only looks at the stop flag, so a new job does not shorten
    // the delay.
    m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
    return !m_bStopping;
  }

  // An empty queue is not enough, because Loop takes a job out before running it; m_bBusy covers
  // that job. Returns false when ms pass first. Called from a job it could only time out, since
  // that job itself keeps m_bBusy set.
  bool WaitIdle(int ms) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && !m_bBusy; });
  }

  // Keeps the line in memory for yvfake_CallLog and also writes it to the log file. The lock is
  // let go before the file is written, so lines from two threads may stand in a different order in
  // the two logs.
  void Call(const std::string& line) {
    {
      std::lock_guard lock(m_mutex);
      m_log.push_back(line);
    }
    yvfake::Log(kName, line);
  }

  YvFakeAnswer AnswerFor(const std::string& entry) {
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(entry);
    // An entry point without a scripted answer gets a default-made YvFakeAnswer.
    return it != m_answers.end() ? it->second : YvFakeAnswer{};
  }

  void SetAnswer(const std::string& entry, const YvFakeAnswer& answer) {
    std::lock_guard lock(m_mutex);
    m_answers[entry] = answer;
  }

  /// The record of ours in the query's peer slot, or null.
  CFakePeerParams* Own(CYVQuery* query) {
    if (query == nullptr || query->m_pPluginPP == nullptr) return nullptr;
    std::lock_guard lock(m_mutex);
    // Another plug-in's record is never cast: only one found among ours.
    if (m_records.count(query->m_pPluginPP) == 0) return nullptr;
    return static_cast<CFakePeerParams*>(query->m_pPluginPP);
  }

  void AddRecord(CFakePeerParams* record) {
    std::lock_guard lock(m_mutex);
    m_records.insert(record);
  }

  // The record leaves the list before it is deleted; otherwise Own could still accept the dead
  // pointer and the destructor would delete it again. The caller must clear or replace the query's
  // slot.
  void DeleteRecord(CFakePeerParams* record) {
    {
      std::lock_guard lock(m_mutex);
      m_records.erase(record);
    }
    delete record;
  }

  /// On the fake's thread: the connection state changes as the network
  /// would report it, the notice sent only on a change and the flag stored
  /// right after the send.
  void SetOnline(bool online) {
    CYVWorkSpace* base = m_pBase;
    if (base == nullptr || base->m_bOnline == online) return;
    yv::SendMessage(base->m_hWnd, online ? WM_YV_P2P_CONNECTED : WM_YV_P2P_DISCONNECTED, 0, 0);
    base->m_bOnline = online;
  }

  // Written on the user-interface thread, read by jobs posted after.
  CYVWorkSpace* m_pBase = nullptr;
  CInfosClient* m_pUser = nullptr;
  // True between a successful fInitialise and fClose; the network requests return false outside
  // that span.
  bool m_bCore = false;
  // A QPointer turns null by itself when Qt destroys the page with its parent, so Box finds no
  // page instead of using a dead one.
  QPointer<QWidget> m_page;
  std::set<std::uint32_t> m_present;
  YvFakeProxy m_proxy;
  std::vector<std::string> m_log;

  std::mutex m_mutex;

 private:
  void Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_cond.wait(lock, [this] { return m_bStopping || !m_jobs.empty(); });
      // The stop flag is tested before the queue, so jobs still waiting at unload are not run.
      if (m_bStopping) return;
      std::function<void()> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_bBusy = true;
      // Jobs call Sleep, AnswerFor, SetOnline and the like and may block in a send; with the lock
      // held, Sleep would deadlock and every entry point would wait.
      lock.unlock();
      job();
      // Destroys the job's captures while the lock is free and m_bBusy is still set. When WaitIdle
      // returns true, the records and event references of finished jobs have therefore been
      // released too.
      job = nullptr;
      lock.lock();
      m_bBusy = false;
      if (m_jobs.empty()) m_idle.notify_all();
    }
  }

  std::condition_variable m_cond;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_jobs;
  std::map<std::string, YvFakeAnswer> m_answers;
  std::set<CYVQueryPlugin*> m_records;
  bool m_bStopping = false;
  bool m_bBusy = false;
  // Declared last so that it is constructed last: Loop starts at once and uses the mutex, the
  // conditions, the queue and the flags above, which must exist by then.
  std::thread m_thread;
};

CFake* g_fake = nullptr;

std::string Num(std::int64_t value) { return std::to_string(value); }

void SendLine(CYVWorkSpace* base, const std::string& text) {
  if (base == nullptr) return;
  // A local copy gives the message a non-const string to point to; it is gone when SendLine
  // returns, so a receiver that needs the text later must copy it.
  std::string line = text;
  yv::SendMessage(base->m_hWnd, WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
}

void WriteTexts(const std::array<std::string, 13>& texts, CInfosClient* user) {
  // This order is the order of the thirteen parts of "texts=" in a script line. All the fields are
  // overwritten, so a part left out empties its field.
  std::string* fields[13] = {&user->m_strPassword, &user->m_strEmail,   &user->m_strLogin,   &user->m_strUserInfo,
                             &user->m_strAddress,  &user->m_strCity,    &user->m_strCompany, &user->m_strCountry,
                             &user->m_strPhone,    &user->m_strWeb,     &user->m_strZip,     &user->m_strFirstName,
                             &user->m_strLastName};
  for (int i = 0; i < 13; ++i) *fields[i] = texts[static_cast<std::size_t>(i)];
}

/// The answer written into the record under the event's guard, then the
/// signal; only while the waiter has not given up.
void WriteAnswer(const YvFakeAnswer& answer, CInfosClient* user, yv::RequestEvent* event) {
  yv::RequestEvent::Guard guard(event);
  if (!guard.Active()) return;
  // A negative status leaves the record's request status as it was. The user identifier is written
  // whatever the status, but the texts only with status 1.
  if (answer.status >= 0) user->m_nRequestStatus = answer.status;
  if (answer.uid) user->m_nUID = *answer.uid;
  if (answer.status == 1 && answer.texts) WriteTexts(*answer.texts, user);
  // With signal off the record is filled in but the event stays unset, which lets a test play a
  // server whose waiter is never woken.
  if (answer.signal) guard.Set();
}

/// A server request: posted, answered later from the fake's thread.
bool ServerRequest(const char* entry, CInfosClient* user, yv::RequestEvent* event, const std::string& args) {
  g_fake->Call(std::string(entry) + "(" + args + ")");
  // A refused request posts no job, so its event is never set; the caller must go by the false
  // result and not wait.
  if (!g_fake->m_bCore || user == nullptr) return false;
  // The answer is fixed at the call. A later yvfake_SetAnswer changes only later requests, even
  // when this job has not run yet.
  YvFakeAnswer answer = g_fake->AnswerFor(entry);
  // The reference is taken before returning, so the event outlives a caller that gives up and
  // releases its own. The shared_ptr is needed because std::function must be able to copy its job.
  auto ref = std::make_shared<CEventRef>(event);
  std::string name = entry;
  CYVWorkSpace* base = g_fake->m_pBase;
  g_fake->Post([answer, ref, name, user, base] {
    // When the library unloads during the delay, the job ends without an answer, a signal or a
    // connection change.
    if (!g_fake->Sleep(answer.delayMs)) return;
    if (!answer.notify.empty()) SendLine(base, answer.notify);
    WriteAnswer(answer, user, ref->p);
    // The connection changes after the answer was written, so the waiter may already be running
    // when the notice is sent. Without "online=" it follows the status: "fConnectP2Pnetwork
    // status=0" stays offline, whereas "fConnectP2Pnetwork status=0 online=1" refuses the request
    // and still goes online.
    if (name == "fConnectP2Pnetwork" && answer.connect.value_or(answer.status == 1)) g_fake->SetOnline(true);
    if (name == "fAsleep" && answer.connect.value_or(true)) g_fake->SetOnline(false);
  });
  return true;
}

/// A posted request to the peers: logged, nothing comes back.
bool PeerRequest(const std::string& line) {
  g_fake->Call(line);
  if (!g_fake->m_bCore) return false;
  // The empty job takes its turn behind earlier work, so the request counts for yvfake_WaitIdle
  // like one with real work.
  g_fake->Post([] {});
  return true;
}

// Finds a check box by the object name that fNewDialog gave it, for example "ctl_5000". Returns
// null before a page was made and after it was destroyed.
QCheckBox* Box(int id) {
  if (g_fake->m_page.isNull()) return nullptr;
  return g_fake->m_page->findChild<QCheckBox*>(QStringLiteral("ctl_%1").arg(id));
}

// Reads one script line: an entry point's name, then key=value words parted by blanks. Blank lines
// and lines starting with # are accepted and do nothing; "present 5 7" adds 5 and 7 to the users
// present. An unknown key or a word without "=" returns false before SetAnswer, so nothing of that
// line is kept. A good line replaces the entry's earlier answer whole, as it starts from the
// defaults.
bool ParseLine(const std::string& text) {
  std::istringstream in(text);
  std::string entry;
  if (!(in >> entry) || entry[0] == '#') return true;
  if (entry == "present") {
    std::uint32_t uid;
    while (in >> uid) g_fake->m_present.insert(uid);
    return true;
  }
  YvFakeAnswer answer;
  std::string pair;
  while (in >> pair) {
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos) return false;
    std::string key = pair.substr(0, eq);
    std::string value = pair.substr(eq + 1);
    if (key == "notify") {
      // The text may hold blanks, so it takes the rest of the line and must be the last key.
      // "notify=Hello to all" gives value "Hello" and rest " to all", joined again below.
      std::string rest;
      std::getline(in, rest);
      answer.notify = value + rest;
    } else if (key == "status") {
      // atoi yields 0 for a word that is no number, so any such word except "fail" counts as
      // status 0.
      answer.status = value == "fail" ? YvFakeAnswer::kFail : std::atoi(value.c_str());
    } else if (key == "uid") {
      answer.uid = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "restored") {
      answer.restored = value != "0";
    } else if (key == "delay") {
      answer.delayMs = std::atoi(value.c_str());
    } else if (key == "signal") {
      answer.signal = value != "0";
    } else if (key == "online") {
      answer.connect = value != "0";
    } else if (key == "texts") {
      // Parts are split at "|": "texts=x|y" puts x in the first text and y in the second, finds no
      // further bar and leaves the other eleven empty. A part cannot hold a blank, because the
      // blank would already have ended the word.
      std::array<std::string, 13> texts;
      std::size_t start = 0;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        std::size_t bar = value.find('|', start);
        texts[i] = value.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      answer.texts = texts;
    } else {
      return false;
    }
  }
  g_fake->SetAnswer(entry, answer);
  return true;
}

// Runs inside the program's dlopen, before any entry point can be called. g_fake must exist before
// the script is read, since ParseLine stores its answers there; a line that ParseLine refuses is
// passed over.
__attribute__((constructor)) void Loaded() {
  yvfake::Log(kName, "load");
  g_fake = new CFake;
  if (const char* script = std::getenv("YVFAKE_SCRIPT"); script != nullptr && *script != '\0') {
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) ParseLine(line);
  }
}

// Stops the thread before the program's dlclose unmaps the code it runs.
__attribute__((destructor)) void Unloaded() {
  // The pointer is cleared only after the delete, because a job still running reaches the object
  // through g_fake until the destructor has joined the thread.
  delete g_fake;
  g_fake = nullptr;
  yvfake::Log(kName, "unload");
}

}  // namespace

// The entry points ------------------------------------------------------------------------

extern "C" bool fNewDialog(QWidget** page, QWidget* parent) {
  g_fake->Call("fNewDialog(" + std::string(page != nullptr ? "slot" : "null") + ", " + yvfake::Widget(parent) + ")");
  if (page == nullptr) return false;
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  // The numbers become the object names by which Box finds the check boxes again. The texts are
  // Latin-1 bytes, hence fromLatin1 below.
  const std::pair<int, const char*> boxes[] = {
      {1236, "Recherches P2P"}, {5000, "Documents"}, {5002, "Contacts"}, {5004, "Chercher dans les requ\xEAtes"}};
  for (const auto& [id, text] : boxes) {
    auto* box = new QCheckBox(QString::fromLatin1(text), widget);
    box->setObjectName(QStringLiteral("ctl_%1").arg(id));
    layout->addWidget(box);
  }
  *page = widget;
  // fSetParams and fGetParams work on the page made last.
  g_fake->m_page = widget;
  return true;
}

extern "C" bool fInitialise(CYVWorkSpace* base, CInfosClient* user) {
  g_fake->Call(std::string("fInitialise(") + (base != nullptr ? "base" : "null") + ", " +
               (user != nullptr ? "user" : "null") + ")");
  // A second call without fClose in between is refused and keeps the first base and user. Both are
  // stored as bare pointers, so they must live as long as calls and jobs may use them.
  if (g_fake->m_bCore) return false;
  g_fake->m_bCore = true;
  g_fake->m_pBase = base;
  g_fake->m_pUser = user;
  return true;
}

// Only closes the core for new requests. The thread goes on, jobs already posted are still done,
// and m_pBase and m_pUser stay set until the next fInitialise replaces them.
extern "C" bool fClose() {
  g_fake->Call("fClose()");
  g_fake->m_bCore = false;
  return true;
}

extern "C" bool fGetContact(std::uint32_t category, std::uint32_t ownUID, std::uint32_t peerUID) {
  return PeerRequest("fGetContact(" + Num(category) + ", " + Num(ownUID) + ", " + Num(peerUID) + ")");
}

extern "C" bool fGetItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t originIdent, std::uint32_t ownUID,
                         std::uint32_t originUID) {
  return PeerRequest("fGetItem(" + Num(reply) + ", " + Num(itemRef) + ", " + Num(originIdent) + ", " + Num(ownUID) +
                     ", " + Num(originUID) + ")");
}

extern "C" bool fPresent(std::uint32_t uid) {
  g_fake->Call("fPresent(" + Num(uid) + ")");
  if (!g_fake->m_bCore) return false;
  // Locked only after Call, which takes the same mutex itself. The user's own identifier counts as
  // present without being listed.
  std::lock_guard lock(g_fake->m_mutex);
  return (g_fake->m_pUser != nullptr && uid == g_fake->m_pUser->m_nUID) || g_fake->m_present.count(uid) != 0;
}

extern "C" bool fSendOnline(yv::WindowId reply, std::uint32_t ownUID, std::string* login) {
  return PeerRequest("fSendOnline(" + Num(reply) + ", " + Num(ownUID) + ", " + yvfake::Text(login) + ")");
}

extern "C" bool fSendHello() { return PeerRequest("fSendHello()"); }

extern "C" bool fStatQuery(CInfosClient* user, yv::RequestEvent* event) {
  return ServerRequest("fStatQuery", user, event, "");
}

extern "C" bool fSendChat(CPeerChatMessage* chat) {
  std::string args = "null";
  if (chat != nullptr) {
    args = "to=" + Num(chat->m_nRecipientUID) + " " + chat->m_strRecipientName + ", from=" + Num(chat->m_nSenderUID) +
           " " + chat->m_strSenderName + ", conversation=" + Num(chat->m_nConversation) + ", participants=";
    // The names run parallel to the identifiers; where the name list is shorter a "?" stands in,
    // as in "participants=7:Ann,9:?".
    for (std::size_t i = 0; i < chat->m_lstParticipantUIDs.size(); ++i)
      args += (i > 0 ? "," : "") + Num(chat->m_lstParticipantUIDs[i]) + ":" +
              (i < chat->m_lstParticipantNames.size() ? chat->m_lstParticipantNames[i] : "?");
    args += ", text=" + chat->m_strText;
  }
  g_fake->Call("fSendChat(" + args + ")");
  // "fSendChat status=0" in the script: refused, the record stays the caller's.
  if (!g_fake->m_bCore || chat == nullptr || g_fake->AnswerFor("fSendChat").status == 0) return false;
  // From here on the job owns the record: after a true result the caller must neither use nor free
  // it, as the thread may already have deleted it.
  auto owned = std::make_shared<COwned<CPeerChatMessage>>(chat);
  g_fake->Post([owned] {});  // sent, then freed with the job
  return true;
}

extern "C" bool fGetPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID) {
  return PeerRequest("fGetPublicCI(" + Num(reply) + ", " + Num(peerUID) + ", " + Num(ownUID) + ")");
}

extern "C" bool fGetPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID, std::uint32_t category,
                               std::uint32_t typeMask) {
  return PeerRequest("fGetPublicCIEx(" + Num(reply) + ", " + Num(peerUID) + ", " + Num(ownUID) + ", " + Num(category) +
                     ", " + Num(typeMask) + ")");
}

extern "C" bool fPushCI(std::vector<CYVItem*>* items, std::vector<CYVContact*>* contacts, std::uint32_t ownUID,
                        std::string* login) {
  // The items by name and the contacts by user identifier, each list in brackets.
  std::string list = "null";
  if (items != nullptr) {
    list = "[";
    for (std::size_t i = 0; i < items->size(); ++i) list += (i > 0 ? "," : "") + yvfake::Item((*items)[i]);
    list += "]";
  }
  std::string to = "null";
  if (contacts != nullptr) {
    to = "[";
    for (std::size_t i = 0; i < contacts->size(); ++i)
      to += (i > 0 ? "," : "") + ((*contacts)[i] != nullptr ? Num((*contacts)[i]->m_nUID) : std::string("null"));
    to += "]";
  }
  g_fake->Call("fPushCI(" + list + ", " + to + ", " + Num(ownUID) + ", " + yvfake::Text(login) + ")");
  // "fPushCI status=0" in the script: refused, the lists stay the caller's.
  if (!g_fake->m_bCore || g_fake->AnswerFor("fPushCI").status == 0) return false;
  // Only the two vectors pass to the job. The items and contacts they point to are not deleted
  // with them.
  auto ownedItems = std::make_shared<COwned<std::vector<CYVItem*>>>(items);
  auto ownedContacts = std::make_shared<COwned<std::vector<CYVContact*>>>(contacts);
  g_fake->Post([ownedItems, ownedContacts] {});  // both lists freed with the job
  return true;
}

extern "C" bool fWakeUp(CInfosClient* user, yv::RequestEvent* event) {
  return ServerRequest("fWakeUp", user, event, "");
}

extern "C" bool fConnectP2Pnetwork(CInfosClient* user, yv::RequestEvent* event) {
  std::string args = user != nullptr ? "server=" + user->m_strServer + ", uid=" + Num(user->m_nUID) +
                                           ", version=" + kProtocolVersion
                                     : "null";
  return ServerRequest("fConnectP2Pnetwork", user, event, args);
}

// Logged only: it needs no core and does not touch the connection state, which changes through
// SetOnline alone.
extern "C" bool fGoOnline(std::uint32_t uid, std::string* login) {
  g_fake->Call("fGoOnline(" + Num(uid) + ", " + yvfake::Text(login) + ")");
  return true;
}

extern "C" bool fGoOffline(std::uint32_t uid, std::string* login) {
  g_fake->Call("fGoOffline(" + Num(uid) + ", " + yvfake::Text(login) + ")");
  return true;
}

extern "C" bool fAsleep(CInfosClient* user, yv::RequestEvent* event) { return ServerRequest("fAsleep", user, event, ""); }

extern "C" bool fNewQuery(CYVQuery* query, CInfosClient* user) {
  g_fake->Call("fNewQuery(" + yvfake::Item(query) + ", " + (user != nullptr ? "user" : "null") + ")");
  if (!g_fake->m_bCore) return false;
  CFakePeerParams* record = g_fake->Own(query);
  // A null query ends here too, since Own returns null for it, so Launch is reached only with a
  // query whose peer search is switched on.
  if (record == nullptr || !record->m_bActive) return false;
  query->Launch("Recherche P2P");
  g_fake->Post([] {});  // the query's sending to the matching contacts
  return true;
}

extern "C" bool fUpdateMyInfosEx(CInfosClient* user, yv::RequestEvent* event) {
  return ServerRequest("fUpdateMyInfosEx", user, event, "");
}

extern "C" bool fRestoreMeEx(CInfosClient* user, yv::RequestEvent* event) {
  g_fake->Call("fRestoreMeEx(" + (user != nullptr ? "server=" + user->m_strServer : std::string("null")) + ")");
  if (user == nullptr) return false;
  // Works in the call, with or without a core.
  YvFakeAnswer answer = g_fake->AnswerFor("fRestoreMeEx");
  // Unlike the requests of ServerRequest this one blocks its caller for the delay. The guard is
  // taken afterwards, so that a waiter can still give up meanwhile; the function then changes
  // nothing and returns false.
  if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
  bool restored = false;
  yv::RequestEvent::Guard guard(event);
  if (guard.Active()) {
    if (answer.status == 1) {
      if (answer.uid) user->m_nUID = *answer.uid;
      // Success is reported in the record only when it ends up with a user identifier: status 1
      // with m_nUID still 0 stores request status 0, while the function returns true.
      user->m_nRequestStatus = user->m_nUID != 0 ? 1 : 0;
      if (answer.texts) WriteTexts(*answer.texts, user);
      user->m_bRestored = answer.restored;
      restored = true;
    } else if (answer.status == 0) {
      user->m_nRequestStatus = 0;
    }
    if (answer.signal) guard.Set();
  }
  return restored;
}

extern "C" bool fNewParams(CYVQuery* query) {
  g_fake->Call("fNewParams(" + yvfake::Item(query) + ")");
  if (query == nullptr) return false;
  // A record of ours already in the slot is freed first, because the slot is about to be
  // overwritten. The query thus never has two live records from repeated calls.
  if (CFakePeerParams* old = g_fake->Own(query)) g_fake->DeleteRecord(old);
  auto* record = new CFakePeerParams;
  g_fake->AddRecord(record);
  query->m_pPluginPP = record;
  return true;
}

// Copies the check boxes of the page into the query's record; fGetParams goes the other way.
extern "C" bool fSetParams(CYVQuery* query) {
  g_fake->Call("fSetParams(" + yvfake::Item(query) + ")");
  CFakePeerParams* record = g_fake->Own(query);
  QCheckBox* boxes[] = {Box(1236), Box(5000), Box(5002), Box(5004)};
  // Testing the first box is enough for all four, since fNewDialog makes them together on one
  // page.
  if (record == nullptr || boxes[0] == nullptr) return false;
  record->m_bActive = boxes[0]->isChecked();
  record->m_bDocuments = boxes[1]->isChecked() ? 1 : 0;
  record->m_bContacts = boxes[2]->isChecked() ? 1 : 0;
  record->m_bQueries = boxes[3]->isChecked() ? 1 : 0;
  return true;
}

extern "C" bool fGetParams(CYVQuery* query) {
  g_fake->Call("fGetParams(" + yvfake::Item(query) + ")");
  CFakePeerParams* record = g_fake->Own(query);
  QCheckBox* boxes[] = {Box(1236), Box(5000), Box(5002), Box(5004)};
  if (record == nullptr || boxes[0] == nullptr) return false;
  boxes[0]->setChecked(record->m_bActive);
  boxes[1]->setChecked(record->m_bDocuments != 0);
  boxes[2]->setChecked(record->m_bContacts != 0);
  boxes[3]->setChecked(record->m_bQueries != 0);
  return true;
}

// Appends to summary instead of replacing it, so texts already there are kept. The text is Latin-1
// with CR LF line ends. A query without a record of ours reads as not used.
extern "C" bool fGetParamsString(CYVQuery* query, std::string* summary) {
  g_fake->Call("fGetParamsString(" + yvfake::Item(query) + ")");
  if (summary == nullptr) return false;
  CFakePeerParams* record = g_fake->Own(query);
  *summary += "Search P2P :\r\n";
  *summary += "===========================\r\n";
  *summary += record != nullptr && record->m_bActive ? "Utilis\xE9\r\n" : "Non utilis\xE9\r\n";
  *summary += "\r\n";
  return true;
}

extern "C" bool fDelParams(CYVQuery* query) {
  g_fake->Call("fDelParams(" + yvfake::Item(query) + ")");
  if (query == nullptr) return false;
  CFakePeerParams* record = g_fake->Own(query);
  // Having nothing of ours to delete counts as success, and the slot is left as it is.
  if (record == nullptr) return true;
  g_fake->DeleteRecord(record);
  // Without this the slot would keep pointing to freed memory.
  query->m_pPluginPP = nullptr;
  return true;
}

extern "C" bool fSetProxyParams(bool useProxy, bool useLogin, std::string* proxy, std::string* login,
                                std::string* password) {
  // The log shows just the password's length, "<0 chars>" when empty and "null" when absent.
  // m_proxy keeps the full text for yvfake_Proxy, where a null argument is stored as an empty
  // string.
  g_fake->Call("fSetProxyParams(" + Num(useProxy) + ", " + Num(useLogin) + ", " + yvfake::Text(proxy) + ", " +
               yvfake::Text(login) + ", " + yvfake::Secret(password) + ")");
  std::lock_guard lock(g_fake->m_mutex);
  g_fake->m_proxy = {true, useProxy, useLogin, proxy != nullptr ? *proxy : "", login != nullptr ? *login : "",
                     password != nullptr ? *password : ""};
  return true;
}

// The control functions -------------------------------------------------------------------

extern "C" void yvfake_SetAnswer(const char* entry, const YvFakeAnswer* answer) {
  g_fake->SetAnswer(entry, answer != nullptr ? *answer : YvFakeAnswer{});
}

extern "C" bool yvfake_Script(const char* line) { return line != nullptr && ParseLine(line); }

extern "C" void yvfake_SetPresent(const std::vector<std::uint32_t>* uids) {
  std::lock_guard lock(g_fake->m_mutex);
  // Replaces the whole list, and null empties it, whereas a script's "present" line only adds to
  // it.
  g_fake->m_present.clear();
  if (uids != nullptr) g_fake->m_present.insert(uids->begin(), uids->end());
}

extern "C" bool yvfake_SetParamsActive(CYVQuery* query, bool active) {
  CFakePeerParams* record = g_fake->Own(query);
  if (record == nullptr) return false;
  record->m_bActive = active;
  return true;
}

extern "C" void yvfake_SetOnline(bool online) {
  // Posted rather than done here, so the notice comes from the fake's thread and after the work
  // already queued.
  g_fake->Post([online] { g_fake->SetOnline(online); });
}

extern "C" void yvfake_DeliverChat(yv::WindowId window, const CPeerChatMessage* record) {
  // Copied at the call, so the test may free its own record at once; record must not be null. If
  // the job is dropped unrun, COwned frees the copy.
  auto owned = std::make_shared<COwned<CPeerChatMessage>>(new CPeerChatMessage(*record));
  g_fake->Post([window, owned] {
    // Handed over at the send, whatever its outcome.
    yv::SendMessage(window, WM_YV_CHAT_RECEIVED, reinterpret_cast<WPARAM>(owned->Release()), 0);
  });
}

extern "C" void yvfake_DeliverPush(yv::WindowId window, const CPeerPushMessage* record) {
  auto owned = std::make_shared<COwned<CPeerPushMessage>>(new CPeerPushMessage(*record));
  g_fake->Post([window, owned] {
    // The message is posted, so the record must outlive this job: Release passes it to the
    // receiver, which has to delete it.
    yv::PostMessage(window, WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(owned->Release()), 0);
  });
}

extern "C" void yvfake_DeliverItem(yv::WindowId window, const CPeerItemMessage* record, bool ex) {
  CPeerItemMessage copy = *record;
  // The job keeps the copy and lends its address for the send only, so the receiver must not free
  // it. The lambda is mutable because the message takes a non-const address.
  g_fake->Post([window, copy, ex]() mutable {
    yv::SendMessage(window, ex ? WM_YV_ITEM_DETAILS_EX : WM_YV_ITEM_DETAILS, reinterpret_cast<WPARAM>(&copy), 0);
  });
}

extern "C" void yvfake_DeliverCategory(yv::WindowId window, const CPeerPublicMessage2* record) {
  CPeerPublicMessage2 copy = *record;
  g_fake->Post([window, copy]() mutable {
    yv::SendMessage(window, WM_YV_CATEGORY_DETAILS, reinterpret_cast<WPARAM>(&copy), 0);
  });
}

extern "C" void yvfake_DeliverOnline(yv::WindowId window, std::uint32_t uid, const char* name) {
  std::string text = name != nullptr ? name : "";
  g_fake->Post([window, uid, text] {
    auto record = std::make_unique<CPeerOnlineMessage>();
    record->m_nSenderUID = uid;
    record->m_strName = text;
    record->m_hReplyWnd = window;
    yv::SendMessage(window, WM_YV_ONLINE_USER, reinterpret_cast<WPARAM>(record.get()), 0);
  });
}

extern "C" void yvfake_DeliverPublic(yv::WindowId window) {
  g_fake->Post([window] {
    struct CPublicCategories {
      int kind = 51;
    } record;
    yv::SendMessage(window, WM_YV_PUBLIC_CATEGORIES, reinterpret_cast<WPARAM>(&record), 0);
  });
}

extern "C" void yvfake_ContactStatus(const char* node, bool online) {
  std::string name = node != nullptr ? node : "";
  g_fake->Post([name, online]() mutable {
    // The base is read when the job runs, so a call made before fInitialise still works if the
    // base is set by then.
    if (g_fake->m_pBase == nullptr) return;
    yv::SendMessage(g_fake->m_pBase->m_hWnd, online ? WM_YV_CONTACT_ONLINE : WM_YV_CONTACT_OFFLINE,
                    reinterpret_cast<WPARAM>(&name), 0);
  });
}

extern "C" void yvfake_InsertDocument(CYVQuery* query, const char* url) {
  std::string address = url != nullptr ? url : "";
  // The query is held as a bare pointer and must live until the job has run; yvfake_WaitIdle tells
  // when that is.
  g_fake->Post([query, address] {
    CYVWorkSpace* base = g_fake->m_pBase;
    if (base == nullptr || query == nullptr) return;
    auto* document = new CYVDocument(base);
    document->SetURL(address.c_str());
    document->m_strName = address;
    base->AddItem(document);
    query->SonAttach(document, false);
    // Sent last, so that the receiver finds the document named, in the base and attached to the
    // query.
    yv::SendMessage(base->m_hWnd, WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(query),
                    reinterpret_cast<LPARAM>(document));
  });
}

extern "C" void yvfake_Proxy(YvFakeProxy* out) {
  std::lock_guard lock(g_fake->m_mutex);
  *out = g_fake->m_proxy;
}

extern "C" void yvfake_CallLog(std::vector<std::string>* out) {
  std::lock_guard lock(g_fake->m_mutex);
  *out = g_fake->m_log;
}

extern "C" bool yvfake_WaitIdle(int ms) { return g_fake->WaitIdle(ms); }

// The entry points have the types the program binds them with.
static_assert(std::is_same_v<decltype(&fNewDialog), YVPeerSeek::fNewDialog_t>);
// Entry points are extern "C" and their symbols carry no parameter types, so a changed signature
// would still be found by name and then called wrongly. These checks stop the build instead for
// the entry points listed.
static_assert(std::is_same_v<decltype(&fInitialise), YVPeerSeek::fInitialise_t>);
static_assert(std::is_same_v<decltype(&fGetItem), YVPeerSeek::fGetItem_t>);
static_assert(std::is_same_v<decltype(&fPushCI), YVPeerSeek::fPushCI_t>);
static_assert(std::is_same_v<decltype(&fConnectP2Pnetwork), YVPeerSeek::fConnectP2Pnetwork_t>);
static_assert(std::is_same_v<decltype(&fNewQuery), YVPeerSeek::fNewQuery_t>);
static_assert(std::is_same_v<decltype(&fGetParamsString), YVPeerSeek::fGetParamsString_t>);
static_assert(std::is_same_v<decltype(&fSetProxyParams), YVPeerSeek::fSetProxyParams_t>);
