/// @brief The header of every request to the central server and of every answer it sends.
#include "peerseek/CYVHeader.h"

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"
#include "peerseek/MessageCounter.h"

// Numbers, writes and reads the header shared by requests and answers. A header built to be sent
// draws its number from NextMessageNumber, while one that is read takes the number found in the
// input. Each write method has a read method that visits the same fields in the same order.
CYVHeader::CYVHeader(std::uint8_t kind, const xnf::base::Version& version, const xnf::base::User& user)
    : m_version(version), m_id(user), m_msg(NextMessageNumber()), m_fct(kind) {}

void CYVHeader::writeText(xnf::base::TextWriter& out) const {
  out.child("version").writeObject(m_version);
  out.child("id").writeObject(m_id);
  out.child("msg").writeDword(m_msg);
  out.child("fct").writeUChar(m_fct);
}

void CYVHeader::writeBinary(xnf::base::Writer& out) const {
  out.writeObject(m_version);
  out.writeObject(m_id);
  out.writeDword(m_msg);
  out.writeUChar(m_fct);
}

void CYVHeader::readText(xnf::base::TextReader& in) {
  in.child("version").readObject(m_version);
  in.child("id").readObject(m_id);
  in.child("msg").readDword(m_msg);
  in.child("fct").readUChar(m_fct);
}

// No names go with the binary fields, so these calls must mirror writeBinary in order and width.
void CYVHeader::readBinary(xnf::base::Reader& in) {
  in.readObject(m_version);
  in.readObject(m_id);
  in.readDword(m_msg);
  in.readUChar(m_fct);
}
