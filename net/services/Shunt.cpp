/// @brief Two pipes of one relayed connection, joined: what arrives on one end leaves on the other.
#include "net/services/Shunt.h"

#include <cstdint>

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/services/ShuntListener.h"

namespace xnf::service {

using xnf::base::EShunt;
using xnf::base::Exception;
using xnf::base::LockGuard;
using xnf::base::Packet;
using xnf::base::Pipe;

Shunt::Shunt(ShuntListener* listener) : m_listener(listener) {}

Shunt::~Shunt() {
  clearListener();
  // The ends leave the Shunt first, and are let go of outside the ends
  // lock: letting go of a pipe waits for a call of its thread to this
  // Shunt, which may be waiting for that lock and then finds no end.
  Pipe* ends[2];
  {
    LockGuard guard(m_ends);
    ends[0] = m_first;
    ends[1] = m_second;
    m_first = nullptr;
    m_second = nullptr;
  }
  for (Pipe* pipe : ends) {
    if (pipe != nullptr) pipe->removeListener();
  }
  for (Pipe* pipe : ends) {
    if (pipe != nullptr) pipe->close();
  }
  // Where that wait is not made (on the callback thread, for one), the
  // pipes are deleted here, which waits for their threads, so that no such
  // call outlives the Shunt. On a pipe's own thread that pipe cannot be
  // waited for and goes to recycle instead.
  for (Pipe* pipe : ends) {
    if (pipe == nullptr) continue;
    if (pipe->isCurrentThread()) {
      xnf::base::recycle(pipe);
    } else {
      delete pipe;
    }
  }
}

bool Shunt::attach(Pipe*& end, Pipe* pipe, Packet* announce) {
  Pipe::Handover handover;
  bool sent = true;
  {
    LockGuard guard(m_ends);
    end = pipe;
    handover = pipe->takeOver(this);
    // Under the lock: nothing the new end sends can overtake it.
    if (announce != nullptr) sent = sendToBoth(announce);
  }
  for (std::int32_t i = 0; i < handover.queued; ++i) onReceived(pipe);
  // An end that closed before the Shunt took it dissolves it at once.
  if (handover.closed) onClose(pipe);
  return sent;
}

void Shunt::setFirstPipe(Pipe* pipe) { attach(m_first, pipe, nullptr); }

void Shunt::setSecondPipe(Pipe* pipe) { attach(m_second, pipe, nullptr); }

bool Shunt::join(Pipe* pipe, Packet* announce) { return attach(m_second, pipe, announce); }

bool Shunt::sendToBoth(Packet* packet) {
  LockGuard guard(m_ends);
  packet->addRef();
  bool sent = true;
  for (Pipe* end : {m_first, m_second}) {
    try {
      if (end == nullptr) throw EShunt();
      end->sendPacket(packet);
    } catch (const Exception&) {
      sent = false;
    }
  }
  packet->release();
  return sent;
}

void Shunt::onReceived(Pipe* pipe) {
  LockGuard guard(m_ends);
  Pipe* destination = nullptr;
  if (pipe == m_first && pipe != nullptr) {
    destination = m_second;
  } else if (pipe == m_second && pipe != nullptr) {
    destination = m_first;
  } else {
    return;
  }
  Packet* packet = nullptr;
  try {
    // Without waiting: the pipe's thread and a replay may both be told of
    // one packet, and the later of the two then finds nothing to take.
    pipe->nextMessage();
    packet = pipe->takeMessage();
    if (destination == nullptr) throw EShunt();
    destination->sendPacket(packet);
  } catch (const Exception&) {
    // Not joined yet, or the destination cannot write: the packet is lost.
  }
  if (packet != nullptr) packet->release();
}

void Shunt::onClose(Pipe* pipe) {
  detachPipes();
  report(&ShuntListener::shuntClosed, pipe);
}

void Shunt::abort(Pipe* pipe) {
  detachPipes();
  report(&ShuntListener::shuntAborted, pipe);
}

void Shunt::report(void (ShuntListener::*event)(Shunt*, Pipe*), Pipe* pipe) {
  std::lock_guard<std::mutex> guard(m_listenerLock);
  // Both ends may close at once, one of them perhaps before the Shunt took
  // it: the end is reported once, so that no late report can name a Shunt
  // already gone.
  if (m_ended) return;
  m_ended = true;
  (getListener()->*event)(this, pipe);
}

void Shunt::clearListener() {
  std::lock_guard<std::mutex> guard(m_listenerLock);
  m_listener = nullptr;
}

void Shunt::detachPipes() {
  LockGuard guard(m_ends);
  if (m_first != nullptr) m_first->removeListener();
  if (m_second != nullptr) m_second->removeListener();
}

void Shunt::closePipes() {
  LockGuard guard(m_ends);
  if (m_first != nullptr) m_first->close();
  if (m_second != nullptr) m_second->close();
}

void Shunt::disposePipes() {
  LockGuard guard(m_ends);
  for (Pipe** end : {&m_first, &m_second}) {
    Pipe* const pipe = *end;
    *end = nullptr;
    xnf::base::recycle(pipe);
  }
}

Pipe* Shunt::getFirst() {
  LockGuard guard(m_ends);
  if (m_first == nullptr) throw EShunt();
  return m_first;
}

Pipe* Shunt::getSecond() {
  LockGuard guard(m_ends);
  if (m_second == nullptr) throw EShunt();
  return m_second;
}

ShuntListener* Shunt::getListener() {
  if (m_listener == nullptr) throw EShunt();
  return m_listener;
}

bool Shunt::hasFirst() {
  LockGuard guard(m_ends);
  return m_first != nullptr;
}

bool Shunt::hasSecond() {
  LockGuard guard(m_ends);
  return m_second != nullptr;
}

bool Shunt::isFirst(Pipe* pipe) {
  LockGuard guard(m_ends);
  return pipe != nullptr && pipe == m_first;
}

bool Shunt::isSecond(Pipe* pipe) {
  LockGuard guard(m_ends);
  return pipe != nullptr && pipe == m_second;
}

void Shunt::onCantConnect(Pipe*) {}
void Shunt::onConnect(Pipe*) {}
void Shunt::onActivity(Pipe*) {}

}  // namespace xnf::service
