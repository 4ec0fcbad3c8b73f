/// @brief The node's Router: owns the pipes to its neighbours and carries stamped messages hop by hop.
#include "net/services/Router.h"

#include <algorithm>

#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "net/services/ActivityListener.h"
#include "net/services/JoinCheck.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageReceiver.h"
#include "net/services/MessageWriter.h"
#include "net/services/Route.h"
#include "net/services/UserListener.h"
#include "net/services/UserSource.h"

namespace xnf::framework {

using xnf::base::BoundEvent;
using xnf::base::EPacket;
using xnf::base::EPipe;
using xnf::base::Exception;
using xnf::base::Log;
using xnf::base::Packet;
using xnf::base::Pipe;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

namespace {

constexpr const char* kTraceClass = "Router";
/// Fields of a user and of a stamp in a packet: login, address, port and
/// protocol; time and count.
constexpr std::int32_t kUserFields = 4;
constexpr std::int32_t kStampFields = 2;
/// The fields of a several-targets trailer behind its targets: the count,
/// the kind, the sender and the stamp.
constexpr std::int32_t kSeveralTargetsTail = 1 + 1 + kUserFields + kStampFields;

template <class T>
void eraseFirst(std::vector<T*>& list, T* item) {
  const auto at = std::find(list.begin(), list.end(), item);
  if (at != list.end()) list.erase(at);
}

template <class T>
bool holds(const std::vector<T*>& list, T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

/// The address a pipe's connection comes from, which its peer cannot
/// choose as it chooses the user it claims.
xnf::base::IpAddress addressOf(Pipe* pipe) {
  const xnf::base::Socket* const socket = pipe->getSocket();
  return socket == nullptr ? xnf::base::IpAddress() : socket->getPeer().getIp();
}

}  // namespace

Router::Recycled::~Recycled() {
  if (m_pipe != nullptr) xnf::base::recycle(m_pipe);
}

Router::Router(UserSource* localUser)
    : m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_localUser(xnf::base::checkPointer(localUser)) {}

Router::~Router() {
  m_receiver.stop();
  m_activityListeners.clear();
  m_userListeners.clear();
  m_receivers.clear();
  for (auto& [user, pipe] : m_pipes) {
    pipe->removeListener();
    delete pipe;
  }
  m_pipes.clear();
  for (Pipe* pipe : m_seconds) {
    pipe->removeListener();
    delete pipe;
  }
  m_seconds.clear();
  m_users.clear();
}

// ---------------------------------------------------------------- operations

void Router::send(Route* route, Packet* packet) {
  BoundEvent::post(m_receiver, &Router::threadSend, RouteRef::share(xnf::base::checkPointer(route)),
                   PacketRef::share(xnf::base::checkPointer(packet)));
}

void Router::sendTaking(Route* route, Packet* packet) {
  RouteRef routeRef = RouteRef::adopt(xnf::base::checkPointer(route));
  PacketRef packetRef = PacketRef::adopt(xnf::base::checkPointer(packet));
  BoundEvent::post(m_receiver, &Router::threadSend, std::move(routeRef), std::move(packetRef));
}

MessageWriter* Router::newWriter(ActivityListener* owner) { return new MessageWriter(this, owner); }

void Router::releaseMessage(MessageReader* message) { delete message; }

void Router::addPipe(Pipe* pipe, const UserList& users) {
  BoundEvent::post(m_receiver, &Router::threadAddPipe, xnf::base::checkPointer(pipe), users);
}

void Router::removeUser(const User& user) { BoundEvent::post(m_receiver, &Router::threadRemoveUser, user); }

void Router::swapPipe(Pipe* pipe, const JoinCheck::Claim& claim) {
  BoundEvent::post(m_receiver, &Router::threadSwapPipe, xnf::base::checkPointer(pipe), claim);
}

void Router::addSecondPipe(Pipe* pipe) {
  BoundEvent::post(m_receiver, &Router::threadAddSecondPipe, xnf::base::checkPointer(pipe));
}

std::int32_t Router::getUserCount() {
  std::int32_t count = 0;
  BoundEvent::send(m_receiver, &Router::threadGetUserCount, &count);
  return count;
}

std::int32_t Router::getPipeCount() {
  std::int32_t count = 0;
  BoundEvent::send(m_receiver, &Router::threadGetPipeCount, &count);
  return count;
}

bool Router::isUserKnown(const User& user) {
  bool known = false;
  BoundEvent::send(m_receiver, &Router::threadIsUserKnown, user, &known);
  return known;
}

bool Router::isUserKnown(const String& login) {
  bool known = false;
  BoundEvent::send(m_receiver, &Router::threadIsLoginKnown, login, &known);
  return known;
}

bool Router::hasPipeTo(const User& user) {
  bool has = false;
  BoundEvent::send(m_receiver, &Router::threadHasPipeTo, user, &has);
  return has;
}

void Router::getUsersOfLogin(const String& login, UserList& users) {
  BoundEvent::send(m_receiver, &Router::threadGetUsersOfLogin, login, &users);
}

void Router::addUserListener(UserListener* listener) {
  BoundEvent::post(m_receiver, &Router::threadAddUserListener, listener);
}

void Router::removeUserListener(UserListener* listener) {
  BoundEvent::send(m_receiver, &Router::threadRemoveUserListener, listener);
}

void Router::addActivityListener(ActivityListener* listener) {
  BoundEvent::post(m_receiver, &Router::threadAddActivityListener, listener);
}

void Router::removeActivityListener(ActivityListener* listener) {
  BoundEvent::send(m_receiver, &Router::threadRemoveActivityListener, listener);
}

void Router::addReceiver(MessageReceiver* receiver) {
  BoundEvent::post(m_receiver, &Router::threadAddReceiver, receiver);
}

void Router::removeReceiver(MessageReceiver* receiver) {
  BoundEvent::send(m_receiver, &Router::threadRemoveReceiver, receiver);
}

// ---------------------------------------------------------------- pipe events

void Router::onReceived(Pipe* pipe) { BoundEvent::post(m_receiver, &Router::threadReceived, pipe); }

void Router::onClose(Pipe* pipe) {
  pipe->removeListener();
  BoundEvent::post(m_receiver, &Router::threadPipeClosed, pipe);
}

void Router::onCantConnect(Pipe* pipe) {
  pipe->removeListener();
  BoundEvent::post(m_receiver, &Router::threadPipeClosed, pipe);
}

void Router::onActivity(Pipe* pipe) { BoundEvent::post(m_receiver, &Router::threadPipeActive, pipe); }

void Router::onConnect(Pipe*) {}

// ---------------------------------------------------------------- sending

void Router::stampOutgoing(Packet& packet, const User& local) {
  packet.writeObject(local);
  packet.writeObject(m_stamp);
  m_cache.isNew(local, m_stamp.getValue());
  m_stamp.next();
}

bool Router::queueOn(Pipe* pipe, Packet& packet, Pipe* source) {
  try {
    if (source == nullptr) {
      pipe->sendPacket(&packet);
    } else if (!pipe->passOn(&packet, source)) {
      noteDropped(pipe, source);
    }
    return true;
  } catch (const EPipe&) {
    return false;
  }
}

bool Router::sendOn(Pipe* pipe, Packet& packet, Pipe* source) {
  if (queueOn(pipe, packet, source)) return true;
  lost(pipe);
  return false;
}

void Router::sendToAll(Packet& packet, Pipe* except, Pipe* source) {
  PipeList failed;
  for (const auto& [user, pipe] : m_pipes) {
    if (pipe != except && !queueOn(pipe, packet, source)) failed.push_back(pipe);
  }
  // Lost only after the walk: losing a pipe erases it from the map.
  for (Pipe* pipe : failed) lost(pipe);
}

void Router::sendOnEach(Packet& packet, const PipeList& pipes, Pipe* source) {
  for (Pipe* pipe : pipes) {
    // An earlier failure in this walk may have lost a pipe that also
    // carried a later target.
    if (owns(pipe)) sendOn(pipe, packet, source);
  }
}

void Router::noteDropped(Pipe* pipe, Pipe* source) {
  std::uint32_t events = 0;
  if (!m_droppedTrace.count(events)) return;
  String line = "Dropped ";
  line += events;
  line += events == 1 ? " packet" : " packets";
  line += " passed on from ";
  line += source->getUser().toString();
  line += ", the last for ";
  line += pipe->getUser().toString();
  line += ": the share of its queue that comes from there is full";
  Log::trace(kTraceClass, "passOn", line);
}

void Router::threadSend(RouteRef route, PacketRef packet) {
  const User local = m_localUser->getUser();
  const Route::Hops& hops = route->getHops();
  if (route->isBroadcast()) {
    // Nobody to tell: the stamp is kept for a message that goes somewhere.
    if (m_pipes.empty()) return;
    packet->writeWord(kBroadcast);
    stampOutgoing(*packet, local);
    sendToAll(*packet, nullptr);
    return;
  }
  if (hops.empty()) return;
  if (hops.size() == 1) {
    const User& target = hops.front();
    const auto known = m_users.find(target);
    if (known != m_users.end() && known->second.empty()) return;
    packet->writeObject(target);
    packet->writeWord(kOneTarget);
    stampOutgoing(*packet, local);
    if (known == m_users.end()) {
      BoundEvent::post(m_receiver, &Router::threadTargetMissing, route, target);
      sendToAll(*packet, nullptr);
    } else {
      sendOn(known->second.front(), *packet);
    }
    return;
  }
  PipeList pipes;
  bool everyTargetFound = true;
  for (const User& target : hops) {
    Pipe* const pipe = firstPipeTo(target);
    if (pipe == nullptr) {
      everyTargetFound = false;
      break;
    }
    if (!holds(pipes, pipe)) pipes.push_back(pipe);
  }
  for (const User& target : hops) packet->writeObject(target);
  packet->writeDword(static_cast<std::uint32_t>(hops.size()));
  packet->writeWord(kSeveralTargets);
  stampOutgoing(*packet, local);
  if (everyTargetFound) {
    sendOnEach(*packet, pipes);
  } else {
    sendToAll(*packet, nullptr);
  }
}

void Router::threadTargetMissing(RouteRef route, User target) {
  // The owner is the component that started the message; it may have left
  // the tree since. Components stay registered as activity listeners for
  // as long as they are in the tree, so only a registered owner is told.
  ActivityListener* const owner = route->getOwner();
  if (owner == nullptr || !holds(m_activityListeners, owner)) return;
  try {
    owner->targetMissing(this, target);
  } catch (const Exception&) {
  }
}

// ---------------------------------------------------------------- receiving

void Router::deliver(PacketRef packet, const User& sender, const User& neighbour, bool afterNotices) {
  // A notice posted for this message (its sender is new) comes first, as
  // its own event: the delivery queues behind it. Otherwise the message is
  // delivered here, in the call that received it, rather than in a second
  // call of its own on this busy thread.
  if (afterNotices) {
    BoundEvent::post(m_receiver, &Router::threadDeliver, std::move(packet), sender, neighbour);
    return;
  }
  // The activity that the message shows reaches the listeners before the
  // message does, as it would through the notices queued ahead of a posted
  // delivery (the presence service must count the traffic before it reads
  // what the traffic says).
  tellActivityNow(neighbour);
  tellActivityNow(sender);
  threadDeliver(std::move(packet), sender, neighbour);
}

void Router::forwardToTargets(Packet& packet, const UserList& targets, Pipe* arrival) {
  PipeList pipes;
  for (const User& target : targets) {
    Pipe* const pipe = firstPipeTo(target);
    if (pipe == nullptr) {
      sendToAll(packet, arrival, arrival);
      return;
    }
    if (pipe != arrival && !holds(pipes, pipe)) pipes.push_back(pipe);
  }
  sendOnEach(packet, pipes, arrival);
}

bool Router::isServerPipe(Pipe* pipe) const {
  User server;
  if (!m_localUser->getServerUser(server)) return false;
  const auto entry = m_pipes.find(server);
  return entry != m_pipes.end() && entry->second == pipe;
}

bool Router::mayCarry(Pipe* pipe, const User& neighbour, const User& sender, const User& local) const {
  if (sender == neighbour) return true;
  // The node's own messages never come back to it but as copies, which
  // are dropped as seen; anything else naming it is a forgery.
  if (sender == local) return false;
  const auto known = m_users.find(sender);
  if (known != m_users.end() && holds(known->second, pipe)) return true;
  // Every user joins the central server itself.
  if (m_joinCheck != nullptr) return false;
  if (isServerPipe(pipe)) return true;
  // Known only from this node's side: the pipe it dialled to the user may
  // not be the user's road yet (its far end still dialling this node, say),
  // and its messages come through a neighbour meanwhile.
  if (known != m_users.end() && m_spoken.count(sender) == 0) return true;
  User server;
  if (m_localUser->getServerUser(server)) return false;
  // Not joined: nobody checked the neighbours' words, and the routes are
  // learnt from them as they come.
  return true;
}

void Router::noteRefusedSender(const User& sender, const User& neighbour) {
  std::uint32_t events = 0;
  if (!m_refusedTrace.count(events)) return;
  String line = "Dropped a packet naming ";
  line += sender.toString();
  line += " as its sender, which ";
  line += neighbour.toString();
  line += " may not speak for";
  if (events > 1) {
    line += " (";
    line += events;
    line += " such packets since the last line)";
  }
  Log::trace(kTraceClass, "threadReceived", line);
}

void Router::threadReceived(Pipe* pipe) {
  // The pointer is compared before it is used: a pipe lost meanwhile may
  // already be on its way to the recycle thread.
  if (m_seconds.count(pipe) != 0) {
    const auto registered = m_pipes.find(pipe->getUser());
    if (registered != m_pipes.end()) receiveOn(pipe, registered->second);
    return;
  }
  if (!owns(pipe) || !isRegistered(pipe)) return;
  receiveOn(pipe, pipe);
}

bool Router::receiveOn(Pipe* arrival, Pipe* pipe) {
  const User neighbour = pipe->getUser();
  noteActivity(neighbour);
  PacketRef packet;
  try {
    arrival->nextMessage();
  } catch (const EPipe&) {
    // Nothing queued: the packet was fetched by an earlier call (one that
    // arrived while the Router took the pipe over counts twice).
    return false;
  }
  try {
    packet = PacketRef::adopt(arrival->takeMessage());
    xnf::base::Stamp stamp;
    packet->popStamp(stamp);
    User sender;
    packet->popUser(sender);
    const User local = m_localUser->getUser();
    if (!mayCarry(pipe, neighbour, sender, local)) {
      // A copy of a message that came the right way first is no forgery.
      if (!m_cache.seen(sender, stamp.getValue())) noteRefusedSender(sender, neighbour);
      return true;
    }
    if (!m_cache.isNew(sender, stamp.getValue())) return true;
    if (sender != neighbour) noteActivity(sender);
    if (sender != local) m_spoken.insert(sender);

    bool senderNew = false;
    if (sender != local) {
      const auto known = m_users.find(sender);
      if (known == m_users.end()) {
        m_users[sender].push_back(pipe);
        BoundEvent::post(m_receiver, &Router::fireNewUser, sender);
        senderNew = true;
      } else if (!holds(known->second, pipe)) {
        known->second.push_back(pipe);
      }
    }

    // Each road passes the message on before it delivers it here: the
    // delivery may take the last reference, and the neighbours need not
    // wait for this node's own handling.
    switch (packet->popWord()) {
      case kBroadcast:
        if (m_pipes.size() > 1) sendToAll(*packet, pipe, pipe);
        deliver(std::move(packet), sender, neighbour, senderNew);
        break;
      case kSeveralTargets: {
        const std::uint32_t count = packet->popDword();
        // The count comes from the network: it must fit the fields the
        // packet actually holds before anything is delivered or looped
        // over, and nothing is sized from it.
        const std::int32_t fieldsLeft = packet->getFieldCount() - kSeveralTargetsTail;
        if (count > Route::kMaxTargets || fieldsLeft < 0 ||
            count > static_cast<std::uint32_t>(fieldsLeft / kUserFields)) {
          throw EPacket();
        }
        // Every target is taken before any copy is delivered: a count that
        // still overstates the targets (the payload's fields lie in front of
        // them) must not leave copies of a malformed packet behind.
        UserList targets;
        for (std::uint32_t i = 0; i < count; ++i) {
          User target;
          packet->popUser(target);
          targets.push_back(target);
        }
        // Each user named gets one copy, however often it is named: a
        // name repeated thousands of times must not make thousands.
        UserList others;
        bool forHere = false;
        for (const User& target : targets) {
          if (target == local) {
            forHere = true;
          } else if (std::find(others.begin(), others.end(), target) == others.end()) {
            others.push_back(target);
          }
        }
        forwardToTargets(*packet, others, pipe);
        if (forHere) deliver(std::move(packet), sender, neighbour, senderNew);
        break;
      }
      case kOneTarget: {
        User target;
        packet->popUser(target);
        if (target == local) {
          deliver(std::move(packet), sender, neighbour, senderNew);
          break;
        }
        const auto known = m_users.find(target);
        if (known == m_users.end()) {
          sendToAll(*packet, pipe, pipe);
        } else if (!known->second.empty() && known->second.front() != pipe) {
          sendOn(known->second.front(), *packet, pipe);
        }
        break;
      }
      default:
        break;
    }
  } catch (const Exception&) {
    Log::trace(kTraceClass, "threadReceived", "Problem with a packet");
  }
  return true;
}

void Router::threadDeliver(PacketRef packet, User sender, User neighbour) {
  MessageReader reader(packet.detach(), sender, neighbour, MessageReader::kTakeReference);
  // Over a copy: a receiver may remove itself (it runs on this thread, so
  // its removal would change the list under the walk).
  const std::vector<MessageReceiver*> receivers = m_receivers;
  for (MessageReceiver* receiver : receivers) {
    if (!holds(m_receivers, receiver)) continue;
    reader.rewind();
    bool taken = false;
    try {
      taken = receiver->receive(&reader);
    } catch (const Exception&) {
      taken = false;
    }
    if (taken) break;
  }
}

// ---------------------------------------------------------------- pipes and users

bool Router::owns(Pipe* pipe) const {
  for (const auto& [user, owned] : m_pipes) {
    if (owned == pipe) return true;
  }
  return false;
}

bool Router::isRegistered(Pipe* pipe) const {
  const auto entry = m_pipes.find(pipe->getUser());
  return entry != m_pipes.end() && entry->second == pipe;
}

Pipe* Router::firstPipeTo(const User& user) const {
  const auto known = m_users.find(user);
  return known == m_users.end() || known->second.empty() ? nullptr : known->second.front();
}

void Router::putFirst(const User& user, Pipe* pipe) {
  const auto [entry, added] = m_users.try_emplace(user);
  eraseFirst(entry->second, pipe);
  entry->second.insert(entry->second.begin(), pipe);
  if (added) BoundEvent::post(m_receiver, &Router::fireNewUser, user);
}

Router::Admission Router::judge(Pipe* pipe, const JoinCheck::Claim& claim, const char*& why) {
  if (m_joinCheck == nullptr) return Admission::asIs;
  const User user = pipe->getUser();
  // A join judged its proof on its own pipe's thread; a pipe handed over
  // any other way presents none, which the check answers without waiting.
  JoinCheck::Proof proof = claim.proof;
  if (claim.given) {
    why = claim.why;
  } else {
    proof = m_joinCheck->prove(user, String(), why);
  }
  if (proof == JoinCheck::Proof::refused) return Admission::refused;
  // Several nodes may hold a login's proof at once (one user on two
  // machines): each proven pipe lives beside the others.
  if (proof == JoinCheck::Proof::proven) return Admission::takesOver;
  const xnf::base::IpAddress from = addressOf(pipe);
  for (const auto& [other, held] : m_pipes) {
    if (held == pipe || other.getLogin() != user.getLogin()) continue;
    if (m_proven.count(held) != 0) {
      why = "its login is held by a pipe that proved it";
      return Admission::refused;
    }
    if (addressOf(held) != from) {
      why = "its login is held from another address";
      return Admission::refused;
    }
  }
  return Admission::asIs;
}

void Router::traceRefusal(Pipe* pipe, const char* why) {
  Log::trace(kTraceClass, "admit",
             String("Refused the pipe of ") + pipe->getUser().toString() + " from " + addressOf(pipe).toString() +
                 ": " + why);
}

Router::Admission Router::admit(Pipe* pipe, const JoinCheck::Claim& claim) {
  const char* why = "";
  const Admission admission = judge(pipe, claim, why);
  if (admission == Admission::refused) {
    traceRefusal(pipe, why);
    pipe->removeListener();
    xnf::base::recycle(pipe);
    return admission;
  }
  if (admission == Admission::takesOver && m_proven.count(pipe) == 0) {
    m_proven[pipe] = Proven{pipe->getUser(), claim.token};
    m_joinCheck->joined(pipe->getUser(), claim.token);
  }
  return admission;
}

void Router::forgetProof(Pipe* pipe) {
  const auto proven = m_proven.find(pipe);
  if (proven == m_proven.end()) return;
  const Proven gone = proven->second;
  m_proven.erase(proven);
  if (m_joinCheck != nullptr) m_joinCheck->left(gone.user, gone.token);
}

bool Router::admits(Pipe* pipe, const JoinCheck::Claim& claim, String* why) {
  bool taken = true;
  BoundEvent::send(m_receiver, &Router::threadAdmits, xnf::base::checkPointer(pipe), claim, &taken, why);
  return taken;
}

void Router::threadAdmits(Pipe* pipe, JoinCheck::Claim claim, bool* taken, String* why) {
  const char* reason = "";
  *taken = judge(pipe, claim, reason) != Admission::refused;
  if (*taken) return;
  traceRefusal(pipe, reason);
  if (why != nullptr) *why = reason;
}

void Router::threadAddPipe(Pipe* pipe, UserList users) {
  if (!owns(pipe)) {
    const Admission admission = admit(pipe, JoinCheck::Claim());
    if (admission == Admission::refused) return;
    if (admission == Admission::takesOver && m_pipes.count(pipe->getUser()) != 0) {
      swapIn(pipe);
      if (owns(pipe)) {
        for (const User& user : users) putFirst(user, pipe);
      }
      return;
    }
  }
  addNew(pipe, users);
}

void Router::addNew(Pipe* pipe, const UserList& users) {
  Pipe::Handover handover;
  if (!owns(pipe)) {
    const User user = pipe->getUser();
    if (m_pipes.count(user) != 0) {
      // One pipe per neighbour: the first stays.
      forgetProof(pipe);
      pipe->removeListener();
      xnf::base::recycle(pipe);
      return;
    }
    handover = pipe->takeOver(this);
    m_pipes[user] = pipe;
    putFirst(user, pipe);
  }
  for (const User& user : users) putFirst(user, pipe);
  for (std::int32_t i = 0; i < handover.queued; ++i) BoundEvent::post(m_receiver, &Router::threadReceived, pipe);
  // It ended on its way here, heard by nobody: lost as if the Router had
  // heard the end, rather than kept open in the tables for good with its
  // socket; what it brought before is read first.
  if (handover.closed) BoundEvent::post(m_receiver, &Router::threadPipeClosed, pipe);
}

void Router::threadSwapPipe(Pipe* pipe, JoinCheck::Claim claim) {
  if (owns(pipe) || admit(pipe, claim) == Admission::refused) return;
  swapIn(pipe);
}

void Router::swapIn(Pipe* pipe) {
  const auto registered = m_pipes.find(pipe->getUser());
  if (registered == m_pipes.end()) {
    addNew(pipe, UserList());
    return;
  }
  const Pipe::Handover handover = pipe->takeOver(this);
  if (handover.closed) {
    // The new pipe ended before it could take the place: the one the
    // Router holds stays, and what the new one brought is still read.
    forgetProof(pipe);
    readToItsEnd(pipe, handover.queued);
    BoundEvent::post(m_receiver, &Router::threadPipeClosed, pipe);
    return;
  }
  Pipe* const dropped = registered->second;
  forgetProof(dropped);
  // Its listener goes first: a close it reports from now on is not heard,
  // and one already posted finds the pipe no longer owned. What it brought
  // and nobody read yet is read now, as the new pipe's.
  dropped->removeListener();
  while (receiveOn(dropped, dropped)) {
  }
  const std::int32_t waiting = handover.queued;
  registered->second = pipe;
  for (auto& [user, pipes] : m_users) {
    const auto at = std::find(pipes.begin(), pipes.end(), dropped);
    if (at == pipes.end()) continue;
    if (holds(pipes, pipe)) {
      pipes.erase(at);
    } else {
      *at = pipe;
    }
  }
  // The user's own list has the new pipe first, as addPipe would have it.
  putFirst(pipe->getUser(), pipe);
  BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(dropped));
  for (std::int32_t i = 0; i < waiting; ++i) BoundEvent::post(m_receiver, &Router::threadReceived, pipe);
}

void Router::lost(Pipe* pipe) {
  pipe->removeListener();
  forgetProof(pipe);
  if (isRegistered(pipe)) {
    if (Pipe* const second = takeSecond(pipe->getUser())) {
      // The road stays, on the pipe its far end kept: nobody is told.
      for (auto& [user, registered] : m_pipes) {
        if (registered == pipe) registered = second;
      }
      for (auto& [user, pipes] : m_users) {
        const auto at = std::find(pipes.begin(), pipes.end(), pipe);
        if (at == pipes.end()) continue;
        if (holds(pipes, second)) {
          pipes.erase(at);
        } else {
          *at = second;
        }
      }
      BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(pipe));
      return;
    }
  }
  // The server is joined directly: once its own pipe is gone the node is
  // off it, whatever other road still names it (another node of the same
  // network passing on the server's words), and the server connection must
  // hear so to join again.
  User server;
  const bool toServer = isServerPipe(pipe) && m_localUser->getServerUser(server);
  for (auto entry = m_users.begin(); entry != m_users.end();) {
    eraseFirst(entry->second, pipe);
    if (entry->second.empty() || (toServer && entry->first == server)) {
      BoundEvent::post(m_receiver, &Router::fireRemovedUser, entry->first);
      m_spoken.erase(entry->first);
      entry = m_users.erase(entry);
    } else {
      ++entry;
    }
  }
  removePipeToUsersConnected(pipe);
  BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(pipe));
}

void Router::removePipeToUsersConnected(Pipe* pipe) {
  try {
    std::erase_if(m_pipes, [pipe](const auto& entry) { return entry.second == pipe; });
  } catch (const Exception&) {
    Log::trace(kTraceClass, "removePipeToUsersConnected", "Can't erase the pipe");
  }
}

void Router::threadRecycle(Recycled) {
  // The holder recycles the pipe as it goes, at the end of this call.
}

void Router::threadPipeClosed(Pipe* pipe) {
  if (m_seconds.erase(pipe) != 0) {
    // Its far end let it go: what it brought was read before this end.
    BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(pipe));
    return;
  }
  if (owns(pipe)) lost(pipe);
}

void Router::threadPipeActive(Pipe* pipe) {
  if ((owns(pipe) && isRegistered(pipe)) || m_seconds.count(pipe) != 0) noteActivity(pipe->getUser());
}

void Router::threadAddSecondPipe(Pipe* pipe) {
  if (owns(pipe) || m_seconds.count(pipe) != 0) return;
  // Under a join check every pipe is judged as it comes.
  if (m_joinCheck != nullptr || m_pipes.count(pipe->getUser()) == 0) {
    threadAddPipe(pipe, UserList());
    return;
  }
  if (m_seconds.size() >= kMaxSecondPipes) {
    pipe->removeListener();
    BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(pipe));
    return;
  }
  const Pipe::Handover handover = pipe->takeOver(this);
  readToItsEnd(pipe, handover.queued);
  // Its end is heard as the Router's listener's, or was missed: then it is
  // posted here, behind what it brought.
  if (handover.closed) BoundEvent::post(m_receiver, &Router::threadPipeClosed, pipe);
}

void Router::readToItsEnd(Pipe* pipe, std::int32_t queued) {
  m_seconds.insert(pipe);
  for (std::int32_t i = 0; i < queued; ++i) BoundEvent::post(m_receiver, &Router::threadReceived, pipe);
}

Pipe* Router::takeSecond(const User& user) {
  for (Pipe* pipe : m_seconds) {
    if (pipe->getUser() != user) continue;
    m_seconds.erase(pipe);
    return pipe;
  }
  return nullptr;
}

void Router::threadRemoveUser(User user) {
  while (Pipe* const second = takeSecond(user)) {
    second->removeListener();
    BoundEvent::post(m_receiver, &Router::threadRecycle, Recycled(second));
  }
  m_spoken.erase(user);
  bool had = m_users.erase(user) != 0;
  const auto direct = m_pipes.find(user);
  if (direct != m_pipes.end()) {
    Pipe* const pipe = direct->second;
    m_pipes.erase(direct);
    lost(pipe);
    had = true;
  }
  if (had) BoundEvent::post(m_receiver, &Router::fireRemovedUser, user);
}

// ---------------------------------------------------------------- notices

void Router::fireNewUser(User user) {
  const std::vector<UserListener*> listeners = m_userListeners;
  for (UserListener* listener : listeners) {
    if (!holds(m_userListeners, listener)) continue;
    try {
      listener->newUser(this, user);
    } catch (const Exception&) {
    }
  }
}

void Router::fireRemovedUser(User user) {
  const std::vector<UserListener*> listeners = m_userListeners;
  for (UserListener* listener : listeners) {
    if (!holds(m_userListeners, listener)) continue;
    try {
      listener->removeUser(this, user);
    } catch (const Exception&) {
    }
  }
}

void Router::noteActivity(const User& user) {
  if (!m_activityQueued.try_emplace(user, false).second) return;
  BoundEvent::post(m_receiver, &Router::fireUserActivity, user);
}

void Router::tellActivityNow(const User& user) {
  const auto owed = m_activityQueued.find(user);
  if (owed == m_activityQueued.end() || owed->second) return;
  // Told now; the queued notice only ends the user's round.
  owed->second = true;
  tellActivity(user);
}

void Router::fireUserActivity(User user) {
  const auto owed = m_activityQueued.find(user);
  if (owed == m_activityQueued.end()) return;
  const bool told = owed->second;
  m_activityQueued.erase(owed);
  if (!told) tellActivity(user);
}

void Router::tellActivity(const User& user) {
  const std::vector<ActivityListener*> listeners = m_activityListeners;
  for (ActivityListener* listener : listeners) {
    if (!holds(m_activityListeners, listener)) continue;
    try {
      listener->userActive(this, user);
    } catch (const Exception&) {
    }
  }
}

// ---------------------------------------------------------------- waited calls

void Router::threadGetUserCount(std::int32_t* count) { *count = static_cast<std::int32_t>(m_users.size()); }

void Router::threadGetPipeCount(std::int32_t* count) { *count = static_cast<std::int32_t>(m_pipes.size()); }

void Router::threadIsUserKnown(User user, bool* known) {
  *known = user == m_localUser->getUser() || m_users.count(user) != 0;
}

void Router::threadIsLoginKnown(String login, bool* known) {
  if (m_localUser->getUser().getLogin() == login) {
    *known = true;
    return;
  }
  *known = std::any_of(m_users.begin(), m_users.end(),
                       [&login](const auto& entry) { return entry.first.getLogin() == login; });
}

void Router::threadHasPipeTo(User user, bool* has) {
  *has = user == m_localUser->getUser() || m_pipes.count(user) != 0;
}

void Router::threadGetUsersOfLogin(String login, UserList* users) {
  const User local = m_localUser->getUser();
  if (local.getLogin() == login) users->push_back(local);
  for (const auto& [user, pipes] : m_users) {
    if (user.getLogin() == login) users->push_back(user);
  }
}

void Router::threadAddUserListener(UserListener* listener) { m_userListeners.push_back(listener); }

void Router::threadRemoveUserListener(UserListener* listener) { eraseFirst(m_userListeners, listener); }

void Router::threadAddActivityListener(ActivityListener* listener) { m_activityListeners.push_back(listener); }

void Router::threadRemoveActivityListener(ActivityListener* listener) { eraseFirst(m_activityListeners, listener); }

void Router::threadAddReceiver(MessageReceiver* receiver) { m_receivers.push_back(receiver); }

void Router::threadRemoveReceiver(MessageReceiver* receiver) { eraseFirst(m_receivers, receiver); }

}  // namespace xnf::framework
