/// @brief The key of one connection attempt: who asked, whom to reach, and the attempt's number.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/User.h"

namespace xnf::service {

/// Binary form: the creator, the target (User forms), then the number as a
/// dword. Text form: children "creator", "target", "connection-id".
///
/// Ordered by the creators' logins, then the targets' logins, then the
/// number: the users' addresses take no part, so one attempt keeps its key
/// whichever address each side saw the other at.
///
/// Every default construction takes the next number of the process-wide
/// counter, also that of an empty id about to be read; a copy keeps its
/// source's number.
class ConnectionId : public xnf::base::Serialisable {
 public:
  ConnectionId();
  ConnectionId(const xnf::base::User& creator, const xnf::base::User& target);
  ConnectionId(const ConnectionId& other) = default;
  ConnectionId& operator=(const ConnectionId& other) = default;

  /// Sets the counter from the C library's generator seeded with the time
  /// in seconds, so that two nodes number their attempts independently.
  static void seedConnectionCounter();
  /// The counter's current value (the number of the last default id).
  static std::uint32_t currentCounter();

  std::uint32_t getNumber() const { return m_number; }
  void setNumber(std::uint32_t number) { m_number = number; }
  xnf::base::User& getCreator() { return m_creator; }
  const xnf::base::User& getCreator() const { return m_creator; }
  xnf::base::User& getTarget() { return m_target; }
  const xnf::base::User& getTarget() const { return m_target; }

  /// "creator target number", for the traces.
  xnf::base::String toString() const;

  bool operator<(const ConnectionId& other) const;
  /// Neither is smaller: the same key.
  bool operator==(const ConnectionId& other) const { return !(*this < other) && !(other < *this); }
  bool operator!=(const ConnectionId& other) const { return !(*this == other); }

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;

 private:
  std::uint32_t m_number;
  xnf::base::User m_creator;
  xnf::base::User m_target;
};

}  // namespace xnf::service
