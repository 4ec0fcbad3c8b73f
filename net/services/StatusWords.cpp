/// @brief The broker's process-wide status words: how a pipe was opened, and the server's pseudo-login.
#include "net/services/StatusWords.h"

namespace xnf::service {

const xnf::base::String STATUS_DIRECT("Direct");
const xnf::base::String STATUS_SERVER("Server");
const xnf::base::String STATUS_THROUGH("Through ");

}  // namespace xnf::service
