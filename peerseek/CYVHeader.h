/// @brief The header of every request to the central server and of every answer it sends.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/User.h"
#include "net/base/Version.h"

/// Binary form: the version, the user (the sender's identity), the message
/// number as a dword, then the kind as one unsigned byte; in a packet the
/// byte is a one-byte "S" field, so the signature is "WWWWSDWWDS". Text
/// form: children "version", "id", "msg", "fct", in that order.
class CYVHeader : public xnf::base::Serialisable {
 public:
  /// A header about to be read: version 0.0.0.0, the empty user, number and
  /// kind 0.
  CYVHeader() = default;
  /// A header to send: it takes the next number of the process-wide counter.
  CYVHeader(std::uint8_t kind, const xnf::base::Version& version, const xnf::base::User& user);
  CYVHeader(const CYVHeader&) = default;
  CYVHeader& operator=(const CYVHeader&) = default;

  const xnf::base::Version& getVersion() const { return m_version; }
  const xnf::base::User& getId() const { return m_id; }
  std::uint32_t getMsg() const { return m_msg; }
  std::uint8_t getFct() const { return m_fct; }
  void setVersion(const xnf::base::Version& version) { m_version = version; }
  void setId(const xnf::base::User& user) { m_id = user; }
  void setMsg(std::uint32_t msg) { m_msg = msg; }
  void setFct(std::uint8_t fct) { m_fct = fct; }

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;

 private:
  xnf::base::Version m_version;
  xnf::base::User m_id;
  std::uint32_t m_msg = 0;
  std::uint8_t m_fct = 0;
};
