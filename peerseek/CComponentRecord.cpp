/// @brief CComponentRecord: one text received by the peer component, with the user who sent it.
#include "peerseek/CComponentRecord.h"

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

void CComponentRecord::writeText(xnf::base::TextWriter& out) const {
  out.child("user").writeObject(m_sender);
  out.child("str").writeString(m_text);
}

void CComponentRecord::writeBinary(xnf::base::Writer& out) const {
  out.writeObject(m_sender);
  out.writeString(m_text);
}

void CComponentRecord::readText(xnf::base::TextReader& in) {
  in.child("user").readObject(m_sender);
  in.child("str").readString(m_text);
}

void CComponentRecord::readBinary(xnf::base::Reader& in) {
  in.readObject(m_sender);
  in.readString(m_text);
}
