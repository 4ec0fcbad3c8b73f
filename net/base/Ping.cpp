/// @brief The keep-alive message Ping (sent after an idle wait).
#include "net/base/Ping.h"

#include "net/base/ProcessObjects.h"

namespace xnf::base {

const Ping& Ping::instance() {
  // Never destroyed: a pipe thread may still write it while the process
  // ends.
  static const Ping* const message = ProcessObjects::keep(new Ping);
  return *message;
}

}  // namespace xnf::base
