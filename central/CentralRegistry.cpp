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
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"

namespace yvcentral {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::Pipe;
using xnf::base::String;

namespace {

constexpr const char* kTraceClass = "CentralRegistry";
/// The idle check runs at most this far apart.
constexpr std::uint32_t kIdleCheckMs = 1000;

String toString(const std::string& text) { return String(text.data(), static_cast<std::int32_t>(text.size())); }

std::string readText(Pipe& pipe) {
  String text;
  pipe.readString(text);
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
  return socket == nullptr ? std::string() : socket->getPeer().getIp().toString().toCString();
}

}  // namespace

CentralRegistry::CentralRegistry(UserRegistry& registry, std::uint32_t idleCloseMs)
    : DomainComponent("CentralRegistry"),
      m_registry(registry),
      m_idleCloseMs(idleCloseMs),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_timer(this, &CentralRegistry::tick) {}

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
  m_timer.start(std::min(kIdleCheckMs, m_idleCloseMs));
}

void CentralRegistry::close() {
  m_timer.stop();
  std::map<Pipe*, Clock::time_point> pipes;
  {
    std::unique_lock<std::mutex> guard(m_pipesLock);
    m_closing = true;
    m_idle.wait(guard, [this] { return m_busy == 0; });
    pipes.swap(m_pipes);
  }
  {
    // A join waiting for its proof waits no more.
    std::lock_guard<std::mutex> guard(m_proofLock);
  }
  m_proofChanged.notify_all();
  for (const auto& [pipe, deadline] : pipes) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
}

bool CentralRegistry::enter() {
  std::lock_guard<std::mutex> guard(m_pipesLock);
  if (m_closing) return false;
  ++m_busy;
  return true;
}

void CentralRegistry::leave() {
  std::lock_guard<std::mutex> guard(m_pipesLock);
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
  if (type != kServerRequestType || !enter()) return false;
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    m_pipes[pipe] = Clock::time_point::max();
  }
  // What came after the first message is answered too, in order; later
  // messages reach onReceived. Both on this, the pipe's own, thread.
  const std::int32_t queued = pipe->setListenerAndCheck(this);
  serve(pipe);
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
    if (m_pipes.erase(pipe) == 0) return;
  }
  pipe->removeListener();
  xnf::base::recycle(pipe);
}

void CentralRegistry::tick() { BoundEvent::tryPost(m_receiver, &CentralRegistry::threadCloseIdle); }

void CentralRegistry::threadCloseIdle() {
  std::vector<Pipe*> idle;
  {
    std::lock_guard<std::mutex> guard(m_pipesLock);
    const Clock::time_point now = Clock::now();
    for (auto it = m_pipes.begin(); it != m_pipes.end();) {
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
  std::string who = "?";
  try {
    pipe->readObject(request);
    reply = answer(request, *pipe, who);
  } catch (const Exception&) {
    reply = UserRegistry::error(UserRegistry::kInvalidRequest);
  }
  pipe->dropMessage();
  xnf::base::Log::trace(kTraceClass, "serve",
                        toString(kindName(request.getFct()) + " " + who + " -> " + kindName(reply.kind)));
  if (request.getFct() == YVSRV_WAKE_UP && reply.kind == YVSRV_REGISTERED) {
    {
      std::lock_guard<std::mutex> guard(m_proofLock);
    }
    m_proofChanged.notify_all();
  }
  writeAnswer(*pipe, request, reply);
  std::lock_guard<std::mutex> guard(m_pipesLock);
  const auto entry = m_pipes.find(pipe);
  if (entry != m_pipes.end()) entry->second = Clock::now() + std::chrono::milliseconds(m_idleCloseMs);
}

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
      return m_registry.restore(login, speed, email, password, addressOf(pipe));
    }
    case YVSRV_WAKE_UP: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      const std::uint32_t speed = readDword(pipe);
      const std::string password = readText(pipe);
      readDword(pipe);
      readText(pipe);  // the address the client names for itself
      const std::uint32_t documents = readDword(pipe);
      return m_registry.wakeUp(uid, speed, password, addressOf(pipe), documents);
    }
    case YVSRV_STAT_QUERY:
    case YVSRV_ASLEEP: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      const std::string password = readText(pipe);
      if (request.getFct() == YVSRV_ASLEEP) return m_registry.asleep(uid, password);
      return m_registry.statistics(uid, password, [this](const std::string& login) { return isKnown(login); });
    }
    case YVSRV_UPDATE_MY_INFOS: {
      const std::uint32_t uid = readDword(pipe);
      who = uidText(uid);
      UserRegistry::UploadTexts texts;
      for (std::string& text : texts) text = readText(pipe);
      return m_registry.update(uid, texts);
    }
    default:
      return UserRegistry::error(UserRegistry::kUnknownRequest);
  }
}

void CentralRegistry::writeAnswer(Pipe& pipe, const CYVHeader& request, const RegistryAnswer& reply) {
  CYVHeader header;
  header.setVersion(xnf::base::Version(String(kProtocolVersion)));
  header.setMsg(request.getMsg());
  header.setFct(reply.kind);
  try {
    header.setId(getDomainInfo().getUser());
    pipe.writeObject(header);
    switch (reply.kind) {
      case YVSRV_REGISTERED:
        pipe.writeDword(reply.uid);
        break;
      case YVSRV_STATS:
        pipe.writeDword(reply.users);
        pipe.writeDword(reply.online);
        pipe.writeDword(reply.documents);
        break;
      case YVSRV_MY_INFOS: {
        const RegisteredUser& user = reply.record;
        pipe.writeDword(reply.uid);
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

xnf::framework::JoinCheck::Proof CentralRegistry::prove(const xnf::base::User& claimed,
                                                        const xnf::base::IpAddress& from, std::uint32_t waitMs) {
  const xnf::base::String& login = claimed.getLogin();
  const std::string peerName(login.data(), static_cast<std::size_t>(login.length()));
  const std::string ip = from.toString().toCString();
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  std::unique_lock<std::mutex> guard(m_proofLock);
  for (;;) {
    switch (m_registry.standing(peerName, ip)) {
      case UserRegistry::JoinStanding::unregistered: return Proof::unregistered;
      case UserRegistry::JoinStanding::proven: return Proof::proven;
      case UserRegistry::JoinStanding::unproven: break;
    }
    bool closing = false;
    {
      std::lock_guard<std::mutex> pipes(m_pipesLock);
      closing = m_closing;
    }
    if (closing || Clock::now() >= deadline) return Proof::refused;
    m_proofChanged.wait_until(guard, deadline);
  }
}

// ---------------------------------------------------------------- users

void CentralRegistry::onNewUser(const xnf::base::User& user) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  ++m_known[std::string(user.getLogin().data(), static_cast<std::size_t>(user.getLogin().length()))];
}

void CentralRegistry::onRemoveUser(const xnf::base::User& user) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  const auto entry = m_known.find(std::string(user.getLogin().data(), static_cast<std::size_t>(user.getLogin().length())));
  if (entry != m_known.end() && --entry->second <= 0) m_known.erase(entry);
}

bool CentralRegistry::isKnown(const std::string& login) {
  std::lock_guard<std::mutex> guard(m_knownLock);
  return m_known.count(login) > 0;
}

}  // namespace yvcentral
