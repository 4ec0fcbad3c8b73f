/// @brief The keep-alive message Pong (the answer to a ping).
#include "net/base/Pong.h"

#include "net/base/ProcessObjects.h"

namespace xnf::base {

const Pong& Pong::instance() {
  // Never destroyed: a pipe thread may still write it while the process
  // ends.
  static const Pong* const message = ProcessObjects::keep(new Pong);
  return *message;
}

}  // namespace xnf::base
