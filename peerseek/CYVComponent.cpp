/// @brief CYVComponent: the plug-in's door to the other users: texts sent and queued, users followed.
#include "peerseek/CYVComponent.h"

#include <cstring>
#include <memory>

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/StringList.h"
#include "net/base/UserList.h"
#include "net/services/MessageReader.h"
#include "net/services/DomainInfo.h"
#include "net/services/MessageWriter.h"
#include "net/services/PeerName.h"
#include "net/services/Router.h"
#include "peerseek/CComponentRecord.h"
#include "peerseek/CYVComponentListener.h"

using xnf::base::LockGuard;
using xnf::base::String;
using xnf::base::User;
using xnf::framework::MessageReader;
using xnf::framework::MessageWriter;

namespace {

// Carries texts between this node and the other users of a Domain and remembers which of them are
// reachable. Incoming texts arrive through dispatch or analyze, pass the checks and limits in
// queue, and wait until receive takes them in turn. m_queues, m_turns, m_byWeight and the two
// totals describe one state under m_lock and have to change together. m_known and m_logins are a
// separate state under m_knownLock, which isPresent reads. The listener is called with neither
// lock held.
constexpr const char* kNodeId = "CYVComponent";

/// Both hold the same bytes: a login is bytes, NULs included.
bool sameBytes(const String& a, const String& b) {
  return a.length() == b.length() && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.length())) == 0;
}

std::string bytesOf(const String& text) { return std::string(text.data(), static_cast<std::size_t>(text.length())); }

/// A text weighs what its share of the total count is worth in bytes, so
/// that many small texts and a few large ones weigh alike.
constexpr std::size_t kTextWeight = CYVComponent::kMaxTotalBytes / CYVComponent::kMaxTotalTexts;
/// The turns passed over may pile up while texts are dropped to make room;
/// past this many beyond the senders they are swept out.
constexpr std::size_t kStaleTurnsSwept = 1024;

}  // namespace

CYVComponent::CYVComponent(CYVComponentListener* listener, bool acceptRawPipes)
    : DomainComponent(kNodeId), m_pListener(listener), m_bAcceptRawPipes(acceptRawPipes) {}

CYVComponent::~CYVComponent() {
  LockGuard guard(m_lock);
  for (auto& [sender, queued] : m_queues) {
    for (CComponentRecord* record : queued.records) delete record;
  }
  m_queues.clear();
  m_turns.clear();
  m_byWeight.clear();
  m_nRecords = 0;
  m_nBytes = 0;
}

String CYVComponent::getPeerName(const String& identifier, const String& community) {
  return String("YV-") + community + "/" + identifier;
}

bool CYVComponent::isPresent(std::int32_t uid, const String& community) {
  String identifier;
  identifier = uid;
  const String name = getPeerName(identifier, community);
  try {
    if (sameBytes(getDomainInfo().getUser().getLogin(), name)) return true;
  } catch (const xnf::base::Exception&) {
    return false;  // out of the tree: nobody is known
  }
  LockGuard guard(m_knownLock);
  // An entry exists only while at least one reported user carries the login, because onRemoveUser
  // erases it at zero, so finding the key is enough.
  return m_logins.count(bytesOf(name)) != 0;
}

void CYVComponent::sendText(const String& text, std::int32_t uid, const String& community) {
  if (uid == -1) {
    broadcastText(text);
    return;
  }
  String identifier;
  identifier = uid;
  xnf::base::UserList users;
  getRouter().getUsersOfLogin(getPeerName(identifier, community), users);
  if (users.empty()) {
    // Wherever the Router's broadcast takes it.
    broadcastText(text);
    return;
  }
  // Owned here until release, so an exception from writeString does not leak the message.
  std::unique_ptr<MessageWriter> message(newMessage());
  message->writeString(text);
  if (users.size() == 1) {
    sendTo(message.release(), users.front());
  } else {
    // Several nodes logged in under one login: each gets the text.
    route(message.release(), users);
  }
}

void CYVComponent::broadcastText(const String& text) {
  std::unique_ptr<MessageWriter> message(newMessage());
  message->writeString(text);
  broadcast(message.release());
}

bool CYVComponent::userIdOf(const User& sender, const String& community, std::int32_t& uid, bool& ofCommunity) {
  String named;
  std::uint32_t id = 0;
  if (!xnf::framework::PeerName::parse(sender.getLogin(), named, id)) return false;
  ofCommunity = sameBytes(named, community);
  uid = static_cast<std::int32_t>(id);
  return true;
}

std::int32_t CYVComponent::receive(String& text, const String& community) {
  CComponentRecord* record = nullptr;
  {
    LockGuard guard(m_lock);
    while (record == nullptr && !m_turns.empty()) {
      // Copied because pop_front destroys the entry. A sender with texts left goes to the back:
      // with A1 and A2 queued from A, whose turn is first, and B1 from B, the texts come out as
      // A1, B1, A2.
      const User next = m_turns.front();
      m_turns.pop_front();
      const auto queued = m_queues.find(next);
      // A turn whose texts were all dropped to make room.
      if (queued == m_queues.end()) continue;
      const std::size_t before = weightOf(queued->second);
      record = queued->second.records.front();
      queued->second.records.pop_front();
      const auto size = static_cast<std::size_t>(record->getText().length());
      queued->second.bytes -= size;
      m_nBytes -= size;
      --m_nRecords;
      if (queued->second.records.empty()) {
        // An emptied queue is erased along with its weight, so a sender found in m_queues has at
        // least one text; the calls to front() here and in makeRoom rely on that.
        reweigh(next, before, 0);
        m_queues.erase(queued);
      } else {
        reweigh(next, before, weightOf(queued->second));
        m_turns.push_back(next);
      }
    }
  }
  if (record == nullptr) {
    text = "";
    return 0;
  }
  text = record->getText();
  const User sender = record->getSender();
  // Freed on the "recycle" thread: the taker never frees a record itself.
  xnf::base::recycle(record);

  // Only users' logins are queued.
  std::int32_t uid = 0;
  bool ofCommunity = false;
  if (!userIdOf(sender, community, uid, ofCommunity)) ofCommunity = false;
  if (!ofCommunity) text = "";
  return uid;
}

// kTextWeight is 33554432 / 16384 = 2048, so 100 texts of 10 bytes weigh 1000 + 204800 = 205800,
// more than one text of 200000 bytes at 202048.
std::size_t CYVComponent::weightOf(const SenderQueue& queued) {
  return queued.bytes + queued.records.size() * kTextWeight;
}

// Zero stands for a sender without an entry in m_byWeight; one queued text already weighs at least
// 2048. The weight before must be taken ahead of the change, or the old entry would not be found
// and would stay in the set.
void CYVComponent::reweigh(const User& sender, std::size_t before, std::size_t after) {
  if (before != 0) m_byWeight.erase({before, sender});
  if (after != 0) m_byWeight.insert({after, sender});
}

// Compares the heaviest sender with what the newcomer would weigh with its text added: a first
// text of 1000 bytes makes 3048, so a sender holding 3048 or less is spared and the newcomer
// refused. Each round drops one text and looks again, since another sender may then be the
// heaviest.
bool CYVComponent::makeRoom(const User& newcomer, std::size_t size) {
  const auto own = m_queues.find(newcomer);
  const std::size_t newcomerWeight =
      (own == m_queues.end() ? 0 : weightOf(own->second)) + size + kTextWeight;
  while (static_cast<std::size_t>(m_nRecords) + 1 > kMaxTotalTexts || m_nBytes + size > kMaxTotalBytes) {
    if (m_byWeight.empty()) return false;
    const auto heaviest = std::prev(m_byWeight.end());
    // Copied because reweigh erases the element of m_byWeight this comes from and then still needs
    // the sender.
    const User holder = heaviest->second;
    if (holder == newcomer || heaviest->first <= newcomerWeight) return false;
    const auto queued = m_queues.find(holder);
    SenderQueue& held = queued->second;
    const std::size_t before = weightOf(held);
    CComponentRecord* const dropped = held.records.front();
    held.records.pop_front();
    const auto droppedSize = static_cast<std::size_t>(dropped->getText().length());
    held.bytes -= droppedSize;
    m_nBytes -= droppedSize;
    --m_nRecords;
    delete dropped;
    traceDropped(holder, "the node's queues are full and that sender holds most");
    if (held.records.empty()) {
      reweigh(holder, before, 0);
      m_queues.erase(queued);
    } else {
      reweigh(holder, before, weightOf(held));
    }
  }
  return true;
}

bool CYVComponent::queue(std::unique_ptr<CComponentRecord> record) {
  const User& sender = record->getSender();
  std::int32_t uid = 0;
  bool ofCommunity = false;
  if (!userIdOf(sender, String(), uid, ofCommunity)) {
    std::uint32_t events = 0;
    if (m_refusedTrace.count(events)) {
      String line = "Dropped ";
      line += events;
      line += events == 1 ? " text" : " texts";
      line += ", the last from ";
      line += sender.toString();
      line += ": that login is no user's";
      xnf::base::Log::trace(kNodeId, "queue", line);
    }
    return false;
  }
  // Asked before m_lock is taken, so the listener's code does not run under it. On this refusal,
  // as on the others, the unique_ptr deletes the record.
  if (m_pListener != nullptr && !m_pListener->acceptsText(this, sender, record->getText())) return false;
  const auto size = static_cast<std::size_t>(record->getText().length());
  LockGuard guard(m_lock);
  const auto found = m_queues.find(sender);
  // A sender with nothing queued has no entry and skips these limits; its first text only has to
  // fit the totals.
  if (found != m_queues.end() &&
      (found->second.records.size() >= kMaxQueuedTexts || found->second.bytes + size > kMaxQueuedBytes)) {
    traceDropped(sender, "that sender's queue is full");
    return false;
  }
  // Done before the sender gets an entry, so that a refused text leaves no empty queue behind.
  if (!makeRoom(sender, size)) {
    traceDropped(sender, "the node's queues are full and that sender holds most");
    return false;
  }
  // Not try_emplace: its piecewise construction would leave the module a
  // symbol beside its entry points.
  const auto [entry, added] = m_queues.insert({sender, SenderQueue{}});
  SenderQueue& queued = entry->second;
  const std::size_t before = weightOf(queued);
  if (added) {
    // A sender whose texts were all dropped and who sends again gets a second turn while the old
    // one may still be waiting; the sweep keeps such leftovers from piling up.
    if (m_turns.size() > m_queues.size() + kStaleTurnsSwept) sweepTurns();
    m_turns.push_back(sender);
  }
  queued.bytes += size;
  // The sender is a reference into this record. It stays valid for reweigh below because the queue
  // now owns the record and m_lock keeps receive from taking it.
  queued.records.push_back(record.release());
  ++m_nRecords;
  m_nBytes += size;
  reweigh(sender, before, weightOf(queued));
  return true;
}

void CYVComponent::sweepTurns() {
  std::set<User> seen;
  std::deque<User> kept;
  for (const User& sender : m_turns) {
    // The first turn of a sender is the one kept, so it does not lose its place: A, B, A with
    // nothing queued from B becomes A alone.
    if (m_queues.count(sender) != 0 && seen.insert(sender).second) kept.push_back(sender);
  }
  m_turns.swap(kept);
}

void CYVComponent::traceDropped(const User& sender, const char* why) {
  std::uint32_t events = 0;
  if (!m_droppedTrace.count(events)) return;
  String line = "Dropped ";
  line += events;
  line += events == 1 ? " text" : " texts";
  line += ", the last from ";
  line += sender.toString();
  line += ": ";
  line += why;
  xnf::base::Log::trace(kNodeId, "queue", line);
}

std::int32_t CYVComponent::getRecordCount() {
  LockGuard guard(m_lock);
  return m_nRecords;
}

void CYVComponent::dispatch() {
  MessageReader* message = popMessage();
  if (message == nullptr) return;
  bool queued = false;
  try {
    String text;
    message->readString(text);
    queued = queue(std::make_unique<CComponentRecord>(getSender(message), text));
  } catch (const xnf::base::Exception&) {
    // A message without its text: dropped.
  }
  releaseMessage(message);
  // Announced after queue has given m_lock back, so the listener may call receive from here.
  if (queued && m_pListener != nullptr) m_pListener->onReceived(this);
}

bool CYVComponent::analyze(xnf::base::Pipe* pipe) {
  String type;
  pipe->readString(type);
  // The pipe is not recycled on this path and stays with the caller. Once the type matches, the
  // answer is true even when the text is dropped, because the pipe has been consumed.
  if (type != kNodeId) return false;
  // Read whole before anything is queued: a record that does not read
  // throws, and the acceptor counts the pipe as refused.
  auto record = std::make_unique<CComponentRecord>();
  pipe->readObject(*record);
  bool accepted = m_bAcceptRawPipes;
  if (accepted) {
    accepted = queue(std::move(record));
  } else {
    xnf::base::Log::trace(kNodeId, "analyze", "text on a pipe of its own dropped");
  }
  xnf::base::recycle(pipe);
  if (accepted && m_pListener != nullptr) m_pListener->onReceived(this);
  return true;
}

void CYVComponent::onNewUser(const User& user) {
  {
    LockGuard guard(m_knownLock);
    // A user reported twice counts once. emplace leaves an existing count alone, so two nodes
    // under one login bring it to 2, and the login stays present when the first of them leaves.
    if (m_known.insert(user).second) ++m_logins.emplace(bytesOf(user.getLogin()), 0).first->second;
  }
  if (m_pListener == nullptr) return;
  m_pListener->onUserArrived(this, user);
  m_pListener->onUserCount(this, getRouter().getUserCount());
}

void CYVComponent::onRemoveUser(const User& user) {
  {
    LockGuard guard(m_knownLock);
    if (m_known.erase(user) != 0) {
      const auto login = m_logins.find(bytesOf(user.getLogin()));
      if (login != m_logins.end() && --login->second == 0) m_logins.erase(login);
    }
  }
  if (m_pListener == nullptr) return;
  m_pListener->onUserLeft(this, user);
  m_pListener->onUserCount(this, getRouter().getUserCount());
}
