/// @brief A 16-bit port with its binary form, its lenient text parser and its order.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Kept in host byte order. Binary form: the value as a word; text form:
/// child "port" holding the decimal text.
class Port : public Serialisable {
 public:
  /// Port 0.
  constexpr Port() = default;
  /// A value in network order when hostOrder is false.
  Port(std::uint16_t value, bool hostOrder);
  /// Parsed as parse does.
  explicit Port(const String& text);
  constexpr Port(const Port& other) = default;
  Port& operator=(const Port& other) = default;

  void set(std::uint16_t value) { m_value = value; }
  std::uint16_t get() const { return m_value; }
  std::uint16_t getNetworkOrder() const;
  bool isNull() const { return m_value == 0; }

  String toString() const;
  /// Never fails: the decimal integer at the start of the text (spaces
  /// removed, optional sign, 0 without digits) in its low 16 bits, so 70000
  /// gives 4464 and -1 gives 65535.
  void parse(const String& text);

  bool operator==(const Port& other) const { return m_value == other.m_value; }
  bool operator!=(const Port& other) const { return m_value != other.m_value; }
  bool operator<(const Port& other) const { return m_value < other.m_value; }
  bool operator>(const Port& other) const { return m_value > other.m_value; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  std::uint16_t m_value = 0;
};

}  // namespace xnf::base
