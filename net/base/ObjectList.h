/// @brief An ordered list of serialisable values written as objects.
#pragma once

#include <cstdint>
#include <vector>

#include "net/base/Reader.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

/// Used as the list it wraps. Binary form: dword count, then each value
/// (writeObject); text form: one child "element" per value. A read first
/// empties the list. The list of users is this list over User.
template <class Value>
class ObjectList : public Serialisable, public std::vector<Value> {
 public:
  using std::vector<Value>::vector;

  void writeText(TextWriter& out) const override {
    for (const Value& value : *this) out.child("element").writeObject(value);
  }

  void writeBinary(Writer& out) const override {
    out.writeDword(static_cast<std::uint32_t>(this->size()));
    for (const Value& value : *this) out.writeObject(value);
  }

  void readText(TextReader& in) override {
    this->clear();
    const std::uint32_t count = in.count("element");
    for (std::uint32_t i = 0; i < count; ++i) {
      Value value;
      in.child("element").readObject(value);
      this->push_back(value);
    }
  }

  void readBinary(Reader& in) override {
    this->clear();
    std::uint32_t count = 0;
    in.readDword(count);
    // Memory follows what is actually read, not the announced count.
    for (std::uint32_t i = 0; i < count; ++i) {
      Value value;
      in.readObject(value);
      this->push_back(value);
    }
  }
};

}  // namespace xnf::base
