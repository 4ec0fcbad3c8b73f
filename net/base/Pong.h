/// @brief The keep-alive message Pong (the answer to a ping).
#pragma once

#include <cstdint>

#include "net/base/KeepAliveMessage.h"

namespace xnf::base {

/// The dword 2; text "pong". One instance serves the whole process.
class Pong : public KeepAliveMessage {
 public:
  static constexpr std::uint32_t kind = 2;

  static const Pong& instance();
  /// True when a packet kind is this message's.
  static bool is(std::uint32_t packetKind) { return packetKind == kind; }

 private:
  Pong() : KeepAliveMessage(kind, "pong") {}
};

}  // namespace xnf::base
