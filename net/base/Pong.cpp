/// @brief The keep-alive message Pong (the answer to a ping).
#include "net/base/Pong.h"

namespace xnf::base {

const Pong& Pong::instance() {
  static const Pong message;
  return message;
}

}  // namespace xnf::base
