/// @brief A protocol version: four 16-bit numbers, compatible only when equal.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Binary form: the four numbers as words; text form: child "version"
/// holding the numbers in decimal joined by ".". There is no order.
class Version : public Serialisable {
 public:
  /// 0.0.0.0.
  Version() = default;
  Version(const Version& other) = default;
  Version& operator=(const Version& other) = default;
  /// A text of exactly four "."-separated parts sets the four numbers (each
  /// part's toInt kept in 16 bits); any other text leaves 0.0.0.0.
  explicit Version(const String& text);

  void set(const Version& other);
  bool operator==(const Version& other) const;
  bool operator!=(const Version& other) const;
  /// "a.b.c.d".
  String toString() const;

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  void parse(const String& text);

  std::uint16_t m_numbers[4] = {0, 0, 0, 0};
};

}  // namespace xnf::base
