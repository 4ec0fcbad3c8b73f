/// @brief The record of a group of the domain: name, creator, date and state.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::framework {

/// Binary form: name, creator, date (writeString each), then state
/// (writeDword). Text form: children "name", "creator", "date" and
/// "state", in this order.
class GroupData : public xnf::base::Serialisable {
 public:
  GroupData() = default;
  GroupData(const GroupData&) = default;
  GroupData& operator=(const GroupData&) = default;

  /// All texts empty, state 0; made when the library loads, never destroyed.
  static const GroupData& empty;

  xnf::base::String name;
  xnf::base::String creator;
  xnf::base::String date;
  std::uint32_t state = 0;

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;
};

}  // namespace xnf::framework
