/// @brief The record of a group of the domain: name, creator, date and state.
#include "net/services/GroupData.h"

#include "net/base/ProcessObjects.h"
#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::framework {

// Kept to the end of the process (freed with the module that carries it).
const GroupData& GroupData::empty = *xnf::base::ProcessObjects::keep(new GroupData());

void GroupData::writeText(xnf::base::TextWriter& out) const {
  out.child("name").writeString(name);
  out.child("creator").writeString(creator);
  out.child("date").writeString(date);
  out.child("state").writeDword(state);
}

void GroupData::writeBinary(xnf::base::Writer& out) const {
  out.writeString(name);
  out.writeString(creator);
  out.writeString(date);
  out.writeDword(state);
}

void GroupData::readText(xnf::base::TextReader& in) {
  in.child("name").readString(name);
  in.child("creator").readString(creator);
  in.child("date").readString(date);
  in.child("state").readDword(state);
}

void GroupData::readBinary(xnf::base::Reader& in) {
  in.readString(name);
  in.readString(creator);
  in.readString(date);
  in.readDword(state);
}

}  // namespace xnf::framework
