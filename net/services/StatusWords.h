/// @brief The broker's process-wide status words: how a pipe was opened, and the server's pseudo-login.
#pragma once

#include "net/base/String.h"

namespace xnf::service {

/// Status text of a pipe opened directly or by reverse connection.
extern const xnf::base::String STATUS_DIRECT;
/// Login of the pseudo-user that stands for the central server as the
/// relay of last resort.
extern const xnf::base::String STATUS_SERVER;
/// Beginning of the status text of a relayed pipe, followed by the relay's
/// login.
extern const xnf::base::String STATUS_THROUGH;

}  // namespace xnf::service
