/// @brief The keep-alive message Ping (sent after an idle wait).
#pragma once

#include <cstdint>

#include "net/base/KeepAliveMessage.h"

namespace xnf::base {

/// The dword 1; text "ping". One instance serves the whole process.
class Ping : public KeepAliveMessage {
 public:
  static constexpr std::uint32_t kind = 1;

  static const Ping& instance();
  /// True when a packet kind is this message's.
  static bool is(std::uint32_t packetKind) { return packetKind == kind; }

 private:
  Ping() : KeepAliveMessage(kind, "ping") {}
};

}  // namespace xnf::base
