/// @brief An ordered list of Strings with its binary and text forms.
#include "net/base/StringList.h"

#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"

namespace xnf::base {

void StringList::writeText(TextWriter& out) const {
  for (const String& value : *this) out.child("element").writeString(value);
}

void StringList::writeBinary(Writer& out) const {
  out.writeDword(static_cast<std::uint32_t>(size()));
  for (const String& value : *this) out.writeString(value);
}

void StringList::readText(TextReader& in) {
  clear();
  const std::uint32_t count = in.count("element");
  for (std::uint32_t i = 0; i < count; ++i) {
    String value;
    in.child("element").readString(value);
    push_back(value);
  }
}

void StringList::readBinary(Reader& in) {
  clear();
  std::uint32_t count = 0;
  in.readDword(count);
  // Nothing is reserved for the announced count: memory follows what is
  // actually read, and a short stream ends the loop with its exception.
  for (std::uint32_t i = 0; i < count; ++i) {
    String value;
    in.readString(value);
    push_back(value);
  }
}

}  // namespace xnf::base
