/// @brief The keep-alive message Ping (sent after an idle wait).
#include "net/base/Ping.h"

namespace xnf::base {

const Ping& Ping::instance() {
  static const Ping message;
  return message;
}

}  // namespace xnf::base
