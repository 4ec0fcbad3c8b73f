/// @brief The relay host: pairs the two pipes that announce one connection and joins them in a Shunt.
#include "net/services/PipeShuntFactory.h"

#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/services/Shunt.h"
#include "net/services/ShuntObserver.h"

namespace xnf::service {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::Log;
using xnf::base::Packet;
using xnf::base::Pipe;
using xnf::base::recycle;

namespace {

void trace(const char* method, const xnf::base::String& text) { Log::trace("PipeShuntFactory", method, text); }

}  // namespace

// The handlers that touch m_shunts are posted to this receiver, so they run on the callback thread
// and take no lock.
PipeShuntFactory::PipeShuntFactory(std::int32_t capacity, xnf::base::MultiTimer* timers)
    : DomainComponent("PipeShuntFactory"),
      m_capacity(capacity),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_expiry(this, &PipeShuntFactory::tick, timers) {}

// The timer stops first so that no tick posts while the receiver goes down, and closeAllShunts is
// posted while the receiver still runs.
PipeShuntFactory::~PipeShuntFactory() {
  m_expiry.stop();
  try {
    BoundEvent::post(m_receiver, &PipeShuntFactory::closeAllShunts);
  } catch (const Exception&) {
  }
  m_receiver.stop();
}

void PipeShuntFactory::open() { m_expiry.start(kExpiryTickMs); }

// Ends only the expiry: shunts already in the map stay there, and unpaired reservations no longer
// age.
void PipeShuntFactory::close() { m_expiry.stop(); }

// Reads just the leading word; the ConnectionId behind it is left for threadCreate.
bool PipeShuntFactory::analyze(Pipe* pipe) {
  std::uint16_t word = 0;
  pipe->readWord(word);
  if (word != SHUNT_REQUEST) return false;
  BoundEvent::post(m_receiver, &PipeShuntFactory::threadCreate, pipe);
  return true;
}

void PipeShuntFactory::shuntAborted(Shunt* shunt, Pipe* pipe) {
  BoundEvent::post(m_receiver, &PipeShuntFactory::threadClose, shunt, pipe);
}

void PipeShuntFactory::shuntClosed(Shunt* shunt, Pipe* pipe) {
  BoundEvent::post(m_receiver, &PipeShuntFactory::threadClose, shunt, pipe);
}

// The first pipe with an id reserves a shunt and the second joins it. With a capacity of 1, a pipe
// for A reserves, one for B is forbidden, a second for A still joins because the capacity limits
// shunts and not pipes, and a third for A is forbidden.
void PipeShuntFactory::threadCreate(Pipe* pipe) {
  ConnectionId id;
  try {
    pipe->read(id);
    pipe->dropMessage();
  } catch (const Exception&) {
    // Nobody owns the pipe but this handler: it would never be closed.
    recycle(pipe);
    return;
  }
  const auto found = m_shunts.find(id);
  if (found == m_shunts.end()) {
    if (static_cast<std::int64_t>(m_shunts.size()) >= m_capacity) {
      forbid(id, pipe);
    } else {
      reserve(id, pipe);
    }
  } else if (found->second.shunt->hasSecond()) {
    forbid(id, pipe);
  } else {
    join(found, pipe);
  }
}

// Leaves the pipe alone on failure: the caller decides what becomes of it.
bool PipeShuntFactory::answer(Pipe* pipe, std::uint16_t word, const ConnectionId& id) {
  try {
    pipe->writeWord(word);
    pipe->writeObject(id);
    pipe->sendMessage();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Answers before the shunt exists, so a pipe that cannot be written to never takes up a place.
void PipeShuntFactory::reserve(const ConnectionId& id, Pipe* pipe) {
  if (!answer(pipe, SHUNT_RESERVED, id)) {
    // Left alone, the pipe would stay open and unowned.
    recycle(pipe);
    return;
  }
  trace("threadCreate", "SHUNT_RESERVED " + id.toString());
  tellObservers(&ShuntObserver::shuntReserved, id);
  auto* shunt = new Shunt(this);
  m_shunts.emplace(id, Entry{shunt, m_ticks});
  shunt->setFirstPipe(pipe);
}

void PipeShuntFactory::join(ShuntMap::iterator entry, Pipe* pipe) {
  // Refers to the map's own key, so the entry must stay in the map until the observers have been
  // told.
  const ConnectionId& id = entry->first;
  Shunt* const shunt = entry->second.shunt;
  trace("threadCreate", "SHUNT_CREATED " + id.toString());
  Packet* created = new Packet;
  try {
    created->writeWord(SHUNT_CREATED);
    created->writeObject(id);
    // The answer goes out before anything queued on the new end is passed
    // on: a user's message reaching the first end before it would make
    // that end's broker give the pipe up.
    shunt->join(pipe, created);
  } catch (const Exception&) {
  }
  created->release();
  tellObservers(&ShuntObserver::shuntCreated, id);
}

void PipeShuntFactory::forbid(const ConnectionId& id, Pipe* pipe) {
  answer(pipe, SHUNT_FORBIDDEN, id);
  recycle(pipe);
}

// The shunt is only compared by address until it is found, since an expiry or an earlier notice
// may already have disposed of it.
void PipeShuntFactory::threadClose(Shunt* shunt, Pipe*) {
  for (auto it = m_shunts.begin(); it != m_shunts.end(); ++it) {
    if (it->second.shunt == shunt) {
      dispose(it);
      trace("threadClose", "Disposal done");
      return;
    }
  }
  trace("threadClose", "Abnormal notification, shunt not Found");
}

void PipeShuntFactory::dispose(ShuntMap::iterator entry) {
  Shunt* const shunt = entry->second.shunt;
  // Comes before the erase, which destroys the key passed here.
  tellObservers(&ShuntObserver::shuntRemoved, entry->first);
  m_shunts.erase(entry);
  shunt->clearListener();
  recycle(shunt);
}

// Leaves m_ticks and the map to the callback thread.
void PipeShuntFactory::tick() { BoundEvent::tryPost(m_receiver, &PipeShuntFactory::threadExpire); }

void PipeShuntFactory::threadExpire() {
  ++m_ticks;
  for (auto it = m_shunts.begin(); it != m_shunts.end();) {
    // Steps on first, because dispose erases the entry and invalidates its iterator.
    const auto entry = it++;
    // A joined shunt never expires. Were kExpiryTicks 3, a reservation made at tick 10 would
    // survive tick 13 and go at tick 14.
    if (m_ticks - entry->second.reservedAt <= kExpiryTicks || entry->second.shunt->hasSecond()) continue;
    trace("threadExpire", "Reservation expired " + entry->first.toString());
    dispose(entry);
  }
}

// Unlike dispose, tells no observers, and clears the map only after the loop so that the iteration
// stays valid.
void PipeShuntFactory::closeAllShunts() {
  for (auto& [id, entry] : m_shunts) {
    if (entry.shunt == nullptr) continue;
    entry.shunt->clearListener();
    recycle(entry.shunt);
  }
  m_shunts.clear();
}

void PipeShuntFactory::tellObservers(void (ShuntObserver::*event)(PipeShuntFactory*, const ConnectionId&),
                                     const ConnectionId& id) {
  for (ShuntObserver* observer : m_observers) {
    // Caught per observer, so that one that throws does not keep the rest from hearing the event.
    try {
      (observer->*event)(this, id);
    } catch (const Exception&) {
    }
  }
}

}  // namespace xnf::service
