/// @brief The stand-in server's answering side of the plug-in's requests: the user registry on the wire.
#include "central/CentralRegistry.h"

#include <algorithm>
#include <vector>

#include "central/RegistryText.h"
#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/DomainInfo.h"
#include "net/services/PeerName.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"

namespace yvcentral {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::Pipe;
using xnf::base::String;

namespace {

// Answers registry requests that arrive on pipes and judges joins for the Router. A pipe comes in
// through analyze, is entered in m_pipes, and its requests go through serve: answer reads the
// payload and runs the registry operation within checked, writeAnswer sends the reply, and the
// pipe's closing time is then set. Whichever of drop, threadCloseIdle or close takes a pipe out of
// m_pipes is the one that recycles it. enter and leave count the handlers at work so that close
// can wait for them. A successful wake-up issues the proof that prove later looks for.
constexpr const char* kTraceClass = "CentralRegistry";
/// The idle check runs at most this far apart.
constexpr std::uint32_t kIdleCheckMs = 1000;

String toString(const std::string& text) { return String(text.data(), static_cast<std::int32_t>(text.size())); }

std::string readText(Pipe& pipe) {
  String text;
  pipe.readString(text);
  // The limit is inclusive: 1023 passes, 1024 throws, so nothing longer reaches the registry.
  if (text.length() > CentralRegistry::kMaximumText) throw xnf::base::EPacket();
  return std::string(text.data(), static_cast<std::size_t>(text.length()));
}

std::uint32_t readDword(Pipe& pipe) {
  std::uint32_t value = 0;
  pipe.readDword(value);
  return value;
}

std::string kindName(std::uint8_t kind) {
  switch (kind) {
    case YVSRV_WAKE_UP: return "WAKE_UP";
    case YVSRV_STAT_QUERY: return "STAT_QUERY";
    case YVSRV_ASLEEP: return "ASLEEP";
    case YVSRV_UPDATE_MY_INFOS: return "UPDATE_MY_INFOS";
    case YVSRV_RESTORE_ME: return "RESTORE_ME";
    case YVSRV_REGISTERED: return "REGISTERED";
    case YVSRV_STATS: return "STATS";
    case YVSRV_MY_INFOS: return "MY_INFOS";
    case YVSRV_ERROR: return "ERROR";
    case YVSRV_OK: return "OK";
    default: return "kind " + std::to_string(kind);
  }
}

std::string uidText(std::uint32_t uid) { return "uid " + std::to_string(uid); }

/// The address the request's connection comes from, as the registry keeps
/// it.
std::string addressOf(Pipe& pipe) {
  const xnf::base::Socket* const socket = pipe.getSocket();
  // Only the IP is taken, so clients behind one address share a back-off entry; pipes without a
  // socket share the empty address.
  return socket == nullptr ? std::string() : socket->getPeer().getIp().toString().toCString();
}

}  // namespace

// The callback thread must already exist: m_receiver is bound to it here, and tick posts the idle
// sweep through that receiver.
CentralRegistry::CentralRegistry(UserRegistry& registry, std::uint32_t idleCloseMs)
    : DomainComponent("CentralRegistry"),
      m_registry(registry),
      m_idleCloseMs(idleCloseMs),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_timer(this, &CentralRegistry::tick) {}

// The timer stops before the receiver it posts to. If close already ran, the call here finds
// m_pipes empty.
CentralRegistry::~CentralRegistry() {
  m_timer.stop();
  m_receiver.stop();
  CentralRegistry::close();
}

void CentralRegistry::open() {
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    m_closing = false;
  }
  // The shorter period wins so that a short idle time is not stretched: 30000 ms gives a check
  // every 1000 ms, 200 ms one every 200 ms.
  m_timer.start(std::min(kIdleCheckMs, m_idleCloseMs));
}

void CentralRegistry::close() {
  m_timer.stop();
  std::map<Pipe*, Clock::time_point> pipes;
  {
    std::unique_lock<std::mutex> guard(m_pipesLock);
    // Set under the lock that enter takes, so no new handler starts once the wait begins. Handlers
    // already counted finish first, as they still use their pipes; close called from within one
    // would wait for itself forever.
    m_closing = true;
    m_idle.wait(guard, [this] { return m_busy == 0; });
    // After the swap a late drop finds no entry and returns, so no pipe is recycled twice. The
    // recycling runs outside the lock, which drop needs too.
    pipes.swap(m_pipes);
  }
  for (const auto& [pipe, deadline] : pipes) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
}

bool CentralRegistry::enter() {
  std::lock_guard<std::mutex> guard(m_pipesLock);
  // Nothing is counted on false, so the caller must not call leave.
  if (m_closing) return false;
  ++m_busy;
  return true;
}

void CentralRegistry::leave() {
  std::lock_guard<std::mutex> guard(m_pipesLock);
  // One thread can account for a count of 2, since analyze calls onReceived while it is itself
  // counted; only zero means that no handler is left.
  if (--m_busy == 0) m_idle.notify_all();
}

std::size_t CentralRegistry::openPipes() {
  std::lock_guard<std::mutex> guard(m_pipesLock);
  return m_pipes.size();
}

// ---------------------------------------------------------------- pipes

bool CentralRegistry::analyze(Pipe* pipe) {
  String type;
  pipe->readString(type);
  // The type is tested first, so a foreign pipe is never counted and returning false needs no
  // leave.
  if (type != kServerRequestType || !enter()) return false;
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    // The farthest deadline keeps the idle check off the pipe until its first answer sets a real
    // one. The entry must precede the listener, or a close notice would find nothing to drop.
    m_pipes[pipe] = Clock::time_point::max();
  }
  // What came after the first message is answered too, in order; later
  // messages reach onReceived. Both on this, the pipe's own, thread.
  const std::int32_t queued = pipe->setListenerAndCheck(this);
  serve(pipe);
  // If close begins meanwhile, the enter in onReceived fails and the remaining messages stay
  // unanswered, while this handler's own count still holds close back.
  for (std::int32_t i = 0; i < queued; ++i) onReceived(pipe);
  leave();
  return true;
}

void CentralRegistry::onReceived(Pipe* pipe) {
  if (!enter()) return;
  try {
    pipe->nextMessage();
    String type;
    pipe->readString(type);
    if (type == kServerRequestType) {
      serve(pipe);
    } else {
      // A message of another type gets no answer and leaves the deadline as it was, so it does not
      // prolong the pipe's life.
      pipe->dropMessage();
    }
  } catch (const Exception&) {
    pipe->dropMessage();
  }
  leave();
}

void CentralRegistry::onClose(Pipe* pipe) { drop(pipe); }

void CentralRegistry::onCantConnect(Pipe* pipe) { drop(pipe); }

void CentralRegistry::drop(Pipe* pipe) {
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    // The erase decides who recycles: a pipe already taken by the idle check or by close gives 0
    // and is left alone.
    if (m_pipes.erase(pipe) == 0) return;
  }
  pipe->removeListener();
  xnf::base::recycle(pipe);
}

// Only posts the work; the sweep itself runs through m_receiver.
void CentralRegistry::tick() { BoundEvent::tryPost(m_receiver, &CentralRegistry::threadCloseIdle); }

void CentralRegistry::threadCloseIdle() {
  std::vector<Pipe*> idle;
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    const Clock::time_point now = Clock::now();
    for (auto it = m_pipes.begin(); it != m_pipes.end();) {
      // Expired pipes leave the map under the lock and are recycled after it, so a drop coming in
      // between finds no entry.
      if (it->second <= now) {
        idle.push_back(it->first);
        it = m_pipes.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Pipe* pipe : idle) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
}

// ---------------------------------------------------------------- requests

void CentralRegistry::serve(Pipe* pipe) {
  CYVHeader request;
  RegistryAnswer reply;
  // Stays "?" in the trace when reading fails before the uid or login is known.
  std::string who = "?";
  try {
    pipe->readObject(request);
    reply = answer(request, *pipe, who);
  } catch (const Exception&) {
    reply = UserRegistry::error(UserRegistry::kInvalidRequest);
  }
  // answer may stop before the end of the payload, as it does on an unknown kind, so the rest is
  // discarded here.
  pipe->dropMessage();
  xnf::base::Log::trace(kTraceClass, "serve",
                        toString(kindName(request.getFct()) + " " + who + " -> " + kindName(reply.kind)));
  writeAnswer(*pipe, request, reply);
  std::lock_guard<std::mutex> guard(m_pipesLock);
  const auto entry = m_pipes.find(pipe);
  // The pipe is looked up again because a close notice may have dropped it during the answer;
  // storing through operator[] would put a recycled pipe back into the map.
  if (entry != m_pipes.end()) entry->second = Clock::now() + std::chrono::milliseconds(m_idleCloseMs);
}

// The reads must keep the payload's order, since each moves the pipe forward; unused fields are
// read only to get past them. who is filled right after the first field, so a later read that
// throws still leaves the requester named in the trace. The key's prefix keeps logins and uids
// apart in the back-off: login "7" gives "login 7", uid 7 gives "uid 7".
RegistryAnswer CentralRegistry::answer(const CYVHeader& request, Pipe& pipe, std::string& who) {
  switch (request.getFct()) {
    case YVSRV_RESTORE_ME: {
      const std::string login = readText(pipe);
      who = "login " + escapeField(login);
      const std::uint32_t speed = readDword(pipe);
      const std::string email = readText(pipe);
      const std::string password = readText(pipe);
      readDword(pipe);
      readText(pipe);  // the address the client names for itself
      const std::string from = addressOf(pipe);
      return checked(from, "login " + login,
                     [&] { return m_registry.restore(login, speed, email, password, from); });
    }
    case YVSRV_WAKE_UP: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      const std::uint32_t speed = readDword(pipe);
      const std::string password = readText(pipe);
      readDword(pipe);
      readText(pipe);  // the address the client names for itself
      const std::uint32_t documents = readDword(pipe);
      const std::string from = addressOf(pipe);
      RegistryAnswer reply =
          checked(from, uidText(uid), [&] { return m_registry.wakeUp(uid, speed, password, from, documents); });
      // Only a wake-up the registry accepted earns a proof; an error reply leaves it empty and
      // writeAnswer sends none.
      if (reply.kind == YVSRV_REGISTERED) reply.proof = m_proofs.issue(uid);
      return reply;
    }
    case YVSRV_STAT_QUERY:
    case YVSRV_ASLEEP: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      const std::string password = readText(pipe);
      const std::string from = addressOf(pipe);
      if (request.getFct() == YVSRV_ASLEEP) {
        // The node may name its own proof, after the password: only that
        // one ends, and the user's other nodes stay proven.
        std::string proof;
        try {
          proof = readText(pipe);
        } catch (const Exception&) {
          // An empty proof makes revoke end all of the user's proofs.
          proof.clear();
        }
        RegistryAnswer reply = checked(from, uidText(uid), [&] { return m_registry.asleep(uid, password); });
        // Waits for the registry's OK, so a refused request ends no proof.
        if (reply.kind == YVSRV_OK) m_proofs.revoke(uid, proof);
        return reply;
      }
      return checked(from, uidText(uid), [&] {
        // isKnown takes m_knownLock from inside the registry's operation, so code holding that
        // lock should not call the registry.
        return m_registry.statistics(uid, password, [this](const std::string& login) { return isKnown(login); });
      });
    }
    case YVSRV_UPDATE_MY_INFOS: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      UserRegistry::UploadTexts texts;
      // The array's order is the order on the wire. A text that is too long throws before the
      // registry is asked, so no partial update is made.
      for (std::string& text : texts) text = readText(pipe);
      return checked(addressOf(pipe), uidText(uid), [&] { return m_registry.update(uid, texts); });
    }
    default:
      return UserRegistry::error(UserRegistry::kUnknownRequest);
  }
}

void CentralRegistry::writeAnswer(Pipe& pipe, const CYVHeader& request, const RegistryAnswer& reply) {
  CYVHeader header;
  header.setVersion(xnf::base::Version(String(kProtocolVersion)));
  // Echoes the request's number so that the client can match the answer to its request.
  header.setMsg(request.getMsg());
  header.setFct(reply.kind);
  try {
    header.setId(getDomainInfo().getUser());
    pipe.writeObject(header);
    switch (reply.kind) {
      case YVSRV_REGISTERED:
        pipe.writeDword(reply.uid);
        // After the uid, where a plug-in of the older form stops reading.
        if (!reply.proof.empty()) pipe.writeString(toString(reply.proof));
        break;
      case YVSRV_STATS:
        pipe.writeDword(reply.users);
        pipe.writeDword(reply.online);
        pipe.writeDword(reply.documents);
        break;
      case YVSRV_MY_INFOS: {
        const RegisteredUser& user = reply.record;
        pipe.writeDword(reply.uid);
        // This order is the wire format: moving a field here shifts every later one for the
        // reader.
        for (const std::string* text : {&user.login, &user.email, &user.firstName, &user.lastName, &user.company,
                                        &user.address, &user.zip, &user.city, &user.country, &user.web, &user.phone,
                                        &user.userInfo, &user.group}) {
          pipe.writeString(toString(*text));
        }
        break;
      }
      case YVSRV_ERROR:
        pipe.writeString(toString(reply.error));
        break;
      default:
        break;
    }
    pipe.send();
  } catch (const Exception&) {
    // The client went meanwhile; its pipe's close follows.
  }
}

// ---------------------------------------------------------------- joins

RegistryAnswer CentralRegistry::checked(const std::string& address, const std::string& key,
                                        const std::function<RegistryAnswer()>& operation) {
  // A try made during the wait runs no operation and is not counted as a failure, so it does not
  // lengthen the wait.
  if (!m_backoff.allowed(address, key)) return UserRegistry::error(kTooManyTries);
  // fetch_add returns the count before this request: 0 to 3 go on, while a fifth at once sees 4,
  // takes its increment back and is told the server is busy.
  if (m_checks.fetch_add(1) >= kMaxChecksAtOnce) {
    --m_checks;
    return UserRegistry::error(kBusy);
  }
  RegistryAnswer reply;
  try {
    reply = operation();
  } catch (...) {
    --m_checks;
    throw;
  }
  --m_checks;
  // Only a wrong password counts against the sender. Other errors change nothing in the back-off,
  // and any answer that is not an error clears the key's failures.
  if (reply.kind == YVSRV_ERROR && reply.error == UserRegistry::kWrongPassword) {
    m_backoff.failed(address, key);
  } else if (reply.kind != YVSRV_ERROR) {
    m_backoff.succeeded(address, key);
  }
  return reply;
}

// why is set only along with refused. With community "public" and uid 42 registered,
// "YV-public/42" is refused without a proof, proven with a live proof issued to 42, and refused
// with one issued to 43. Another community or an unknown uid gives unregistered, whatever proof is
// shown.
xnf::framework::JoinCheck::Proof CentralRegistry::prove(const xnf::base::User& claimed, const String& proof,
                                                        const char*& why) {
  String community;
  std::uint32_t uid = 0;
  if (!xnf::framework::PeerName::parse(claimed.getLogin(), community, uid)) {
    why = "its login is not spelled YV-<community>/<uid>";
    return Proof::refused;
  }
  if (community != toString(m_registry.community()) || !m_registry.isRegistered(uid)) return Proof::unregistered;
  if (proof.length() == 0) {
    why = "its login is registered and the join presents no proof: wake the user up first";
    return Proof::refused;
  }
  if (!m_proofs.holds(uid, std::string(proof.data(), static_cast<std::size_t>(proof.length())))) {
    why = "its proof is not its login's or has ended: wake the user up again";
    return Proof::refused;
  }
  return Proof::proven;
}

void CentralRegistry::joined(const xnf::base::User&, const String& proof) {
  // The proof alone finds the entry. Each joined needs its left, or the pipe count keeps the proof
  // alive.
  if (proof.length() != 0) m_proofs.joined(std::string(proof.data(), static_cast<std::size_t>(proof.length())));
}

void CentralRegistry::left(const xnf::base::User&, const String& proof) {
  if (proof.length() != 0) m_proofs.left(std::string(proof.data(), static_cast<std::size_t>(proof.length())));
}

// ---------------------------------------------------------------- users

void CentralRegistry::onNewUser(const xnf::base::User& user) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  // Counts users per login: two nodes under one login give 2, and the login stays known until both
  // are removed.
  ++m_known[std::string(user.getLogin().data(), static_cast<std::size_t>(user.getLogin().length()))];
}

void CentralRegistry::onRemoveUser(const xnf::base::User& user) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  const auto entry = m_known.find(std::string(user.getLogin().data(), static_cast<std::size_t>(user.getLogin().length())));
  // Erasing at zero matters because isKnown tests only whether the entry exists.
  if (entry != m_known.end() && --entry->second <= 0) m_known.erase(entry);
}

bool CentralRegistry::isKnown(const std::string& login) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  return m_known.count(login) > 0;
}

}  // namespace yvcentral
