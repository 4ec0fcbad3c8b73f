/// @brief The transport protocol of an address: udp, tcp or http.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// A 16-bit protocol number. Bit 0 says whether the protocol runs over a
/// TCP stream (tcp, http) or over datagrams (udp). Binary form: the number
/// as a word; text form: child "protocol" holding the name.
class Protocol : public Serialisable {
 public:
  static constexpr std::uint16_t udpNumber = 0;
  static constexpr std::uint16_t tcpNumber = 1;
  static constexpr std::uint16_t httpNumber = 3;

  /// The three named values, one each for the whole process.
  static const Protocol udp;
  static const Protocol tcp;
  static const Protocol http;

  /// tcp.
  constexpr Protocol() = default;
  constexpr explicit Protocol(std::uint16_t number) : m_number(number) {}
  constexpr Protocol(const Protocol& other) = default;
  Protocol& operator=(const Protocol& other) = default;

  std::uint16_t get() const { return m_number; }
  bool isStream() const { return (m_number & 1) != 0; }
  /// The protocol a socket is created with: "tcp" for a stream, else "udp".
  const char* transportName() const { return isStream() ? "tcp" : "udp"; }

  /// The name; an unnamed number gives an empty text.
  String toString() const;
  /// An exact, case-sensitive "tcp", "udp" or "http" (spaces removed) sets
  /// that protocol; any other text leaves it unchanged.
  void parse(const String& text);

  bool operator==(const Protocol& other) const { return m_number == other.m_number; }
  bool operator!=(const Protocol& other) const { return m_number != other.m_number; }
  bool operator<(const Protocol& other) const { return m_number < other.m_number; }
  bool operator>(const Protocol& other) const { return m_number > other.m_number; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  std::uint16_t m_number = tcpNumber;
};

}  // namespace xnf::base
