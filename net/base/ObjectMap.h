/// @brief A map from serialisable keys to 32-bit numbers, and its entries.
#pragma once

#include <cstdint>
#include <map>

#include "net/base/Reader.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

/// Writes one map entry: the key (writeObject), then the number (writeDword);
/// in text form, children "key" and "value". Only ever written.
template <class Key>
class ObjectPairRef : public SerialOutput {
 public:
  ObjectPairRef(const Key& key, const std::uint32_t& value) : m_key(key), m_value(value) {}

  void writeText(TextWriter& out) const override {
    out.child("key").writeObject(m_key);
    out.child("value").writeDword(m_value);
  }

  void writeBinary(Writer& out) const override {
    out.writeObject(m_key);
    out.writeDword(m_value);
  }

 private:
  const Key& m_key;
  const std::uint32_t& m_value;
};

/// Reads one map entry into its own key and number. Only ever read.
template <class Key>
class ObjectPair : public SerialInput {
 public:
  void readText(TextReader& in) override {
    in.child("key").readObject(m_key);
    in.child("value").readDword(m_value);
  }

  void readBinary(Reader& in) override {
    in.readObject(m_key);
    in.readDword(m_value);
  }

  const Key& getKey() const { return m_key; }
  std::uint32_t getValue() const { return m_value; }

 private:
  Key m_key{};
  std::uint32_t m_value = 0;
};

/// Used as the map it wraps. Binary form: dword count, then per entry in key
/// order the key and the number; text form: one child "element" per entry.
/// A read first empties the map; a key read twice keeps the later number.
/// The presence service's table of users is this map over User.
template <class Key>
class ObjectMap : public Serialisable, public std::map<Key, std::uint32_t> {
 public:
  using std::map<Key, std::uint32_t>::map;

  void writeText(TextWriter& out) const override {
    for (const auto& [key, value] : *this) out.child("element").writeObject(ObjectPairRef<Key>(key, value));
  }

  void writeBinary(Writer& out) const override {
    out.writeDword(static_cast<std::uint32_t>(this->size()));
    for (const auto& [key, value] : *this) out.writeObject(ObjectPairRef<Key>(key, value));
  }

  void readText(TextReader& in) override {
    this->clear();
    const std::uint32_t count = in.count("element");
    for (std::uint32_t i = 0; i < count; ++i) {
      ObjectPair<Key> pair;
      in.child("element").readObject(pair);
      (*this)[pair.getKey()] = pair.getValue();
    }
  }

  void readBinary(Reader& in) override {
    this->clear();
    std::uint32_t count = 0;
    in.readDword(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ObjectPair<Key> pair;
      in.readObject(pair);
      (*this)[pair.getKey()] = pair.getValue();
    }
  }
};

}  // namespace xnf::base
