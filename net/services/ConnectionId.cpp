/// @brief The key of one connection attempt: who asked, whom to reach, and the attempt's number.
#include "net/services/ConnectionId.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::service {

using xnf::base::String;
using xnf::base::User;

namespace {

// Ids are made on the event threads and on pipe threads alike.
std::atomic<std::uint32_t> connectionCounter{0};

// fetch_add returns the old value, so the 1 is added again to get the number just stored: a
// counter at 41 gives 42. Relaxed order is enough, since only the number itself must be unique.
// After the largest 32-bit value it wraps to 0.
std::uint32_t nextNumber() { return connectionCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

ConnectionId::ConnectionId() : m_number(nextNumber()) {}

ConnectionId::ConnectionId(const User& creator, const User& target)
    : m_number(nextNumber()), m_creator(creator), m_target(target) {}

void ConnectionId::seedConnectionCounter() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The stored value is not given out itself; the next id gets that value plus one.
  connectionCounter.store(static_cast<std::uint32_t>(std::rand()), std::memory_order_relaxed);
}

std::uint32_t ConnectionId::currentCounter() { return connectionCounter.load(std::memory_order_relaxed); }

String ConnectionId::toString() const {
  String text(m_creator.getLogin());
  text += " ";
  text += m_target.getLogin();
  text += " ";
  text += m_number;
  return text;
}

bool ConnectionId::operator<(const ConnectionId& other) const {
  // Each login is compared both ways, because one false result may also mean equal; only equal
  // logins let the next field decide. With equal creators, target "ann" sorts before "bob" even if
  // its number is 9 against 2.
  if (User::lessThan(m_creator.getLogin(), other.m_creator.getLogin())) return true;
  if (User::lessThan(other.m_creator.getLogin(), m_creator.getLogin())) return false;
  if (User::lessThan(m_target.getLogin(), other.m_target.getLogin())) return true;
  if (User::lessThan(other.m_target.getLogin(), m_target.getLogin())) return false;
  return m_number < other.m_number;
}

void ConnectionId::writeText(xnf::base::TextWriter& out) const {
  out.child("creator").writeObject(m_creator);
  out.child("target").writeObject(m_target);
  out.child("connection-id").writeDword(m_number);
}

void ConnectionId::writeBinary(xnf::base::Writer& out) const {
  // The binary form carries no field names, so readBinary must read in exactly this order.
  out.writeObject(m_creator);
  out.writeObject(m_target);
  out.writeDword(m_number);
}

void ConnectionId::readText(xnf::base::TextReader& in) {
  in.child("creator").readObject(m_creator);
  in.child("target").readObject(m_target);
  in.child("connection-id").readDword(m_number);
}

void ConnectionId::readBinary(xnf::base::Reader& in) {
  in.readObject(m_creator);
  in.readObject(m_target);
  // Replaces the number drawn at construction, which is not given back to the counter.
  in.readDword(m_number);
}

}  // namespace xnf::service
