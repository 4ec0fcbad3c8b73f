/// @brief A user identity: a login at the address where the user's node is reached.
#include "net/base/User.h"

#include <cstring>

#include "net/base/ProcessObjects.h"
#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

const User& emptyUser() {
  static const User* const user = ProcessObjects::keep(new User);
  return *user;
}

String User::toString() const { return m_login + " (" + m_peer.toString() + ")"; }

int User::compareLogins(const String& a, const String& b) {
  const std::int32_t common = a.length() < b.length() ? a.length() : b.length();
  for (std::int32_t i = 0; i < common; ++i) {
    // Signed bytes by rule, whatever the signedness of char on this
    // platform: peers order their tables this way and must agree.
    const auto x = static_cast<signed char>(a[i]);
    const auto y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.length() == b.length() ? 0 : (a.length() < b.length() ? -1 : 1);
}

bool User::operator==(const User& other) const {
  return m_peer == other.m_peer && m_login.length() == other.m_login.length() &&
         std::memcmp(m_login.data(), other.m_login.data(), static_cast<std::size_t>(m_login.length())) == 0;
}

bool User::operator<(const User& other) const {
  if (m_peer != other.m_peer) return m_peer < other.m_peer;
  return compareLogins(m_login, other.m_login) < 0;
}

void User::writeText(TextWriter& out) const {
  out.child("login").writeString(m_login);
  out.child("peer").writeObject(m_peer);
}

void User::writeBinary(Writer& out) const {
  out.writeString(m_login);
  out.writeObject(m_peer);
}

void User::readText(TextReader& in) {
  in.child("login").readString(m_login);
  in.child("peer").readObject(m_peer);
}

void User::readBinary(Reader& in) {
  in.readString(m_login);
  in.readObject(m_peer);
}

}  // namespace xnf::base
