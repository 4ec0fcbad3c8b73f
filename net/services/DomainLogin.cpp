/// @brief The login record of a node: its user, password, domain name and protocol version.
#include "net/services/DomainLogin.h"

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::framework {

// Writes and reads the login's four fields in a text and a binary form. Each reader mirrors its
// writer, so a change to one must be made in the other and on the nodes at both ends.
void DomainLogin::writeText(xnf::base::TextWriter& out) const {
  out.child("domain").writeString(m_domain);
  out.child("my-version").writeObject(m_version);
  out.child("user-id").writeObject(m_user);
  out.child("password").writeString(m_password);
}

void DomainLogin::writeBinary(xnf::base::Writer& out) const {
  out.writeString(m_domain);
  out.writeObject(m_version);
  out.writeObject(m_user);
  out.writeString(m_password);
}

void DomainLogin::readText(xnf::base::TextReader& in) {
  in.child("domain").readString(m_domain);
  in.child("my-version").readObject(m_version);
  in.child("user-id").readObject(m_user);
  in.child("password").readString(m_password);
}

// The fields carry no names here, so their order alone tells them apart: swapping domain and
// password would still read, but into the wrong members.
void DomainLogin::readBinary(xnf::base::Reader& in) {
  in.readString(m_domain);
  in.readObject(m_version);
  in.readObject(m_user);
  in.readString(m_password);
}

}  // namespace xnf::framework
